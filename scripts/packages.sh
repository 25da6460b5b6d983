# The Debian packages each job needs; sourced by the other scripts.
BUILD_PACKAGES="g++ make cmake ninja-build libc6-dev libcli11-dev libansilove-dev libunistring-dev"
# Building the package: dpkg-shlibdeps (dpkg-dev) and file find the programs' libraries for CPack.
PACKAGE_PACKAGES="$BUILD_PACKAGES dpkg-dev file"
# Checking it, which only the tests do: lintian brings a Perl stack a BBS machine does without.
PACKAGE_CHECK_PACKAGES="dpkg-dev mandoc lintian systemd"
WINDOWS_PACKAGES="cmake ninja-build g++-mingw-w64-x86-64 libcli11-dev"
# debootstrap makes the Debian root that the systemd test boots; bindfs and fuse3 mount one board
# twice, as two machines mount a share; strace holds back a system call of a run.
TEST_PACKAGES="$PACKAGE_PACKAGES $PACKAGE_CHECK_PACKAGES $WINDOWS_PACKAGES libgtest-dev libgmock-dev
  libgd-dev pkgconf clang libclang-rt-14-dev wine64 locales debootstrap bindfs fuse3 strace"
# The arm64 (Raspberry Pi) cross build: Debian's cross compiler and qemu-user, and the target's
# libraries from Debian's arm64 packages, installed beside the host's (multiarch).
ARM64_PACKAGES="cmake ninja-build pkgconf g++-aarch64-linux-gnu qemu-user dpkg-dev file
  libcli11-dev libc6:arm64 libstdc++6:arm64 libgtest-dev:arm64 libansilove-dev:arm64 libgd-dev:arm64
  libunistring-dev:arm64"
TEST_PACKAGES="$TEST_PACKAGES $ARM64_PACKAGES"
