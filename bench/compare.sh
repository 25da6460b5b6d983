#!/bin/sh
# Times a whole generator run against `true` and against a static C program doing the same file
# work, for a pool of 1 and of 32,767 quotes and an error.dat that is empty or 1 GB (sparse), and
# prints the median of each. Where strace is installed it also counts a run's system calls.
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
hyperfine -N --warmup 20 --runs "${RUNS:-300}" --export-json "$work/small.json" \
  -n true true -n floor "$work/floor" -n "bbsquote, pool 1, error.dat empty" "$generator" \
  </dev/null >&2
cd "$work/large"
hyperfine -N --warmup 20 --runs "${RUNS:-300}" --export-json "$work/large.json" \
  -n floor "$work/floor" -n "bbsquote, pool 32767, error.dat 1 GB" "$generator" </dev/null >&2
medians "$work/small.json"
echo
medians "$work/large.json"
# What a successful run asks of the system, where strace is installed.
if command -v strace >/dev/null 2>&1; then
  cd "$work/small"
  strace -c -f -o "$work/calls" "$generator" </dev/null >/dev/null
  echo
  echo "System calls of one successful run (strace -c -f):"
  awk '$NF == "rt_sigaction" || $NF == "total" { print "  " $NF ": " $4 }' "$work/calls"
fi
