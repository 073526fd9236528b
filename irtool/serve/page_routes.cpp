// The page and its scripts: no token, as they hold no data.
#include <string>

#include "serve/page_files.h"
#include "serve/routes.h"
#include "serve/shown_input.h"

namespace ambrix_ir::serve {

namespace {

// Compares the whole path with the table's entries in order and returns a pointer into the table,
// so the caller has nothing to free; nullptr means no entry matched.
const PageFile* pageFile(const std::string& path) {
    for (size_t i = 0; i < kPageFileCount; ++i) {
        if (path == kPageFiles[i].path) return &kPageFiles[i];
    }
    return nullptr;
}

void send(const PageFile& file, httplib::Response& response) {
    response.set_header("Cache-Control", "no-cache");
    sendUncompressed(response, file.data, file.size, file.contentType);
}

}  // namespace

void addPageRoutes(Workbench& workbench) {
    workbench.http().Get("/", [](const httplib::Request&, httplib::Response& response) {
        if (const PageFile* index = pageFile("index.html")) send(*index, response);
    });
    // The pattern takes slashes too: /app/js/main.js is looked up as "js/main.js". The captured
    // path is only compared with the table's names, never opened on disk.
    workbench.http().Get("/app/(.+)", [](const httplib::Request& request, httplib::Response& response) {
        const PageFile* file = pageFile(request.matches[1]);
        if (file == nullptr) throw ApiError{404, shownInput(request.path) + ": no such file of the page"};
        send(*file, response);
    });
}

}  // namespace ambrix_ir::serve
