#!/bin/sh
# The command blocks of README.md that a reader types on a board of their own, typed in order in
# one shell on a scratch home, each command as written: any that fails fails the test. Blocks
# marked for the systemd test or not to be run are left out (tests/readme_blocks.awk).
# Usage: readme_test.sh README BLOCKS_AWK BBSQUOTE TOOL EXAMPLES [EMULATOR]
set -eu
readme=$1 blocks_awk=$2 emulator=${6:-}
generator="$(realpath "$3")" tool="$(realpath "$4")" examples="$(realpath "$5")"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/bbsquote-readme.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The marks themselves: a block of another kind left unmarked is an error, a marked one is kept
# for its own test.
printf '%s\n' 'text' '```ini' 'User=x' '```' > "$scratch/unmarked.md"
if awk -v where= -f "$blocks_awk" "$scratch/unmarked.md" >/dev/null 2>&1; then
  fail "an unmarked ini block was taken as nothing to run"
fi
printf '%s\n' '<!-- run: systemd -->' '  ```sh' '  systemctl status' '  ```' '```sh' 'ls' '```' \
  > "$scratch/marked.md"
[ "$(awk -v where=systemd -f "$blocks_awk" "$scratch/marked.md")" = "systemctl status" ] ||
  fail "the systemd block was not taken, unindented, for the systemd test"
[ "$(awk -v where= -f "$blocks_awk" "$scratch/marked.md")" = "ls" ] ||
  fail "a block marked for the systemd test was taken for this one"

# The programs as a reader has them on PATH once installed.
mkdir "$scratch/bin" "$scratch/home"
for program in "bbsquote:$generator" "bbsquote-tool:$tool"; do
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$emulator" "${program#*:}" > "$scratch/bin/${program%%:*}"
  chmod +x "$scratch/bin/${program%%:*}"
done
# README's stand-in for the reader's collection is the example board's.
home="$scratch/home"
cp "$examples/board/quotes.txt" "$home/quotes.txt"

if ! commands="$(awk -v where= -f "$blocks_awk" "$readme")"; then
  fail "README.md has a block that is neither a sh block nor marked"
fi
[ -n "$commands" ] || fail "README.md has no block to run"
if ! (cd "$home" && HOME="$home" PATH="$scratch/bin:$PATH" sh -e -x -c "$commands") \
     </dev/null >"$scratch/log" 2>&1; then
  cat "$scratch/log"
  fail "a README command failed: the last one above"
fi

# What the blocks say they make (those on the live board are the systemd test's to check).
[ "$(head -c 5 "$home/board/WELCOME4.ANS" 2>/dev/null)" = "@CLS@" ] ||
  fail "board/WELCOME4.ANS is not a bulletin for a board of type B"
[ "$failed" = 0 ] && echo "README's commands ran as written"
exit "$failed"
