#!/bin/sh
# Times bbsquote-tool on a full board (32,767 quotes) against iconv doing the same conversion:
# list, search and export against `iconv -f CP437 -t UTF-8 Quote.dat`, import of 32,767 lines
# against `iconv -f UTF-8 -t CP437` of the text file. The tool built without PNG previews runs
# beside it, to show that libansilove, loaded only for --png, costs the other commands nothing.
# An add to a small board is mostly the board's lock and the replace; with BASELINE naming another
# build's bbsquote-tool (an older one, say), it runs beside this build's, for the lock's cost.
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
# shellcheck disable=SC2119 # nothing beyond what every benchmark needs
bench_setup
cmake -S . -B build/bench-no-png -G Ninja -DCMAKE_BUILD_TYPE=Release -DBBSQUOTE_PNG=OFF \
  -DBBSQUOTE_TESTS=OFF >/dev/null
cmake --build build/bench-no-png --target bbsquote-tool >/dev/null
tool="$(pwd)/build/release/src/tool/bbsquote-tool"
plain="$(pwd)/build/bench-no-png/src/tool/bbsquote-tool"
cd "$work"
export LC_ALL=C.UTF-8
# 32,767 different quotes of 40 to 60 bytes, with accented letters and block glyphs.
awk 'BEGIN {
  for (n = 1; n <= 32767; n++) {
    printf "Quote %d: the café modem hums ░▒▓ at %d baud, Zoë says\n", n, (n * 7919) % 57600
  }
}' > quotes.txt
"$tool" init --first Rosa --last Quill --location "Dusty Modem" --type B >/dev/null
"$tool" import quotes.txt >/dev/null
"$tool" export > exported.txt
cmp -s quotes.txt exported.txt || { echo "export does not give back quotes.txt" >&2; exit 1; }
hyperfine -N --warmup 3 --runs "${RUNS:-30}" --export-markdown "$work/read.md" \
  -n "iconv -f CP437 -t UTF-8 Quote.dat" "iconv -f CP437 -t UTF-8 Quote.dat" \
  -n "list" "$tool list" \
  -n "search modem" "$tool search modem" \
  -n "export" "$tool export" \
  -n "list, no PNG" "$plain list" \
  -n "search modem, no PNG" "$plain search modem" \
  -n "export, no PNG" "$plain export" \
  >&2
hyperfine -N --warmup 3 --runs "${RUNS:-30}" --export-markdown "$work/write.md" \
  -n "iconv -f UTF-8 -t CP437 quotes.txt" "iconv -f UTF-8 -t CP437 quotes.txt" \
  --prepare "rm -f $work/Quote.dat" \
  -n "import 32,767 lines" "$tool import quotes.txt" \
  -n "import 32,767 lines, no PNG" "$plain import quotes.txt" \
  >&2
# A node's add to a board of 10 quotes, put back before each run.
mkdir small
head -n 10 quotes.txt > small.txt
"$tool" -C small import "$work/small.txt" >/dev/null
cp small/Quote.dat small.dat
set -- -n "add to a 10-quote board" "$tool -C $work/small add 'one more quote'"
if [ -n "${BASELINE:-}" ]; then
  set -- "$@" -n "add to a 10-quote board, $BASELINE" "$BASELINE -C $work/small add 'one more quote'"
fi
hyperfine -N --warmup 10 --runs "${RUNS:-300}" --export-markdown "$work/lock.md" \
  --prepare "cp $work/small.dat $work/small/Quote.dat" "$@" >&2
cat "$work/read.md" "$work/write.md" "$work/lock.md"
