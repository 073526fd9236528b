# cpp-httplib for ambrix-ir serve, as the target ambrix_httplib. Debian's
# libcpp-httplib-dev ships the header as declarations and the code as a
# library built with OpenSSL, zlib and Brotli support; its pkg-config file
# gives those defines, which change the classes' layout and so must be ours
# too. Cross and Android builds have no such library: serve is then not built.
if(TARGET ambrix_httplib OR ANDROID OR CMAKE_CROSSCOMPILING)
  return()
endif()
find_package(Threads REQUIRED)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(AMBRIX_CPP_HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
endif()
if(AMBRIX_CPP_HTTPLIB_FOUND)
  add_library(ambrix_httplib INTERFACE)
  target_link_libraries(ambrix_httplib INTERFACE PkgConfig::AMBRIX_CPP_HTTPLIB Threads::Threads)
endif()
