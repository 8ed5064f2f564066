#!/usr/bin/env bash
# Runs a command on a virtual display server of its own: Xvfb chooses a free
# display number itself (-displayfd) and reports it once it takes clients, so
# programs started side by side never share, or lose, one another's server.
# Usage: run-on-own-display.sh WIDTHxHEIGHTxDEPTH command [arguments...]
set -euo pipefail

screen="$1"
shift

fifo="$(mktemp -u)"
mkfifo "$fifo"
exec {displayfd}<> "$fifo"
rm "$fifo"

log="$(mktemp)"
Xvfb -displayfd "$displayfd" -screen 0 "$screen" -nolisten tcp > "$log" 2>&1 &
server=$!
stop_server() {
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -f "$log"
}
trap stop_server EXIT

if ! read -r -t 30 -u "$displayfd" number; then
    echo "Xvfb did not start:" >&2
    cat "$log" >&2
    exit 1
fi
exec {displayfd}>&-

export DISPLAY=":$number"
set +e
"$@"
status=$?
set -e
exit "$status"
