# Cross-compiles for 64-bit ARM Linux (a Raspberry Pi running Debian or Raspberry Pi OS) with
# Debian's g++-aarch64-linux-gnu. The target's libraries are Debian's arm64 packages installed
# beside the host's (multiarch, /usr/lib/aarch64-linux-gnu); programs built here run under
# qemu-user, which finds the arm64 loader and libc where libc6:arm64 puts them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
find_program(BBSQUOTE_QEMU_AARCH64 qemu-aarch64)
if(NOT BBSQUOTE_QEMU_AARCH64)
  message(FATAL_ERROR "qemu-aarch64 not found (it runs the arm64 tests): install Debian's qemu-user")
endif()
# A test that forks from several threads at once can leave a child of qemu 7.2 stuck in glib's
# slice allocator, whose lock another thread held; the arm64 test preset sets
# G_SLICE=always-malloc so that glib allocates with malloc, which fork keeps consistent.
set(CMAKE_CROSSCOMPILING_EMULATOR ${BBSQUOTE_QEMU_AARCH64})
# pkg-config reads the arm64 packages' files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# The package is for arm64, and dpkg-shlibdeps reads the programs as arm64 ones.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
