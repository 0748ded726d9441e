#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR and checks it as a desktop would, then packs the same
# install rules into a .deb and checks what it holds; where lintian is installed, it also checks
# the release package that scripts/make-deb.sh builds, as a distribution would.
#     tests/install_check.sh BUILD_DIR
set -euo pipefail
build="$1"
root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
id=org.tavik.tavik

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
root="$scratch/root/usr"
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$root/bin/tavik" ] || fail "no executable"
[ -x "$root/libexec/tavik/tavik-launcher" ] || fail "no launcher"
[ -x "$root/libexec/tavik/tavik-chime" ] || fail "no chime player"
[ -n "$(find "$root/lib" -path "*/tavik/libtavik_mail.so")" ] || fail "no mail module"
desktop="$root/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx "Exec=/usr/libexec/tavik/tavik-launcher" "$desktop" || fail "entry does not start the launcher"
grep -qx "Icon=$id" "$desktop" || fail "entry names another icon"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" || fail "appstreamcli"
grep -q '<release version="1.10"' "$root/share/metainfo/$id.metainfo.xml" || fail "release 1.10"
for size in 16 24 32 48 64 128 256; do
    icon="$root/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$icon" ] || fail "no ${size}px icon"
    file "$icon" | grep -q "PNG image data, $size x $size" || fail "${size}px icon is $(file -b "$icon")"
done

# The launcher makes the per-user folder and starts the program there.
mkdir -p "$scratch/home" "$scratch/bin"
printf '#!/bin/sh\npwd > "%s/started-in"\n' "$scratch" > "$scratch/bin/tavik"
chmod +x "$scratch/bin/tavik"
sed "s|/usr/bin/tavik|$scratch/bin/tavik|" "$root/libexec/tavik/tavik-launcher" > "$scratch/launcher"
HOME="$scratch/home" XDG_DATA_HOME= sh "$scratch/launcher"
[ "$(cat "$scratch/started-in")" = "$scratch/home/.local/share/tavik" ] || fail "launcher folder"

# The Debian package holds the same files and names its libraries.
(cd "$build" && cpack -G DEB -B "$scratch/deb" >/dev/null)
deb="$(ls "$scratch"/deb/tavik_1.10_*.deb)"
listing="$(dpkg-deb -c "$deb")"
grep -q "/tavik/libtavik_mail.so$" <<<"$listing" || fail "the package lacks the mail module"
for path in ./usr/bin/tavik ./usr/libexec/tavik/tavik-launcher ./usr/libexec/tavik/tavik-chime ./usr/share/applications/$id.desktop \
            ./usr/share/metainfo/$id.metainfo.xml ./usr/share/icons/hicolor/256x256/apps/$id.png; do
    grep -q " $path\$" <<<"$listing" || fail "the package lacks $path"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for package in libqt6widgets6 libpulse0 libcurl4 libsqlite3-0 qt6-qpa-plugins \
               fonts-dejavu-core; do
    grep -q "$package" <<<"$depends" || fail "the package does not depend on $package: $depends"
done
for path in ./usr/share/doc/tavik/copyright ./usr/share/doc/tavik/changelog.gz \
            ./usr/share/man/man1/tavik.1.gz; do
    grep -q " $path\$" <<<"$listing" || fail "the package lacks $path"
done

if command -v lintian >/dev/null; then
    release="$build/deb-release"
    TAVIK_DEB_BUILD="$release" "$root_dir/scripts/make-deb.sh" >/dev/null
    # Every tag of every level would be reported; errors and warnings fail the check. No info
    # tag is expected either, so none is allowed for now.
    lintian --info --display-info --pedantic --fail-on error,warning,info \
        "$release"/tavik_1.10_*.deb || fail "lintian"
fi
echo "installed files and package are complete"
