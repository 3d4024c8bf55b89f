# The GTK/WebKit layer of the shell, its test hook and its window tests; included
# only with TRELVO_WITH_SHELL.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 javascriptcoregtk-4.1 gtk+-3.0 libsoup-3.0 gio-unix-2.0)

add_library(trelvo_shell STATIC
  application.cc
  bridge.cc
  call_queue.cc
  color_scheme.cc
  context_menu.cc
  dialog.cc
  downloads.cc
  drag_drop.cc
  navigation_guard.cc
  print_refusal.cc
  script_dialogs.cc
  shell_commands.cc
  web_process_restart.cc
  web_view.cc
  window.cc
)
target_link_libraries(trelvo_shell
  PUBLIC trelvo_shell_logic trelvo_shell_face PkgConfig::WEBKIT
  PRIVATE nlohmann_json::nlohmann_json)

# No display needed: a GLib main context only.
trelvo_test(call_queue_test SOURCES call_queue_test.cc LIBS trelvo_shell)

# Only the test variant of the program links the hook.
add_library(trelvo_shell_test_hook STATIC test_hook.cc)
target_link_libraries(trelvo_shell_test_hook PUBLIC trelvo_shell)

include(${CMAKE_CURRENT_SOURCE_DIR}/window_tests/window_tests.cmake)
