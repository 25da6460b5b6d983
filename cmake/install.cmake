# What `cmake --install` puts where.
include(GNUInstallDirs)
install(TARGETS bbsquote RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET bbsquote-tool)
  install(TARGETS bbsquote-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES man/bbsquote.1 man/bbsquote-tool.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES man/bbsquote.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/board/Quote.ctl examples/board/Quote.dat examples/board/quotes.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/board)
