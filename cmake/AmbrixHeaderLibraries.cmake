# CLI11 and nlohmann-json, found once for every folder that uses them, as the
# targets ambrix_cli11 and ambrix_json. Both are header-only and the same on
# every machine, so a cross build takes the host's packages
# (NO_CMAKE_FIND_ROOT_PATH) and sees only the two libraries' own trees,
# through a folder of its own: the host's include directory, with its C
# library headers, must never reach a cross compiler. An Android build of the
# library needs neither; the tool and the trace reader are built there only
# where both are found.
if(ANDROID)
  set(ambrix_header_libraries_required "")
else()
  set(ambrix_header_libraries_required REQUIRED)
endif()
find_package(CLI11 CONFIG ${ambrix_header_libraries_required} NO_CMAKE_FIND_ROOT_PATH)
find_package(nlohmann_json 3.10 CONFIG ${ambrix_header_libraries_required} NO_CMAKE_FIND_ROOT_PATH)

set(AMBRIX_HEADER_MIRROR ${CMAKE_BINARY_DIR}/header-libraries)
foreach(library IN ITEMS "ambrix_cli11;CLI11::CLI11;CLI" "ambrix_json;nlohmann_json::nlohmann_json;nlohmann")
  list(GET library 0 ours)
  list(GET library 1 theirs)
  list(GET library 2 tree)
  if(NOT TARGET ${theirs})
    continue()
  endif()
  get_target_property(include ${theirs} INTERFACE_INCLUDE_DIRECTORIES)
  list(GET include 0 include)
  file(MAKE_DIRECTORY ${AMBRIX_HEADER_MIRROR}/${ours})
  file(CREATE_LINK ${include}/${tree} ${AMBRIX_HEADER_MIRROR}/${ours}/${tree} SYMBOLIC)
  add_library(${ours} INTERFACE)
  target_include_directories(${ours} SYSTEM INTERFACE ${AMBRIX_HEADER_MIRROR}/${ours})
endforeach()
