# The Debian packages each job needs; sourced by the other scripts.
BUILD_PACKAGES="g++ make cmake ninja-build libc6-dev libcli11-dev libansilove-dev"
PACKAGE_PACKAGES="$BUILD_PACKAGES mandoc dpkg-dev file lintian systemd"
WINDOWS_PACKAGES="cmake ninja-build g++-mingw-w64-x86-64 libcli11-dev"
TEST_PACKAGES="$PACKAGE_PACKAGES $WINDOWS_PACKAGES libgtest-dev libgmock-dev libgd-dev pkgconf clang
  libclang-rt-14-dev wine64"
