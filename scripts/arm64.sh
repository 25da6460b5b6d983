#!/bin/sh
# Cross-builds the programs for 64-bit ARM Linux (a Raspberry Pi), runs their tests under
# qemu-user, builds the arm64 Debian package, unpacks it into a scratch root and runs the
# installed generator and tool on the installed example board under qemu.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
. scripts/deb.sh
# shellcheck disable=SC2086
sh scripts/install-deps.sh $ARM64_PACKAGES
cmake --preset arm64 >/dev/null
cmake --build --preset arm64
ctest --preset arm64 -j "$(nproc)"
make_deb build/arm64
test "$(dpkg-deb -f "$deb" Architecture)" = arm64
# Both programs carry the C++ runtime: the package needs the C library, not libstdc++6.
dpkg-deb -f "$deb" Depends | grep -q 'adduser.*libc6'
if dpkg-deb -f "$deb" Depends | grep -q 'libstdc++6'; then
  echo "the arm64 package depends on libstdc++6, whose runtime the programs carry" >&2
  exit 1
fi
dpkg-deb -f "$deb" Recommends | grep -q libansilove1

unpack_deb
file "$root/usr/bin/bbsquote" | grep -q 'ARM aarch64.*statically linked'
file "$root/usr/bin/bbsquote-tool" | grep -q 'ARM aarch64'
run_installed_board qemu-aarch64
qemu-aarch64 "$root/usr/bin/bbsquote-tool" preview "$board/WELCOME4.ANS" --png "$root/w.png"
file "$root/w.png" | grep -q 'PNG image data, 640 x'
echo "arm64 package ok: the installed generator wrote $(wc -c < "$board/WELCOME4.ANS") bytes under qemu"
