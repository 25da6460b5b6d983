#!/bin/sh
# Times a whole generator run against `true` and against a static C program doing the same file
# work, for a pool of 1 and of 32,767 quotes and an error.dat that is empty or 1 GB (sparse).
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
bench_setup gcc
cc -O2 -static -o "$work/floor" bench/floor.c
generator="$(pwd)/build/release/src/bbsquote"

for board in small large; do
  mkdir "$work/$board"
  cp examples/board/Quote.ctl "$work/$board/"
done
head -c 64 examples/board/Quote.dat > "$work/small/Quote.dat"
# 32,767 records: the largest pool
i=0
while [ $i -lt 32767 ]; do printf '%-64s' "quote $i"; i=$((i + 1)); done > "$work/large/Quote.dat"
: > "$work/small/error.dat"
truncate -s 1G "$work/large/error.dat"

cd "$work/small"
hyperfine -N --warmup 20 --runs "${RUNS:-300}" --export-markdown "$work/small.md" \
  -n true true -n floor "$work/floor" -n "bbsquote, pool 1, error.dat empty" "$generator" \
  </dev/null
cd "$work/large"
hyperfine -N --warmup 20 --runs "${RUNS:-300}" --export-markdown "$work/large.md" \
  -n floor "$work/floor" -n "bbsquote, pool 32767, error.dat 1 GB" "$generator" </dev/null
cat "$work/small.md" "$work/large.md"
