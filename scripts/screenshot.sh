#!/usr/bin/env bash
# Shows tavik on a virtual screen, with a real window manager (openbox under Xvfb), as a Wayland
# client (weston nested in Xvfb), and as the Windows program under Wine, and takes a screenshot
# of each:
#     docs/screenshot.png       the README's picture (X11, openbox)
#     build-shots/wayland.png   the same window under weston
#     docs/screenshot-windows.png  the Windows build under Wine (with TAVIK_WINDOWS=0, left out)
# Needs no graphical session of its own; installs what it needs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
need=()
for tool in Xvfb:xvfb openbox:openbox import:imagemagick weston:weston xsetroot:x11-xserver-utils; do
    command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
done
dpkg-query -W qt6-wayland >/dev/null 2>&1 || need+=(qt6-wayland)
if [ ${#need[@]} -gt 0 ]; then
    as_root=(); [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${need[@]}"
fi

port=18632
build="$root/build-shots"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DTAVIK_BUILD_BENCH=OFF -DTAVIK_CHAT_PAGE_URL="http://127.0.0.1:$port/chat/index.html" \
    -DTAVIK_SMTP_RELAY="127.0.0.1:18625" >/dev/null
cmake --build "$build" --target tavik -j "$(nproc)"

scratch="$(mktemp -d)"
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 960x600x24 >/dev/null 2>&1 & pids+=($!)
python3 "$root/scripts/demo_chat_site.py" --port "$port" \
    --room "anna,bob_7,chris,tavik,dana,morlo,eli,gus" >/dev/null & pids+=($!)
sleep 1
export DISPLAY="$display"
xsetroot -solid '#3c4658'

shoot() {  # shoot FOLDER OUTPUT CROP WAIT COMMAND...: starts tavik, waits for its first poll
    local folder="$1" out="$2" crop="$3" wait="$4"; shift 4
    mkdir -p "$folder"
    printf 'anna\r\nmorlo\r\ntavik\r\nzoe\r\n' > "$folder/friends.txt"
    (cd "$folder" && exec env "$@") >/dev/null 2>&1 & local app=$!
    sleep "$wait"
    import -window root -crop "$crop" +repage "$out"
    kill "$app"
    wait "$app" 2>/dev/null || true
}

openbox >/dev/null 2>&1 & wm=$!; pids+=($wm)
sleep 0.5
shoot "$scratch/x11" "$root/docs/screenshot.png" 620x420+170+170 3 QT_QPA_PLATFORM=xcb \
    "$build/tavik"
kill "$wm"

export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=x11-backend.so --width=960 --height=600 --socket=tavik-shot --idle-time=0 \
    >/dev/null 2>&1 & pids+=($!)
sleep 2
shoot "$scratch/wayland" "$build/wayland.png" 960x600+0+0 3 QT_QPA_PLATFORM=wayland \
    WAYLAND_DISPLAY=tavik-shot "$build/tavik"
kill "${pids[-1]}"
echo "Wrote $root/docs/screenshot.png and $build/wayland.png"

if [ "${TAVIK_WINDOWS:-1}" != 0 ]; then
    windows="$(TAVIK_WINDOWS_BUILD="$build/windows" "$root/scripts/windows/build.sh" \
        -DBUILD_TESTING=OFF -DTAVIK_BUILD_BENCH=OFF \
        -DTAVIK_CHAT_PAGE_URL="http://127.0.0.1:$port/chat/index.html" | tail -n 1)"
    prefix="$("$root/scripts/windows/build-toolchain.sh" --print-dir)"
    sqlite="$("$root/scripts/windows/build-sqlite.sh" --print-dir)"
    export WINEPREFIX="$scratch/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEPATH="Z:$(printf '%s' "$prefix/bin" | tr / '\\');Z:$(printf '%s' "$sqlite/bin" | tr / '\\')"
    wineboot -i >/dev/null 2>&1
    openbox >/dev/null 2>&1 & wm=$!; pids+=($wm)
    sleep 0.5
    shoot "$scratch/wine-home" "$root/docs/screenshot-windows.png" 620x420+170+170 8 wine "$windows/tavik.exe"
    wineserver -k 2>/dev/null || true
    echo "Wrote $root/docs/screenshot-windows.png"
fi
