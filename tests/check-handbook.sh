#!/bin/sh
# Checks the handbook in the source tree (which a build-tree program opens)
# and as installed (which an installed one opens).
#   check-handbook.sh PYTHON CMAKE BUILD_DIR SOURCE_HANDBOOK INSTALLED_RELATIVE_PATH
set -eu

python=$1 cmake=$2 build=$3 source=$4 installed=$5
here=$(dirname "$0")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
"$cmake" --install "$build" --component data --prefix "$stage" >/dev/null
[ -f "$stage/$installed/index.html" ] || { echo "not installed: $installed/index.html"; exit 1; }
exec "$python" "$here/check-handbook.py" "$source" "$stage/$installed"
