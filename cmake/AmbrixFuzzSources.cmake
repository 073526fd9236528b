# A build without the fuzz targets (AMBRIX_FUZZ off) still puts their
# sources in its compile database, so that the static-analysis pass
# (tests/static) reads them too: one library of objects per fuzz folder,
# with what its targets link, which nothing builds.
function(ambrix_fuzz_sources name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK;INCLUDE")
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LINK})
  target_include_directories(${name} PRIVATE ${arg_INCLUDE})
endfunction()

set(ambrix_ir_fuzz ${PROJECT_SOURCE_DIR}/irtool/fuzz)
ambrix_fuzz_sources(ambrix_ir_fuzz_sources
  SOURCES ${ambrix_ir_fuzz}/block_file_fuzzer.cpp ${ambrix_ir_fuzz}/limits_file_fuzzer.cpp
          ${ambrix_ir_fuzz}/tuning_file_fuzzer.cpp ${ambrix_ir_fuzz}/tuning_dictionary.cpp
  LINK ambrix_ir_files)
if(TARGET ambrix_ir_serve_parts)
  ambrix_fuzz_sources(ambrix_ir_serve_fuzz_sources
    SOURCES ${ambrix_ir_fuzz}/request_checks_fuzzer.cpp LINK ambrix_ir_serve_parts)
endif()
ambrix_fuzz_sources(ambrix_sim_fuzz_sources
  SOURCES ${PROJECT_SOURCE_DIR}/sim/fuzz/state_file_fuzzer.cpp
  LINK ambrix_core INCLUDE ${PROJECT_SOURCE_DIR}/sim)
ambrix_fuzz_sources(ambrix_trace_fuzz_sources
  SOURCES ${PROJECT_SOURCE_DIR}/trace/read/fuzz/trace_reader_fuzz.cpp LINK ambrix_trace_read)
