/*
 * Opens a URL in the user's browser by way of a small HTML file that redirects to it, so the
 * browser's command line shows the file's path and not the URL. The constructor makes a folder,
 * writes the file and starts the browser; a step that fails is reported and ends the attempt
 * without an exception. The destructor removes the file and folder, so the object must live until
 * the browser has read the page.
 */
#include "serve/page_opener.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

extern char** environ;

namespace ambrix_ir::serve {

namespace {

// The folder for the file: the user's runtime folder, which only the user
// may enter, where there is one.
std::string privateFolder() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat status;
    std::string parent = runtime != nullptr && runtime[0] == '/' && stat(runtime, &status) == 0 &&
                                 S_ISDIR(status.st_mode)
                             ? runtime
                             : "/tmp";
    std::string pattern = parent + "/ambrix-ir-serve-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated copy. The
    // folder it makes is open to its owner alone.
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) return "";
    return name.data();
}

std::string page(const std::string& url) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"refresh\" content=\"0;url=" + url + "\">\n"
           "<title>ambrix-ir workbench</title></head>\n"
           "<body><a href=\"" + url + "\">Open the workbench</a></body></html>\n";
}

bool writeFile(const std::string& path, const std::string& text) {
    // O_EXCL makes this fail on a name that already exists, a link included, instead of writing
    // through it.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close comes first in the test so that the descriptor is released after a short write too.
    return close(fd) == 0 && whole;
}

std::string browser() {
    const char* named = getenv("BROWSER");
    // BROWSER may list several programs: "first:second" gives "first", and ":second" gives an
    // empty name and so xdg-open.
    std::string first = named == nullptr ? "" : std::string(named).substr(0, std::string(named).find(':'));
    return first.empty() ? "xdg-open" : first;
}

}  // namespace

PageOpener::PageOpener(const std::string& url, ToolIo& io) {
    folder_ = privateFolder();
    if (folder_.empty()) {
        say(io, "--open: cannot make a folder for the page's file (" + std::string(strerror(errno)) +
                    "); open the URL yourself");
        return;
    }
    std::string file = folder_ + "/workbench.html";
    if (!writeFile(file, page(url))) {
        say(io, "--open: cannot write " + file + " (" + strerror(errno) + "); open the URL yourself");
        return;
    }
    file_ = file;
    std::string program = browser();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {program.c_str(), file_.c_str(), nullptr};
    pid_t child;
    int error = posix_spawnp(&child, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number instead of setting errno.
    if (error != 0) {
        say(io, "--open: cannot start " + program + " (" + strerror(error) + "); open the URL yourself");
        return;
    }
    // Waits for the child so that it does not stay a zombie, without holding up the caller while
    // the browser runs.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

PageOpener::~PageOpener() {
    // The file goes first, as rmdir removes only an empty folder.
    if (!file_.empty()) unlink(file_.c_str());
    if (!folder_.empty()) rmdir(folder_.c_str());
}

}  // namespace ambrix_ir::serve
