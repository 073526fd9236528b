#include "trace/read/trace_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <nlohmann/json.hpp>

#include "core/hub/request_buffer.h"
#include "trace/read/written_line.h"
#include "trace/write/trace_format.h"

namespace trace {
namespace {

using nlohmann::json;

// What a read(2) of a file asks for at a time.
constexpr size_t kChunk = size_t{64} * 1024;

struct BadLine {
    std::string what;
};

[[noreturn]] void bad(const std::string& what) { throw BadLine{what}; }

// A value as a message quotes it: escaped where it is not printable, and
// cut short, so that a bad value never floods the message.
std::string quotedValue(const std::string& value) {
    constexpr size_t kShown = 60;
    std::string text = "\"";
    for (size_t i = 0; i < value.size() && i < kShown; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7e) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    if (value.size() > kShown) text += "...";
    return text + "\"";
}

const json& field(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) bad(std::string("missing \"") + key + "\"");
    return *it;
}

const std::string& text(const json& object, const char* key) {
    const json& value = field(object, key);
    if (!value.is_string()) bad(std::string("\"") + key + "\" is not a string");
    return value.get_ref<const std::string&>();
}

long long integer(const json& object, const char* key, long long low, long long high) {
    const json& value = field(object, key);
    if (!value.is_number_integer()) bad(std::string("\"") + key + "\" is not an integer");
    if (value.is_number_unsigned() && value.get<unsigned long long>() > static_cast<unsigned long long>(high)) {
        bad(std::string("\"") + key + "\" is out of range");
    }
    long long n = value.get<long long>();
    if (n < low || n > high) bad(std::string("\"") + key + "\" is out of range");
    return n;
}

void onlyKeys(const json& object, std::initializer_list<const char*> keys) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char* key : keys) known = known || it.key() == key;
        if (!known) bad("unknown key " + quotedValue(it.key()));
    }
}

HubNode nodeNamed(const std::string& path) {
    // A path is a C string to whoever opens it: "/dev/kovish\u0000x" is
    // not the node, whatever its first bytes say.
    if (path.find('\0') != std::string::npos) bad("node path " + quotedValue(path) + " holds a NUL byte");
    HubNode node;
    if (!nodeOfPath(path.c_str(), &node)) bad("unknown node " + quotedValue(path));
    return node;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<uint8_t> hexBytes(const std::string& hex, const char* key) {
    if (hex.size() % 2 != 0) bad(std::string("\"") + key + "\" has an odd number of hex digits");
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int high = hexDigit(hex[2 * i]);
        int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            bad(std::string("\"") + key + "\" is not hex at digit " + std::to_string(2 * i + (high < 0 ? 1 : 2)));
        }
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return bytes;
}

bool knownRequestName(const std::string& name) {
    if (name == kUnknownRequest) return true;
    for (const hub_request::Row& row : hub_request::kTable) {
        if (name == row.name) return true;
    }
    return false;
}

void readOutcome(const json& line, TraceEvent& event) {
    event.result = static_cast<int>(integer(line, "result", INT32_MIN, INT32_MAX));
    bool hasErrno = line.contains("errno");
    if (event.result == -1) {
        const std::string& name = text(line, "errno");
        int error = errnoFromName(name.data(), name.size());
        if (error < 0) bad("unknown errno " + quotedValue(name));
        event.error = error;
    } else if (hasErrno) {
        bad("\"errno\" with a result other than -1");
    }
}

// The kernel's boot id as it writes it: 8-4-4-4-12 lowercase hex digits.
bool isBootId(const std::string& id) {
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char c = id[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// "merged", "cut" and "renumbered": what an edit says of the trace it made.
void readOrigins(const json& line, int version, TraceOrigins& origins) {
    for (const char* key : {"merged", "cut", "renumbered"}) {
        if (line.contains(key) && version < 3) {
            bad(std::string("\"") + key + "\" in a version " + std::to_string(version) + " header");
        }
    }
    if (line.contains("merged")) {
        const json& merged = line["merged"];
        if (!merged.is_object()) bad("\"merged\" is not an object");
        onlyKeys(merged, {"traces", "inputs"});
        origins.mergedTraces = static_cast<size_t>(integer(merged, "traces", 2, INT32_MAX));
        const json& inputs = field(merged, "inputs");
        if (!inputs.is_array() || inputs.size() > origins.mergedTraces) {
            bad("\"merged\" \"inputs\" is not a list of at most its \"traces\"");
        }
        for (const json& input : inputs) {
            if (!input.is_object()) bad("\"merged\" holds an input that is not an object");
            onlyKeys(input, {"pid", "process", "arch", "start_utc", "boot_id"});
            TraceOrigins::Input read;
            if (input.contains("pid")) read.pid = static_cast<long>(integer(input, "pid", 1, INT32_MAX));
            read.process = text(input, "process");
            read.arch = text(input, "arch");
            read.startUtc = text(input, "start_utc");
            if (input.contains("boot_id")) {
                read.bootId = text(input, "boot_id");
                if (!isBootId(read.bootId)) bad("\"boot_id\" " + quotedValue(read.bootId) + " is not a boot id");
            }
            origins.merged.push_back(read);
        }
    }
    if (line.contains("cut")) {
        const json& cut = line["cut"];
        if (!cut.is_object()) bad("\"cut\" is not an object");
        onlyKeys(cut, {"source", "from", "to"});
        origins.cut = true;
        origins.cutSource = text(cut, "source");
        origins.cutFrom = static_cast<uint64_t>(integer(cut, "from", 1, INT64_MAX));
        if (cut.contains("to")) {
            origins.cutTo = static_cast<uint64_t>(integer(cut, "to", 1, INT64_MAX));
            if (origins.cutTo < origins.cutFrom) bad("\"cut\" ends before it begins");
        }
    }
    if (line.contains("renumbered")) {
        if (!line["renumbered"].is_boolean() || !line["renumbered"].get<bool>()) bad("\"renumbered\" is not true");
        origins.renumbered = true;
    }
}

TraceHeader readHeader(const json& line) {
    if (!line.is_object()) bad("the header is not a JSON object");
    if (!line.contains("format") || !line["format"].is_string() || line["format"] != kFormatName) {
        bad(std::string("not a trace: the header has no \"format\":\"") + kFormatName + "\"");
    }
    TraceHeader header;
    header.version = static_cast<int>(integer(line, "version", 1, INT32_MAX));
    if (header.version > kFormatVersion) {
        bad("format version " + std::to_string(header.version) + " is newer than this reader's " +
            std::to_string(kFormatVersion));
    }
    if (header.version >= 2) {
        onlyKeys(line, {"format", "version", "tool", "arch", "source", "nodes", "tables", "clock", "clock_start_us",
                        "boottime_us", "start_utc", "kernel", "process", "build_fingerprint", "pid", "boot_id",
                        "merged", "cut", "renumbered"});
        header.clock = text(line, "clock");
        if (header.clock.empty()) bad("\"clock\" names no clock");
        header.clockStartMicros = static_cast<uint64_t>(integer(line, "clock_start_us", 0, INT64_MAX));
        if (line.contains("boottime_us")) {
            header.boottimeStartMicros = static_cast<uint64_t>(integer(line, "boottime_us", 0, INT64_MAX));
        }
        header.startUtc = text(line, "start_utc");
        header.kernel = text(line, "kernel");
        header.process = text(line, "process");
        if (line.contains("build_fingerprint")) header.buildFingerprint = text(line, "build_fingerprint");
        if (line.contains("pid")) {
            if (header.version < 3) bad("\"pid\" in a version " + std::to_string(header.version) + " header");
            header.pid = static_cast<long>(integer(line, "pid", 1, INT32_MAX));
        }
        if (line.contains("boot_id")) {
            if (header.version < 3) bad("\"boot_id\" in a version " + std::to_string(header.version) + " header");
            header.bootId = text(line, "boot_id");
            if (!isBootId(header.bootId)) bad("\"boot_id\" " + quotedValue(header.bootId) + " is not a boot id");
        }
        readOrigins(line, header.version, header.origins);
    } else {
        onlyKeys(line, {"format", "version", "tool", "arch", "source", "nodes", "tables"});
    }
    header.tool = text(line, "tool");
    header.arch = text(line, "arch");
    header.source = text(line, "source");
    const json& nodes = field(line, "nodes");
    if (!nodes.is_array()) bad("\"nodes\" is not a list");
    for (const json& node : nodes) {
        if (!node.is_string()) bad("\"nodes\" holds something other than a node path");
        header.presentNodes |= 1u << static_cast<unsigned>(nodeNamed(node.get<std::string>()));
    }
    const std::string& tables = text(line, "tables");
    if (tables.size() != 8) bad("\"tables\" is not 8 hex digits");
    std::vector<uint8_t> bytes = hexBytes(tables, "tables");
    header.tables = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    if (header.tables != kTableFingerprint) {
        char ours[9];
        static const char kDigits[] = "0123456789abcdef";
        for (int i = 0; i < 8; ++i) ours[i] = kDigits[(kTableFingerprint >> (28 - 4 * i)) & 0xf];
        ours[8] = '\0';
        bad("written with other layout tables (fingerprint " + quotedValue(tables) + ", this reader's " + ours + ")");
    }
    return header;
}

// A request that did not fail left its whole buffer behind: a driver that
// reads or writes a block or a frame cannot succeed without one. The users
// of a line (show, seed) take such a line's bytes as the tables size them.
void checkAnswered(const TraceEvent& event) {
    const hub_request::Row* row = hub_request::find(event.node, event.code);
    if (row == nullptr || row->request == hub_request::Request::GetVersion) return;  // the version is the result
    if (event.in.empty()) bad(std::string(row->name) + " without a buffer did not fail");
    if (row->request == hub_request::Request::RegRead &&
        findRegister(event.node, FrameDirection::Read, event.in[1], event.in[3]) == nullptr) {
        char what[160];
        snprintf(what, sizeof what, "a %s of register 0x%02x with length byte %u, which the tables do not know, did not fail",
                 row->name, event.in[1], event.in[3]);
        bad(what);
    }
}

TraceEvent readEvent(const json& line, uint64_t expectedSeq, int version) {
    if (!line.is_object()) bad("not a JSON object");
    TraceEvent event;
    event.seq = static_cast<uint64_t>(integer(line, "seq", 1, INT64_MAX));
    if (event.seq != expectedSeq) {
        bad("sequence number " + std::to_string(event.seq) + " where " + std::to_string(expectedSeq) +
            " was due");
    }
    event.micros = static_cast<uint64_t>(integer(line, "t_us", 0, INT64_MAX));
    event.thread = static_cast<long>(integer(line, "tid", INT32_MIN, INT32_MAX));
    // Every line of version 3 names its process; older lines none.
    if (version >= 3) {
        event.process = static_cast<long>(integer(line, "pid", 1, INT32_MAX));
    } else if (line.contains("pid")) {
        bad("\"pid\" in a version " + std::to_string(version) + " trace");
    }
    // Durations came with version 2; a hold is an edit, in any version.
    if (line.contains("dur_us")) {
        if (version < 2) bad("\"dur_us\" in a version 1 trace");
        event.durMicros = static_cast<uint64_t>(integer(line, "dur_us", 0, INT64_MAX));
    }
    if (line.contains("hold_us")) {
        event.hasHold = true;
        event.holdMicros = static_cast<uint64_t>(integer(line, "hold_us", 0, kLongestHoldMicros));
    }
    const std::string& op = text(line, "op");
    event.node = nodeNamed(text(line, "node"));
    if (op == "access") {
        onlyKeys(line, {"seq", "t_us", "tid", "op", "node", "mode", "result", "errno", "dropped", "dur_us", "pid", "hold_us"});
        event.op = Op::Access;
        const std::string& mode = text(line, "mode");
        if (!parseAccessMode(mode.data(), mode.size(), &event.mode)) bad("unknown access mode " + quotedValue(mode));
    } else if (op == "open") {
        onlyKeys(line, {"seq", "t_us", "tid", "op", "node", "flags", "result", "errno", "dropped", "dur_us", "pid", "hold_us"});
        event.op = Op::Open;
        const std::string& flags = text(line, "flags");
        if (!parseOpenFlags(flags.data(), flags.size(), &event.flags)) bad("unknown open flags " + quotedValue(flags));
    } else if (op == "ioctl") {
        onlyKeys(line, {"seq", "t_us", "tid", "op", "node", "code", "name", "in", "out", "result", "errno", "dropped", "dur_us", "pid", "hold_us"});
        event.op = Op::Ioctl;
        const std::string& code = text(line, "code");
        if (code.empty() || code.size() > 8) bad("\"code\" is not 1 to 8 hex digits");
        for (char c : code) {
            int digit = hexDigit(c);
            if (digit < 0) bad("\"code\" is not hex");
            event.code = event.code << 4 | static_cast<uint32_t>(digit);
        }
        event.name = text(line, "name");
        if (!knownRequestName(event.name)) bad("unknown request name " + quotedValue(event.name));
        const char* expected = requestName(event.node, event.code);
        if (event.name != expected) {
            bad("request name " + quotedValue(event.name) + " does not match code " + code + " on " +
                nodePath(event.node) + " (\"" + expected + "\")");
        }
        event.in = hexBytes(text(line, "in"), "in");
        const hub_request::Row* row = hub_request::find(event.node, event.code);
        bool frame = row != nullptr && (row->request == hub_request::Request::RegRead ||
                                        row->request == hub_request::Request::RegWrite);
        if (frame && !event.in.empty() && event.in.size() < kFrameHeaderSize) {
            bad("\"in\" has " + std::to_string(event.in.size()) + " bytes, fewer than a frame's header");
        }
        // No bytes at all: the call had no buffer.
        size_t length = event.in.empty() ? 0 : requestBufferLength(event.node, event.code, event.in.data());
        if (event.in.size() != length) {
            bad("\"in\" has " + std::to_string(event.in.size()) + " bytes, the tables say " + std::to_string(length));
        }
        const std::string& out = text(line, "out");
        if (out == kUnchanged) {
            event.unchanged = true;
            event.out = event.in;
        } else {
            event.out = hexBytes(out, "out");
            if (event.out.size() != event.in.size()) {
                bad("\"out\" has " + std::to_string(event.out.size()) + " bytes, \"in\" " +
                    std::to_string(event.in.size()));
            }
        }
    } else {
        bad("unknown op " + quotedValue(op));
    }
    readOutcome(line, event);
    if (line.contains("dropped")) event.dropped = static_cast<uint64_t>(integer(line, "dropped", 1, INT64_MAX));
    return event;
}

// Text only: a byte outside printable ASCII is not something a writer makes.
void checkText(const char* data, size_t length) {
    // Eight bytes at a time first, a byte found only once there is one: a
    // word holds a byte below 0x20, or 0x7f, or one with its top bit set.
    constexpr uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
    uint64_t outside = 0;
    size_t whole = length / 8 * 8;
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t word = 0;
        memcpy(&word, data + i, 8);
        uint64_t deleted = word ^ (0x7f * kOnes);
        outside |= word | ((word - 0x20 * kOnes) & ~word) | ((deleted - kOnes) & ~deleted);
    }
    bool text = (outside & kTops) == 0;
    for (size_t i = whole; i < length && text; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        text = c >= 0x20 && c <= 0x7e;
    }
    if (text) return;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c < 0x20 || c > 0x7e) {
            char what[64];
            snprintf(what, sizeof what, "not text: byte 0x%02x at column %zu", c, i + 1);
            bad(what);
        }
    }
}

// One line as JSON; a key given twice is refused, not read as its last value.
json parseLine(const char* begin, const char* end) {
    std::vector<std::string> keys;
    int depth = 0;
    auto callback = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                if (++depth == 1) keys.clear();
                break;
            case json::parse_event_t::object_end:
                --depth;
                break;
            case json::parse_event_t::key:
                if (depth == 1) {
                    const std::string& key = parsed.get_ref<const std::string&>();
                    for (const std::string& seen : keys) {
                        if (seen == key) bad("duplicate key " + quotedValue(key));
                    }
                    keys.push_back(key);
                }
                break;
            default:
                break;
        }
        return true;
    };
    json line = json::parse(begin, end, callback, false);
    if (line.is_discarded()) bad("not JSON");
    return line;
}

// A line as written on Windows ends in CR LF.
size_t withoutCarriageReturn(const char* text, size_t length) {
    return length > 0 && text[length - 1] == '\r' ? length - 1 : length;
}

void checkLength(size_t length) {
    if (length > kLongestLine) bad("longer than " + std::to_string(kLongestLine) + " bytes");
}

// An event line, checked as text: in the writer's shape when it is in it
// (and `asJson` is not asked), else as JSON, which says what is wrong.
void readEventLine(const char* text, size_t length, uint64_t expectedSeq, int version, TraceEvent& event,
                   bool asJson) {
    if (asJson || !readWrittenEvent(text, length, expectedSeq, version, event)) {
        event = readEvent(parseLine(text, text + length), expectedSeq, version);
    }
    if (event.op == Op::Ioctl && event.result != -1) checkAnswered(event);
}

std::string tooLarge() {
    return "larger than the " + std::to_string(kLargestTrace) + " bytes a trace may have";
}

}  // namespace

bool operator==(const TraceEvent& a, const TraceEvent& b) {
    return a.line == b.line && a.seq == b.seq && a.micros == b.micros && a.durMicros == b.durMicros &&
           a.thread == b.thread && a.process == b.process && a.op == b.op && a.node == b.node && a.mode == b.mode && a.flags == b.flags &&
           a.code == b.code && a.name == b.name && a.in == b.in && a.out == b.out && a.unchanged == b.unchanged &&
           a.result == b.result && a.error == b.error && a.dropped == b.dropped && a.hasHold == b.hasHold &&
           a.holdMicros == b.holdMicros;
}

const char* opName(Op op) {
    return op == Op::Access ? "access" : op == Op::Open ? "open" : "ioctl";
}

TraceReader::TraceReader(const char* data, size_t size) : data_(data), size_(size), eof_(true) {}

TraceReader::TraceReader(const TraceSource& source) : label_(source.name + ": ") {
    if (source.text != nullptr) {
        data_ = source.text->data();
        size_ = source.text->size();
        eof_ = true;
        return;
    }
    const std::string& path = source.name;
    // Not blocking: a FIFO is refused below, not waited on for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        error_ = label_ + strerror(errno);
        return;
    }
    struct stat about;
    if (fstat(fd_, &about) != 0) {
        error_ = label_ + strerror(errno);
    } else if (!S_ISREG(about.st_mode)) {
        error_ = label_ + "not a regular file";
    }
    if (!error_.empty()) return;
    fileSize_ = static_cast<uint64_t>(about.st_size);
    buffer_.resize(kChunk + kLongestLine + 2);
    data_ = buffer_.data();
}

TraceReader::~TraceReader() {
    if (fd_ >= 0) ::close(fd_);
}

void TraceReader::fail(size_t line, const std::string& what) {
    errorLine_ = line;
    error_ = label_ + "line " + std::to_string(line) + ": " + what;
}

// Keeps what is left of the buffer and reads on behind it.
bool TraceReader::fill() {
    size_t left = size_ - at_;
    memmove(buffer_.data(), buffer_.data() + at_, left);
    bufferOffset_ += at_;
    at_ = 0;
    size_ = left;
    for (;;) {
        ssize_t got = ::read(fd_, buffer_.data() + size_, buffer_.size() - size_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            fail(lineNumber_, strerror(errno));
            return false;
        }
        if (got == 0) eof_ = true;
        size_ += static_cast<size_t>(got);
        consumed_ += static_cast<uint64_t>(got);
        // A file held whole that grows while it is read is held to the same limit.
        if (consumed_ > largest_) {
            error_ = label_ + tooLarge();
            return false;
        }
        return true;
    }
}

TraceReader::Line TraceReader::nextLine(const char** text, size_t* length) {
    for (;;) {
        const char* begin = data_ + at_;
        const char* newline = static_cast<const char*>(memchr(begin, '\n', size_ - at_));
        if (newline != nullptr) {
            *text = begin;
            *length = static_cast<size_t>(newline - begin);
            at_ += *length + 1;
            return Line::Whole;
        }
        // No end in sight within the longest line, its CR and LF: refused
        // before more of it is held.
        if (size_ - at_ > kLongestLine + 1) {
            fail(lineNumber_, "longer than " + std::to_string(kLongestLine) + " bytes");
            return Line::Bad;
        }
        if (eof_) {
            if (at_ == size_) return Line::End;
            *text = begin;
            *length = size_ - at_;
            at_ = size_;
            return Line::Torn;
        }
        if (!fill()) return Line::Bad;
    }
}

bool TraceReader::start() {
    if (!ok() || started_) return false;
    started_ = true;
    lineNumber_ = 1;
    const char* text = nullptr;
    size_t length = 0;
    try {
        switch (nextLine(&text, &length)) {
            case Line::Bad: return false;
            case Line::End: bad("empty: no header");
            case Line::Torn: bad("truncated: the header has no end");
            case Line::Whole: break;
        }
        headerLine_.assign(text, length);
        // A UTF-8 byte order mark, as editors on Windows save text.
        if (length >= 3 && memcmp(text, "\xef\xbb\xbf", 3) == 0) {
            text += 3;
            length -= 3;
        }
        length = withoutCarriageReturn(text, length);
        checkLength(length);
        checkText(text, length);
        header_ = readHeader(parseLine(text, text + length));
    } catch (const BadLine& e) {
        fail(1, e.what);
        return false;
    } catch (const std::exception& e) {
        fail(1, e.what());
        return false;
    }
    return true;
}

bool TraceReader::next(TraceEvent& event) { return advance(&event); }

bool TraceReader::skip() { return advance(nullptr); }

bool TraceReader::advance(TraceEvent* event) {
    if (!ok() || !started_ || (eof_ && at_ == size_)) return false;
    const char* text = nullptr;
    size_t length = 0;
    size_t number = lineNumber_ + 1;
    try {
        Line kind = nextLine(&text, &length);
        if (kind == Line::Bad || kind == Line::End) return false;
        lineNumber_ = number;
        lineOffset_ = bufferOffset_ + static_cast<uint64_t>(text - data_);
        line_ = std::string_view(text, length);
        if (kind == Line::Torn) {
            checkLength(length);
            warning_ = label_ + "line " + std::to_string(number) + ": truncated: the last line has no end; read up to line " +
                       std::to_string(number - 1);
            return false;
        }
        length = withoutCarriageReturn(text, length);
        checkLength(length);
        if (event != nullptr) {
            checkText(text, length);
            readEventLine(text, length, events_ + 1, header_.version, *event, false);
            event->line = number;
        }
    } catch (const BadLine& e) {
        fail(number, e.what);
        return false;
    } catch (const std::exception& e) {
        fail(number, e.what());
        return false;
    }
    ++events_;
    return true;
}

// No exception leaves: the simulated hub reads with this and has none.
ReadResult readAll(TraceReader& reader) {
    ReadResult result;
    reader.largest_ = kLargestTrace;
    uint64_t size = reader.fd_ >= 0 ? reader.fileSize_ : reader.size_;
    if (reader.ok() && size > kLargestTrace) {
        result.error = reader.label_ + tooLarge();
        return result;
    }
    try {
        if (reader.start()) {
            TraceEvent event;
            while (reader.next(event)) result.trace.events.push_back(std::move(event));
        }
    } catch (const std::bad_alloc&) {
        result.trace = Trace{};
        result.error = reader.label_ + "too many events to hold: out of memory after " + std::to_string(reader.events());
        return result;
    }
    if (!reader.ok()) {
        result.error = reader.error();
        result.errorLine = reader.errorLine();
        result.trace = Trace{};
        return result;
    }
    result.trace.header = reader.header();
    result.warning = reader.warning();
    result.ok = true;
    return result;
}

ReadResult readTraceText(const char* data, size_t size) {
    TraceReader reader(data, size);
    return readAll(reader);
}

ReadResult readTraceFile(const TraceSource& source) {
    TraceReader reader(source);
    return readAll(reader);
}

namespace {

bool reread(const char* text, size_t length, const TraceHeader& header, size_t index, TraceEvent& event,
            std::string& error, bool asJson) {
    try {
        length = withoutCarriageReturn(text, length);
        checkLength(length);
        checkText(text, length);
        readEventLine(text, length, index + 1, header.version, event, asJson);
        // The header is line 1 and no line is blank.
        event.line = index + 2;
        return true;
    } catch (const BadLine& e) {
        error = "line " + std::to_string(index + 2) + ": " + e.what;
    } catch (const std::exception& e) {
        error = "line " + std::to_string(index + 2) + ": " + e.what();
    }
    return false;
}

}  // namespace

bool rereadEvent(const char* text, size_t length, const TraceHeader& header, size_t index, TraceEvent& event,
                 std::string& error) {
    return reread(text, length, header, index, event, error, false);
}

bool rereadEventAsJson(const char* text, size_t length, const TraceHeader& header, size_t index, TraceEvent& event,
                       std::string& error) {
    return reread(text, length, header, index, event, error, true);
}

}  // namespace trace
