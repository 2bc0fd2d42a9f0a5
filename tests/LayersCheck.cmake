# Checks that the include folders of each layer's libraries let through
# exactly the includes the design allows:
#   cmake -DCXX=<compiler> -DFOLDERS=<build>/tests/layer-folders.cmake -DWORK=<scratch> -P LayersCheck.cmake
# FOLDERS sets folders_<library> to the include folders the library is
# built with. Each case compiles one include with one library's folders.
include("${FOLDERS}")

set(cases
  # library            include                   must compile
  reversi_rules        "rules/Rules.h"           YES
  reversi_rules        "engine/Engine.h"         NO
  reversi_rules        "net/Message.h"           NO
  reversi_engine       "engine/Engine.h"         YES
  reversi_engine       "rules/Rules.h"           YES
  reversi_engine       "net/Message.h"           NO
  reversi_engine       "cli/SearchCommand.h"     NO
  reversi_engine       "ui/Unit1.h"              NO
  # The engine's parts: the reference search (reversi_engine's own sources)
  # reaches the threaded drivers but not the kernels; the threads see the
  # kernels through Engine.h alone; the kernels reach no threads.
  reversi_engine       "engine/threads/ParallelCut.h"  YES
  reversi_engine       "engine/kernel/BitBoard.h"      NO
  reversi_engine       "engine/kernel/KernelChoice.h"  NO
  reversi_engine_threads "engine/Engine.h"             YES
  reversi_engine_threads "engine/threads/Workers.h"    YES
  reversi_engine_threads "engine/kernel/FastSearch.h"  NO
  reversi_engine_threads "cli/SearchCommand.h"         NO
  reversi_kernel_baseline "engine/kernel/FastSearch.h" YES
  reversi_kernel_baseline "engine/LargeMemory.h"       YES
  reversi_kernel_baseline "engine/threads/Workers.h"   NO
  reversi_kernel_baseline "ui/Unit1.h"                 NO
  reversi_kernel_choice "engine/kernel/BuildInterface.h" YES
  reversi_kernel_choice "engine/threads/ParallelCut.h"  NO
  reversi_netcodec     "net/Message.h"           YES
  reversi_netcodec     "rules/Rules.h"           NO
  reversi_netcodec     "ui/MatchQueue.h"         NO
  reversi_enginecli    "cli/SearchCommand.h"     YES
  reversi_enginecli    "engine/Engine.h"         YES
  reversi_enginecli    "engine/kernel/KernelChoice.h" YES
  reversi_enginecli    "engine/threads/ParallelCut.h" YES
  reversi_enginecli    "net/Message.h"           NO
  reversi_enginecli    "ui/Unit1.h"              NO
  reversi_benchset     "cli/BenchSet.h"          YES
  reversi_benchset     "ui/Unit1.h"              NO
  reversi_ui           "ui/Unit1.h"              YES
  reversi_ui           "ui/MatchQueue.h"         YES
  reversi_ui           "net/Message.h"           YES
  reversi_ui           "cli/SearchCommand.h"     NO
)
file(MAKE_DIRECTORY "${WORK}")
list(LENGTH cases length)
math(EXPR last "${length} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET cases ${i} library)
  list(GET cases ${j} header)
  list(GET cases ${k} expected)
  if(NOT DEFINED folders_${library})
    message(FATAL_ERROR "layers: no include folders known for ${library}")
  endif()
  set(flags "")
  foreach(folder IN LISTS folders_${library})
    list(APPEND flags "-I${folder}")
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
    message(FATAL_ERROR "layers: with the folders of ${library}, #include \"${header}\" "
                        "compiled: ${compiled}, expected ${expected}")
  endif()
endforeach()
message(STATUS "layers: every include goes where the design allows")
