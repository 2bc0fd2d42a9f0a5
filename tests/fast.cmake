# The fast kernels against the cell-by-cell searches, and the bench set's
# leaf total.
add_executable(fast_kernel_test ${CMAKE_CURRENT_SOURCE_DIR}/FastKernelTest.cpp)
target_link_libraries(fast_kernel_test PRIVATE reversi_benchset reversi_engine reversi_testsupport
                      GTest::gtest_main)
gtest_discover_tests(fast_kernel_test TEST_PREFIX fast. PROPERTIES LABELS kernel DISCOVERY_TIMEOUT 30)

# The cut search on several threads, and the range of bounds its answers
# searched ahead hold for.
add_executable(parallel_cut_test ${CMAKE_CURRENT_SOURCE_DIR}/ParallelCutTest.cpp
                                 ${CMAKE_CURRENT_SOURCE_DIR}/CountedAllocations.cpp)
target_link_libraries(parallel_cut_test PRIVATE reversi_enginecli reversi_engine reversi_testsupport
                      GTest::gtest_main)
gtest_discover_tests(parallel_cut_test TEST_PREFIX fast. PROPERTIES LABELS kernel DISCOVERY_TIMEOUT 30)
