# The shipped sample plug-ins, run through a headless service, must export to DXF that ezdxf
# reads and audits cleanly.
if(QUORLIN_E2E_TESTS)
  add_test(NAME plugins_py.sample_plugins_dxf
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/sample_plugins_dxf_check.py
                 $<TARGET_FILE:run_tresk>)
  set_tests_properties(plugins_py.sample_plugins_dxf PROPERTIES LABELS python)
endif()
