# cpp-httplib for ambrix-ir serve, as the target ambrix_httplib.
#
# AMBRIX_HTTPLIB_HEADER_DIR names a folder with upstream's single header,
# which holds the code too and needs nothing beyond threads (no TLS, no
# compression): what a cross or Android build of the tool for a device
# takes. Otherwise Debian's libcpp-httplib-dev: the header as declarations
# and the code as a library built with OpenSSL, zlib and Brotli support; its
# pkg-config file gives those defines, which change the classes' layout and
# so must be ours too. A cross or Android build without the header: serve is
# not built.
if(TARGET ambrix_httplib)
  return()
endif()
find_package(Threads REQUIRED)
if(AMBRIX_HTTPLIB_HEADER_DIR)
  if(NOT EXISTS ${AMBRIX_HTTPLIB_HEADER_DIR}/httplib.h)
    message(FATAL_ERROR "AMBRIX_HTTPLIB_HEADER_DIR=${AMBRIX_HTTPLIB_HEADER_DIR}: no httplib.h there")
  endif()
  file(STRINGS ${AMBRIX_HTTPLIB_HEADER_DIR}/httplib.h ambrix_httplib_code REGEX "^inline bool Server::listen_internal" LIMIT_COUNT 1)
  if(NOT ambrix_httplib_code)
    message(FATAL_ERROR "AMBRIX_HTTPLIB_HEADER_DIR=${AMBRIX_HTTPLIB_HEADER_DIR}: httplib.h holds declarations only, "
                        "not the single header with its code")
  endif()
  # A folder of its own, so that the host's other headers never reach a
  # cross compiler.
  set(ambrix_httplib_mirror ${CMAKE_BINARY_DIR}/header-libraries/ambrix_httplib)
  file(MAKE_DIRECTORY ${ambrix_httplib_mirror})
  file(CREATE_LINK ${AMBRIX_HTTPLIB_HEADER_DIR}/httplib.h ${ambrix_httplib_mirror}/httplib.h SYMBOLIC)
  add_library(ambrix_httplib INTERFACE)
  target_include_directories(ambrix_httplib SYSTEM INTERFACE ${ambrix_httplib_mirror})
  target_link_libraries(ambrix_httplib INTERFACE Threads::Threads)
  return()
endif()
if(ANDROID OR CMAKE_CROSSCOMPILING)
  return()
endif()
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(AMBRIX_CPP_HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
endif()
if(AMBRIX_CPP_HTTPLIB_FOUND)
  add_library(ambrix_httplib INTERFACE)
  target_link_libraries(ambrix_httplib INTERFACE PkgConfig::AMBRIX_CPP_HTTPLIB Threads::Threads)
endif()
