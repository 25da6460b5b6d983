#!/bin/sh
# Cross-builds the programs for 64-bit ARM Linux (a Raspberry Pi), runs their tests under
# qemu-user, builds the arm64 Debian package, unpacks it into a scratch root and runs the
# installed generator and tool on the installed example board under qemu.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
sh scripts/install-deps.sh $ARM64_PACKAGES
cmake --preset arm64 >/dev/null
cmake --build --preset arm64
ctest --preset arm64 -j "$(nproc)"
rm -f build/arm64/bbsquote_*.deb
(cd build/arm64 && cpack -G DEB >/dev/null)
deb="$(ls build/arm64/bbsquote_*_arm64.deb)"
echo "$deb: Depends: $(dpkg-deb -f "$deb" Depends)"
test "$(dpkg-deb -f "$deb" Architecture)" = arm64
dpkg-deb -f "$deb" Depends | grep -q 'libansilove1.*libc6.*libstdc++6'

root="$(mktemp -d "${TMPDIR:-/tmp}/bbsquote-arm64.XXXXXX")"
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
file "$root/usr/bin/bbsquote" | grep -q 'ARM aarch64.*statically linked'
file "$root/usr/bin/bbsquote-tool" | grep -q 'ARM aarch64'
board="$root/board"
cp -r "$root/usr/share/doc/bbsquote/examples/board" "$board"
(cd "$board" && qemu-aarch64 "$root/usr/bin/bbsquote" </dev/null >/dev/null)
qemu-aarch64 "$root/usr/bin/bbsquote-tool" -C "$board" check >/dev/null
head -c 6 "$board/WELCOME4.ANS" | grep -q '@CLS@'
qemu-aarch64 "$root/usr/bin/bbsquote-tool" preview "$board/WELCOME4.ANS" --png "$root/w.png"
file "$root/w.png" | grep -q 'PNG image data, 640 x'
echo "arm64 package ok: the installed generator wrote $(wc -c < "$board/WELCOME4.ANS") bytes under qemu"
