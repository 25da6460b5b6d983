#!/bin/sh
# Builds everything and runs every test: the Debian package (on a live systemd too), the Windows
# build (tested under Wine from the debug tree), a clang tree with AddressSanitizer,
# UndefinedBehaviorSanitizer and short fuzzing runs, the debug tree, the plain Release build a
# user types first, and the option combinations that leave parts out.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
sh scripts/install-deps.sh $TEST_PACKAGES
jobs="$(nproc)"
sh scripts/package.sh
sh scripts/check-package.sh
# The package on a live systemd, booted in namespaces of its own; the Debian root it makes is
# kept in the build tree for the next run.
timeout 900 sh tests/systemd_test.sh build/release/bbsquote_*.deb build/systemd-root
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

# No preset, no generator, default options: warnings stay warnings, tests are on.
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/plain -j "$jobs"
ctest --test-dir build/plain --output-on-failure -j "$jobs"

# Without the tool, on a host without a static C library (as configure would find it there):
# the generator and its tests alone.
cmake -S . -B build/no-tool -G Ninja -DBBSQUOTE_WERROR=ON -DBBSQUOTE_TOOL=OFF \
  -DBBSQUOTE_HAVE_STATIC_LIBC=OFF >/dev/null
cmake --build build/no-tool
ctest --test-dir build/no-tool --output-on-failure -j "$jobs"
# Without PNG previews: the tool and its end-to-end tests.
cmake -S . -B build/no-png -G Ninja -DBBSQUOTE_WERROR=ON -DBBSQUOTE_PNG=OFF >/dev/null
cmake --build build/no-png --target bbsquote_tool_test
ctest --test-dir build/no-png --output-on-failure -j "$jobs" -R '^Tool\.'
