# Tests of the editor page's modules that need no browser: each *_test.mjs below this folder
# (mirroring frontend/js) runs with node, and the layers check reads the page's imports.
# They run wherever the unit tests do, the sanitizer folder included.
if(QUORLIN_UNIT_TESTS)
  find_program(QUORLIN_NODE node REQUIRED)
  add_test(NAME frontend.layers
           COMMAND ${QUORLIN_NODE} ${CMAKE_CURRENT_LIST_DIR}/layers_check.mjs ${CMAKE_SOURCE_DIR}/frontend/js)
  set_tests_properties(frontend.layers PROPERTIES LABELS unit TIMEOUT 60)
  file(GLOB_RECURSE quorlin_frontend_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.mjs)
  foreach(test_file ${quorlin_frontend_tests})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_LIST_DIR} ${test_file})
    string(REGEX REPLACE "_test\\.mjs$" "" short_name ${rel})
    string(REPLACE "/" "." short_name ${short_name})
    add_test(NAME frontend.${short_name} COMMAND ${QUORLIN_NODE} ${test_file})
    set_tests_properties(frontend.${short_name} PROPERTIES LABELS unit TIMEOUT 60)
  endforeach()
endif()
