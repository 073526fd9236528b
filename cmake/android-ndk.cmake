# Android build (armeabi-v7a or arm64-v8a, API level 23) through the NDK's
# own toolchain file, so that the NDK decides compilers, sysroot and flags
# and the same CMakeLists.txt builds for every target.
#
# The NDK is taken from the first of ANDROID_NDK, ANDROID_NDK_HOME and
# ANDROID_NDK_ROOT that names one, as a CMake variable or in the
# environment. ABI, platform and STL are defaults that -D overrides;
# c++_static serves the C++ headers only, so that no C++ runtime library
# becomes a dependency of a library that uses none of it.

set(_ndk_tried "")
set(_ndk "")
foreach(_ndk_var IN ITEMS ANDROID_NDK ANDROID_NDK_HOME ANDROID_NDK_ROOT)
  foreach(_ndk_value IN ITEMS "${${_ndk_var}}" "$ENV{${_ndk_var}}")
    if(_ndk_value STREQUAL "")
      continue()
    endif()
    if(EXISTS "${_ndk_value}/build/cmake/android.toolchain.cmake")
      file(REAL_PATH "${_ndk_value}" _ndk)
      break()
    endif()
    list(APPEND _ndk_tried "${_ndk_var}=${_ndk_value}")
  endforeach()
  if(_ndk)
    break()
  endif()
endforeach()

if(NOT _ndk)
  if(_ndk_tried)
    set(_ndk_why "none of these holds build/cmake/android.toolchain.cmake: ${_ndk_tried}")
  else()
    set(_ndk_why "none of ANDROID_NDK, ANDROID_NDK_HOME, ANDROID_NDK_ROOT is set")
  endif()
  # Without a toolchain, CMake would go on to report a missing build
  # program and compilers; placeholders (never cached, never run as a
  # compiler) keep the reason below the only error.
  if(NOT CMAKE_MAKE_PROGRAM)
    set(CMAKE_MAKE_PROGRAM "${CMAKE_COMMAND}")
  endif()
  set(CMAKE_C_COMPILER "${CMAKE_COMMAND}")
  set(CMAKE_CXX_COMPILER "${CMAKE_COMMAND}")
  message(FATAL_ERROR
    "Android NDK not found (${_ndk_why}). Install the NDK and pass "
    "-DANDROID_NDK=<ndk directory> or set ANDROID_NDK_HOME.")
endif()

# try_compile projects get a fresh cache; hand them the NDK found here.
set(ANDROID_NDK "${_ndk}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ANDROID_NDK)

set(ANDROID_ABI armeabi-v7a CACHE STRING "Android ABI: armeabi-v7a or arm64-v8a")
# The two ABIs that are built and tested as ARM Linux here (32-bit and 64-bit).
if(NOT ANDROID_ABI MATCHES "^(armeabi-v7a|arm64-v8a)$")
  message(FATAL_ERROR "ANDROID_ABI '${ANDROID_ABI}' is not supported: armeabi-v7a or arm64-v8a")
endif()
set(ANDROID_PLATFORM android-23 CACHE STRING "Lowest Android API level")
set(ANDROID_STL c++_static CACHE STRING "Android C++ library")

unset(_ndk_tried)
unset(_ndk_var)
unset(_ndk_value)
unset(_ndk_why)

include("${_ndk}/build/cmake/android.toolchain.cmake")
unset(_ndk)
