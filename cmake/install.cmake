# What `cmake --install` puts where; the Debian package holds the same.
include(GNUInstallDirs)
install(TARGETS bbsquote RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET bbsquote-tool)
  install(TARGETS bbsquote-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES completion/bbsquote-tool
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
endif()

# Man pages and the changelog compressed, as Debian installs them (-n: no name or time stamp, so
# that the same source makes the same bytes).
find_program(GZIP gzip REQUIRED)
set(compressed ${PROJECT_BINARY_DIR}/compressed)
set(compressed_files)
foreach(source man/bbsquote.1 man/bbsquote-tool.1 man/bbsquote.5 packaging/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${compressed}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${compressed}/${name}
    COMMAND ${GZIP} -9nf ${compressed}/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND compressed_files ${compressed}/${name}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_files})
install(FILES ${compressed}/bbsquote.1.gz ${compressed}/bbsquote-tool.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${compressed}/bbsquote.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

# The licence in Debian's machine-readable copyright format, made from LICENSE.
file(READ LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" holder_line "${license}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" terms "${license}")
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: ${BBSQUOTE_PACKAGE_CONTACT}

Files: *
Copyright: ${holder}
License: Expat
 ${terms}
")

install(FILES README.md ${PROJECT_BINARY_DIR}/copyright ${compressed}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# README's links lead into doc/, so the pages go beside it.
install(DIRECTORY doc/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc FILES_MATCHING PATTERN "*.md")
install(FILES examples/board/Quote.ctl examples/board/Quote.dat examples/board/quotes.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/board)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME bbsquote)
# Where systemd looks under /usr and /usr/local alike.
install(FILES systemd/bbsquote@.service systemd/bbsquote@.timer DESTINATION lib/systemd/system)
