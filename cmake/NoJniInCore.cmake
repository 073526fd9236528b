# Fails when a file of the JNI-free core names the JNI header: on Android
# the NDK's sysroot has it on the default include path, so compiling the
# core without the JDK's headers alone would not catch it there.
#
#   cmake -DCORE=<core folder> -DSTAMP=<file> -P NoJniInCore.cmake
file(GLOB_RECURSE sources "${CORE}/*.h" "${CORE}/*.cpp")
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]jni\\.h[>\"]")
  if(includes)
    list(APPEND found "${source}")
  endif()
endforeach()
if(found)
  list(JOIN found "\n  " listed)
  message(FATAL_ERROR "the JNI-free core includes the JNI header:\n  ${listed}\n"
                      "Java belongs in the natives beside it, not in the core.")
endif()
file(TOUCH "${STAMP}")
