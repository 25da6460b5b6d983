#!/bin/sh
# Builds the Debian package, unpacks it into a scratch root and runs the installed generator on
# the installed example board.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
sh scripts/install-deps.sh $PACKAGE_PACKAGES
cmake --preset release -DBBSQUOTE_TESTS=OFF >/dev/null
cmake --build --preset release
mandoc -Tlint -W warning man/bbsquote.1 man/bbsquote-tool.1 man/bbsquote.5
(cd build/release && cpack -G DEB >/dev/null)
deb="$(ls build/release/bbsquote_*.deb)"
echo "$deb: Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Depends | grep -q libansilove

root="$(mktemp -d "${TMPDIR:-/tmp}/bbsquote-root.XXXXXX")"
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
for file in usr/bin/bbsquote usr/bin/bbsquote-tool usr/share/man/man1/bbsquote.1 \
            usr/share/man/man1/bbsquote-tool.1 usr/share/man/man5/bbsquote.5 \
            usr/share/doc/bbsquote/examples/board/Quote.ctl; do
  test -e "$root/$file" || { echo "missing from the package: $file" >&2; exit 1; }
done
"$root/usr/bin/bbsquote-tool" --version | grep -qx "bbsquote-tool $(dpkg-deb -f "$deb" Version)"
board="$root/board"
cp -r "$root/usr/share/doc/bbsquote/examples/board" "$board"
(cd "$board" && "$root/usr/bin/bbsquote" </dev/null >/dev/null)
"$root/usr/bin/bbsquote-tool" -C "$board" check >/dev/null
head -c 6 "$board/WELCOME4.ANS" | grep -q '@CLS@'
echo "package ok: the installed generator wrote $(wc -c < "$board/WELCOME4.ANS") bytes"
