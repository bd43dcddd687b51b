if(QUORLIN_E2E_TESTS)
  add_test(NAME headless_service
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/headless_service_test.sh $<TARGET_FILE:run_tresk>)
  set_tests_properties(headless_service PROPERTIES LABELS http)
endif()
