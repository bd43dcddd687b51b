# Reliability: crash-safe writes under SIGKILL, faults of the data folder, plug-ins and clients,
# and load.  These are the short forms; `make stress` runs the long ones.  Exit status 77 marks
# a fault that can't be staged on this machine.
quorlin_test_folder(reliability quorlin_plugins)

find_program(QUORLIN_RELIABILITY_PYTHON NAMES python3)
if(QUORLIN_RELIABILITY_PYTHON AND QUORLIN_E2E_TESTS)
  set(reliability_dir ${CMAKE_CURRENT_LIST_DIR})
  add_test(NAME reliability_crash_kill
           COMMAND ${QUORLIN_RELIABILITY_PYTHON} ${reliability_dir}/crash_kill_test.py
                   --run-tresk $<TARGET_FILE:run_tresk> --seconds 20)
  set_tests_properties(reliability_crash_kill PROPERTIES TIMEOUT 300 LABELS reliability)
  foreach(fault read-only full-disk vanished-tmp plugin-hang disconnect)
    add_test(NAME reliability_fault_${fault}
             COMMAND ${QUORLIN_RELIABILITY_PYTHON} ${reliability_dir}/faults_test.py
                     --run-tresk $<TARGET_FILE:run_tresk> --repeat 1000 ${fault})
    set_tests_properties(reliability_fault_${fault} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 LABELS reliability)
  endforeach()
  add_test(NAME reliability_load
           COMMAND ${QUORLIN_RELIABILITY_PYTHON} ${reliability_dir}/load_test.py
                   --run-tresk $<TARGET_FILE:run_tresk> --clients 50 --seconds 10)
  # It measures latencies: it runs alone.
  set_tests_properties(reliability_load PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS reliability)
endif()
