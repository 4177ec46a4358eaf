#!/bin/sh
# Configures the project with a web address that carries a query string, as
# a distribution might, and then with none, and validates the AppStream file
# made each time.
#   check-website-address.sh CMAKE SOURCE_DIR APP_ID
set -eu

cmake=$1 source=$2 app_id=$3
address='https://strawmill.example.org/quiz/?lang=en&age=4'

build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
"$cmake" -S "$source" -B "$build" -DBUILD_TESTING=OFF "-DSTRAWMILL_WEBSITE=$address" >/dev/null
metainfo=$build/data/$app_id.metainfo.xml

status=0
grep -qF '<url type="homepage">https://strawmill.example.org/quiz/?lang=en&amp;age=4</url>' "$metainfo" \
    || { echo "home page not escaped"; status=1; }
grep -qF '<image>https://strawmill.example.org/quiz/screenshot.png</image>' "$metainfo" \
    || { echo "screenshot not next to the home page"; status=1; }
grep -qF '<url type="help">https://strawmill.example.org/quiz/handbook/</url>' "$metainfo" \
    || { echo "help page not the handbook next to the home page"; status=1; }
appstreamcli validate --strict --no-net --no-color "$metainfo" || status=1

# Without an address the program brings its own handbook: no web page is named.
"$cmake" -S "$source" -B "$build" -DBUILD_TESTING=OFF "-DSTRAWMILL_WEBSITE=" >/dev/null
if grep -qE '<url|<screenshot|https?:' "$metainfo"; then
    echo "a web page named without an address:"
    grep -E '<url|<screenshot|https?:' "$metainfo"
    status=1
fi
appstreamcli validate --strict --no-net --no-color "$metainfo" || status=1
exit $status
