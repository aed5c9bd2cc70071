# Installation: `cmake --install` lays out the program as Debian and other Qt programs
# do, under any prefix:
#   <prefix>/lib/shelvix        the programs shelvix, shelvix-cli, shelvix-perl and the
#                               marker that tells the program it is installed;
#   <prefix>/share/shelvix      the read-only data of the program folder (schemas, SQL
#                               scripts, language models, lists, naming scripts); no
#                               dictionaries: the system's Hunspell ones are read;
#   <prefix>/bin                the commands shelvix and shelvix-cli, links to the programs;
# and the desktop integration (entry, metainfo, icon, man pages) and the package's
# documents. The installed program finds its data from its own folder (lib/shelvix →
# share/shelvix) and works in the user's data folder (src/core/base/UserFolder.h).
# `cpack -G DEB` packages the same layout.
include(GNUInstallDirs)
set(SHELVIX_INSTALL_DIR lib/shelvix)
set(SHELVIX_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/shelvix)
set(SHELVIX_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/doc/shelvix)

install(TARGETS shelvix shelvix-cli shelvix-perl RUNTIME DESTINATION ${SHELVIX_INSTALL_DIR})
# Data files of the program folder; state that a build run left there, the binaries and
# the build's copy of the dictionaries are not installed.
install(DIRECTORY ${SHELVIX_PROGRAM_DIR}/ DESTINATION ${SHELVIX_DATA_INSTALL_DIR}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  PATTERN "shelvix" EXCLUDE
  PATTERN "shelvix-cli" EXCLUDE
  PATTERN "shelvix-perl" EXCLUDE
  PATTERN "Dic" EXCLUDE
  PATTERN "*.ini" EXCLUDE
  PATTERN "*.fdb" EXCLUDE
  PATTERN "*.lock" EXCLUDE
  PATTERN "startimport.xml" EXCLUDE
  PATTERN "installed-copies.txt" EXCLUDE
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

# Man pages and the changelogs compressed as Debian wants them: gzip -9 without a name
# or time stamp, so two builds give the same bytes.
set(SHELVIX_GZ_DIR ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${SHELVIX_GZ_DIR})
set(SHELVIX_GZ_OUTPUTS)
# The Debian changelog's entry carries the version of the project and of the package.
set(SHELVIX_DEB_RELEASE 1)
configure_file(${SHELVIX_PKG}/changelog.Debian.in ${SHELVIX_GZ_DIR}/changelog.Debian @ONLY)
# Pairs "source|compressed name": the man pages, the Debian changelog, and the program's
# own history of changes as the upstream changelog.
foreach(pair "${SHELVIX_PKG}/shelvix.1|shelvix.1.gz" "${SHELVIX_PKG}/shelvix-cli.1|shelvix-cli.1.gz"
             "${SHELVIX_GZ_DIR}/changelog.Debian|changelog.Debian.gz" "${CMAKE_SOURCE_DIR}/data/history.txt|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT ${SHELVIX_GZ_DIR}/${to}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"" sh ${from} ${SHELVIX_GZ_DIR}/${to}
    DEPENDS ${from}
    VERBATIM)
  list(APPEND SHELVIX_GZ_OUTPUTS ${SHELVIX_GZ_DIR}/${to})
endforeach()
add_custom_target(shelvix_packaging_docs ALL DEPENDS ${SHELVIX_GZ_OUTPUTS})
install(FILES ${SHELVIX_GZ_DIR}/shelvix.1.gz ${SHELVIX_GZ_DIR}/shelvix-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${SHELVIX_PKG}/copyright ${SHELVIX_GZ_DIR}/changelog.Debian.gz ${SHELVIX_GZ_DIR}/changelog.gz
  DESTINATION ${SHELVIX_DOC_INSTALL_DIR})

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME shelvix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SHELVIX_DEB_RELEASE})
set(CPACK_PACKAGE_CONTACT "Shelvix developers <developers@shelvix.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps a collection of FictionBook 2 e-books in order")
# The extended description of the package; CPack indents it and marks the empty line
# between the paragraphs as Debian wants (" .").
set(CPACK_PACKAGE_DESCRIPTION "Shelvix walks a folder of FictionBook 2 (FB2) e-books, also inside ZIP
and RAR archives, validates every book against the FictionBook schema,
corrects its description (authors, title, series, genres, language,
dates, identifier, ISBN, cover), renames it from a mask or a Perl naming
script and sorts it into folders by its fate. A reference database of
authors and series (embedded Firebird) grows as you work.

It also searches books by their content with regular expressions and
deletes empty folders. The package has the window program shelvix and
the command-line program shelvix-cli. The interface is in Russian.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Folders of the package as dpkg expects them (0755 whatever the umask of the build).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the embedded engine, the SVG
# icon plugin, Qt's Russian texts, and the system's Russian spelling dictionary: with the
# default settings the letter-case check of every Russian book needs it (without it
# every such book is set aside). The dictionaries of the other languages of titles help.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core, libqt6svg6, qt6-translations-l10n, hunspell-ru")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us, hunspell-en-gb, hunspell-de-de, hunspell-uk, hunspell-be, xdg-utils")
include(CPack)
