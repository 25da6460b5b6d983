#!/bin/sh
# Builds everything and runs every test: the Debian package, the Windows build (tested under
# Wine from the debug tree), a clang tree with AddressSanitizer, UndefinedBehaviorSanitizer and
# short fuzzing runs, and the debug tree.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
sh scripts/install-deps.sh $TEST_PACKAGES
jobs="$(nproc)"
sh scripts/package.sh
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize -j "$jobs"
cmake --preset windows >/dev/null
cmake --build --preset windows
# The arm64 build and package, tested under qemu-user; the debug tree then compares its programs.
sh scripts/arm64.sh
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug -j "$jobs"
