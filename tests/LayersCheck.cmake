# Checks that the include folders of each layer let through exactly the
# includes the design allows:
#   cmake -DCXX=<compiler> -DLAYERS=<build>/layers -DWORK=<scratch> -P LayersCheck.cmake
# Each case compiles one include with the folders a layer's library gets.

set(cases
  # layer's folders         include              must compile
  "rules"                   "rules/Rules.h"      YES
  "rules"                   "engine/Engine.h"    NO
  "rules"                   "net/Message.h"      NO
  "engine\;rules"           "engine/Engine.h"    YES
  "engine\;rules"           "ui/Unit1.h"         NO
  "engine\;rules"           "net/Message.h"      NO
  "net"                     "net/Message.h"      YES
  "net"                     "rules/Rules.h"      NO
)
file(MAKE_DIRECTORY "${WORK}")
list(LENGTH cases length)
math(EXPR last "${length} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET cases ${i} folders)
  list(GET cases ${j} header)
  list(GET cases ${k} expected)
  set(flags "")
  foreach(layer IN LISTS folders)
    list(APPEND flags "-I${LAYERS}/${layer}")
  endforeach()
  file(WRITE "${WORK}/probe.cpp" "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only ${flags} "${WORK}/probe.cpp"
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    set(compiled YES)
  else()
    set(compiled NO)
  endif()
  if(NOT compiled STREQUAL expected)
    message(FATAL_ERROR "layers: with the folders of ${folders}, #include \"${header}\" "
                        "compiled: ${compiled}, expected ${expected}")
  endif()
endforeach()
message(STATUS "layers: every include goes where the design allows")
