#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, by purpose. Does nothing slow
# when everything is there already.
#   install-dependencies.sh run       building and running the program
#   install-dependencies.sh display   a virtual display to run it on, and a
#                                     VNC server to look at that display
#   install-dependencies.sh test      all of the above, and what the tests,
#                                     the fuzz targets and the benchmarks need
# Several purposes may be given; none means test (everything).
set -euo pipefail

run_packages=(
    build-essential cmake ninja-build pkg-config git ccache
    juce-modules-source libfmt-dev rapidjson-dev libsimdjson-dev
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl1-mesa-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev libzip-dev libexpat1-dev
    fonts-inter xdg-utils
    # The kiosk video; the JACK server without a sound card; OpenGL on a
    # virtual display.
    libmpv-dev jackd2 libgl1-mesa-dri
)

display_packages=(
    xvfb xauth x11vnc
)

test_packages=(
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    # The fuzz targets and the sanitizer runtimes.
    clang-14 libclang-rt-14-dev
    # Keys sent to windows, the window checks and screenshots, the kiosk's
    # test videos.
    xdotool x11-utils ffmpeg
    # Only for the side-by-side benchmark bench/compare-with-fluidsynth.sh, run by hand.
    libfluidsynth-dev fluid-soundfont-gm
)

purposes=("$@")
if [ ${#purposes[@]} -eq 0 ]; then purposes=(test); fi

packages=()
for purpose in "${purposes[@]}"; do
    case "$purpose" in
        run) packages+=("${run_packages[@]}") ;;
        display) packages+=("${display_packages[@]}") ;;
        test) packages+=("${run_packages[@]}" "${display_packages[@]}" "${test_packages[@]}") ;;
        *) echo "install-dependencies.sh: unknown purpose \"$purpose\" (run, display or test)" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
