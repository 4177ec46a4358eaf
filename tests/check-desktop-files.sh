#!/bin/sh
# Validates the launcher entry and the AppStream file as configured in the
# build tree, then stages the installed data files and checks that the
# launchable and the icon name files that are really installed.
#   check-desktop-files.sh CMAKE BUILD_DIR DESKTOP_FILE METAINFO_FILE
set -eu

cmake=$1 build=$2 desktop=$3 metainfo=$4
status=0

# desktop-file-validate exits 0 on warnings; hints are allowed.
out=$(desktop-file-validate "$desktop" 2>&1) || status=1
[ -z "$out" ] || printf '%s\n' "$out"
if printf '%s\n' "$out" | grep -Eq ': (error|warning): '; then
    status=1
fi

# --strict: infos such as a missing content rating fail too; pedantic
# hints do not.
appstreamcli validate --strict --no-net --no-color "$metainfo" || status=1

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
"$cmake" --install "$build" --component data --prefix "$stage/usr" >/dev/null
appstreamcli validate-tree --strict --no-net --no-color "$stage" || status=1

# validate-tree does not look for the icon: every installed icon must carry
# the name the launcher asks for, and the scalable one must be there.
icon=$(sed -n 's/^Icon=//p' "$stage/usr/share/applications/$(basename "$desktop")")
hicolor=$stage/usr/share/icons/hicolor
if [ ! -f "$hicolor/scalable/apps/$icon.svg" ]; then
    echo "no scalable icon named $icon"
    status=1
fi
for file in "$hicolor"/*/apps/*; do
    case $(basename "$file") in
    "$icon".png | "$icon".svg) ;;
    *) echo "icon not named $icon: $file"; status=1 ;;
    esac
done

exit $status
