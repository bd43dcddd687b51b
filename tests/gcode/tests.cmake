# The written G-code read back by an independent reader (npm gcode-toolpath, installed by
# scripts/install-deps) and compared with the drawing it came from.
if(QUORLIN_UNIT_TESTS)
  find_program(QUORLIN_NODE node REQUIRED)
  add_test(NAME gcode.reader_check
           COMMAND ${QUORLIN_NODE} ${CMAKE_CURRENT_LIST_DIR}/reader_check.mjs $<TARGET_FILE:tresk>)
  set_tests_properties(gcode.reader_check PROPERTIES LABELS unit TIMEOUT 120)
endif()
