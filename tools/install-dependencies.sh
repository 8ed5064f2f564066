#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, test and run the
# application. Does nothing slow when everything is there already.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source libfmt-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl1-mesa-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev nlohmann-json3-dev libexpat1-dev
    xvfb xauth xdotool ccache fonts-inter clang-14 libclang-rt-14-dev xdg-utils
    # The kiosk video, its test videos, the JACK server without a sound card,
    # the window checks and screenshots, OpenGL on the virtual display.
    libmpv-dev ffmpeg jackd2 x11-utils libgl1-mesa-dri
    # Only for the side-by-side benchmark bench/compare-with-fluidsynth.sh, run by hand.
    fluidsynth fluid-soundfont-gm
)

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
