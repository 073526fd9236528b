# Every test ends at a ceiling of its own, so that a hang ends its stage and
# names the test instead of holding the run until CI gives up on it.
#
# Ceilings are written in seconds for the optimised host build on a busy
# two-core machine (the test command's own builds beside at low priority),
# about ten times what each test takes there. The sanitizers' unoptimised,
# instrumented build and user-mode emulation of ARM multiply them.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(AMBRIX_TEST_TIME_SCALE 4)
elseif(AMBRIX_SANITIZE)
  set(AMBRIX_TEST_TIME_SCALE 3)
else()
  set(AMBRIX_TEST_TIME_SCALE 1)
endif()

# A test that sets no TIMEOUT of its own.
set(AMBRIX_TEST_TIMEOUT_DEFAULT 300)
# One GoogleTest case, and the listing of a binary's cases that comes before
# them (five seconds by default, which an emulated start on a loaded machine
# can take).
math(EXPR AMBRIX_GTEST_TIMEOUT "60 * ${AMBRIX_TEST_TIME_SCALE}")
math(EXPR AMBRIX_GTEST_DISCOVERY_TIMEOUT "30 * ${AMBRIX_TEST_TIME_SCALE}")

# ambrix_test_timeouts(): called once in each folder that adds tests. When
# the folder ends, each of its tests gets its TIMEOUT (the default where it
# set none) times the scale of this build.
function(ambrix_test_timeouts)
  set_property(DIRECTORY PROPERTY AMBRIX_TEST_TIMEOUTS ON)
  cmake_language(DEFER CALL ambrix_scale_test_timeouts)
endfunction()

function(ambrix_scale_test_timeouts)
  get_directory_property(tests TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT seconds)
    if(NOT seconds)
      set(seconds ${AMBRIX_TEST_TIMEOUT_DEFAULT})
    endif()
    math(EXPR seconds "${seconds} * ${AMBRIX_TEST_TIME_SCALE}")
    set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
  endforeach()
endfunction()

# ambrix_check_test_timeouts(DIR): the configure fails on a folder under DIR
# that adds tests without ambrix_test_timeouts().
function(ambrix_check_test_timeouts dir)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  get_property(scaled DIRECTORY ${dir} PROPERTY AMBRIX_TEST_TIMEOUTS)
  if(tests AND NOT scaled)
    message(FATAL_ERROR "${dir} adds tests (${tests}) without ambrix_test_timeouts()")
  endif()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    ambrix_check_test_timeouts(${folder})
  endforeach()
endfunction()
