#!/bin/sh
# Runs one Windows test program under Wine for CTest (the build's cross-compiling emulator).
# Wine sends the log of a Qt Test program whose output is piped to its debugger channel, so the
# log goes to a file, printed afterwards; the exit code is the program's.
#     scripts/windows/wine-run.sh PROGRAM.exe [ARGUMENTS...]
program="$1"
shift
log="$(mktemp "${TMPDIR:-/tmp}/tavik-wine-log.XXXXXX")"
trap 'rm -f "$log"' EXIT
# Wine's drive Z: is the root of this machine.
windows_log="Z:$(printf '%s' "$log" | tr / '\\')"
# Wine hands a QT_* variable to a Windows program only under its WINE-prefixed name: the scale a
# test asks for is handed on so. The platform is not; under Wine the tests run on Windows' own.
if [ -n "${QT_SCALE_FACTOR:-}" ]; then
    export WINEQT_SCALE_FACTOR="$QT_SCALE_FACTOR"
fi
wine "$program" "$@" -o "$windows_log,txt" </dev/null
status=$?
cat "$log"
exit "$status"
