#!/usr/bin/env bash
# The idle program's CPU use: ZeloVemo runs on a virtual display of its own,
# with its own JACK server on the dummy driver (256 frames at 48 kHz), the
# simulated board and an empty home folder. Measured over SECONDS each, first
# on the home page, then on the work page with the demo song "Night Drive"
# loaded and stopped: the whole process and every thread, as a share of one
# core, from /proc/<pid>/task/*/stat.
#   bench/idle-cpu.sh [build folder (default build)] [seconds (default 20)]
# Needs Xvfb, xdotool, jackd (jackd2) and python3. The demo song is opened by
# clicking its artist pack and its "Full song" version at their places on the
# 1280x1024 screen; a screenshot of each page is left in the output folder
# (IDLE_CPU_OUTPUT, default a new temporary folder) when ImageMagick's import
# is installed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "${1:-$root/build}")"
seconds="${2:-20}"
program="$build/src/ZeloVemo"
[ -x "$program" ] || { echo "No $program: build the ZeloVemo target first." >&2; exit 1; }
for tool in Xvfb xdotool jackd python3; do
    command -v "$tool" > /dev/null || { echo "$tool is needed." >&2; exit 1; }
done

output="${IDLE_CPU_OUTPUT:-$(mktemp -d)}"
mkdir -p "$output" "$output/home"
started=()
cleanup() {
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        kill "${started[$i]}" 2> /dev/null || true
        wait "${started[$i]}" 2> /dev/null || true
    done
}
trap cleanup EXIT

fifo="$(mktemp -u)"
mkfifo "$fifo"
exec {displayfd}<> "$fifo"
rm "$fifo"
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp > "$output/xvfb.log" 2>&1 &
started+=("$!")
read -r -u "$displayfd" number
exec {displayfd}>&-
export DISPLAY=":$number"

# A server of its own, so that other programs' servers and clients neither
# share its load nor see it.
export JACK_DEFAULT_SERVER="zelo-idle-cpu-$$"
jackd -d dummy -r 48000 -p 256 > "$output/jackd.log" 2>&1 &
started+=("$!")
jack_wait -w -t 10 > /dev/null 2>&1 || { echo "The JACK server did not start (see $output/jackd.log)." >&2; exit 1; }

HOME="$output/home" "$program" --simulated-board=VemoPads,VemoKeys > "$output/program.log" 2>&1 &
pid=$!
started+=("$pid")

screenshot() { command -v import > /dev/null && import -window root "$output/$1.png" 2> /dev/null || true; }

measure() {
    python3 - "$pid" "$seconds" "$1" <<'PYTHON'
import os, sys, time

pid, seconds, page = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
ticks = os.sysconf("SC_CLK_TCK")

def threads():
    result = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                stat = f.read()
        except OSError:
            continue  # ended in between
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        result[task] = (name, int(fields[11]) + int(fields[12]))  # utime + stime
    return result

before, start = threads(), time.monotonic()
time.sleep(seconds)
after, elapsed = threads(), time.monotonic() - start

rows = []
for task, (name, used) in after.items():
    rows.append((used - before.get(task, (name, 0))[1], task, name))
total = sum(r[0] for r in rows)
share = lambda t: 100.0 * t / ticks / elapsed
print(f"{page}: process {share(total):.2f}% of a core over {elapsed:.0f} s ({len(after)} threads)")
for used, task, name in sorted(rows, reverse=True):
    if used > 0:
        role = " (message thread)" if int(task) == pid else ""
        print(f"  {task:>8} {name:<16} {share(used):5.2f}%{role}")
PYTHON
}

sleep 10  # start-up, the board's modules and their tracks
kill -0 "$pid" 2> /dev/null || { echo "ZeloVemo ended (see $output/program.log)." >&2; exit 1; }
screenshot home-page
measure "home page"

xdotool mousemove 309 577 click 1   # the artist pack
sleep 3
xdotool mousemove 587 627 click 1   # its "Full song" version
sleep 8
screenshot work-page
measure "work page, demo song stopped"
echo "Screenshots and logs: $output"
