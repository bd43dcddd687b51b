# User journeys of the editor page (node, playwright-core, the system Chromium, a real
# service); the page's modules on their own are tested in tests/frontend.
# Each *_test.mjs is one test; exit status 77 marks a journey skipped.  Journeys start their
# own service and browser and wait on what they check, so they run side by side like any test.
find_program(QUORLIN_NODE node)
if(QUORLIN_NODE AND QUORLIN_E2E_TESTS)
  file(GLOB quorlin_browser_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.mjs)
  foreach(test_file ${quorlin_browser_tests})
    get_filename_component(test_name ${test_file} NAME_WE)
    string(REGEX REPLACE "_test$" "" short_name ${test_name})
    add_test(NAME browser.${short_name} COMMAND ${QUORLIN_NODE} ${test_file})
    set_tests_properties(browser.${short_name} PROPERTIES
      ENVIRONMENT "QUORLIN_BINARY_DIR=${CMAKE_BINARY_DIR}"
      LABELS browser
      SKIP_RETURN_CODE 77
      TIMEOUT 240)
  endforeach()
endif()
