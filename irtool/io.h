// Where a command reads and writes: files, "-" for standard input and
// output, colour only where a person reads it.
#pragma once

#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "file_store.h"

namespace ambrix_ir {

// A stream buffer over a descriptor that keeps the error number of the
// first write that failed, so that "No space left on device" reaches the
// message; after a failure every write fails.
class DescriptorOutput : public std::streambuf {
public:
    explicit DescriptorOutput(int fd);
    ~DescriptorOutput() override;
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool drain();
    int fd_;
    int error_ = 0;
    char buffer_[16384];
};

struct ToolIo {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool colour;          // out is a terminal and NO_COLOR is not set
    bool outIsTerminal;
    const DescriptorOutput* outDescriptor = nullptr;  // behind `out`, when it is one
    std::string command;  // the command the line chose, "decode", "trace show": leads messages
    // Set: every path names a file of this store, never one of the file
    // system, and standard input is not read ("-" still writes `out`).
    FileStore* files = nullptr;
};

// The store's file `name`; bad input when it has none or `name` is "-".
FileBytes storedFile(const std::string& name, const ToolIo& io);

// The one way the tool speaks on standard error, whether the words are its
// own or the argument parser's: each line of `message` led by the tool's
// and the command's name ("ambrix-ir decode: ..."), so a user can tell
// whose words they read.
void say(ToolIo& io, const std::string& message);

// Flushes `out` and stops with the reason when anything written to it was
// lost: a full disk, a closed descriptor.
void checkOutput(ToolIo& io);

// Colour for a terminal: out is one, and NO_COLOR is not set at all.
bool colourWanted(int fd);

// The whole file, or standard input for "-" (or the store's file). Stops at kMaxInput bytes: no
// block or tuning file comes near it.
constexpr size_t kMaxInput = 1 << 20;
std::string readInput(const std::string& path, ToolIo& io);

// Writes `data` as cp and the shell write a file, and fails on any write
// error. A regular file (or one a symlink leads to) is replaced whole: the
// data goes into a temporary file beside it, which keeps the file's mode
// and is renamed over it once complete, and the folder is synced; the
// temporary file goes away on SIGHUP, SIGINT or SIGTERM. A file that does
// not exist yet is made so too. A read-only file is refused, whoever runs
// the tool. A device, a FIFO or a name of an open descriptor
// (/dev/stdout) is written in place. "-" writes to standard output; raw
// bytes (`binary`) are not written to a terminal. With a store, the store's
// file of that name is made or replaced.
void writeOutput(const std::string& path, std::string_view data, bool binary, ToolIo& io);

// An output too large to hold, written as writeOutput writes one: the
// stream goes to a staging file (beside a regular target, else in TMPDIR)
// that commit() puts in place, or copies to standard output, a device or
// the store; without commit() nothing is written. `stagedPath` reads what
// was written.
class OutputFile {
public:
    OutputFile(const std::string& path, bool binary, ToolIo& io);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    std::ostream& stream();
    const std::string& stagedPath() const;
    void commit();

private:
    struct State;
    State* state_;
};

// Stops with the reason when writeOutput would refuse `path` or could not
// write it, before a command changes anything it could not take back.
void checkWritable(const std::string& path, const ToolIo& io);

// ANSI styles, empty when the output takes no colour.
struct Style {
    bool on;
    std::string bold(std::string_view text) const { return paint("1", text); }
    std::string dim(std::string_view text) const { return paint("2", text); }
    std::string old(std::string_view text) const { return paint("31", text); }
    std::string fresh(std::string_view text) const { return paint("32", text); }
    std::string paint(const char* code, std::string_view text) const;
};

}  // namespace ambrix_ir
