# 64-bit ARM Linux with Debian's cross toolchain (g++-aarch64-linux-gnu).
#
# Code generation matches what the NDK builds for arm64-v8a: ARMv8-A, no
# later extension. Binaries run under qemu-user, so that ctest and try_run
# work as on the host.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ARM_TRIPLET aarch64-linux-gnu)
set(ARM_SYSROOT /usr/${ARM_TRIPLET})
# Debian's name of the architecture, for its packages (the ARM JVM).
set(ARM_DEBIAN_ARCH arm64)

set(CMAKE_C_COMPILER ${ARM_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ARM_TRIPLET}-g++)

set(CMAKE_C_FLAGS_INIT "-march=armv8-a")
set(CMAKE_CXX_FLAGS_INIT "-march=armv8-a")

# Libraries, headers and packages come from the ARM side only; programs
# (javac, jar, qemu-aarch64) from the host.
set(CMAKE_FIND_ROOT_PATH ${ARM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# googletest for 64-bit ARM: Debian's libgtest-dev:arm64, in the multiarch
# tree that the find root does not reach (see arm-linux-gnueabihf.cmake).
set(_arm_gtest_dir /usr/lib/${ARM_TRIPLET}/cmake/GTest)
if(NOT GTest_DIR AND EXISTS ${_arm_gtest_dir}/GTestConfig.cmake)
  set(GTest_DIR ${_arm_gtest_dir} CACHE PATH "googletest for 64-bit ARM" FORCE)
endif()
unset(_arm_gtest_dir)

# Cortex-A53 has what arm64-v8a promises (ARMv8.0-A) and no more, so an
# instruction of a later extension stops the test with SIGILL instead of
# passing on qemu's default, most capable CPU.
set(ARM_QEMU_CPU cortex-a53)
find_program(ARM_QEMU qemu-aarch64)
if(ARM_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ARM_QEMU} -cpu ${ARM_QEMU_CPU} -L ${ARM_SYSROOT})
endif()
