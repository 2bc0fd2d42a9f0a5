file(REMOVE_RECURSE
  "CMakeFiles/reversi_rules.dir/src/rules/Rules.cpp.o"
  "CMakeFiles/reversi_rules.dir/src/rules/Rules.cpp.o.d"
  "libreversi_rules.a"
  "libreversi_rules.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/reversi_rules.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
