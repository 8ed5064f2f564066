#!/usr/bin/env bash
# Installs what building and running the program need, builds ZeloVemo and
# starts it.
#   - No display (DISPLAY unset): starts a virtual one (Xvfb) and a VNC server
#     on it that listens on this machine's loopback address only, and says
#     how to connect a VNC viewer to it.
#   - No sound card and no JACK server: starts a JACK server on the dummy
#     driver, so the audio path runs without a card.
#   - No Zelo board plugged in: starts the program with the simulated board,
#     with the modules in ZELO_SIMULATED_BOARD (default VemoPads,VemoKeys).
# Arguments are handed to the program. What this script started ends with
# the program; the log files of what it started go to a folder of this run,
# named in its output.
#
# Variables:
#   ZELO_BUILD_ROOT       the folder that holds the build folder build-app/
#                         (default: the source folder)
#   ZELO_BUILD_JOBS       the build's parallel jobs (default: the processor count)
#   ZELO_SIMULATED_BOARD  the simulated board's modules (see above)
#
# The build folder build-app/ builds only the program (no tests, no
# benchmarks), so it needs none of the test packages; tools/run-tests.sh
# builds in build/ and the two never reconfigure each other.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZELO_BUILD_ROOT:-$root}/build-app"
jobs="${ZELO_BUILD_JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "ZELO_BUILD_JOBS must be a positive number of jobs, not \"$jobs\"" >&2
    exit 2
fi

purposes=(run)
if [ -z "${DISPLAY:-}" ]; then purposes+=(display); fi
"$root/tools/install-dependencies.sh" "${purposes[@]}"

logs="$(mktemp -d -t zelo-run.XXXXXX)"
echo "Log files of this run: $logs"

mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELO_BUILD_TESTS=OFF -DZELO_BUILD_BENCH=OFF \
    > "$logs/configure.log" 2>&1 \
    || { cat "$logs/configure.log"; exit 1; }
cmake --build "$build" --parallel "$jobs" --target ZeloVemo

started=()
cleanup() {
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    # Xvfb picks a free display number and writes it once it takes clients.
    fifo="$(mktemp -u)"
    mkfifo "$fifo"
    exec {displayfd}<> "$fifo"
    rm "$fifo"
    Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp > "$logs/xvfb.log" 2>&1 &
    started+=("$!")
    read -r -u "$displayfd" number
    exec {displayfd}>&-
    export DISPLAY=":$number"

    # Loopback only, so no password: only this machine's users reach it.
    x11vnc -display "$DISPLAY" -localhost -nopw -forever -shared -autoport 5900 > "$logs/x11vnc.log" 2>&1 &
    started+=("$!")
    port=""
    for _ in $(seq 50); do
        port="$(sed -n 's/^PORT=\([0-9]*\)$/\1/p' "$logs/x11vnc.log" | head -n 1)"
        [ -n "$port" ] && break
        sleep 0.2
    done
    echo "No display: ZeloVemo runs on the virtual display $DISPLAY."
    if [ -n "$port" ]; then
        echo "To see and click it, connect a VNC viewer to this machine's loopback address:"
        echo "  vncviewer localhost:$port"
        echo "  (from another machine: ssh -L $port:localhost:$port $(hostname), then vncviewer localhost:$port there)"
    else
        echo "The VNC server did not start (see $logs/x11vnc.log)."
    fi
fi

has_sound_card() { [ -r /proc/asound/cards ] && ! grep -q "no soundcards" /proc/asound/cards; }
jack_running() { [ "$(jack_wait -c 2> /dev/null)" = "running" ]; }
if ! has_sound_card && ! jack_running; then
    jackd -d dummy -r 48000 -p 256 > "$logs/jackd.log" 2>&1 &
    started+=("$!")
    jack_wait -w -t 10 > /dev/null 2>&1 || echo "The JACK server did not start (see $logs/jackd.log): no sound."
    echo "No sound card: ZeloVemo plays into a JACK server on the dummy driver."
fi

arguments=("$@")
# A sequencer client named after the board; this program's own client (with
# the simulated board's port) is "Zelo Vemo".
board_plugged_in() { [ -r /proc/asound/seq/clients ] && grep -i "zelo" /proc/asound/seq/clients | grep -qvi "zelo vemo"; }
if ! board_plugged_in && [[ " ${arguments[*]:-} " != *" --simulated-board"* ]]; then
    modules="${ZELO_SIMULATED_BOARD:-VemoPads,VemoKeys}"
    arguments+=("--simulated-board=$modules")
    echo "No Zelo board plugged in: ZeloVemo starts with the simulated board ($modules);"
    echo "play it with the computer keys (see the README, \"Playing without the board\")."
fi

"$build/src/ZeloVemo" "${arguments[@]}"
