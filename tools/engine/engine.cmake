# reversi-engine: the search from a terminal, and the kernel benchmarks.
# The input reader, the event printer and the search subcommand form a small
# library so that the tests can link them.
add_library(reversi_enginecli STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PositionReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EventPrinter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SearchCommand.cpp
)
target_include_directories(reversi_enginecli PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(reversi_enginecli PUBLIC reversi_engine)

add_executable(reversi-engine
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Bench.cpp
)
target_link_libraries(reversi-engine PRIVATE reversi_enginecli reversi_engine)
set_target_properties(reversi-engine PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
install(TARGETS reversi-engine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
