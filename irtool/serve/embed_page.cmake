# Writes OUTPUT, a C++ file of the page's files as byte arrays with their
# paths and content types: every file under PAGE (by its path there) and
# each of VENDOR (a list of files, served under vendor/). Run by the build
# (cmake -P) whenever one of them changes.
file(GLOB_RECURSE page_files RELATIVE ${PAGE} ${PAGE}/*)
list(SORT page_files)

function(content_type path out)
  get_filename_component(extension ${path} LAST_EXT)
  string(TOLOWER "${extension}" extension)
  set(text "; charset=utf-8")
  if(extension STREQUAL ".html")
    set(type "text/html${text}")
  elseif(extension MATCHES "^\\.m?js$")
    set(type "text/javascript${text}")
  elseif(extension STREQUAL ".css")
    set(type "text/css${text}")
  elseif(extension STREQUAL ".txt")
    set(type "text/plain${text}")
  elseif(extension STREQUAL ".json")
    set(type "application/json")
  elseif(extension STREQUAL ".svg")
    set(type "image/svg+xml")
  elseif(extension STREQUAL ".png")
    set(type "image/png")
  elseif(extension STREQUAL ".ico")
    set(type "image/x-icon")
  elseif(extension STREQUAL ".woff2")
    set(type "font/woff2")
  else()
    set(type "application/octet-stream")
  endif()
  set(${out} "${type}" PARENT_SCOPE)
endfunction()

set(entries "")
foreach(path IN LISTS page_files)
  list(APPEND entries "${path}=${PAGE}/${path}")
endforeach()
foreach(file IN LISTS VENDOR)
  get_filename_component(name ${file} NAME)
  list(APPEND entries "vendor/${name}=${file}")
endforeach()

set(arrays "")
set(table "")
set(index 0)
foreach(entry IN LISTS entries)
  string(FIND "${entry}" "=" equals)
  string(SUBSTRING "${entry}" 0 ${equals} path)
  math(EXPR start "${equals} + 1")
  string(SUBSTRING "${entry}" ${start} -1 file)
  file(READ ${file} hex HEX)
  file(SIZE ${file} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # A line break every 32 bytes keeps the file readable by compilers and people.
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  content_type(${path} type)
  # An empty file still needs an array of one.
  if(size EQUAL 0)
    set(bytes "0")
  endif()
  string(APPEND arrays "const unsigned char kFile${index}[] = {\n${bytes}\n};\n")
  string(APPEND table "    {\"${path}\", \"${type}\", kFile${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}.new
  "// Written by embed_page.cmake from the page's files; not to be edited.\n"
  "#include \"serve/page_files.h\"\n\n"
  "namespace ambrix_ir::serve {\n\n"
  "namespace {\n\n${arrays}\n}  // namespace\n\n"
  "const PageFile kPageFiles[] = {\n${table}};\n"
  "const size_t kPageFileCount = ${index};\n\n"
  "}  // namespace ambrix_ir::serve\n")
file(RENAME ${OUTPUT}.new ${OUTPUT})
