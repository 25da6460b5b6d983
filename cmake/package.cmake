# The Debian package, built with `cpack -G DEB` from what cmake/install.cmake installs.
file(STRINGS packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^bbsquote \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the first entry is not for version ${PROJECT_VERSION}")
endif()

set(CPACK_PACKAGE_NAME bbsquote)
set(CPACK_PACKAGE_CONTACT "${BBSQUOTE_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "random-quote ANSI bulletins for BBS boards")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "bbsquote writes a bulletin with a random quote, in ANSI colour and code page"
  "437, for a bulletin-board system to show its callers. bbsquote-tool makes,"
  "fills, checks and previews the board's files. A systemd service and timer run"
  "the generator every few minutes for a board.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# postinst makes the service's user with adduser; CPack puts what dpkg-shlibdeps finds after this.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
# postinst makes the user and starts the boards' timers again; prerm stops them on remove; postrm
# makes systemd forget them, and deletes their links on purge.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/prerm
  ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The tool opens libansilove by name, out of dpkg-shlibdeps' sight, and only for its PNG
# previews: on a minimal system it brings in some thirty packages that nothing else needs, so it
# is recommended, and `preview --png` without it says which package to install.
if(BBSQUOTE_PNG)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libansilove1 (>= 1.3.1)")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
