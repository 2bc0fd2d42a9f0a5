file(REMOVE_RECURSE
  "CMakeFiles/reversi_engine.dir/Evaluate.cpp.o"
  "CMakeFiles/reversi_engine.dir/Evaluate.cpp.o.d"
  "CMakeFiles/reversi_engine.dir/FastKernel.cpp.o"
  "CMakeFiles/reversi_engine.dir/FastKernel.cpp.o.d"
  "CMakeFiles/reversi_engine.dir/Search.cpp.o"
  "CMakeFiles/reversi_engine.dir/Search.cpp.o.d"
  "libreversi_engine.a"
  "libreversi_engine.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/reversi_engine.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
