#!/usr/bin/env bash
# Installs the Debian packages tavik needs to build, run and test, when any is missing; with
# --windows, also those that cross-build it for Windows, package it and run it under Wine; with
# --fuzz, clang and its libFuzzer; with --bench, what the scripts in bench/ run with (X clicks and
# callgrind).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-qpa-plugins libpulse-dev
    libcurl4-openssl-dev libsqlite3-dev libbenchmark-dev libxcb1-dev
    python3 python3-aiosmtpd openssl fonts-dejavu-core dbus xvfb xauth pulseaudio tzdata
    desktop-file-utils appstream dpkg-dev file qt6-wayland lintian
)
case "${1:-}" in
--windows) packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 nsis zip perl tcl) ;;
--fuzz) packages+=(clang libclang-rt-14-dev) ;;
--bench) packages+=(python3-xlib valgrind) ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Another package manager at work (an unattended upgrade, say) is waited for, not failed on.
wait_for_lock=(-o DPkg::Lock::Timeout=900)
"${as_root[@]}" apt-get "${wait_for_lock[@]}" update -qq
"${as_root[@]}" apt-get "${wait_for_lock[@]}" install -y -qq "${missing[@]}"
