# The engine command and the order of the searches' display events.
add_executable(engine_events_test EngineEventsTest.cpp)
target_link_libraries(engine_events_test PRIVATE reversi_enginecli reversi_engine reversi_testsupport
                      GTest::gtest_main)
# A search that fails to stop would run for ever: give it a limit.
gtest_discover_tests(engine_events_test PROPERTIES TIMEOUT 120 LABELS cli)

add_executable(engine_cli_test EngineCliTest.cpp)
target_link_libraries(engine_cli_test PRIVATE reversi_engine GTest::gtest_main)
target_compile_definitions(engine_cli_test PRIVATE REVERSI_ENGINE_PATH="$<TARGET_FILE:reversi-engine>"
                           REVERSI_PROJECT_VERSION="${PROJECT_VERSION}")
add_dependencies(engine_cli_test reversi-engine)
gtest_discover_tests(engine_cli_test PROPERTIES LABELS cli)
