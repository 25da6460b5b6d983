# Sourced by the benchmarks from the top of the tree: bench_setup installs the build's packages,
# hyperfine and those named, builds the release tree and makes a scratch directory $work, removed
# on exit.
. scripts/packages.sh
bench_setup() {
  # shellcheck disable=SC2086
  sh scripts/install-deps.sh $BUILD_PACKAGES hyperfine "$@"
  cmake --preset release >/dev/null
  cmake --build --preset release >/dev/null
  work="$(mktemp -d "${TMPDIR:-/tmp}/bbsquote-bench.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
}
