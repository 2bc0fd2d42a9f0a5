
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/engine/Evaluate.cpp" "src/engine/CMakeFiles/reversi_engine.dir/Evaluate.cpp.o" "gcc" "src/engine/CMakeFiles/reversi_engine.dir/Evaluate.cpp.o.d"
  "/work/main/src/engine/FastKernel.cpp" "src/engine/CMakeFiles/reversi_engine.dir/FastKernel.cpp.o" "gcc" "src/engine/CMakeFiles/reversi_engine.dir/FastKernel.cpp.o.d"
  "/work/main/src/engine/Search.cpp" "src/engine/CMakeFiles/reversi_engine.dir/Search.cpp.o" "gcc" "src/engine/CMakeFiles/reversi_engine.dir/Search.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/CMakeFiles/reversi_rules.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
