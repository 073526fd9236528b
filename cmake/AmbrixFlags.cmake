# The project's build vocabulary: one warning set, the flags of code that
# must not need the C++ runtime, and the hardened link of what is loaded into
# someone else's process. Every target of the project calls these, so none
# can quietly build with weaker warnings or a softer link.
#
# Warnings stop the build only with AMBRIX_WARNINGS_AS_ERRORS (top level).

set(AMBRIX_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wmissing-declarations)

# The project's warning set on `target`'s own sources.
function(ambrix_warnings target)
  target_compile_options(${target} PRIVATE ${AMBRIX_WARNINGS})
  set_property(TARGET ${target} PROPERTY AMBRIX_WARNINGS ON)
endfunction()

# ambrix_check_warnings(DIR): the configure fails on a target under DIR
# that compiles sources of the project's own without ambrix_warnings().
# Generated sources (protoc's) are not ours to warn about; a target built
# only from them, or only from another's objects, needs no warning set.
function(ambrix_check_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(missing "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(warned ${target} AMBRIX_WARNINGS)
    if(warned OR NOT type MATCHES "^(EXECUTABLE|(STATIC|SHARED|MODULE|OBJECT)_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      get_property(generated SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY GENERATED)
      if(NOT generated)
        list(APPEND missing ${target})
        break()
      endif()
    endforeach()
  endforeach()
  if(missing)
    message(FATAL_ERROR "${dir}: targets built without the project's warnings (ambrix_warnings()): ${missing}")
  endif()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    ambrix_check_warnings(${folder})
  endforeach()
endfunction()

# Code that runs inside another program (the library, the recorder, the
# simulated hub's stand-ins): no exceptions, no RTTI, no guarded statics,
# nothing exported but what a visibility attribute or a version script names.
# PUBLIC for an object library whose objects another target links.
function(ambrix_no_cxx_runtime target)
  cmake_parse_arguments(ARG "PUBLIC" "" "" ${ARGN})
  set(scope PRIVATE)
  if(ARG_PUBLIC)
    set(scope PUBLIC)
  endif()
  target_compile_options(${target} ${scope}
    -fvisibility=hidden -fvisibility-inlines-hidden
    -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fstack-protector-strong)
endfunction()

# A shared library loaded into a service: every symbol resolved at link time,
# read-only relocations bound at load, no executable stack, unused sections
# dropped; nothing of the C++ runtime in NEEDED (as-needed) and libgcc's
# helpers (integer division on ARM) linked in statically.
function(ambrix_hardened_link target)
  target_link_options(${target} PRIVATE
    -Wl,-z,defs -Wl,-z,noexecstack -Wl,-z,relro -Wl,-z,now -Wl,--gc-sections
    -Wl,--as-needed -static-libgcc)
endfunction()
