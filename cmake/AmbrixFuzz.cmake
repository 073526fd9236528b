# The fuzz targets of the readers of outside input.
#
# With AMBRIX_FUZZ (the fuzz preset: clang, the sanitizers, and
# -fsanitize=fuzzer-no-link on everything they link, so that the readers'
# own code guides the search) each is a libFuzzer program, built by the one
# target ambrix_fuzzers, and a test (label fuzz) that runs it for
# AMBRIX_FUZZ_SECONDS from its committed seeds; new inputs and findings go
# to the build tree (run_fuzzer.sh). Any other build compiles none of them
# but puts their sources in its compile database, as a library of objects
# that nothing builds, so that the static-analysis pass (tests/static)
# reads them too.
if(AMBRIX_FUZZ)
  add_custom_target(ambrix_fuzzers)
endif()

# ambrix_fuzz_program(<target> SOURCES <file>... LINK <target>... [INCLUDE <dir>...])
# A program of a fuzz folder, with the project's warnings.
function(ambrix_fuzz_program target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LINK;INCLUDE")
  if(AMBRIX_FUZZ)
    add_executable(${target} ${ARG_SOURCES})
    add_dependencies(ambrix_fuzzers ${target})
  else()
    add_library(${target} OBJECT EXCLUDE_FROM_ALL ${ARG_SOURCES})
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LINK})
  target_include_directories(${target} PRIVATE ${ARG_INCLUDE})
  ambrix_warnings(${target})
endfunction()

# ambrix_fuzz_target(<target> TEST <name> SOURCES <file>... LINK <target>...
#                    [INCLUDE <dir>...] SEEDS <dir> MAX_LEN <bytes> [DICTIONARY <file>])
# A libFuzzer target (LLVMFuzzerTestOneInput in SOURCES) and its test, run
# in the folder <name> of the build tree, on inputs of at most MAX_LEN bytes.
function(ambrix_fuzz_target target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TEST;SEEDS;MAX_LEN;DICTIONARY" "SOURCES;LINK;INCLUDE")
  foreach(required IN ITEMS TEST SEEDS MAX_LEN)
    if(NOT ARG_${required})
      message(FATAL_ERROR "ambrix_fuzz_target(${target}): ${required} is missing")
    endif()
  endforeach()
  ambrix_fuzz_program(${target} SOURCES ${ARG_SOURCES} LINK ${ARG_LINK} INCLUDE ${ARG_INCLUDE})
  if(NOT AMBRIX_FUZZ)
    return()
  endif()
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  # libFuzzer's own C++ library would come before a shared sanitizer
  # runtime; a fuzzer has the runtime linked in.
  target_link_options(${target} PRIVATE -fsanitize=fuzzer -static-libsan)
  if(BUILD_TESTING)
    get_filename_component(seeds ${ARG_SEEDS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    add_test(NAME ${ARG_TEST}
      COMMAND ${PROJECT_SOURCE_DIR}/cmake/run_fuzzer.sh $<TARGET_FILE:${target}>
              ${seeds} ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TEST}
              ${AMBRIX_FUZZ_SECONDS} ${ARG_MAX_LEN} ${ARG_DICTIONARY})
    set_tests_properties(${ARG_TEST} PROPERTIES LABELS fuzz)
  endif()
endfunction()
