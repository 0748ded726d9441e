#!/usr/bin/env bash
# Builds what the Windows program links against, Qt (qtbase) and libcurl, for
# x86_64-w64-mingw32 from Debian's own source packages, and caches the result outside the
# clone. The cache folder's name is a hash of this script, the toolchain file, the patches and
# the source versions, so a change to any of them builds a new one. Prints the cache folder.
#
#   scripts/windows/build-toolchain.sh [--print-dir]
#
# The source versions are those of the host's own Qt and libcurl packages: Qt's cross build
# runs the host's moc, rcc and uic, which must be the same release. Nothing is downloaded from
# anywhere but Debian's archive.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
triplet=x86_64-w64-mingw32

qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev)"
curl_version="$(dpkg-query -W -f='${Version}' libcurl4-openssl-dev)"
gcc_version="$($triplet-g++-posix -dumpfullversion)"
key="$( { cat "$here/build-toolchain.sh" "$here/mingw-w64.cmake"
          find "$here/patches" -type f -print0 2>/dev/null | sort -z | xargs -0 -r cat
          echo "$qt_version $curl_version $gcc_version"; } | sha256sum | cut -c1-16)"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/tavik-windows"
prefix="$cache_root/qt-${qt_version%%+*}-curl-${curl_version%%-*}-$key"

if [ "${1:-}" = --print-dir ]; then
    echo "$prefix"
    exit 0
fi
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# deb-src lines for the same archive the binary packages come from.
if ! apt-get source --print-uris -qq "qt6-base=$qt_version" >/dev/null 2>&1; then
    as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    for list in /etc/apt/sources.list.d/*.sources; do
        [ -f "$list" ] && grep -q '^Types: deb$' "$list" || continue
        sed 's/^Types: deb$/Types: deb-src/' "$list" \
            | "${as_root[@]}" tee "/etc/apt/sources.list.d/tavik-src-$(basename "$list")" >/dev/null
    done
    if [ -f /etc/apt/sources.list ]; then
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
            | "${as_root[@]}" tee /etc/apt/sources.list.d/tavik-src.list >/dev/null
    fi
    "${as_root[@]}" apt-get update -qq
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tavik-windows-toolchain.XXXXXX")"
trap 'rm -rf "$work"' EXIT
stage="$work/prefix"
jobs="$(nproc)"
started=$SECONDS
cd "$work"

echo "== Fetching the sources of qt6-base $qt_version and curl $curl_version from Debian" >&2
apt-get source -qq "qt6-base=$qt_version" "curl=$curl_version" >/dev/null 2>&1
qt_src="$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*')"
curl_src="$(find "$work" -maxdepth 1 -type d -name 'curl-*')"
for patch in "$here"/patches/qtbase/*.patch; do
    [ -f "$patch" ] && patch -d "$qt_src" -p1 < "$patch"
done

toolchain="$here/mingw-w64.cmake"
host_cmake_dir="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake"
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX="$stage")

echo "== Building libcurl (Schannel, SMTP and HTTP only)" >&2
cmake -S "$curl_src" -B "$work/curl-build" "${common[@]}" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_NGHTTP2=OFF \
    -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DENABLE_UNICODE=ON >"$work/curl.log" 2>&1 \
    || { tail -n 40 "$work/curl.log" >&2; exit 1; }
cmake --build "$work/curl-build" -j "$jobs" >>"$work/curl.log" 2>&1 \
    || { tail -n 40 "$work/curl.log" >&2; exit 1; }
cmake --install "$work/curl-build" >>"$work/curl.log" 2>&1

echo "== Building Qt's base modules (this takes 20 to 40 minutes)" >&2
# Only what the program uses: Core, Gui, Widgets, Network and Test, the Windows platform
# plugin and the Schannel TLS backend. Debian's source drops the Wintab headers, so no tablet
# events.
cmake -S "$qt_src" -B "$work/qt-build" "${common[@]}" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_openssl=OFF -DFEATURE_schannel=ON -DFEATURE_system_zlib=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF >"$work/qt.log" 2>&1 \
    || { tail -n 60 "$work/qt.log" >&2; exit 1; }
cmake --build "$work/qt-build" -j "$jobs" >>"$work/qt.log" 2>&1 \
    || { grep -n -m 20 -E 'error|FAILED' "$work/qt.log" >&2; tail -n 40 "$work/qt.log" >&2; exit 1; }
cmake --install "$work/qt-build" >>"$work/qt.log" 2>&1

# The compiler's own runtime, which the DLLs above and the program need beside them.
mkdir -p "$stage/bin"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp "$($triplet-g++-posix -print-file-name="$dll")" "$stage/bin/"
done
cat >"$stage/VERSIONS" <<INFO
qt6-base $qt_version (Debian source package), configured as above in build-toolchain.sh
curl $curl_version (Debian source package)
$triplet-g++-posix $gcc_version
built in $((SECONDS - started)) s on $(nproc) cores
INFO
touch "$stage/.complete"

mkdir -p "$cache_root"
rm -rf "$prefix"
mv "$stage" "$prefix"
echo "== Windows toolchain ready in $((SECONDS - started)) s" >&2
echo "$prefix"
