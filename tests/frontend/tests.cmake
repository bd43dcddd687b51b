# Unit tests of the editor page's DOM-free modules, run with node; the folders mirror
# frontend/js/. They need no build, so both build folders run them.
find_program(QUORLIN_NODE node)
if(QUORLIN_NODE AND (QUORLIN_UNIT_TESTS OR QUORLIN_E2E_TESTS))
  file(GLOB_RECURSE quorlin_frontend_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.mjs)
  foreach(test_file ${quorlin_frontend_tests})
    file(RELATIVE_PATH test_path ${CMAKE_CURRENT_LIST_DIR} ${test_file})
    string(REGEX REPLACE "_test\\.mjs$" "" short_name ${test_path})
    string(REPLACE "/" "." short_name ${short_name})
    add_test(NAME frontend.${short_name} COMMAND ${QUORLIN_NODE} ${test_file})
    set_tests_properties(frontend.${short_name} PROPERTIES LABELS unit TIMEOUT 60)
  endforeach()
endif()
