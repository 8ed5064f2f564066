#!/usr/bin/env bash
# Side by side: the same 16 held notes (MIDI 40, 42, ... 70, velocity 100)
# rendered as fast as possible at 48 kHz by the sampler and by FluidSynth,
# both inside one program (bench/Sampler/CompareWithFluidSynth.cpp, linked
# with libfluidsynth) and timed over their render loops only: dry and with
# effects, FluidSynth with its default and with linear interpolation. The
# cases take turns and each one's fastest round counts. Prints the cost per
# note-sample of each and the ratios. Run by hand; the test command does not
# run it.
#
#     bench/compare-with-fluidsynth.sh [BUILD_FOLDER] [SECONDS_A_ROUND] [ROUNDS]
#
# The preset is GM program ${PROGRAM:-48} of fluid-soundfont-gm (the string
# ensemble: stereo and looped, so every note sounds to the end; the program
# checks the voice counts and fails otherwise).
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
rounds=${3:-7}
program=${PROGRAM:-48}
font=/usr/share/sounds/sf2/FluidR3_GM.sf2
compare="$build/bench/Sampler/zelo_compare_with_fluidsynth"

[ -x "$compare" ] || {
    echo "no $compare: install libfluidsynth-dev (tools/install-dependencies.sh test), reconfigure and build it" >&2
    exit 1
}
[ -f "$font" ] || { echo "no $font (fluid-soundfont-gm)" >&2; exit 1; }

exec "$compare" --seconds "$seconds" --rounds "$rounds" --program "$program" --font "$font"
