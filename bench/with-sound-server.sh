#!/bin/sh
# Runs a command with a PulseAudio server of its own that plays into a null
# sink, for the benchmark's speech rows on a machine with no sound:
#   bench/with-sound-server.sh build/tests/strawmill_xsession build/bench/strawmill_bench
set -eu
folder=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$folder"' EXIT
cat > "$folder/server.pa" <<PA
load-module module-null-sink sink_name=strawmill_bench
set-default-sink strawmill_bench
load-module module-native-protocol-unix auth-anonymous=1 socket=$folder/pulse.sock
PA
HOME="$folder" XDG_RUNTIME_DIR="$folder" XDG_CONFIG_HOME="$folder/config" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false --use-pid-file=no \
    --log-level=error -F "$folder/server.pa" &
server=$!
PULSE_SERVER="unix:$folder/pulse.sock"
export PULSE_SERVER
tries=0
until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "the sound server did not start" >&2; exit 1; }
    sleep 0.1
done
"$@"
