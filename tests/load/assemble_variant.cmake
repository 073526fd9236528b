# Builds the jar of one class set: the library's Java classes, less the
# deleted ones, with replacement classes compiled against what is left.
#
#   cmake -DDESCRIPTION=<file> -P assemble_variant.cmake
#
# The description file sets JAR and JAVAC (the JDK's tools), BASE (the jar
# of the library's Java classes), WORK (a scratch directory), OUTPUT (the jar
# to write), and three lists of class files named from the package root
# com/velloran/ambrix/ir without ".class": DELETE (removed), TAKE (copied
# from the compiled SOURCES over the base classes) and SOURCES (.java files).
# FLAGS are javac's flags for the project's own tests.
# A variant names only classes that exist, so a renamed class fails the
# build instead of quietly making a variant that tests nothing.

include(${DESCRIPTION})
set(root com/velloran/ambrix/ir)

function(run directory)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${directory} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed with ${status}: ${ARGN}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/classes ${WORK}/compiled)
run(${WORK}/classes ${JAR} xf ${BASE})
file(REMOVE_RECURSE ${WORK}/classes/META-INF)

foreach(class IN LISTS DELETE)
  set(file ${WORK}/classes/${root}/${class}.class)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "no class ${class} to delete in ${BASE}")
  endif()
  file(REMOVE ${file})
endforeach()

if(SOURCES)
  run(${WORK} ${JAVAC} ${FLAGS} -implicit:none
      -classpath ${WORK}/classes -d ${WORK}/compiled ${SOURCES})
endif()
foreach(class IN LISTS TAKE)
  set(file ${WORK}/compiled/${root}/${class}.class)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the variant sources made no class ${class}")
  endif()
  file(COPY_FILE ${file} ${WORK}/classes/${root}/${class}.class)
endforeach()

file(REMOVE ${OUTPUT})
run(${WORK} ${JAR} cf ${OUTPUT} -C ${WORK}/classes .)
