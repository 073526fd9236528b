# 64-bit ARM Linux with Debian's cross toolchain (g++-aarch64-linux-gnu).
#
# Code generation matches what the NDK builds for arm64-v8a: ARMv8-A, no
# later extension. Tests run on an emulated Cortex-A53: ARMv8.0-A.

set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ARM_TRIPLET aarch64-linux-gnu)
# Debian's name of the architecture, for its packages (the ARM JVM).
set(ARM_DEBIAN_ARCH arm64)
set(ARM_MARCH_FLAGS "-march=armv8-a")
set(ARM_QEMU_NAME qemu-aarch64)
set(ARM_QEMU_CPU cortex-a53)

include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
