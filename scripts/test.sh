#!/usr/bin/env bash
# Builds tavik with warnings as errors and runs every test: the Linux build's, a short fuzz run
# from the kept corpus, and the Windows build's under Wine (building the Windows toolchain first
# when its cache is missing, about 40 minutes on 2 cores). Works from any directory.
#     TAVIK_SANITIZE=1  builds the Linux tests with AddressSanitizer and UndefinedBehaviorSanitizer
#     TAVIK_WINDOWS=0   leaves the Windows build out
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh" --fuzz
started=$SECONDS

build="$root/build-test"
options=(-DTAVIK_WERROR=ON -DCMAKE_BUILD_TYPE=Debug)
if [ "${TAVIK_SANITIZE:-0}" = 1 ]; then
    build="$root/build-asan"
    options+=(-DTAVIK_SANITIZE=ON)
fi
cmake -S "$root" -B "$build" -G Ninja "${options[@]}"
cmake --build "$build" -j "$(nproc)"

fuzz="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DTAVIK_FUZZ=ON -DTAVIK_BUILD_BENCH=OFF \
    >/dev/null
cmake --build "$fuzz" --target fuzz_tavik -j "$(nproc)"
echo "Fuzzing briefly from the kept corpus (scripts/fuzz.sh runs it for longer)"
(cd "$fuzz/tests" && ctest --output-on-failure -R '^fuzz_tavik$' | tail -n 3)

(cd "$build" && ctest --output-on-failure -j "$(nproc)")
echo "Linux build and tests: $((SECONDS - started)) s"

if [ "${TAVIK_WINDOWS:-1}" != 0 ]; then
    "$root/scripts/windows/test.sh"
    echo "All tests, Linux and Windows: $((SECONDS - started)) s"
fi
