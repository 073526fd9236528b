# 32-bit ARM Linux with Debian's cross toolchain (g++-arm-linux-gnueabihf).
#
# Code generation matches what the NDK builds for armeabi-v7a: ARMv7-A,
# Thumb-2, NEON. The calling convention is hard-float here and softfp on
# Android; no floating-point value crosses an interface of the library, so
# the difference does not show. Tests run on an emulated Cortex-A8: ARMv7-A,
# VFPv3 and NEON, no integer divide.

set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(ARM_TRIPLET arm-linux-gnueabihf)
# Debian's name of the architecture, for its packages (the ARM JVM).
set(ARM_DEBIAN_ARCH armhf)
set(ARM_MARCH_FLAGS "-march=armv7-a -mthumb -mfpu=neon")
set(ARM_QEMU_NAME qemu-arm)
set(ARM_QEMU_CPU cortex-a8)

include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# GCC notes that 32-bit ARM passes some standard library types differently
# since GCC 7.1; everything here is built by one compiler, so it is noise.
string(APPEND CMAKE_CXX_FLAGS_INIT " -Wno-psabi")
