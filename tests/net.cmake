add_executable(net_message_test ${CMAKE_CURRENT_SOURCE_DIR}/NetMessageTest.cpp)
target_link_libraries(net_message_test PRIVATE reversi_netcodec GTest::gtest_main)
gtest_discover_tests(net_message_test TEST_PREFIX net. PROPERTIES LABELS net)
