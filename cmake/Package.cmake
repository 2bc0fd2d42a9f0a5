# The Debian package of the game, made by CPack from the install rules
# (cmake/Install.cmake):
#
#   cpack -G DEB        in the build folder, or: bash tools/setup.sh package
#
# gives package/reversi_<version>_<arch>.deb there. The programs go to
# /usr/games, as Debian's policy has it for games. The dependencies are read
# from the binaries by dpkg-shlibdeps, plus what the binaries cannot tell:
# the font of the window's Chinese texts, and setcap for the post-install
# step that lets the game open port 1000; Qt's Chinese texts are
# recommended.

set(REVERSI_MAINTAINER "Seed b6d36e62 maintainers <maintainers@users.noreply.c-seed-b6d36e62.example>")

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git" "/build/")
set(CPACK_PACKAGE_NAME reversi)
set(CPACK_PACKAGE_VENDOR "The 黑白棋 developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${REVERSI_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "board game of reversi against the computer, with its search on show")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "A game of reversi (黑白棋) for the desktop, on a board of 4x4 to 20x20\n"
       "cells. The player takes one colour, and the computer answers with a\n"
       "depth-limited search, which can be watched step by step. Two copies of\n"
       "the game can play each other over TCP port 1000. The texts of the game\n"
       "are in Chinese.\n"
       "\n"
       "The reversi-engine command runs the same search from a terminal.")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming, libcap2-bin")
# Qt's own texts (message box buttons, error reasons) in Chinese; without
# them they are English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)

# Control files and the changelog, filled in with the version and the
# installed program's path.
# /usr is the DEB generator's own prefix.
set(REVERSI_INSTALLED_PROGRAM /usr/${CMAKE_INSTALL_BINDIR}/reversi)
execute_process(COMMAND date -u -R -d "${REVERSI_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE REVERSI_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/postinst.in ${PROJECT_BINARY_DIR}/debian/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9nkf changelog
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/debian
  VERBATIM)
add_custom_target(reversi_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
