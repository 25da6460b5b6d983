#!/bin/sh
# A five-minute schedule beside 10,000 other files: how often the generator lists the output
# directory for stale temporaries over 20 runs, each replacing a bulletin of an earlier minute,
# and its time against a static C program doing the same file work (medians).
set -eu
cd "$(dirname "$0")/.."
. bench/common.sh
bench_setup gcc strace
cc -O2 -static -o "$work/floor" bench/floor.c
generator="$(pwd)/build/release/src/bbsquote"

mkdir "$work/board"
cp examples/board/Quote.ctl examples/board/Quote.dat "$work/board/"
cd "$work/board"
i=0
while [ $i -lt 10000 ]; do : > "other-$i"; i=$((i + 1)); done
listings=0
run=0
while [ $run -lt 20 ]; do
  # The bulletin of the run five minutes before.
  find . -maxdepth 2 -name '*.ANS' -exec touch -d '5 minutes ago' {} +
  strace -f -qq -e trace=openat -o "$work/trace" "$generator" </dev/null >/dev/null
  listings=$((listings + $(grep -c 'O_DIRECTORY' "$work/trace" || true)))
  run=$((run + 1))
done
echo "directory listings in 20 runs beside 10,000 files: $listings"
hyperfine -N --warmup 10 --runs "${RUNS:-200}" --export-csv "$work/times.csv" \
  -n floor "$work/floor" -n bbsquote "$generator" </dev/null >/dev/null
awk -F, 'NR > 1 { printf "%-10s median %.3f ms\n", $1, $4 * 1000; m[NR] = $4 }
         END { printf "bbsquote / floor: %.2f\n", m[3] / m[2] }' "$work/times.csv"
