#!/usr/bin/env bash
# Builds a Release of tavik with the distribution's hardening and packs it as a Debian package in
# build-deb/ (or $TAVIK_DEB_BUILD), then lists what the package holds. Build settings go through
# as CMake options, e.g.
#     scripts/make-deb.sh -DTAVIK_CHAT_PAGE_URL=http://chat.host/chat/index.html \
#                         -DTAVIK_SMTP_RELAY=mail.host
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

# PIE, full RELRO with BIND_NOW, _FORTIFY_SOURCE and the stack protector, as Debian builds its
# own packages.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

build="${TAVIK_DEB_BUILD:-$root/build-deb}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DTAVIK_BUILD_BENCH=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" "$@"
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB)
deb="$(ls -t "$build"/tavik_*.deb | head -n 1)"
dpkg-deb -c "$deb"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "Built $deb; install it with: sudo apt install $deb"
