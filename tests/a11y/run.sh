#!/bin/sh
# Runs the outside client against the program on its own accessibility bus.
# Meant to run inside dbus-run-session, under xvfb-run.
#   run.sh PROGRAM CLIENT
set -eu
tries=0
until xdotool getdisplaygeometry >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -ge 50 ]; then
        echo "FAIL: no X server at $DISPLAY"
        exit 1
    fi
    sleep 0.1
done
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true' EXIT
status=0
/usr/bin/python3 "$2" "$1" || status=$?
exit "$status"
