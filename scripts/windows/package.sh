#!/usr/bin/env bash
# Builds the Windows installer tavik-1.10-setup.exe and the portable tavik-1.10-windows.zip in
# build-windows-package/, from the same files. Build settings go through as CMake options, as for
# scripts/make-deb.sh.
#     scripts/windows/package.sh -DTAVIK_CHAT_PAGE_URL=http://chat.host/chat/index.html
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(TAVIK_WINDOWS_BUILD="${TAVIK_WINDOWS_BUILD:-$root/build-windows-package}" \
    "$here/build.sh" -DBUILD_TESTING=OFF -DTAVIK_BUILD_BENCH=OFF "$@" | tail -n 1)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"

stage="$build/stage/tavik"
rm -rf "$build/stage"
cmake --install "$build" --prefix "$stage" >/dev/null
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll

setup="$build/tavik-$version-setup.exe"
makensis -V2 -DSTAGE="$stage" -DOUTFILE="$setup" "$build/tavik.nsi"
zip="$build/tavik-$version-windows.zip"
rm -f "$zip"
(cd "$build/stage" && zip -q -r -9 "$zip" tavik)
echo "Built $setup and $zip"
ls -l "$setup" "$zip"
