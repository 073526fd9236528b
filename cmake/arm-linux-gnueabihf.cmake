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

# googletest for ARM is Debian's libgtest-dev:armhf. Its files live in the
# multiarch tree rather than under the cross sysroot, so the root above
# does not reach them; point at its package configuration directly. Its
# include directory (/usr/include) is one the cross compiler already
# searches last, so no host header overrides an ARM one.
set(_arm_gtest_dir /usr/lib/${ARM_TRIPLET}/cmake/GTest)
if(NOT GTest_DIR AND EXISTS ${_arm_gtest_dir}/GTestConfig.cmake)
  set(GTest_DIR ${_arm_gtest_dir} CACHE PATH "googletest for ARM")
endif()
unset(_arm_gtest_dir)

find_program(ARM_QEMU qemu-arm)
if(ARM_QEMU)
  # -L makes the guest's loader and libraries come from the cross sysroot;
  # anything meant for the guest (LD_PRELOAD, say) goes after -E, since
  # qemu itself is a host program.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ARM_QEMU} -L ${ARM_SYSROOT})
endif()
