#include "io.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <istream>
#include <ostream>

#include "errors.h"

namespace ambrix_ir {

namespace {

std::string systemError(const std::string& what, int error) {
    return what + ": " + strerror(error);
}

void tooLarge(const std::string& path) {
    throw badInput(path + ": more than " + std::to_string(kMaxInput) +
                   " bytes, too large for a block or a tuning file");
}

std::string readStream(std::istream& in, const std::string& label) {
    std::string data;
    char chunk[16384];
    while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0) {
        data.append(chunk, static_cast<size_t>(in.gcount()));
        if (data.size() > kMaxInput) tooLarge(label);
    }
    if (in.bad()) throw badInput(label + ": read error");
    return data;
}

// A unique file beside `path`, in the same directory so that the rename
// cannot cross file systems.
int createTemporary(const std::string& path, std::string& temporary) {
    temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) throw badInput(systemError("cannot create a file beside " + path, errno));
    // mkstemp makes it 0600; the output gets what any new file would.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

}  // namespace

bool colourWanted(int fd) {
    return getenv("NO_COLOR") == nullptr && isatty(fd) == 1;
}

std::string readInput(const std::string& path, ToolIo& io) {
    if (path == "-") return readStream(io.in, "standard input");
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw badInput(systemError(path, errno));
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        throw badInput(path + ": is a directory, expected a file");
    }
    std::string data;
    char chunk[16384];
    for (;;) {
        ssize_t count = read(fd, chunk, sizeof(chunk));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            int error = errno;
            close(fd);
            throw badInput(systemError(path, error));
        }
        if (count == 0) break;
        data.append(chunk, static_cast<size_t>(count));
        if (data.size() > kMaxInput) {
            close(fd);
            tooLarge(path);
        }
    }
    close(fd);
    return data;
}

void writeOutput(const std::string& path, std::string_view data, bool binary, ToolIo& io) {
    if (path == "-") {
        if (binary && io.outIsTerminal) {
            throw badInput("standard output is a terminal: raw bytes are not written to it; "
                           "use --hex, or redirect the output");
        }
        io.out.write(data.data(), static_cast<std::streamsize>(data.size()));
        io.out.flush();
        if (!io.out) throw badInput("standard output: write error");
        return;
    }
    std::string temporary;
    int fd = createTemporary(path, temporary);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t count = write(fd, data.data() + done, data.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            int error = errno;
            close(fd);
            unlink(temporary.c_str());
            throw badInput(systemError(path, error));
        }
        done += static_cast<size_t>(count);
    }
    int error = fsync(fd) == 0 ? 0 : errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        throw badInput(systemError(path, error));
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        unlink(temporary.c_str());
        throw badInput(systemError(path, error));
    }
}

void checkWritable(const std::string& path) {
    if (path == "-") return;
    std::string temporary;
    close(createTemporary(path, temporary));
    unlink(temporary.c_str());
}

std::string Style::paint(const char* code, std::string_view text) const {
    if (!on) return std::string(text);
    return std::string("\x1b[") + code + "m" + std::string(text) + "\x1b[0m";
}

}  // namespace ambrix_ir
