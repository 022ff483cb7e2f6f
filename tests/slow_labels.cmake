# Read by ctest after the end-to-end tests are discovered: the tests that
# wait out the programs' real waits carry both labels.
if(callink_slow_tests)
  set_tests_properties(${callink_slow_tests} PROPERTIES LABELS "e2e;slow")
endif()
