#!/bin/sh
# Makes the handbook's screenshots from the built program: starts it in a
# virtual X server with the accessibility bus, finds menus, cards and list
# entries through it, plays with xdotool and saves shrunk PNGs.
#   tools/make-handbook-shots.sh [BUILD_DIR [OUT_DIR]]
# Defaults: build/ (built with its tests) and handbook/images/. Needs xvfb,
# xdotool, imagemagick, dbus, at-spi2-core and python3-pyatspi. Screens of
# features the build does not have yet are skipped with a note.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$(mkdir -p "${2:-$root/handbook/images}" && cd "${2:-$root/handbook/images}" && pwd)
[ -x "$build/strawmill" ] || { echo "no strawmill in $build: build it first" >&2; exit 1; }

# The X server and the accessibility bus come from the tests' helper, which
# starts them without races and ends them with the script.
session=$build/tests/strawmill_xsession
[ -x "$session" ] || { echo "no tests/strawmill_xsession in $build: build the tests too" >&2; exit 1; }

# A home of its own: a first start, with no player, setting or Extra file
# of the person running this.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config" "$scratch/data" "$scratch/work"

cat >"$scratch/session.sh" <<'EOF'
# The program runs in a folder of its own, where no Extra file lies.
cd "$SHOTS_SCRATCH/work"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$SHOTS_BUILD/strawmill" 2>/dev/null &
program=$!
status=0
/usr/bin/python3 "$SHOTS_ROOT/tools/make-handbook-shots.py" "$SHOTS_OUT" || status=$?
kill "$program" 2>/dev/null || true
wait 2>/dev/null || true
exit $status
EOF

SHOTS_ROOT=$root SHOTS_BUILD=$build SHOTS_OUT=$out SHOTS_SCRATCH=$scratch \
XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data \
    "$session" --accessibility sh "$scratch/session.sh"
