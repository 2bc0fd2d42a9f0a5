# Install rules of the game: the programs, the desktop entry, the icon, the
# manual pages, the software centre's metainfo and the documents.
#
# Included from the top CMakeLists.txt. Run as a script it is the check of
# these rules instead (the test install.layout below):
#
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -DBINDIR=games
#         -DMETAINFO=<id>.metainfo.xml [-DPROGRAM=reversi] -P cmake/Install.cmake
#
# which installs BUILD_DIR into PREFIX and checks what arrived there.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  # The software centre's name for the game: its web address (the one the
  # window shows, and the project's homepage in CMakeLists.txt), reversed.
  set(REVERSI_APPSTREAM_ID org.example.reversi)
  if(TARGET reversi)
    install(TARGETS reversi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/data/reversi.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/reversi.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # The manual pages and the metainfo carry the version and the release
  # date; the pages are installed compressed, as Debian wants them.
  set(_reversi_pages "")
  foreach(page reversi reversi-engine)
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.6.in ${PROJECT_BINARY_DIR}/man/${page}.6 @ONLY)
    add_custom_command(
      OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.6.gz
      COMMAND gzip -9nkf ${page}.6
      DEPENDS ${PROJECT_BINARY_DIR}/man/${page}.6
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man
      VERBATIM)
    list(APPEND _reversi_pages ${PROJECT_BINARY_DIR}/man/${page}.6.gz)
  endforeach()
  add_custom_target(reversi_manpages ALL DEPENDS ${_reversi_pages})
  install(FILES ${_reversi_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  unset(_reversi_pages)

  set(_reversi_metainfo ${REVERSI_APPSTREAM_ID}.metainfo.xml)
  configure_file(${PROJECT_SOURCE_DIR}/data/reversi.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/${_reversi_metainfo} @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${_reversi_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/data/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  if(REVERSI_TESTS)
    set(_reversi_program "")
    if(TARGET reversi)
      set(_reversi_program reversi)
    endif()
    add_test(NAME install.layout
             COMMAND ${CMAKE_COMMAND}
                     -DBUILD_DIR=${PROJECT_BINARY_DIR}
                     -DPREFIX=${PROJECT_BINARY_DIR}/install-check
                     -DBINDIR=${CMAKE_INSTALL_BINDIR}
                     -DMETAINFO=${_reversi_metainfo}
                     -DPROGRAM=${_reversi_program}
                     -P ${CMAKE_CURRENT_LIST_FILE})
    unset(_reversi_program)
  endif()
  unset(_reversi_metainfo)
  return()
endif()

# ---- the check, in script mode ----

cmake_policy(VERSION 3.22)

foreach(var BUILD_DIR PREFIX BINDIR METAINFO)
  if(NOT ${var})
    message(FATAL_ERROR "install check: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(
  COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install check: cmake --install failed:\n${out}")
endif()

set(desktop "${PREFIX}/share/applications/reversi.desktop")
if(NOT EXISTS "${desktop}")
  message(FATAL_ERROR "install check: ${desktop} was not installed")
endif()
# One list element per line; the semicolons of the values are kept.
file(READ "${desktop}" text)
string(REPLACE ";" "\\;" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

# key=value of the [Desktop Entry] group; a key given twice is an error.
set(group "")
set(keys "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[(.*)\\]$")
    set(group "${CMAKE_MATCH_1}")
  elseif(group STREQUAL "Desktop Entry" AND line MATCHES "^([^#=][^=]*)=(.*)$")
    set(key "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_2}")
    string(MAKE_C_IDENTIFIER "${key}" id)
    if(id IN_LIST keys)
      message(FATAL_ERROR "install check: ${key} given twice in ${desktop}")
    endif()
    list(APPEND keys "${id}")
    set("entry_${id}" "${value}")
  endif()
endforeach()
if(NOT lines MATCHES "^\\[Desktop Entry\\]")
  message(FATAL_ERROR "install check: ${desktop} does not start with [Desktop Entry]")
endif()

set(want_Type "Application")
set(want_Name "黑白棋")
set(want_Name_zh_CN_ "黑白棋")
set(want_GenericName "Reversi")
set(want_Exec "reversi")
set(want_Icon "reversi")
set(want_Terminal "false")
set(want_Categories "Game;BoardGame;")
foreach(key Type Name Name[zh_CN] GenericName Exec Icon Terminal Categories)
  string(MAKE_C_IDENTIFIER "${key}" id)
  if(NOT DEFINED "entry_${id}")
    message(FATAL_ERROR "install check: ${desktop} has no ${key}")
  endif()
  if(NOT "${entry_${id}}" STREQUAL "${want_${id}}")
    message(FATAL_ERROR
      "install check: ${key}=${entry_${id}} in ${desktop}, expected ${want_${id}}")
  endif()
endforeach()
if(NOT DEFINED entry_Comment OR entry_Comment STREQUAL "")
  message(FATAL_ERROR "install check: ${desktop} has no Comment")
endif()

# The icon that the entry names must be where icon themes look for it.
set(icon "${PREFIX}/share/icons/hicolor/scalable/apps/${entry_Icon}.svg")
if(NOT EXISTS "${icon}")
  message(FATAL_ERROR "install check: the entry names icon ${entry_Icon}, but ${icon} is missing")
endif()
file(READ "${icon}" svg)
if(NOT svg MATCHES "<svg[ \t\r\n][^>]*xmlns=\"http://www.w3.org/2000/svg\"" OR
   NOT svg MATCHES "</svg>[ \t\r\n]*$")
  message(FATAL_ERROR "install check: ${icon} is not an SVG document")
endif()

# The program that the entry starts.
if(PROGRAM)
  set(exe "${PREFIX}/${BINDIR}/${entry_Exec}")
  if(NOT entry_Exec STREQUAL PROGRAM)
    message(FATAL_ERROR "install check: Exec=${entry_Exec}, but the program is ${PROGRAM}")
  endif()
  if(NOT EXISTS "${exe}" OR IS_DIRECTORY "${exe}")
    message(FATAL_ERROR "install check: ${exe} was not installed")
  endif()
  execute_process(COMMAND test -x "${exe}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install check: ${exe} is not executable")
  endif()
endif()

# The engine command, the manual pages, the metainfo and the documents.
foreach(file "${BINDIR}/reversi-engine" share/man/man6/reversi.6.gz share/man/man6/reversi-engine.6.gz
             "share/metainfo/${METAINFO}" share/doc/reversi/README.md share/doc/reversi/copyright)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "install check: ${PREFIX}/${file} was not installed")
  endif()
endforeach()
file(READ "${PREFIX}/share/metainfo/${METAINFO}" metainfo)
if(NOT metainfo MATCHES "<launchable type=\"desktop-id\">reversi.desktop</launchable>")
  message(FATAL_ERROR "install check: ${METAINFO} does not name the desktop entry reversi.desktop")
endif()

message(STATUS "install check: ${PREFIX} holds the programs, the desktop entry, the icon, "
               "the manual pages, the metainfo and the documents")
