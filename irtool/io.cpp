/*
 * Reads a command's input and carries its output and messages. Input comes from the session's
 * files when io.files is set, else from standard input or a path, and is refused above kMaxInput.
 * DescriptorOutput buffers writes to a descriptor and keeps the first error, which checkOutput
 * later turns into a badInput error with the system's reason.
 */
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
    // The last read usually comes up short and sets the fail state, so gcount() is checked too, or
    // the final partial chunk would be lost.
    while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0) {
        data.append(chunk, static_cast<size_t>(in.gcount()));
        if (data.size() > kMaxInput) tooLarge(label);
    }
    if (in.bad()) throw badInput(label + ": read error");
    return data;
}

}  // namespace

bool colourWanted(int fd) {
    return getenv("NO_COLOR") == nullptr && isatty(fd) == 1;
}

// Needs io.files to be set: it is used without a check.
FileBytes storedFile(const std::string& name, const ToolIo& io) {
    if (name == "-") {
        throw badInput("-: standard input is not read here; name one of the session's files");
    }
    FileBytes data = io.files->find(name);
    if (data == nullptr) throw badInput(name + ": no such file in this session");
    return data;
}

std::string readInput(const std::string& path, ToolIo& io) {
    if (io.files != nullptr) {
        FileBytes data = storedFile(path, io);
        if (data->size() > kMaxInput) tooLarge(path);
        return std::string(*data);
    }
    if (path == "-") return readStream(io.in, "standard input");
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw badInput(systemError(path, errno));
    struct stat status;
    // Opening a directory read-only succeeds, so it is caught here and gets a clearer message than
    // a failed read would give.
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
            // close() may change errno, so the read's error is kept first.
            int error = errno;
            close(fd);
            throw badInput(systemError(path, error));
        }
        if (count == 0) break;
        data.append(chunk, static_cast<size_t>(count));
        // Checked after each chunk, so an endless input such as a device stops at most one chunk
        // past the limit. The descriptor is closed first because tooLarge throws.
        if (data.size() > kMaxInput) {
            close(fd);
            tooLarge(path);
        }
    }
    close(fd);
    return data;
}

DescriptorOutput::DescriptorOutput(int fd) : fd_(fd) {
    setp(buffer_, buffer_ + sizeof(buffer_));
}

DescriptorOutput::~DescriptorOutput() {
    drain();
}

// Writes out the buffer, going on after short writes. The first error sticks: later calls write
// nothing and return false, and the buffer is emptied even so, dropping what was not written.
bool DescriptorOutput::drain() {
    const char* next = pbase();
    const char* end = pptr();
    while (error_ == 0 && next < end) {
        ssize_t count = write(fd_, next, static_cast<size_t>(end - next));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) error_ = errno;
        else next += count;
    }
    setp(buffer_, buffer_ + sizeof(buffer_));
    return error_ == 0;
}

// Called when the buffer is full. After a successful drain there is room again for c; an eof
// argument means flush only, and not_eof turns it into a value that signals success.
DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int DescriptorOutput::sync() {
    return drain() ? 0 : -1;
}

void say(ToolIo& io, const std::string& message) {
    // What the command wrote before reaches a shared terminal or pipe first:
    // a verdict comes after the lines it speaks of.
    io.out.flush();
    std::string lead = io.command.empty() ? "ambrix-ir: " : "ambrix-ir " + io.command + ": ";
    size_t start = 0;
    // Puts the lead before every line: "a\nb" gives two led lines. The <= lets an empty message
    // still print one line.
    while (start <= message.size()) {
        size_t end = message.find('\n', start);
        if (end == std::string::npos) end = message.size();
        io.err << lead << message.substr(start, end - start) << "\n";
        start = end + 1;
    }
}

void checkOutput(ToolIo& io) {
    io.out.flush();
    if (io.out) return;
    // A stream's state tells only that it failed, so the errno comes from the descriptor's buffer
    // when there is one; 0 leads to the general message.
    int error = io.outDescriptor != nullptr ? io.outDescriptor->error() : 0;
    throw badInput(error != 0 ? systemError("standard output", error)
                              : std::string("standard output: write error"));
}

std::string Style::paint(const char* code, std::string_view text) const {
    if (!on) return std::string(text);
    return std::string("\x1b[") + code + "m" + std::string(text) + "\x1b[0m";
}

}  // namespace ambrix_ir
