#!/usr/bin/env bash
# Builds tavik and its tests for Windows and runs the tests under Wine, on a virtual screen and
# in a Wine prefix of this run's own, against the same real servers on 127.0.0.1 as on Linux.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$("$here/build.sh" -DBUILD_TESTING=ON -DTAVIK_BUILD_BENCH=ON "$@" | tail -n 1)"
prefix="$("$here/build-toolchain.sh" --print-dir)"
sqlite="$("$here/build-sqlite.sh" --print-dir)"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tavik-wine.XXXXXX")"
cleanup() {
    wineserver -k 2>/dev/null || true
    for helper in ${xvfb:-} ${sinks:-}; do kill "$helper" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The toolchain's DLLs (Qt, libcurl, the compiler's runtime) and SQLite's, found as Windows
# finds them.
export WINEPATH="Z:$(printf '%s' "$prefix/bin" | tr / '\\');Z:$(printf '%s' "$sqlite/bin" | tr / '\\')"
# Temporary files lie where the tests' native helpers (Python servers) can reach them too.
mkdir -p "$scratch/tmp"
export TMP="Z:$(printf '%s' "$scratch/tmp" | tr / '\\')" TEMP="Z:$(printf '%s' "$scratch/tmp" | tr / '\\')"

# A screen for the tests: under Wine they run on Windows' own platform, windows and tray.
display=97
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"

# A Windows program under Wine cannot start the Python SMTP server the mail tests talk to; this
# one starts it for them.
coproc control { exec /usr/bin/python3 "$here/../../tests/support/smtp_sink.py" --control 0; }
sinks=$control_PID
read -r word port <&"${control[0]}"
[ "$word" = CONTROL ] || { echo "the SMTP test server did not start" >&2; exit 1; }
export TAVIK_TEST_SMTP_CONTROL="$port"
# The tests' time stamps are written in a 24-hour locale, as on Linux.
export LC_ALL=en_GB.UTF-8

started=$SECONDS
wineboot -i >/dev/null 2>&1
wine winecfg /v win10 >/dev/null 2>&1 || true
echo "Wine prefix ready in $((SECONDS - started)) s"

cd "$build"
ctest --output-on-failure -j "$(nproc)"
