# Fails when a C++ source of the project differs from what clang-format
# makes of it: cmake -DCLANG_FORMAT=... -DSOURCE_DIR=... -P FormatCheck.cmake
file(GLOB_RECURSE sources
     "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h"
     "${SOURCE_DIR}/tests/*.cpp" "${SOURCE_DIR}/tests/*.h"
     "${SOURCE_DIR}/tools/*.cpp" "${SOURCE_DIR}/tools/*.h"
     "${SOURCE_DIR}/bench/*.cpp" "${SOURCE_DIR}/bench/*.h")
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "format check: no sources found under ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
                WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "format check: these sources differ from .clang-format "
                      "(run clang-format -i on them):\n${err}")
endif()
message(STATUS "format check: ${count} sources as .clang-format lays them out")
