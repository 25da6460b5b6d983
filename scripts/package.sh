#!/bin/sh
# Builds the Debian package in build/release, installing only what the build needs: the checks
# (lintian, systemd-analyze, mandoc) are scripts/check-package.sh's, which the tests run.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
. scripts/deb.sh
# shellcheck disable=SC2086
sh scripts/install-deps.sh $PACKAGE_PACKAGES
cmake --preset release >/dev/null
cmake --build --preset release
make_deb build/release
