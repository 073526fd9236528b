/*
 * Turns the text of a trace into a header and a list of events, and refuses the whole input at the
 * first line that breaks a rule. readTraceFile loads a file and hands its bytes to readTraceText,
 * which cuts them into lines, checks each for length and plain text, parses it as JSON, and gives
 * the first line to readHeader and the later ones to readEvent. The helpers beneath report trouble
 * by throwing through bad(), and readTraceText alone catches it and adds the line number, so they
 * must run inside its try block.
 */
#include "trace/trace_reader.h"

#include <errno.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "trace/trace_format.h"

namespace trace {
namespace {

using nlohmann::json;

// Longer than any line a writer makes; a reader need not hold more.
constexpr size_t kLongestLine = 4096;

// Not derived from std::exception, so readTraceText needs a catch clause of its own for it. It
// carries no line number, because the helpers don't know which line they are reading.
struct BadLine {
    std::string what;
};

[[noreturn]] void bad(const std::string& what) { throw BadLine{what}; }

// The reference points into `object` and is good only while the parsed line lives; readTraceText
// drops that line at the end of each turn of its loop.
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

// Both bounds are inclusive. `high` must not be negative, since it is cast to unsigned for the
// first comparison.
long long integer(const json& object, const char* key, long long low, long long high) {
    const json& value = field(object, key);
    if (!value.is_number_integer()) bad(std::string("\"") + key + "\" is not an integer");
    // Compared as unsigned before the conversion below: 18446744073709551615 would otherwise turn
    // into -1 as a long long and pass for a valid "result".
    if (value.is_number_unsigned() && value.get<unsigned long long>() > static_cast<unsigned long long>(high)) {
        bad(std::string("\"") + key + "\" is out of range");
    }
    long long n = value.get<long long>();
    if (n < low || n > high) bad(std::string("\"") + key + "\" is out of range");
    return n;
}

// Refuses extra keys but does not ask that the listed ones be there; a missing key is found when
// field() looks for it.
void onlyKeys(const json& object, std::initializer_list<const char*> keys) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char* key : keys) known = known || it.key() == key;
        if (!known) bad("unknown key \"" + it.key() + "\"");
    }
}

HubNode nodeNamed(const std::string& path) {
    HubNode node;
    if (!nodeOfPath(path.c_str(), &node)) bad("unknown node \"" + path + "\"");
    return node;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<uint8_t> hexBytes(const std::string& hex, const char* key) {
    // An even length is what lets the loop read digits 2i and 2i+1 without running past the end.
    // An empty string passes and gives no bytes.
    if (hex.size() % 2 != 0) bad(std::string("\"") + key + "\" has an odd number of hex digits");
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int high = hexDigit(hex[2 * i]);
        int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            // Digits are counted from 1, and the first bad one of the pair is named: for "0g" the
            // high digit reads as 0 and the low one fails, so the message says digit 2.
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

// Ties "errno" to the result: a result of -1 must have a known name, any other result must have
// none. onlyKeys lets the key through for all three ops, so this is where a stray one is caught.
void readOutcome(const json& line, TraceEvent& event) {
    event.result = static_cast<int>(integer(line, "result", INT32_MIN, INT32_MAX));
    bool hasErrno = line.contains("errno");
    if (event.result == -1) {
        const std::string& name = text(line, "errno");
        int error = errnoFromName(name.data(), name.size());
        if (error < 0) bad("unknown errno \"" + name + "\"");
        event.error = error;
    } else if (hasErrno) {
        bad("\"errno\" with a result other than -1");
    }
}

TraceHeader readHeader(const json& line) {
    if (!line.is_object()) bad("the header is not a JSON object");
    // contains() has to come first, because operator[] on a const JSON object must not be given a
    // key that is absent.
    if (!line.contains("format") || !line["format"].is_string() || line["format"] != kFormatName) {
        bad(std::string("not a trace: the header has no \"format\":\"") + kFormatName + "\"");
    }
    TraceHeader header;
    header.version = static_cast<int>(integer(line, "version", 1, INT32_MAX));
    // Checked before onlyKeys, so a header from a newer format that also has new keys is reported
    // as too new, not as having an unknown key.
    if (header.version > kFormatVersion) {
        bad("format version " + std::to_string(header.version) + " is newer than this reader's " +
            std::to_string(kFormatVersion));
    }
    onlyKeys(line, {"format", "version", "tool", "arch", "source", "nodes", "tables"});
    header.tool = text(line, "tool");
    header.arch = text(line, "arch");
    header.source = text(line, "source");
    const json& nodes = field(line, "nodes");
    if (!nodes.is_array()) bad("\"nodes\" is not a list");
    for (const json& node : nodes) {
        if (!node.is_string()) bad("\"nodes\" holds something other than a node path");
        // A node's enum value is its bit, so value 2 sets 4. A path listed twice sets the same bit
        // again and does no harm.
        header.presentNodes |= 1u << static_cast<unsigned>(nodeNamed(node.get<std::string>()));
    }
    const std::string& tables = text(line, "tables");
    if (tables.size() != 8) bad("\"tables\" is not 8 hex digits");
    std::vector<uint8_t> bytes = hexBytes(tables, "tables");
    // The first two digits are the highest byte: "0000012c" gives the bytes 0, 0, 1, 44 and so
    // 300.
    header.tables = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    if (header.tables != kTableFingerprint) {
        char ours[9];
        static const char kDigits[] = "0123456789abcdef";
        for (int i = 0; i < 8; ++i) ours[i] = kDigits[(kTableFingerprint >> (28 - 4 * i)) & 0xf];
        ours[8] = '\0';
        bad("written with other layout tables (fingerprint " + tables + ", this reader's " + ours + ")");
    }
    return header;
}

TraceEvent readEvent(const json& line, uint64_t expectedSeq) {
    if (!line.is_object()) bad("not a JSON object");
    TraceEvent event;
    event.seq = static_cast<uint64_t>(integer(line, "seq", 1, INT64_MAX));
    if (event.seq != expectedSeq) {
        bad("sequence number " + std::to_string(event.seq) + " where " + std::to_string(expectedSeq) +
            " was due");
    }
    event.micros = static_cast<uint64_t>(integer(line, "t_us", 0, INT64_MAX));
    event.thread = static_cast<long>(integer(line, "tid", INT32_MIN, INT32_MAX));
    const std::string& op = text(line, "op");
    event.node = nodeNamed(text(line, "node"));
    if (op == "access") {
        onlyKeys(line, {"seq", "t_us", "tid", "op", "node", "mode", "result", "errno"});
        event.op = Op::Access;
        const std::string& mode = text(line, "mode");
        if (!parseAccessMode(mode.data(), mode.size(), &event.mode)) bad("unknown access mode \"" + mode + "\"");
    } else if (op == "open") {
        onlyKeys(line, {"seq", "t_us", "tid", "op", "node", "flags", "result", "errno"});
        event.op = Op::Open;
        const std::string& flags = text(line, "flags");
        if (!parseOpenFlags(flags.data(), flags.size(), &event.flags)) bad("unknown open flags \"" + flags + "\"");
    } else if (op == "ioctl") {
        onlyKeys(line, {"seq", "t_us", "tid", "op", "node", "code", "name", "in", "out", "result", "errno"});
        event.op = Op::Ioctl;
        const std::string& code = text(line, "code");
        // Eight digits fill the 32 bits of `code`; a ninth would shift the first one out
        // unnoticed.
        if (code.empty() || code.size() > 8) bad("\"code\" is not 1 to 8 hex digits");
        for (char c : code) {
            int digit = hexDigit(c);
            if (digit < 0) bad("\"code\" is not hex");
            // `code` starts at 0 and takes four bits a digit: "1f" goes 0, 1, then 1 << 4 | 15 =
            // 31.
            event.code = event.code << 4 | static_cast<uint32_t>(digit);
        }
        event.name = text(line, "name");
        if (!knownRequestName(event.name)) bad("unknown request name \"" + event.name + "\"");
        // The name follows from node and code, so a line whose name and code disagree is refused.
        // Later code can then go by either one.
        const char* expected = requestName(event.node, event.code);
        if (event.name != expected) {
            bad("request name \"" + event.name + "\" does not match code " + code + " on " +
                nodePath(event.node) + " (\"" + expected + "\")");
        }
        event.in = hexBytes(text(line, "in"), "in");
        const hub_request::Row* row = hub_request::find(event.node, event.code);
        bool frame = row != nullptr && (row->request == hub_request::Request::RegRead ||
                                        row->request == hub_request::Request::RegWrite);
        // bufferLength is handed a bare pointer with no size, so a register frame shorter than its
        // header is turned away before that call.
        if (frame && !event.in.empty() && event.in.size() < kFrameHeaderSize) {
            bad("\"in\" has " + std::to_string(event.in.size()) + " bytes, fewer than a frame's header");
        }
        // No bytes at all: the call had no buffer.
        size_t length = event.in.empty() ? 0 : bufferLength(event.node, event.code, event.in.data());
        if (event.in.size() != length) {
            bad("\"in\" has " + std::to_string(event.in.size()) + " bytes, the tables say " + std::to_string(length));
        }
        const std::string& out = text(line, "out");
        // The marker is compared before any hex decoding. `out` is then filled from `in`, so users
        // of the event need not look at `unchanged`.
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
        bad("unknown op \"" + op + "\"");
    }
    readOutcome(line, event);
    return event;
}

// Text only: a byte outside printable ASCII is not something a writer makes.
void checkText(const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // As an unsigned char, a byte such as 0xc3 prints as c3 and not as a sign-extended int. A
        // carriage return is refused too, so a file with CRLF line ends fails on its first line.
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c < 0x20 || c > 0x7e) {
            char what[64];
            snprintf(what, sizeof what, "not text: byte 0x%02x at column %zu", c, i + 1);
            bad(what);
        }
    }
}

}  // namespace

const char* opName(Op op) {
    return op == Op::Access ? "access" : op == Op::Open ? "open" : "ioctl";
}

ReadResult readTraceText(const char* data, size_t size) {
    ReadResult result;
    size_t lineNumber = 0;
    size_t at = 0;
    try {
        if (size == 0) {
            lineNumber = 1;
            bad("empty: no header");
        }
        while (at < size) {
            ++lineNumber;
            const char* newline = static_cast<const char*>(memchr(data + at, '\n', size - at));
            size_t end = newline != nullptr ? static_cast<size_t>(newline - data) : size;
            size_t length = end - at;
            // The newline is not counted, so exactly 4096 bytes still pass. This comes before the
            // text check and the parse, which then work on a bounded line.
            if (length > kLongestLine) bad("longer than " + std::to_string(kLongestLine) + " bytes");
            checkText(data + at, length);
            // The last line needs its newline as well: a file cut off there is refused even if
            // what remains is complete JSON.
            if (newline == nullptr) bad("truncated: the line has no end");
            // With the last argument false the parser returns a discarded value for bad syntax and
            // does not throw. An empty line ends up there too.
            json line = json::parse(data + at, data + end, nullptr, false);
            if (line.is_discarded()) bad("not JSON");
            if (lineNumber == 1) {
                result.trace.header = readHeader(line);
            } else {
                // The number due is the count of events stored so far plus one, so the event must
                // be pushed before the next line is read.
                TraceEvent event = readEvent(line, result.trace.events.size() + 1);
                event.line = lineNumber;
                result.trace.events.push_back(std::move(event));
            }
            at = end + 1;
        }
    } catch (const BadLine& e) {
        result.errorLine = lineNumber;
        result.error = "line " + std::to_string(lineNumber) + ": " + e.what;
        // Drops the header and the events read before the bad line, so a failed result holds only
        // the error.
        result.trace = Trace{};
        return result;
    } catch (const std::exception& e) {
        result.errorLine = lineNumber;
        result.error = "line " + std::to_string(lineNumber) + ": " + e.what();
        result.trace = Trace{};
        return result;
    }
    result.ok = true;
    return result;
}

ReadResult readTraceFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ReadResult result;
        // `errorLine` stays 0 here, which tells a file that would not open from one with a bad
        // line.
        result.error = path + ": " + strerror(errno);
        return result;
    }
    std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ReadResult result = readTraceText(data.data(), data.size());
    if (!result.ok) result.error = path + ": " + result.error;
    return result;
}

}  // namespace trace
