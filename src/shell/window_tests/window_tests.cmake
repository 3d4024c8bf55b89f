# Window tests: the real window under the test display (scripts/with-display.sh).
# They share one pointer, so they never run at the same time as each other.
trelvo_asset_table(trelvo_shell_test_assets shell_test_assets
  /index.html ${CMAKE_CURRENT_SOURCE_DIR}/window_tests/test_page.html)

add_executable(shell-test-app window_tests/test_app.cc)
target_link_libraries(shell-test-app PRIVATE trelvo_shell_test_hook trelvo_shell_test_assets)

add_executable(drag-source-helper window_tests/drag_source.cc)
target_link_libraries(drag-source-helper PRIVATE PkgConfig::WEBKIT)

add_executable(shell_window_test window_tests/window_test.cc)
target_link_libraries(shell_window_test PRIVATE trelvo_server trelvo_testing trelvo_test_main GTest::gtest)
target_compile_definitions(shell_window_test PRIVATE
  TRELVO_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
  TRELVO_WINDOW_TESTS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/window_tests")
add_dependencies(shell_window_test shell-test-app drag-source-helper trelvo-desktop trelvo-desktop-test)
gtest_discover_tests(shell_window_test DISCOVERY_MODE PRE_TEST
  PROPERTIES LABELS window RESOURCE_LOCK x-display-pointer TIMEOUT 120)
