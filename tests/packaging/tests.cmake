# The Debian package: built with CPack, unpacked into a scratch root and its installed programs
# run from there (release folder only; it needs the shipped programs).
find_program(QUORLIN_CPACK_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(QUORLIN_E2E_TESTS AND QUORLIN_CPACK_PYTHON)
  add_test(NAME package_install
           COMMAND ${QUORLIN_CPACK_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/package_check.py ${CMAKE_BINARY_DIR}
                   ${CMAKE_SOURCE_DIR})
  set_tests_properties(package_install PROPERTIES LABELS package TIMEOUT 600)
endif()
