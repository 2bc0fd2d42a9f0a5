file(REMOVE_RECURSE
  "CMakeFiles/reversi_testsupport.dir/TestBoards.cpp.o"
  "CMakeFiles/reversi_testsupport.dir/TestBoards.cpp.o.d"
  "libreversi_testsupport.a"
  "libreversi_testsupport.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/reversi_testsupport.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
