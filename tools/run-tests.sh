#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three times:
# an optimised build, one with AddressSanitizer and UndefinedBehaviorSanitizer,
# and one with ThreadSanitizer for the tests labelled "threads".
# Build folders: build/, build-asan/, build-tsan/ (ZELO_BUILD_ROOT moves them).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
builds="${ZELO_BUILD_ROOT:-$root}"
jobs="$(nproc)"

"$root/tools/install-dependencies.sh"

configure_and_build() {
    local dir="$1"; shift
    # Every subsystem, whatever an earlier configure of the folder chose.
    cmake -S "$root" -B "$dir" -G Ninja -UZELO_SUBSYSTEMS "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
    cmake --build "$dir" --parallel "$jobs"
}

run_ctest() {
    local dir="$1"; shift
    (cd "$dir" && ctest --output-on-failure --parallel "$jobs" --no-tests=error "$@")
}

mkdir -p "$builds"

echo "== optimised build"
configure_and_build "$builds/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest "$builds/build"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
configure_and_build "$builds/build-asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    "-DZELO_SANITIZE=address;undefined" -DZELO_BUILD_BENCH=OFF
(
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:abort_on_error=1"
    run_ctest "$builds/build-asan"
)

echo "== ThreadSanitizer build"
configure_and_build "$builds/build-tsan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DZELO_SANITIZE=thread -DZELO_BUILD_BENCH=OFF
# Only the programs that run several threads at once are worth the slower build.
(
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    cd "$builds/build-tsan"
    if ctest -N -L threads | grep -q "Total Tests: 0"; then
        echo "no multi-threaded tests yet"
    else
        ctest --output-on-failure --parallel "$jobs" -L threads
    fi
)
