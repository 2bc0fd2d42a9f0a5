file(REMOVE_RECURSE
  "CMakeFiles/reversi_netcodec.dir/src/net/Message.cpp.o"
  "CMakeFiles/reversi_netcodec.dir/src/net/Message.cpp.o.d"
  "libreversi_netcodec.a"
  "libreversi_netcodec.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/reversi_netcodec.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
