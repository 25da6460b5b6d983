# shellcheck shell=sh
# Sourced by the packaging scripts. make_deb DIR builds the Debian package of the build tree DIR
# afresh and sets $deb; unpack_deb unpacks it into a scratch root, $root, removed on exit;
# run_installed_board [EMULATOR] runs the installed generator and tool on a copy of the
# installed example board, through EMULATOR when one is given.
make_deb() {
  rm -f "$1"/bbsquote_*.deb
  (cd "$1" && cpack -G DEB >/dev/null)
  deb="$(ls "$1"/bbsquote_*.deb)"
  echo "$deb: Depends: $(dpkg-deb -f "$deb" Depends)"
}

unpack_deb() {
  root="$(mktemp -d "${TMPDIR:-/tmp}/bbsquote-root.XXXXXX")"
  trap 'rm -rf "$root"' EXIT
  dpkg -x "$deb" "$root"
}

run_installed_board() {
  board="$root/board"
  cp -r "$root/usr/share/doc/bbsquote/examples/board" "$board"
  (cd "$board" && ${1:+"$1"} "$root/usr/bin/bbsquote" </dev/null >/dev/null)
  ${1:+"$1"} "$root/usr/bin/bbsquote-tool" -C "$board" check >/dev/null
  head -c 6 "$board/WELCOME4.ANS" | grep -q '@CLS@'
}
