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
wine "$program" "$@" -o "$windows_log,txt" </dev/null
status=$?
cat "$log"
exit "$status"
