# Run by ctest once the discovered tests are defined: the label `threaded` for every test of the
# suites that the test binary ${binary} names with --threaded-suites. Nothing is labelled while the binary
# is not built (its tests are then "NOT_BUILT" anyway).
cmake_policy(SET CMP0007 NEW)
if(NOT EXISTS "${binary}")
  return()
endif()
execute_process(COMMAND "${binary}" --threaded-suites OUTPUT_VARIABLE listed
                RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(WARNING "${binary} --threaded-suites failed (${status}): no test is labelled threaded")
  return()
endif()
string(STRIP "${listed}" listed)
string(REPLACE "\n" ";" listed "${listed}")
foreach(test IN LISTS zuduzer_unit_tests)
  string(FIND "${test}" "." dot)
  string(SUBSTRING "${test}" 0 ${dot} suite)
  list(FIND listed "${suite}" at)
  if(at GREATER_EQUAL 0)
    set_tests_properties("${test}" PROPERTIES LABELS threaded)
  endif()
endforeach()
