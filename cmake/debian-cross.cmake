# The part of the ARM Linux toolchain files that does not depend on the CPU:
# Debian's cross toolchain, the find root, googletest from the multiarch
# tree, and qemu-user as the emulator, so that ctest and try_run work as on
# the host. The including file sets ARM_TRIPLET, ARM_DEBIAN_ARCH,
# ARM_MARCH_FLAGS, ARM_QEMU_NAME and ARM_QEMU_CPU first.

set(CMAKE_SYSTEM_NAME Linux)
set(ARM_SYSROOT /usr/${ARM_TRIPLET})

set(CMAKE_C_COMPILER ${ARM_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ARM_TRIPLET}-g++)
set(CMAKE_C_FLAGS_INIT "${ARM_MARCH_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ARM_MARCH_FLAGS}")

# Libraries, headers and packages come from the ARM side only; programs
# (javac, jar, qemu) from the host.
set(CMAKE_FIND_ROOT_PATH ${ARM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# googletest for ARM: Debian's libgtest-dev:<arch>. It lives in the multiarch
# tree, which the find root above does not reach, so its package directory
# is named here. Its headers sit in /usr/include, which the cross compiler
# searches last, after its own. A GTest_DIR given with -D (googletest
# cross-built from /usr/src/googletest, say) wins; a NOTFOUND left by a run
# before the package was installed does not.
set(_arm_gtest_dir /usr/lib/${ARM_TRIPLET}/cmake/GTest)
if(NOT GTest_DIR AND EXISTS ${_arm_gtest_dir}/GTestConfig.cmake)
  set(GTest_DIR ${_arm_gtest_dir} CACHE PATH "googletest for ${ARM_DEBIAN_ARCH}" FORCE)
endif()
unset(_arm_gtest_dir)

# The CPU has what the ABI promises and no more, so an instruction beyond
# it stops the test with SIGILL instead of passing on qemu's default, most
# capable CPU.
find_program(ARM_QEMU ${ARM_QEMU_NAME})
if(ARM_QEMU)
  # -L makes the guest's loader and libraries come from the cross sysroot.
  # What is meant for the guest (LD_PRELOAD, say) goes through -E or
  # QEMU_SET_ENV: qemu itself is a host program.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ARM_QEMU} -cpu ${ARM_QEMU_CPU} -L ${ARM_SYSROOT})
endif()
