#!/usr/bin/env bash
# Builds a Release of tavik and packs it as a Debian package in build-deb/, then lists what the
# package holds. Build settings go through as CMake options, e.g.
#     scripts/make-deb.sh -DTAVIK_CHAT_PAGE_URL=http://chat.host/chat/index.html \
#                         -DTAVIK_SMTP_RELAY=mail.host
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"

build="$root/build-deb"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DTAVIK_BUILD_BENCH=OFF "$@"
cmake --build "$build" --target tavik -j "$(nproc)"
(cd "$build" && cpack -G DEB)
deb="$(ls -t "$build"/tavik_*.deb | head -n 1)"
dpkg-deb -c "$deb"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "Built $deb; install it with: sudo apt install $deb"
