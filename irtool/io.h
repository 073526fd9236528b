// Where a command reads and writes: files, "-" for standard input and
// output, colour only where a person reads it.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace ambrix_ir {

struct ToolIo {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool colour;          // out is a terminal and NO_COLOR is not set
    bool outIsTerminal;
};

// Colour for a terminal: out is one, and NO_COLOR is not set at all.
bool colourWanted(int fd);

// The whole file, or standard input for "-". Stops at kMaxInput bytes: no
// block or tuning file comes near it.
constexpr size_t kMaxInput = 1 << 20;
std::string readInput(const std::string& path, ToolIo& io);

// Writes `data` whole or not at all: into a temporary file beside `path`,
// renamed over it once complete. "-" writes to standard output; raw bytes
// (`binary`) are not written to a terminal.
void writeOutput(const std::string& path, std::string_view data, bool binary, ToolIo& io);

// Stops with the reason when writeOutput could not create `path`, before a
// command changes anything it could not take back.
void checkWritable(const std::string& path);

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
