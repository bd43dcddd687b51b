# The set-up scripts: install-deps's wait for apt's lock, against a stand-in apt-get.
if(QUORLIN_UNIT_TESTS)
  add_test(NAME install_deps_lock_wait
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_deps_test.sh ${CMAKE_SOURCE_DIR})
  set_tests_properties(install_deps_lock_wait PROPERTIES LABELS unit TIMEOUT 60)
endif()
