#!/usr/bin/env bash
# Builds SQLite for x86_64-w64-mingw32 from Debian's own sqlite3 source package, the same
# version as the host's libsqlite3-dev: the source's own build makes the amalgamation
# (sqlite3.c) on the host, which is then compiled into sqlite3.dll with its import library.
# Caches the result outside the clone, in a folder named after the version and a hash of this
# script and the compiler, apart from the Qt toolchain's, so neither rebuilds the other.
# Prints the cache folder (include/, lib/, bin/).
#
#   scripts/windows/build-sqlite.sh [--print-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
triplet=x86_64-w64-mingw32

version="$(dpkg-query -W -f='${Version}' libsqlite3-dev)"
gcc_version="$($triplet-gcc-posix -dumpfullversion)"
key="$( { cat "$here/build-sqlite.sh"; echo "$version $gcc_version"; } | sha256sum | cut -c1-16)"
# One level below the toolchain caches, so that a finished SQLite is not taken for a finished
# Qt by anyone looking for tavik-windows/*/.complete.
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/tavik-windows/sqlite"
prefix="$cache_root/sqlite-${version%%-*}-$key"

if [ "${1:-}" = --print-dir ]; then
    echo "$prefix"
    exit 0
fi
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# deb-src lines for the same archive the binary packages come from, as build-toolchain.sh adds.
if ! apt-get source --print-uris -qq "sqlite3=$version" >/dev/null 2>&1; then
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

work="$(mktemp -d "${TMPDIR:-/tmp}/tavik-windows-sqlite.XXXXXX")"
trap 'rm -rf "$work"' EXIT
stage="$work/prefix"
started=$SECONDS
cd "$work"

echo "== Fetching the source of sqlite3 $version from Debian" >&2
apt-get source -qq "sqlite3=$version" >/dev/null 2>&1
src="$(find "$work" -maxdepth 1 -type d -name 'sqlite3-*')"

echo "== Making the amalgamation (host tools, needs tclsh)" >&2
mkdir "$work/amalgamation"
(cd "$work/amalgamation" && "$src/configure" --disable-tcl --disable-readline \
     && make sqlite3.c) >"$work/amalgamation.log" 2>&1 \
    || { tail -n 40 "$work/amalgamation.log" >&2; exit 1; }

echo "== Compiling sqlite3.dll" >&2
mkdir -p "$stage/include" "$stage/lib" "$stage/bin"
# Only the C API is exported. No extension loading: the program never loads one. The compiler's
# runtime is linked in, so the DLL needs nothing beside it but Windows.
$triplet-gcc-posix -O2 -shared -o "$stage/bin/sqlite3.dll" "$work/amalgamation/sqlite3.c" \
    '-DSQLITE_API=__declspec(dllexport)' -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_DQS=0 -static-libgcc -Wl,--out-implib,"$stage/lib/libsqlite3.dll.a" \
    -Wl,--no-insert-timestamp
cp "$work/amalgamation/sqlite3.h" "$stage/include/"

cat >"$stage/VERSIONS" <<INFO
sqlite3 $version (Debian source package), compiled as above in build-sqlite.sh
$triplet-gcc-posix $gcc_version
built in $((SECONDS - started)) s on $(nproc) cores
INFO
touch "$stage/.complete"

mkdir -p "$cache_root"
rm -rf "$prefix"
mv "$stage" "$prefix"
echo "== SQLite for Windows ready in $((SECONDS - started)) s" >&2
echo "$prefix"
