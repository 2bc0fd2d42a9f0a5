# The window, driven headless on Qt's offscreen platform.
find_package(Qt6 REQUIRED COMPONENTS Test)

add_executable(window_test WindowTest.cpp TurnsTest.cpp ThreadedTurnsTest.cpp WindowTestMain.cpp
  WindowTestSupport.cpp)
target_link_libraries(window_test PRIVATE reversi_ui reversi_testsupport Qt6::Test GTest::gtest)
gtest_discover_tests(window_test
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS window
  DISCOVERY_TIMEOUT 30)

# The picture and the placement again on a screen of twice the density,
# where the offscreen screen is also smaller than the window.
add_test(NAME window.high_dpi COMMAND window_test --gtest_filter=HighDpi.*:Placement.*)
set_tests_properties(window.high_dpi PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2" TIMEOUT 60 LABELS window)

# The grid at a ratio that is not whole: every line of one width.
add_test(NAME window.fractional_dpi COMMAND window_test --gtest_filter=HighDpi.GridLinesOfOneWidthAtAnyRatio)
set_tests_properties(window.fractional_dpi PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=1.5" TIMEOUT 60 LABELS window)
