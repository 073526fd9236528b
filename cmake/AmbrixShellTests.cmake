# The shell tests (scripts on tests/shell/helpers.sh) and what they preload.

# A program not built with the sanitizers (a JVM, a shell) that loads a
# sanitized library needs their runtime loaded first.
if(AMBRIX_SANITIZE MATCHES "address")
  set(runtime libasan.so)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(runtime libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
    OUTPUT_VARIABLE AMBRIX_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# ambrix_preload(<out-var> <library>...): LD_PRELOAD's list of the libraries
# (files or generator expressions), behind the sanitizers' runtime where
# this build has one.
function(ambrix_preload out_var)
  set(libraries ${AMBRIX_ASAN_RUNTIME} ${ARGN})
  list(JOIN libraries : preload)
  set(${out_var} "${preload}" PARENT_SCOPE)
endfunction()

# ambrix_shell_test(<name> <script> [<argument>...] LABELS <label>...
#                   [HUB <nodes>] [PRELOAD_HUB] [TIMEOUT <seconds>] [RUN_SERIAL])
#
# The test <name> runs <script> (from this folder unless absolute) with the
# arguments. Exit status 77 is a skip (the helpers' `skip`). HUB gives the
# simulated hub's nodes (AMBRIX_SIM_NODES). PRELOAD_HUB hands the script the
# simulated hub to preload in front of the program under test
# (AMBRIX_SIM_PRELOAD), where no emulator stands between them; elsewhere a
# script that needs it skips (need_simulated_hub).
function(ambrix_shell_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "PRELOAD_HUB;RUN_SERIAL" "HUB;TIMEOUT" "LABELS")
  if(NOT ARG_LABELS)
    message(FATAL_ERROR "ambrix_shell_test(${name}): no LABELS")
  endif()
  get_filename_component(script ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  # Each argument as given, an empty one too (a list would drop it).
  set(arguments "")
  foreach(argument IN LISTS ARG_UNPARSED_ARGUMENTS)
    string(APPEND arguments " [==[${argument}]==]")
  endforeach()
  cmake_language(EVAL CODE "add_test(NAME ${name} COMMAND [==[${script}]==]${arguments})")
  set(environment "")
  if(ARG_HUB)
    list(APPEND environment "AMBRIX_SIM_NODES=${ARG_HUB}")
  endif()
  if(ARG_PRELOAD_HUB AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    ambrix_preload(preload $<TARGET_FILE:ambrix_sim>)
    list(APPEND environment "AMBRIX_SIM_PRELOAD=${preload}")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" SKIP_RETURN_CODE 77)
  if(environment)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
  endif()
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_RUN_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()
