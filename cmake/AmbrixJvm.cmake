# How tests start a JVM with the simulated hub preloaded in front of the
# C library: the host's java, or an ARM JVM under user-mode emulation.
#
# ambrix_java_command(<out-var> NODES <nodes>) sets <out-var> to a command
# list that ends in the java launcher; append JVM options and arguments.
# NODES is the simulated hub's initial set of nodes ("" for none).

find_package(Java 17 REQUIRED COMPONENTS Runtime Development)

function(ambrix_java_command out_var)
  cmake_parse_arguments(ARG "" "NODES" "" ${ARGN})
  set(sim $<TARGET_FILE:ambrix_sim>)
  # Error texts are compared with the C library's own, in its C locale.
  set(env ${CMAKE_COMMAND} -E env LC_ALL=C "AMBRIX_SIM_NODES=${ARG_NODES}")
  if(CMAKE_CROSSCOMPILING)
    # The preload goes to the guest, not to the emulator itself.
    set(command ${env} ${CMAKE_CROSSCOMPILING_EMULATOR} -E LD_PRELOAD=${sim}
        ${AMBRIX_TARGET_JAVA})
  else()
    set(command ${env} LD_PRELOAD=${sim} ${Java_JAVA_EXECUTABLE})
  endif()
  set(${out_var} ${command} -Xcheck:jni -Dambrix.library=$<TARGET_FILE:ambrix_irservice_stm>
      -Dambrix.sim.library=${sim} PARENT_SCOPE)
endfunction()
