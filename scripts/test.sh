#!/usr/bin/env bash
# Builds tavik with warnings as errors and runs every test. Works from any directory.
# TAVIK_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer.
# Where clang with libFuzzer is installed, the fuzz target also gets a short run first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="$root/build-test"
options=(-DTAVIK_WERROR=ON -DCMAKE_BUILD_TYPE=Debug)
if [ "${TAVIK_SANITIZE:-0}" = 1 ]; then
    build="$root/build-asan"
    options+=(-DTAVIK_SANITIZE=ON)
fi
cmake -S "$root" -B "$build" -G Ninja "${options[@]}"
cmake --build "$build" -j "$(nproc)"

if command -v clang++ >/dev/null && dpkg-query -W libclang-rt-14-dev >/dev/null 2>&1; then
    fuzz="$root/build-fuzz"
    CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DTAVIK_BUILD_BENCH=OFF >/dev/null
    cmake --build "$fuzz" --target fuzz_tavik -j "$(nproc)"
    echo "Fuzzing briefly (scripts/fuzz.sh runs it for longer)"
    "$fuzz/tests/fuzz_tavik" -runs=30000 -max_len=4096 -seed=1 2>&1 | tail -n 1
else
    echo "clang with libFuzzer is not installed: the fuzz run is skipped"
fi

cd "$build"
ctest --output-on-failure -j "$(nproc)"
