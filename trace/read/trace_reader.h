// Reading a trace: every line checked against the format and the library's
// tables. Bad input gives the first bad line and what is wrong with it;
// nothing is half-read. A file is read as a stream of lines, so that what
// a reader holds is a line and the events its user keeps, never the file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hub/hub_nodes.h"

namespace trace {

// Longer than any line a writer makes; a reader need not hold more.
constexpr size_t kLongestLine = 4096;
// A trace read whole (readAll: a replay, a diff by thread) is not read past
// this size: its events take several times its bytes in memory. A reader
// that streams reads a file of any size.
constexpr uint64_t kLargestTrace = uint64_t(1) << 30;

// The longest hold a line may ask of a replay: an hour.
constexpr long long kLongestHoldMicros = 3600LL * 1000000;

// Where a trace came from beyond its first file (version 3): what an edit
// says of the trace it made.
struct TraceOrigins {
    // One merged trace: the process, architecture and start it came from.
    struct Input {
        long pid = 0;  // 0 when its header named none
        std::string process;
        std::string arch;
        std::string startUtc;
        std::string bootId;
    };
    // A merge: how many traces it joined, and as many of them as the
    // header has room for, in the order given.
    size_t mergedTraces = 0;
    std::vector<Input> merged;
    // A cut: the file it was cut from and the range of that file's
    // exchanges (`cutTo` 0: to its end).
    bool cut = false;
    std::string cutSource;
    uint64_t cutFrom = 0;
    uint64_t cutTo = 0;
    bool renumbered = false;
};

struct TraceHeader {
    int version = 0;
    std::string tool;
    std::string arch;
    std::string source;
    unsigned presentNodes = 0;  // bit n: HubNode n
    uint32_t tables = 0;
    // Where it was recorded (version 2; empty in a version 1 trace). `clock`
    // names the clock "t_us" counts on ("CLOCK_MONOTONIC"), `startUtc` the
    // wall-clock time at the start ("2026-12-24T22:50:51.123456Z"),
    // `kernel` the kernel release, `process` the process's name, and
    // `buildFingerprint` Android's ro.build.fingerprint (empty elsewhere).
    std::string clock;
    uint64_t clockStartMicros = 0;  // `clock` at the start, the zero of "t_us"
    // CLOCK_BOOTTIME at that same start ("boottime_us"), which the
    // platform's system traces count on; absent from older traces.
    std::optional<uint64_t> boottimeStartMicros;
    std::string startUtc;
    std::string kernel;
    std::string process;
    std::string buildFingerprint;
    // The recording process's id (version 3; 0 when the header names none).
    long pid = 0;
    // The kernel's boot id (version 3; empty when the header has none):
    // traces of two boots count on two monotonic clocks.
    std::string bootId;
    TraceOrigins origins;
};

enum class Op { Access, Open, Ioctl };

struct TraceEvent {
    size_t line = 0;  // 1-based line in the file
    uint64_t seq = 0;
    uint64_t micros = 0;
    uint64_t durMicros = 0;  // how long the call took; 0 when the line has none
    long thread = 0;
    long process = 0;  // the process's id (version 3); 0 in older traces
    Op op = Op::Access;
    HubNode node = HubNode::Stm401;
    int mode = 0;   // access
    int flags = 0;  // open
    uint32_t code = 0;
    std::string name;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;  // resolved: equal to `in` when the line says unchanged
    bool unchanged = false;
    int result = 0;
    int error = 0;  // only for a result of -1
    uint64_t dropped = 0;  // lines the writer dropped just before this one
    // A replay holds this call this long ("hold_us"); a recorder never writes it.
    bool hasHold = false;
    uint64_t holdMicros = 0;
};

// Every field alike, `line` too.
bool operator==(const TraceEvent& a, const TraceEvent& b);
inline bool operator!=(const TraceEvent& a, const TraceEvent& b) { return !(a == b); }

struct Trace {
    TraceHeader header;
    std::vector<TraceEvent> events;
};

struct ReadResult;

// Where a trace is read from: the file at `name`, or `text` held in memory
// that messages call `name`. A reader must not outlive its source.
struct TraceSource {
    TraceSource(const std::string& path) : name(path) {}
    TraceSource(const char* path) : name(path) {}
    TraceSource(const std::string& label, std::shared_ptr<const std::string_view> held)
        : name(label), text(std::move(held)) {}
    std::string name;
    std::shared_ptr<const std::string_view> text;
};

// One trace, line by line: the header, then one event per call to next().
class TraceReader {
public:
    // A file, a regular one, or text held in memory. Messages lead with
    // the source's name.
    explicit TraceReader(const TraceSource& source);
    // Text in memory, which must outlive the reader.
    TraceReader(const char* data, size_t size);
    ~TraceReader();
    TraceReader(const TraceReader&) = delete;
    TraceReader& operator=(const TraceReader&) = delete;

    // Reads the header; false on bad input.
    bool start();
    const TraceHeader& header() const { return header_; }
    // The next event; false at the end of the trace or on bad input, with
    // `event` then of no use. An event given again is filled in place, its
    // buffers' room kept.
    bool next(TraceEvent& event);
    // Passes over the next event's line as it is, unread and unchecked but
    // for its length (a user that wants none of its events); false at the
    // end, a torn last line said as next() says it.
    bool skip();
    // The text of the line start() read, or of the one next() or skip()
    // passed last, as it is in the file without its newline; valid until
    // the next call.
    const std::string& headerLine() const { return headerLine_; }
    std::string_view line() const { return line_; }

    bool ok() const { return error_.empty(); }
    // "[path: ]line N: what is wrong", or the reason the file cannot be read.
    const std::string& error() const { return error_; }
    size_t errorLine() const { return errorLine_; }
    // Said, not refused: a last line without its end (a writer stopped in
    // the middle of it), read up to the whole line before it.
    const std::string& warning() const { return warning_; }
    size_t events() const { return events_; }
    // Where the line of the event next() returned last starts: its byte
    // offset in the file or the text.
    uint64_t lineOffset() const { return lineOffset_; }

private:
    enum class Line { Whole, Torn, End, Bad };
    Line nextLine(const char** text, size_t* length);
    bool fill();
    bool advance(TraceEvent* event);  // null: skip
    void fail(size_t line, const std::string& what);

    std::string label_;  // "path: ", or empty for text in memory
    int fd_ = -1;
    const char* data_ = nullptr;  // text in memory, or the buffer of a file
    size_t size_ = 0;
    size_t at_ = 0;
    std::vector<char> buffer_;
    uint64_t fileSize_ = 0;  // as the file was opened
    uint64_t consumed_ = 0;  // bytes of the file read so far
    uint64_t largest_ = UINT64_MAX;  // kLargestTrace when the trace is held whole
    uint64_t bufferOffset_ = 0;  // where in the file data_[0] is
    uint64_t lineOffset_ = 0;
    bool eof_ = false;
    bool started_ = false;
    size_t lineNumber_ = 0;
    size_t events_ = 0;
    TraceHeader header_;
    std::string headerLine_;
    std::string_view line_;
    std::string error_;
    size_t errorLine_ = 0;
    std::string warning_;

    friend ReadResult readAll(TraceReader& reader);
};

struct ReadResult {
    bool ok = false;
    Trace trace;
    size_t errorLine = 0;
    std::string error;    // "line N: what is wrong"
    std::string warning;  // a torn last line, the whole lines before it read
};

// The whole trace at once, for a user that holds every event anyway: a
// file of at most kLargestTrace bytes.
ReadResult readTraceText(const char* data, size_t size);
ReadResult readTraceFile(const TraceSource& source);
// Everything a reader not yet started reads, held whole.
ReadResult readAll(TraceReader& reader);

// One event line of a trace read before, read again on its own: `text` is
// the line without its newline, `index` the event's place in the trace
// from 0. False with the reason in `error` if it does not read.
bool rereadEvent(const char* text, size_t length, const TraceHeader& header, size_t index, TraceEvent& event,
                 std::string& error);
// The same read as JSON whatever the line's shape, never in the writer's
// shape first: what that reading must agree with, line for line.
bool rereadEventAsJson(const char* text, size_t length, const TraceHeader& header, size_t index, TraceEvent& event,
                       std::string& error);

const char* opName(Op op);

}  // namespace trace
