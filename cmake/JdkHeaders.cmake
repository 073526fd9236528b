# JNI_HEADER_DIRS: the include directories of the host JDK (<jdk>/include
# and its platform subdirectory), for compiling against jni.h.
#
# FindJNI is avoided on purpose: it also wants the JVM and AWT libraries,
# searches for them inside the find root under a cross toolchain (where no
# JVM is) and does not know every distribution's JDK layout. The library
# needs only the headers and never links libjvm; the JVM that loads it
# provides the JNI functions.
#
# The host JDK's headers serve 32-bit ARM Linux as well: jni_md.h for Linux
# sizes jlong by _LP64 and has nothing else that depends on the CPU.
#
# With the Android NDK, JNI_HEADER_DIRS stays empty: the NDK's sysroot
# brings its own jni.h, and nothing of the host JDK may reach that build.

set(JNI_HEADER_DIRS "")

if(ANDROID OR CMAKE_ANDROID_NDK OR ANDROID_NDK OR CMAKE_SYSTEM_NAME STREQUAL "Android")
  return()
endif()

set(_jdk_candidates "")
if(JAVA_HOME)
  list(APPEND _jdk_candidates "${JAVA_HOME}")
endif()
if(DEFINED ENV{JAVA_HOME} AND NOT "$ENV{JAVA_HOME}" STREQUAL "")
  list(APPEND _jdk_candidates "$ENV{JAVA_HOME}")
endif()
# javac is a host program: search the host PATH whatever the toolchain's
# find root says.
find_program(JDK_JAVAC_EXECUTABLE javac NO_CMAKE_FIND_ROOT_PATH)
if(JDK_JAVAC_EXECUTABLE)
  # Distributions reach javac through symlinks (alternatives); the JDK is
  # where the real file is.
  file(REAL_PATH "${JDK_JAVAC_EXECUTABLE}" _javac_real)
  get_filename_component(_javac_bin "${_javac_real}" DIRECTORY)
  get_filename_component(_javac_jdk "${_javac_bin}" DIRECTORY)
  list(APPEND _jdk_candidates "${_javac_jdk}")
endif()

string(TOLOWER "${CMAKE_SYSTEM_NAME}" _jdk_platform)
foreach(_jdk IN LISTS _jdk_candidates)
  file(REAL_PATH "${_jdk}" _jdk)
  if(EXISTS "${_jdk}/include/jni.h" AND EXISTS "${_jdk}/include/${_jdk_platform}/jni_md.h")
    set(JNI_HEADER_DIRS "${_jdk}/include" "${_jdk}/include/${_jdk_platform}")
    break()
  endif()
endforeach()

if(NOT JNI_HEADER_DIRS)
  message(FATAL_ERROR
    "No JDK with JNI headers found (looked at JAVA_HOME and the javac on PATH: "
    "'${_jdk_candidates}'). Install a JDK (Debian: openjdk-17-jdk-headless) "
    "or set JAVA_HOME to one.")
endif()

unset(_jdk)
unset(_jdk_candidates)
unset(_jdk_platform)
unset(_javac_real)
unset(_javac_bin)
unset(_javac_jdk)
