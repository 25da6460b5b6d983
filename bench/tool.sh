#!/bin/sh
# Times bbsquote-tool on a full board (32,767 quotes) against iconv doing the same conversion:
# list, search and export against `iconv -f CP437 -t UTF-8 Quote.dat`, import of 32,767 lines
# against `iconv -f UTF-8 -t CP437` of the text file, and import --skip-bad --translit of 40,000
# lines of typographic text against `iconv -f UTF-8 -t CP437//TRANSLIT` of them. The tool built without PNG previews runs
# beside it, to show that libansilove, loaded only for --png, costs the other commands nothing.
# An add to a small board is mostly the board's lock and the replace; with BASELINE naming another
# build's bbsquote-tool (an older one, say), it runs beside this build's, for the lock's cost.
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
bench_setup jq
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
hyperfine -N --warmup 3 --runs "${RUNS:-30}" --export-json "$work/read.json" \
  -n "iconv -f CP437 -t UTF-8 Quote.dat" "iconv -f CP437 -t UTF-8 Quote.dat" \
  -n "list" "$tool list" \
  -n "search modem" "$tool search modem" \
  -n "export" "$tool export" \
  -n "list, no PNG" "$plain list" \
  -n "search modem, no PNG" "$plain search modem" \
  -n "export, no PNG" "$plain export" \
  >&2
hyperfine -N --warmup 3 --runs "${RUNS:-30}" --export-json "$work/write.json" \
  -n "iconv -f UTF-8 -t CP437 quotes.txt" "iconv -f UTF-8 -t CP437 quotes.txt" \
  --prepare "rm -f $work/Quote.dat" \
  -n "import 32,767 lines" "$tool import quotes.txt" \
  -n "import 32,767 lines, no PNG" "$plain import quotes.txt" \
  >&2
# 40,000 lines as a fortune collection writes them, each entry followed by a "%" line:
# typographic quotes and dashes, accented letters code page 437 lacks, a letter with no plainer
# spelling, some entries too long.
awk 'BEGIN {
  for (n = 1; n <= 20000; n++) {
    if (n % 50 == 0) printf "Quote %d: %s\n", n, "a line far too long to be a quote of a board, as some are in every collection"
    else if (n % 97 == 0) printf "Quote %d: Łódź has a letter with no plainer spelling\n", n
    else printf "Quote %d: \342\200\234Ágnes\342\200\235 \342\200\224 naïve café… at %d baud\n", n, (n * 7919) % 57600
    print "%"
  }
}' > fortunes.txt
hyperfine -N --warmup 3 --runs "${RUNS:-30}" \
  --export-json "$work/translit.json" \
  -n "iconv -f UTF-8 -t CP437//TRANSLIT fortunes.txt" "iconv -f UTF-8 -t CP437//TRANSLIT fortunes.txt" \
  --prepare "rm -f $work/Quote.dat" \
  -n "import --skip-bad --translit 40,000 lines" "$tool import --skip-bad --translit fortunes.txt" \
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
hyperfine -N --warmup 10 --runs "${RUNS:-300}" --export-json "$work/lock.json" \
  --prepare "cp $work/small.dat $work/small/Quote.dat" "$@" >&2
medians "$work/read.json"
echo
medians "$work/write.json"
echo
medians "$work/lock.json"
echo
# The goal for the translit import is stated in medians, steadier than means on a shared machine.
medians "$work/translit.json"
