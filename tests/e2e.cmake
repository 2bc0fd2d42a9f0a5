# The match roles over real sockets on port 1000, and two copies of the
# program playing each other on a virtual X display. Both need the port, so
# none of them runs beside another. The tests on virtual displays run one at
# a time too: an X server ending as another starts can take the new one's
# display from it.
find_package(Qt6 REQUIRED COMPONENTS Test)

add_executable(match_test MatchTest.cpp WindowTestMain.cpp WindowTestSupport.cpp)
target_link_libraries(match_test PRIVATE reversi_ui reversi_testsupport Qt6::Test GTest::gtest)
gtest_discover_tests(match_test
  TEST_PREFIX match.
  PROPERTIES RESOURCE_LOCK port1000 ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 LABELS match
  DISCOVERY_TIMEOUT 30)

add_test(NAME two_copies
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/two_copies.sh $<TARGET_FILE:reversi>)
set_tests_properties(two_copies PROPERTIES RESOURCE_LOCK "port1000;xdisplay" TIMEOUT 240 SKIP_RETURN_CODE 77
                     LABELS "match;e2e")

# The window under real keys and clicks on a virtual X display: keys that
# end a pause, keys typed while the computer thinks, where the window opens
# on small and scaled screens, and the items of 走方's list.
foreach(script pause_key typing_turn placement side_list)
  add_test(NAME e2e.${script}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/${script}.sh $<TARGET_FILE:reversi>)
  set_tests_properties(e2e.${script} PROPERTIES RESOURCE_LOCK xdisplay TIMEOUT 400 SKIP_RETURN_CODE 77 LABELS e2e)
endforeach()

# Closing the window while the computer thinks, with the close request a
# window manager sends (WM_DELETE_WINDOW). The request comes from a small
# X client of ours: xdotool's windowclose destroys the window instead.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(wm_close e2e/wm_close.cpp)
target_link_libraries(wm_close PRIVATE PkgConfig::XCB)
add_test(NAME e2e.close_search
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/close_search.sh $<TARGET_FILE:reversi> $<TARGET_FILE:wm_close>)
set_tests_properties(e2e.close_search PROPERTIES RESOURCE_LOCK xdisplay TIMEOUT 400 SKIP_RETURN_CODE 77 LABELS e2e)

# The same close when the display's events wait with no wake-up left, made
# on purpose inside the program's own process.
add_executable(close_wake_test CloseWakeTest.cpp WindowTestMain.cpp WindowTestSupport.cpp)
target_link_libraries(close_wake_test PRIVATE reversi_ui reversi_testsupport PkgConfig::XCB Qt6::Test GTest::gtest)
add_test(NAME e2e.close_wake
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/close_wake.sh $<TARGET_FILE:close_wake_test>)
set_tests_properties(e2e.close_wake PROPERTIES RESOURCE_LOCK xdisplay TIMEOUT 120 SKIP_RETURN_CODE 77 LABELS e2e)
