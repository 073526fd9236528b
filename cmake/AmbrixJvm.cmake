# How tests start a JVM with the simulated hub preloaded in front of the
# C library: the host's java, or an ARM JVM under user-mode emulation.
#
# AMBRIX_TARGET_JVM_FOUND tells whether there is a JVM for the target; the
# JVM tests and the demo need one. In a cross build it is Debian's JVM for
# the target, unpacked into a private root by an explicit step,
#
#   cmake/arm-jvm-root.sh <Debian architecture> <root>
#
# which tools/run takes before it configures. Configuring only looks for
# that root: it downloads, unpacks and installs nothing.
#
# ambrix_java_command(<out-var> NODES <nodes>) sets <out-var> to a command
# list that ends in the java launcher; append JVM options and arguments.
# NODES is the simulated hub's initial set of nodes ("" for none); PRELOAD
# names a library to preload ahead of the simulated hub.

find_package(Java 17 REQUIRED COMPONENTS Runtime Development)

set(AMBRIX_TARGET_JVM_FOUND ON)
if(CMAKE_CROSSCOMPILING)
  if(NOT ARM_QEMU)
    message(FATAL_ERROR "qemu-user is needed to run the ${ARM_DEBIAN_ARCH} binaries (Debian: qemu-user)")
  endif()
  set(AMBRIX_TARGET_JAVA ${AMBRIX_ARM_JVM_ROOT}/usr/lib/jvm/java-17-openjdk-${ARM_DEBIAN_ARCH}/bin/java)
  # The stamp is written last, once the root's java has started.
  if(NOT EXISTS ${AMBRIX_ARM_JVM_ROOT}/.complete OR NOT EXISTS ${AMBRIX_TARGET_JAVA})
    set(AMBRIX_TARGET_JVM_FOUND OFF)
    message(WARNING
      "No ${ARM_DEBIAN_ARCH} JVM in ${AMBRIX_ARM_JVM_ROOT}: the JVM tests and the demo are "
      "left out of this build. Make the root with\n"
      "  ${CMAKE_SOURCE_DIR}/cmake/arm-jvm-root.sh ${ARM_DEBIAN_ARCH} ${AMBRIX_ARM_JVM_ROOT}\n"
      "(it downloads Debian's JVM, and as root adds the architecture to dpkg when missing), "
      "then configure again.")
  endif()
endif()

# A JVM is not built with the sanitizers, so their runtime goes first in the
# preload, ahead of the simulated hub (ambrix_preload). HotSpot turns SIGSEGV,
# SIGBUS and SIGFPE into null checks, safepoints and ArithmeticException: its
# own handlers must stay in charge of them. What the JVM leaks is not ours.
if(AMBRIX_SANITIZE MATCHES "address")
  set(AMBRIX_JVM_SANITIZER_ENV
    "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:allow_user_segv_handler=1:detect_leaks=0"
    "UBSAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:print_stacktrace=1")
endif()

function(ambrix_java_command out_var)
  cmake_parse_arguments(ARG "" "NODES;PRELOAD" "" ${ARGN})
  set(sim $<TARGET_FILE:ambrix_sim>)
  ambrix_preload(preload ${ARG_PRELOAD} ${sim})
  # Error texts are compared with the C library's own, in its C locale.
  # env(1), not cmake -E env, so that a VM ended by a signal shows it in its
  # exit status.
  set(env env LC_ALL=C "AMBRIX_SIM_NODES=${ARG_NODES}" ${AMBRIX_JVM_SANITIZER_ENV})
  if(CMAKE_CROSSCOMPILING)
    # The preload goes to the guest, not to the emulator itself. Emulated,
    # the optimising compiler's work costs more than it saves in a JVM that
    # lives a few seconds: the first tier alone runs a 64-bit ARM JUnit
    # suite at half the CPU (32-bit ARM's takes the same either way).
    set(command ${env} ${ARM_QEMU} -cpu ${ARM_QEMU_CPU} -L ${AMBRIX_ARM_JVM_ROOT}
        -E LD_PRELOAD=${preload}
        ${AMBRIX_TARGET_JAVA} -XX:TieredStopAtLevel=1)
  else()
    set(command ${env} LD_PRELOAD=${preload} ${Java_JAVA_EXECUTABLE})
  endif()
  set(${out_var} ${command} -Xcheck:jni -Dambrix.library=$<TARGET_FILE:ambrix_irservice_stm>
      -Dambrix.sim.library=${sim} PARENT_SCOPE)
endfunction()
