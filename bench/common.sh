# Sourced by the benchmarks from the top of the tree: bench_setup installs the build's packages,
# hyperfine, jq and those named, builds the release tree and makes a scratch directory $work,
# removed on exit; medians prints a hyperfine JSON export.
. scripts/packages.sh
bench_setup() {
  # shellcheck disable=SC2086
  sh scripts/install-deps.sh $BUILD_PACKAGES hyperfine jq "$@"
  cmake --preset release >/dev/null
  cmake --build --preset release >/dev/null
  work="$(mktemp -d "${TMPDIR:-/tmp}/bbsquote-bench.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
}

# The median of each command in hyperfine's JSON export $1, as a Markdown table, relative to the
# first command's. A median, not the mean: one slow fsync drags a mean of hundreds of runs.
medians() {
  jq -r '.results[0].median as $first
    | "| Command | Median | Relative |", "|---|---:|---:|",
      (.results[] | "| \(.command) | \(.median * 100000 | round / 100) ms"
                    + " | \(.median / $first * 100 | round / 100) |")' "$1"
}
