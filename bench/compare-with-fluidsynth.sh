#!/usr/bin/env bash
# Side by side: the same 16 notes (MIDI 40, 42, ... 70, velocity 100, held)
# rendered as fast as possible at 48 kHz by the sampler and by FluidSynth
# (Debian's fluidsynth with fluid-soundfont-gm, installed by
# tools/install-dependencies.sh for this script only). Prints the cost per
# note-sample of each and their ratio. Run by hand on a quiet machine; the
# test command does not run it.
#
#     bench/compare-with-fluidsynth.sh [BUILD_FOLDER] [SECONDS]
#
# FluidSynth's figure is the difference between a render of SECONDS + 1 s and
# one of 1 s, so that loading its sound font is not counted. Its preset is
# GM program ${PROGRAM:-0} (the stereo grand piano: two mono voices a note,
# kept sounding while the keys are held); PROGRAM=48 picks a mono preset.
set -euo pipefail

build=${1:-build}
seconds=${2:-60}
program=${PROGRAM:-0}
font=/usr/share/sounds/sf2/FluidR3_GM.sf2
sampler="$build/bench/Sampler/zelo_sampler_hold_notes"

[ -x "$sampler" ] || { echo "no $sampler: build the benchmarks first" >&2; exit 1; }
command -v fluidsynth > /dev/null || { echo "fluidsynth is not installed" >&2; exit 1; }
[ -f "$font" ] || { echo "no $font (fluid-soundfont-gm)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A type-0 MIDI file: program change, 16 note-ons at 0, note-offs after $1 s
# (480 ticks a beat at 120 bpm: 960 ticks a second).
write_midi() {
    python3 - "$1" "$2" "$program" <<'PY'
import struct, sys
seconds, path, program = float(sys.argv[1]), sys.argv[2], int(sys.argv[3])
def vlq(n):
    out = [n & 0x7f]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7f) | 0x80)
        n >>= 7
    return bytes(out)
events = b"\x00\xff\x51\x03\x07\xa1\x20" + b"\x00" + bytes([0xc0, program])
notes = [40 + 2 * i for i in range(16)]
for n in notes:
    events += b"\x00" + bytes([0x90, n, 100])
events += vlq(int(seconds * 960)) + bytes([0x80, notes[0], 0])
for n in notes[1:]:
    events += b"\x00" + bytes([0x80, n, 0])
events += b"\x00\xff\x2f\x00"
with open(path, "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
    f.write(b"MTrk" + struct.pack(">I", len(events)) + events)
PY
}

# Wall seconds of one FluidSynth fast render.
fluid_seconds() {
    local midi=$1; shift
    local start end
    start=$(date +%s.%N)
    fluidsynth -n -i -q -r 48000 -O float -T raw -F "$work/out.raw" "$@" "$font" "$midi" > /dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

write_midi 1 "$work/short.mid"
write_midi "$((seconds + 1))" "$work/long.mid"

note_samples=$(echo "16 * $seconds * 48000" | bc -l)
report() {
    local label=$1 sampler_line=$2; shift 2
    local sampler_ns fluid_short fluid_long fluid_ns
    sampler_ns=$(echo "$sampler_line" | sed -n 's/.* \([0-9.]*\) ns per voice-sample.*/\1/p')
    fluid_short=$(fluid_seconds "$work/short.mid" "$@")
    fluid_long=$(fluid_seconds "$work/long.mid" "$@")
    fluid_ns=$(echo "($fluid_long - $fluid_short) * 1000000000 / $note_samples" | bc -l)
    printf '%s\n  %s\n  fluidsynth: %.2f ns per note-sample\n  sampler / fluidsynth: %.2f (below 1: the sampler is faster)\n' \
        "$label" "$sampler_line" "$fluid_ns" "$(echo "$sampler_ns / $fluid_ns" | bc -l)"
}

echo "16 held notes, ${seconds} s at 48 kHz (machine load: $(cut -d' ' -f1-3 /proc/loadavg))"
report "dry (sampler: voice filters; fluidsynth: no reverb, no chorus)" \
    "$("$sampler" --seconds "$seconds")" -R 0 -C 0
report "with effects (sampler: equaliser, reverb, delay; fluidsynth: reverb, chorus)" \
    "$("$sampler" --seconds "$seconds" --effects)" -R 1 -C 1
