# Install rules of the game: the program, its desktop entry and its icon.
#
# Included from the top CMakeLists.txt. Run as a script it is the check of
# these rules instead (the test install.layout below):
#
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> [-DPROGRAM=reversi]
#         -P cmake/Install.cmake
#
# which installs BUILD_DIR into PREFIX and checks what arrived there.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  if(TARGET reversi)
    install(TARGETS reversi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/data/reversi.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/reversi.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  if(REVERSI_TESTS)
    set(_reversi_program "")
    if(TARGET reversi)
      set(_reversi_program reversi)
    endif()
    add_test(NAME install.layout
             COMMAND ${CMAKE_COMMAND}
                     -DBUILD_DIR=${PROJECT_BINARY_DIR}
                     -DPREFIX=${PROJECT_BINARY_DIR}/install-check
                     -DPROGRAM=${_reversi_program}
                     -P ${CMAKE_CURRENT_LIST_FILE})
    unset(_reversi_program)
  endif()
  return()
endif()

# ---- the check, in script mode ----

cmake_policy(VERSION 3.22)

foreach(var BUILD_DIR PREFIX)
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
  set(exe "${PREFIX}/bin/${entry_Exec}")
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

message(STATUS "install check: ${PREFIX} holds the program, its desktop entry and its icon")
