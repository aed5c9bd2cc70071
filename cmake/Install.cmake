# Installation: `cmake --install` lays out a working program folder under
# <prefix>/lib/shelvix (binaries and data files side by side, as the build's program
# folder), commands in <prefix>/bin linking into it, and the desktop integration (entry,
# metainfo, icon, man pages). `cpack -G DEB` packages the same layout.
include(GNUInstallDirs)
set(SHELVIX_INSTALL_DIR lib/shelvix)

install(TARGETS shelvix shelvix-cli shelvix-perl RUNTIME DESTINATION ${SHELVIX_INSTALL_DIR})
# Data files of the program folder; state that a build run left there is not installed.
install(DIRECTORY ${SHELVIX_PROGRAM_DIR}/ DESTINATION ${SHELVIX_INSTALL_DIR}
  USE_SOURCE_PERMISSIONS
  PATTERN "shelvix" EXCLUDE
  PATTERN "shelvix-cli" EXCLUDE
  PATTERN "shelvix-perl" EXCLUDE
  PATTERN "*.ini" EXCLUDE
  PATTERN "*.fdb" EXCLUDE
  PATTERN "*.lock" EXCLUDE
  PATTERN "startimport.xml" EXCLUDE
  PATTERN "LOGS" EXCLUDE
  PATTERN "TEMP" EXCLUDE)
# The marker that makes the installed program work in the user's data folder.
file(WRITE ${CMAKE_BINARY_DIR}/installed-layout
  "Shelvix installed here: settings, logs and the database live in ~/.local/share/shelvix.\n")
install(FILES ${CMAKE_BINARY_DIR}/installed-layout DESTINATION ${SHELVIX_INSTALL_DIR})
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  foreach(cmd shelvix shelvix-cli)
    file(CREATE_LINK ../${SHELVIX_INSTALL_DIR}/\${cmd}
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${cmd}\" SYMBOLIC)
  endforeach()")

set(SHELVIX_PKG ${CMAKE_SOURCE_DIR}/packaging)
install(FILES ${SHELVIX_PKG}/org.shelvix.Shelvix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${SHELVIX_PKG}/org.shelvix.Shelvix.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${SHELVIX_PKG}/org.shelvix.Shelvix.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${SHELVIX_PKG}/shelvix.1 ${SHELVIX_PKG}/shelvix-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME shelvix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Shelvix developers <shelvix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps a collection of FictionBook 2 e-books in order")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the embedded engine, the SVG
# icon plugin, Qt's Russian texts, dictionaries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core, libqt6svg6, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-ru, hunspell-en-us, hunspell-uk, hunspell-be, hunspell-de-de, xdg-utils")
include(CPack)
