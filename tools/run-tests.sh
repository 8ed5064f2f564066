#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three times:
# an optimised build, one with AddressSanitizer and UndefinedBehaviorSanitizer,
# and one with ThreadSanitizer for the tests labelled "threads"; then runs
# each fuzz target for a short, bounded time in a clang build.
# Build folders: build/, build-asan/, build-tsan/, build-fuzz/ (ZELO_BUILD_ROOT
# moves them).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
builds="${ZELO_BUILD_ROOT:-$root}"
jobs="$(nproc)"

"$root/tools/install-dependencies.sh" test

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

echo "== Fuzzing the readers of outside files (clang, AddressSanitizer and UndefinedBehaviorSanitizer)"
fuzz_dir="$builds/build-fuzz"
fuzzers=(json json_parsers wav aiff flac ogg png jpeg bundle names preset settings preview project)
cmake -S "$root" -B "$fuzz_dir" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    "-DZELO_SANITIZE=address;undefined" -DZELO_BUILD_FUZZERS=ON -DZELO_BUILD_TESTS=OFF -DZELO_BUILD_BENCH=OFF \
    "-DZELO_SUBSYSTEMS=ZeLib;Sampler;Player;HW;Data" > "$fuzz_dir.configure.log" 2>&1 || { cat "$fuzz_dir.configure.log"; exit 1; }
# Only what the fuzz targets link: the framework, the foundation library, the sample loader,
# the preset reader's own source, and the data root with its player for project files.
cmake --build "$fuzz_dir" --parallel "$jobs" --target "${fuzzers[@]/#/zelo_fuzz_}"
(
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:abort_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/tests/fuzz/leaks.supp:print_suppressions=0"
    # The sample targets write every input to a file: in memory, so a busy disk
    # cannot make a rename look like a hang to the one-second limit.
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
    for name in "${fuzzers[@]}"; do
        # A fresh working corpus every run keeps the time bounded; the seeds stay as committed.
        work="$fuzz_dir/fuzz-work/$name"
        rm -rf "$work" && mkdir -p "$work/corpus"
        if ! "$fuzz_dir/tests/fuzz/zelo_fuzz_$name" -max_total_time=20 -rss_limit_mb=2048 -timeout=1 \
                -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$work/" \
                "$work/corpus" "$root/tests/fuzz/corpus/$name" 2> "$work/log"; then
            tail -n 80 "$work/log"
            echo "fuzz target $name failed; the input that shows it is in $work/"
            exit 1
        fi
        echo "$name: $(grep -E '^stat::number_of_executed_units' "$work/log" | awk '{print $2}') inputs, $(grep -E '^Done' "$work/log" | sed 's/.* in //')"
    done
)
