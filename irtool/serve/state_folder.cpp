/*
 * Keeps small named files in one private folder. prepare() makes the folder and checks its owner
 * and mode; write() and read() do neither, so prepare() has to succeed first. Failures to prepare
 * or write throw with the path and the system's reason, while read() and remove() treat failure as
 * nothing there.
 */
#include "serve/state_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"

namespace ambrix_ir::serve {

namespace {

// Reads errno, so call it before any other system call can change it.
std::string failure(const std::string& path, const char* what) {
    return path + ": " + what + " (" + strerror(errno) + ")";
}

std::string environment(const char* name) {
    const char* value = getenv(name);
    return value == nullptr ? "" : value;
}

}  // namespace

std::string defaultStateFolder() {
    std::string simulated = environment("AMBRIX_SIM_STATE");
    if (!simulated.empty()) return simulated + ".serve";
    std::string cache = environment("XDG_CACHE_HOME");
    if (cache.empty()) cache = environment("HOME") + "/.cache";
    return cache + "/ambrix-ir/serve";
}

void StateFolder::prepare() const {
    // Each missing parent as mkdir -p makes it; the folder itself private.
    for (size_t slash = path_.find('/', 1); slash != std::string::npos; slash = path_.find('/', slash + 1)) {
        // For "/a/b/c" this makes "/a" and "/a/b"; the search starts at 1 to skip the root slash.
        std::string parent = path_.substr(0, slash);
        if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) throw badInput(failure(parent, "cannot make it"));
    }
    if (mkdir(path_.c_str(), 0700) != 0 && errno != EEXIST) throw badInput(failure(path_, "cannot make it"));
    struct stat status{};
    // lstat does not follow a link, so a symbolic link standing at the path fails the folder test
    // below.
    if (lstat(path_.c_str(), &status) != 0) throw badInput(failure(path_, "cannot read it"));
    if (!S_ISDIR(status.st_mode)) throw badInput(path_ + ": not a folder");
    if (status.st_uid != geteuid()) throw badInput(path_ + ": another user's folder");
    if ((status.st_mode & 0777) != 0700 && chmod(path_.c_str(), 0700) != 0) {
        throw badInput(failure(path_, "cannot make it private"));
    }
}

void StateFolder::write(const std::string& name, const std::string& data) const {
    std::string target = file(name);
    std::string temporary = target + ".new";
    // A file left by an interrupted write would make O_EXCL fail below.
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw badInput(failure(temporary, "cannot write it"));
    size_t done = 0;
    while (done < data.size()) {
        ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // Built before close and unlink, which may overwrite errno.
            std::string why = failure(temporary, "cannot write it");
            close(fd);
            unlink(temporary.c_str());
            throw badInput(why);
        }
        done += static_cast<size_t>(wrote);
    }
    // When close reports an error the rename is skipped, so the old file stays as it was.
    if (close(fd) != 0 || rename(temporary.c_str(), target.c_str()) != 0) {
        std::string why = failure(target, "cannot write it");
        unlink(temporary.c_str());
        throw badInput(why);
    }
}

std::optional<std::string> StateFolder::read(const std::string& name) const {
    int fd = open(file(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // A failed open for whatever reason gives nullopt; an empty file gives an empty string.
    if (fd < 0) return std::nullopt;
    std::string data;
    char chunk[8192];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        data.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return data;
}

void StateFolder::remove(const std::string& name) const { unlink(file(name).c_str()); }

}  // namespace ambrix_ir::serve
