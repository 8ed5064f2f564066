#!/usr/bin/env bash
# Installs what is missing, builds ZeloVemo and starts it.
#   - No display (DISPLAY unset): starts a virtual one (Xvfb) and says how to
#     look at it.
#   - No sound card and no JACK server: starts a JACK server on the dummy
#     driver, so the audio path runs without a card.
#   - No Zelo board plugged in: starts the program with the simulated board,
#     with the modules in ZELO_SIMULATED_BOARD (default VemoPads,VemoKeys).
# Arguments are handed to the program. Build folder: build/ (ZELO_BUILD_ROOT
# moves it). What this script started ends with the program.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZELO_BUILD_ROOT:-$root}/build"

"$root/tools/install-dependencies.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --parallel "$(nproc)" --target ZeloVemo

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
    Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp > /tmp/zelo-xvfb.log 2>&1 &
    started+=("$!")
    read -r -u "$displayfd" number
    exec {displayfd}>&-
    export DISPLAY=":$number"
    echo "No display: ZeloVemo runs on the virtual display $DISPLAY. To look at it:"
    echo "  ffmpeg -f x11grab -video_size 1280x1024 -i $DISPLAY -frames:v 1 zelo.png   (a screenshot)"
    echo "  x11vnc -display $DISPLAY -localhost   (live through a VNC viewer; Debian package x11vnc)"
fi

has_sound_card() { [ -r /proc/asound/cards ] && ! grep -q "no soundcards" /proc/asound/cards; }
jack_running() { [ "$(jack_wait -c 2> /dev/null)" = "running" ]; }
if ! has_sound_card && ! jack_running; then
    jackd -d dummy -r 48000 -p 256 > /tmp/zelo-jackd.log 2>&1 &
    started+=("$!")
    jack_wait -w -t 10 > /dev/null 2>&1 || echo "The JACK server did not start (see /tmp/zelo-jackd.log): no sound."
    echo "No sound card: ZeloVemo plays into a JACK server on the dummy driver."
fi

arguments=("$@")
board_plugged_in() { [ -r /proc/asound/seq/clients ] && grep -qi "zelo" /proc/asound/seq/clients; }
if ! board_plugged_in && [[ " ${arguments[*]:-} " != *" --simulated-board="* ]]; then
    modules="${ZELO_SIMULATED_BOARD:-VemoPads,VemoKeys}"
    arguments+=("--simulated-board=$modules")
    echo "No Zelo board plugged in: ZeloVemo starts with the simulated board ($modules)."
fi

"$build/src/ZeloVemo" "${arguments[@]}"
