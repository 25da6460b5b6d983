# The Debian packages each job needs; sourced by the other scripts.
BUILD_PACKAGES="g++ cmake ninja-build libc6-dev libcli11-dev libansilove-dev"
TEST_PACKAGES="$BUILD_PACKAGES libgtest-dev libgmock-dev libgd-dev"
