# cpp-httplib for ambrix-ir serve, as the target ambrix_httplib. Debian's
# libcpp-httplib-dev ships the header as declarations and the code as a
# library built with OpenSSL, zlib and Brotli support; its pkg-config file
# gives those defines, which change the classes' layout and so must be ours
# too. Upstream's single header, pointed at by AMBRIX_HTTPLIB_HEADER, is the
# whole library by itself. Cross and Android builds have neither: serve is
# then not built.
set(AMBRIX_HTTPLIB_HEADER "" CACHE FILEPATH
    "Upstream's single-header httplib.h, for ambrix-ir serve where no libcpp-httplib is installed")

if(TARGET ambrix_httplib)
  return()
endif()
find_package(Threads REQUIRED)
if(AMBRIX_HTTPLIB_HEADER)
  if(NOT EXISTS ${AMBRIX_HTTPLIB_HEADER})
    message(FATAL_ERROR "AMBRIX_HTTPLIB_HEADER=${AMBRIX_HTTPLIB_HEADER}: no such file")
  endif()
  # A folder of its own holding just the header, so that nothing else beside
  # it can be included by accident.
  set(mirror ${CMAKE_BINARY_DIR}/header-libraries/ambrix_httplib)
  file(MAKE_DIRECTORY ${mirror})
  file(CREATE_LINK ${AMBRIX_HTTPLIB_HEADER} ${mirror}/httplib.h SYMBOLIC)
  add_library(ambrix_httplib INTERFACE)
  target_include_directories(ambrix_httplib SYSTEM INTERFACE ${mirror})
  target_link_libraries(ambrix_httplib INTERFACE Threads::Threads)
elseif(NOT ANDROID AND NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(AMBRIX_CPP_HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
  endif()
  if(AMBRIX_CPP_HTTPLIB_FOUND)
    add_library(ambrix_httplib INTERFACE)
    target_link_libraries(ambrix_httplib INTERFACE PkgConfig::AMBRIX_CPP_HTTPLIB Threads::Threads)
  endif()
endif()
