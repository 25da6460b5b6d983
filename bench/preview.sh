#!/bin/sh
# Times bbsquote-tool preview of a 1 MB bulletin of block characters in a UTF-8 locale and in a
# Latin-1 one, which lacks them (the conversion must stay linear when every glyph is missing),
# beside iconv doing the same conversion, and prints the median of each relative to iconv's.
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
bench_setup locales
tool="$(pwd)/build/release/src/tool/bbsquote-tool"
localedef -i en_US -f ISO-8859-1 "$work/en_US.ISO-8859-1" 2>/dev/null || true
head -c 1048576 /dev/zero | tr '\0' '\333' > "$work/blocks.ans"
cd "$work"
hyperfine -N --warmup 3 --runs "${RUNS:-30}" --export-json "$work/preview.json" \
  -n "iconv -f CP437 -t UTF-8 blocks.ans" "iconv -f CP437 -t UTF-8 blocks.ans" \
  -n "preview 1 MB, C.UTF-8" "env LC_ALL=C.UTF-8 $tool preview blocks.ans" \
  -n "preview 1 MB, ISO-8859-1" "env LOCPATH=$work LC_ALL=en_US.ISO-8859-1 $tool preview blocks.ans" \
  >&2
medians "$work/preview.json"
