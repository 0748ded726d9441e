#!/usr/bin/env bash
# Builds the fuzz target (friends file, page reader, matching, mail) with clang's libFuzzer, all
# of tavik's code instrumented with AddressSanitizer and UndefinedBehaviorSanitizer, and runs it
# from the kept corpus in tests/fuzz-corpus for a while. New inputs go to build-fuzz/corpus.
#     scripts/fuzz.sh [seconds]   (default 60)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh" --fuzz
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTAVIK_FUZZ=ON -DTAVIK_BUILD_BENCH=OFF \
    >/dev/null
cmake --build "$build" --target fuzz_tavik
mkdir -p "$build/corpus"
"$build/tests/fuzz_tavik" -max_total_time="${1:-60}" -max_len=4096 -print_final_stats=1 \
    "$build/corpus" "$root/tests/fuzz-corpus"
