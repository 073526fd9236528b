// The page's files, built into the tool (the build writes page_files.cpp
// from irtool/serve/page/ and uPlot's dist files).
#pragma once

#include <stddef.h>

namespace ambrix_ir::serve {

struct PageFile {
    const char* path;  // "index.html", "vendor/uPlot.esm.js"
    const char* contentType;
    const unsigned char* data;
    size_t size;
};

extern const PageFile kPageFiles[];
extern const size_t kPageFileCount;

}  // namespace ambrix_ir::serve
