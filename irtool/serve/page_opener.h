// serve --open: the page opened in a browser without its token on any
// command line, where every local user could read it (/proc/PID/cmdline):
// the browser is handed a file, readable by this user alone, that sends it
// on to the page's URL, as notebook servers do.
#pragma once

#include <string>

#include "io.h"

namespace ambrix_ir::serve {

class PageOpener {
public:
    // Writes the file and starts the browser $BROWSER names (its first,
    // where it lists several), or xdg-open, on it; says on `io` why not
    // when it cannot, and the URL stays to open by hand.
    PageOpener(const std::string& url, ToolIo& io);
    // Removes the file and its folder: the browser has read it by then.
    ~PageOpener();
    PageOpener(const PageOpener&) = delete;
    PageOpener& operator=(const PageOpener&) = delete;

private:
    std::string folder_, file_;
};

}  // namespace ambrix_ir::serve
