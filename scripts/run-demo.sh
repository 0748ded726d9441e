#!/usr/bin/env bash
# Builds tavik against the bundled demo chat site, starts the site and then the program in the
# demo's own working folder, build-demo/demo-home, which keeps what you save from one demo to the
# next. The site stops when the program closes ("X"). Needs a graphical session. Works from any
# directory.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Said before anything is built or installed.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "tavik needs a graphical session (no DISPLAY or WAYLAND_DISPLAY is set)." >&2
    exit 1
fi
"$root/scripts/install-deps.sh"

port=18631
build="$root/build-demo"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DTAVIK_BUILD_BENCH=OFF \
    -DTAVIK_CHAT_PAGE_URL="http://127.0.0.1:$port/chat/index.html" \
    -DTAVIK_SMTP_RELAY="127.0.0.1:18625"
cmake --build "$build" --target tavik -j "$(nproc)"

if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "Port $port of the demo chat site is taken: is another demo running? Close its window" \
         "with X, or free the port, and start again." >&2
    exit 1
fi

home="$build/demo-home"
mkdir -p "$home"
python3 "$root/scripts/demo_chat_site.py" --port "$port" &
site=$!
trap 'kill "$site" 2>/dev/null || true' EXIT
# The first poll comes at start-up, so wait until the site answers.
for _ in $(seq 50); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
    if ! kill -0 "$site" 2>/dev/null; then exit 1; fi
    sleep 0.1
done
echo "tavik runs in $home (friends.txt and the chat links are kept there); close it with X"
cd "$home"
"$build/tavik"
