# Launcher tests: the unit tests link the launcher's library; the window tests run under Xvfb.
if(NOT TARGET run_tresk_tests)
  return()
endif()
pkg_check_modules(RUN_TRESK_TEST_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
target_link_libraries(run_tresk_tests PRIVATE quorlin_shell PkgConfig::RUN_TRESK_TEST_GTK3)

find_program(XVFB_RUN xvfb-run)
find_program(PYTHON3_SYSTEM NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(XVFB_RUN)
  add_test(NAME run_tresk_window_shell
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1600x1000x24 -noreset"
                   $<TARGET_FILE:run_tresk_tests> --gtest_filter=GtkShell*)
  # xvfb-run -a picks its display number racily: window tests never run side by side.  The server
  # keeps running when its last client leaves (-noreset): a reset between two clients would
  # refuse the next one while it lasts.
  set_tests_properties(run_tresk_window_shell PROPERTIES ENVIRONMENT "GSETTINGS_BACKEND=memory" TIMEOUT 300
                       LABELS window
                       RESOURCE_LOCK x_display)
  if(PYTHON3_SYSTEM)
    add_test(NAME run_tresk_window_start
             COMMAND ${XVFB_RUN} -a -s "-screen 0 1600x1000x24 -noreset"
                     ${PYTHON3_SYSTEM} ${CMAKE_CURRENT_SOURCE_DIR}/run_tresk/window_start_test.py
                     $<TARGET_FILE:run_tresk> ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/run_tresk_window)
    set_tests_properties(run_tresk_window_start PROPERTIES TIMEOUT 300 RESOURCE_LOCK x_display LABELS window)
  endif()
endif()

# The program from a terminal: help, version, bad arguments, a privileged port (no display).
add_test(NAME run_tresk_program COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_tresk/program_test.sh
                                        $<TARGET_FILE:run_tresk>)
set_tests_properties(run_tresk_program PROPERTIES LABELS window TIMEOUT 120)
