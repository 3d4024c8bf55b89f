# The desktop program and its test variant, which adds the test hook (evaluating
# script in the launcher page through TRELVO_TEST_SOCKET). Only the variant has it.
foreach(program trelvo-desktop trelvo-desktop-test)
  add_executable(${program} ${CMAKE_CURRENT_SOURCE_DIR}/main.cc)
  target_link_libraries(${program} PRIVATE trelvo_main trelvo_shell trelvo_context trelvo_launcher_assets)
endforeach()
target_compile_definitions(trelvo-desktop-test PRIVATE TRELVO_TEST_HOOK)
target_link_libraries(trelvo-desktop-test PRIVATE trelvo_shell_test_hook)
