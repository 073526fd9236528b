# How the project compiles Java, and how a build takes the jars of another.
#
# The shipped classes (the library's and the simulated hub's) are Java 8
# bytecode, what an Android library ships and what class-file tools such as
# shrinkers read; newer JDKs warn that release 8 is old, and that note is no
# fault of the code. Everything else (the tests, the benchmark, the demo) is
# Java 11: the suites also run shrunk together with the library's classes
# (tests/shrink), and the shrinker reads class files up to Java 13.
#
# Bytecode is the same whatever the native build, so a build may take every
# jar from another build of the same source tree (AMBRIX_JARS_FROM, set by
# the test command for the sanitizer and ARM builds) instead of compiling
# its own; that build must have made them first: its target ambrix_jars
# makes every jar, and nothing else.

find_package(Java 17 REQUIRED COMPONENTS Development)
include(UseJava)

set(AMBRIX_JAVAC_SHIPPED_FLAGS --release 8 -Xlint:all,-options ${AMBRIX_JAVAC_WERROR})
set(AMBRIX_JAVAC_FLAGS --release 11 -Xlint:all,-processing ${AMBRIX_JAVAC_WERROR})
if(NOT AMBRIX_JARS_FROM)
  add_custom_target(ambrix_jars)
endif()

# ambrix_taken_file(<out-var> <file>): where <file>, a path in this build
# tree, is in the build of AMBRIX_JARS_FROM.
function(ambrix_taken_file out_var file)
  file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${file})
  set(${out_var} ${AMBRIX_JARS_FROM}/${relative} PARENT_SCOPE)
endfunction()

# ambrix_add_jar(<target> [SHIPPED] OUTPUT_NAME <name> <add_jar options>...)
# add_jar with the project's flags (SHIPPED: the shipped classes' ones).
# With AMBRIX_JARS_FROM, <target> stands for that build's jar instead, with
# the JAR_FILE and INSTALL_FILES that add_jar gives.
function(ambrix_add_jar target)
  cmake_parse_arguments(ARG "SHIPPED" "OUTPUT_NAME" "" ${ARGN})
  if(AMBRIX_JARS_FROM)
    ambrix_taken_file(jar ${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT_NAME}.jar)
    add_custom_target(${target})
    set_target_properties(${target} PROPERTIES JAR_FILE ${jar} INSTALL_FILES ${jar})
    return()
  endif()
  set(CMAKE_JAVA_COMPILE_FLAGS ${AMBRIX_JAVAC_FLAGS})
  if(ARG_SHIPPED)
    set(CMAKE_JAVA_COMPILE_FLAGS ${AMBRIX_JAVAC_SHIPPED_FLAGS})
  endif()
  add_jar(${target} ${ARG_UNPARSED_ARGUMENTS} OUTPUT_NAME ${ARG_OUTPUT_NAME})
  add_dependencies(ambrix_jars ${target})
endfunction()
