#!/usr/bin/env bash
# Cross-builds tavik for 64-bit Windows with Debian's MinGW-w64, against the Windows toolchain
# (Qt and libcurl) that build-toolchain.sh builds once and caches, and SQLite, which
# build-sqlite.sh builds and caches apart. Build settings go through as CMake options, as for
# scripts/make-deb.sh. Prints the build folder.
#     scripts/windows/build.sh [-DTAVIK_CHAT_PAGE_URL=…] [-DTAVIK_SMTP_RELAY=…]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
"$root/scripts/install-deps.sh" --windows
prefix="$("$here/build-toolchain.sh" | tail -n 1)"
sqlite="$("$here/build-sqlite.sh" | tail -n 1)"

build="${TAVIK_WINDOWS_BUILD:-$root/build-windows}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DCMAKE_PREFIX_PATH="$prefix;$sqlite" \
    -DQT_HOST_PATH=/usr -DTAVIK_WERROR=ON -DTAVIK_WINDOWS_RUNTIME="$prefix/bin" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$here/wine-run.sh" "$@" >&2
cmake --build "$build" -j "$(nproc)" >&2
echo "$build"
