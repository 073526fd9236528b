# 32-bit ARM Linux with Debian's cross toolchain (g++-arm-linux-gnueabihf).
#
# Code generation matches what the NDK builds for armeabi-v7a: ARMv7-A,
# Thumb-2, NEON. The calling convention is hard-float here and softfp on
# Android; no floating-point value crosses an interface of the library, so
# the difference does not show.
#
# Binaries run under qemu-user, so that ctest and try_run work as on the
# host.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)

set(ARM_TRIPLET arm-linux-gnueabihf)
set(ARM_SYSROOT /usr/${ARM_TRIPLET})
# Debian's name of the architecture, for its packages (the ARM JVM).
set(ARM_DEBIAN_ARCH armhf)

set(CMAKE_C_COMPILER ${ARM_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ARM_TRIPLET}-g++)

set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mthumb -mfpu=neon")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mthumb -mfpu=neon")

# Libraries, headers and packages come from the ARM side only; programs
# (javac, jar, qemu-arm) from the host.
set(CMAKE_FIND_ROOT_PATH ${ARM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# googletest for ARM: Debian's libgtest-dev:armhf. It lives in the multiarch
# tree, which the find root above does not reach, so its package directory
# is named here. Its headers sit in /usr/include, which the cross compiler
# searches last, after its own. A GTest_DIR given with -D (googletest
# cross-built from /usr/src/googletest, say) wins; a NOTFOUND left by a run
# before the package was installed does not.
set(_arm_gtest_dir /usr/lib/${ARM_TRIPLET}/cmake/GTest)
if(NOT GTest_DIR AND EXISTS ${_arm_gtest_dir}/GTestConfig.cmake)
  set(GTest_DIR ${_arm_gtest_dir} CACHE PATH "googletest for ARM" FORCE)
endif()
unset(_arm_gtest_dir)

# Cortex-A8 has what armeabi-v7a promises (ARMv7-A, VFPv3, NEON) and no
# more, so an instruction beyond it (integer divide, say) stops the test
# with SIGILL instead of passing on qemu's default, most capable CPU.
set(ARM_QEMU_CPU cortex-a8)
find_program(ARM_QEMU qemu-arm)
if(ARM_QEMU)
  # -L makes the guest's loader and libraries come from the cross sysroot.
  # What is meant for the guest (LD_PRELOAD, say) goes through -E or
  # QEMU_SET_ENV: qemu itself is a host program.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ARM_QEMU} -cpu ${ARM_QEMU_CPU} -L ${ARM_SYSROOT})
endif()
