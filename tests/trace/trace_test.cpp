// The trace format: lines as the writers make them read back as written,
// lengths come from the tables, bad input names its line, show and diff say
// what a person needs.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/hub/request_codes.h"
#include "trace/read/trace_index.h"
#include "trace/read/trace_reader.h"
#include "trace/read/trace_view.h"
#include "trace/read/written_line.h"
#include "trace/write/trace_format.h"
#include "trace/write/trace_line.h"

namespace {

using trace::Stamp;

// A process name and kernel that need escaping, as any may.
const trace::Origin kOrigin{"CLOCK_MONOTONIC", 5000, 7500, "2026-12-24T22:50:51.000001Z", "6.1.0-\"x\"", "svc\\\x01", "", 4242,
                                 "0f3c9a52-8d1e-4b7a-9c2f-1e5d6a7b8c9d"};

// formatHeader fills the buffer and returns the length, which the string then takes. Both
// arguments are evaluated before the constructor reads the buffer, so the text is in place by
// then. The same pattern is used for the event lines below.
std::string header() {
    char line[trace::kMaxLineLength];
    return std::string(line, trace::formatHeader(line, "test", 0b110, kOrigin));
}

// The header a version 1 writer made.
std::string v1Header() {
    // Spelled out by hand, because formatHeader writes version 3. The fingerprint has to be that
    // of the tables built in, or the reader would refuse the header before it reached what a test
    // is after.
    return "{\"format\":\"ambrix-trace\",\"version\":1,\"tool\":\"1.0.0\",\"arch\":\"x86_64\",\"source\":\"sim\","
           "\"nodes\":[\"/dev/kovish\"],\"tables\":\"" + [] {
               // Eight hex digits and the closing NUL. The zero padding matters: the reader takes
               // exactly eight digits.
               char hex[9];
               snprintf(hex, sizeof hex, "%08x", trace::kTableFingerprint);
               return std::string(hex);
           }() + "\"}\n";
}

// Makes one whole line, newline included. The stamp holds the sequence number, the time, the
// thread, the dropped lines, the duration and the process, so seq 1 gives "t_us":10 and "tid":77,
// which later edits search for. One length, that of in, serves both buffers, so out must be at
// least as long. Equal buffers are written as "unchanged".
std::string ioctlLine(uint64_t seq, HubNode node, uint32_t code, const std::vector<uint8_t>& in,
                      const std::vector<uint8_t>& out, int result, int error) {
    char line[trace::kMaxLineLength];
    return std::string(line, trace::formatIoctl(line, Stamp{seq, 10 * seq, 77, 0, 0, 4242}, node, code, in.data(), out.data(),
                                                in.size(), result, error));
}

// A configuration block of 255 zero bytes but for byte 1, its config_version. With version 7 the
// tuning members are read by the aligned layout.
std::vector<uint8_t> block(uint8_t version) {
    std::vector<uint8_t> bytes(255, 0);
    bytes[1] = version;
    return bytes;
}

trace::ReadResult read(const std::string& text) { return trace::readTraceText(text.data(), text.size()); }

// Changes the first occurrence only. When the piece is not there the result is a text that is no
// trace, such as <no "pid":4242,>, so an edit that missed its target does not pass for an edited
// line.
std::string replace(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    return at == std::string::npos ? std::string("<no ") + from + ">" : text.replace(at, from.size(), to);
}

// An event line as a version 1 or 2 writer made it: without its process.
std::string withoutPid(const std::string& line) { return replace(line, "\"pid\":4242,", ""); }

// The header a version 2 writer made: no process id, no boot id.
std::string v2Header() {
    // Works from the inside out: the version, then the process id, then the boot id. Both ids have
    // to go, since the reader refuses either in a version 2 header.
    return replace(replace(replace(header(), "\"version\":3", "\"version\":2"), ",\"pid\":4242", ""),
                   ",\"boot_id\":\"0f3c9a52-8d1e-4b7a-9c2f-1e5d6a7b8c9d\"", "");
}

// Covers each op and each way a value can be written: a named and an unnamed errno, buffers that
// differ and buffers that do not. The sequence numbers run from 1 without a gap, as the reader
// demands.
TEST(TraceLines, readBackAsWritten) {
    char line[trace::kMaxLineLength];
    std::string text = header();
    text.append(line, trace::formatAccess(line, Stamp{1, 5, 42, 0, 0, 4242}, HubNode::Stm401, F_OK, -1, ENOENT));
    text.append(line, trace::formatOpen(line, Stamp{2, 6, 42, 0, 0, 4242}, HubNode::Kovish, O_RDWR | O_CLOEXEC, 9, 0));
    std::vector<uint8_t> in = block(0);
    // Byte 0 and the version make the two buffers differ, so both are written out in full and each
    // can be compared by itself.
    in[0] = 0xff;
    std::vector<uint8_t> out = block(7);
    text += ioctlLine(3, HubNode::Kovish, hub_request::kIrConfigGetKovish, in, out, 0, 0);
    std::vector<uint8_t> word(4, 0);
    // The same vector goes in as both buffers, which the line records as "unchanged" and the event
    // as a flag.
    text += ioctlLine(4, HubNode::Kovish, hub_request::kGetVersion, word, word, -1, EFAULT);
    text += ioctlLine(5, HubNode::Kovish, hub_request::kGetVersion, word, word, -1, 4095);  // no name

    trace::ReadResult result = read(text);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(0b110u, result.trace.header.presentNodes);
    EXPECT_EQ(trace::architecture(), result.trace.header.arch);
    const std::vector<trace::TraceEvent>& events = result.trace.events;
    // An assert and not an expect, as the lines below index into the events.
    ASSERT_EQ(5u, events.size());
    EXPECT_EQ(trace::Op::Access, events[0].op);
    EXPECT_EQ(ENOENT, events[0].error);
    EXPECT_EQ(O_RDWR | O_CLOEXEC, events[1].flags);
    EXPECT_EQ(9, events[1].result);
    // Only the code was handed to the writer; the name was looked up from it.
    EXPECT_EQ("IR_CONFIG_GET", events[2].name);
    EXPECT_EQ(in, events[2].in);
    EXPECT_EQ(out, events[2].out);
    EXPECT_TRUE(events[3].unchanged);
    EXPECT_EQ(EFAULT, events[3].error);
    EXPECT_EQ(4095, events[4].error);
    // The text itself is checked as well. A round trip alone would also pass if writer and reader
    // shared the same mistake.
    EXPECT_NE(std::string::npos, text.find("\"flags\":\"O_RDWR|O_CLOEXEC\""));
    EXPECT_NE(std::string::npos, text.find("\"errno\":\"EFAULT\""));
    EXPECT_NE(std::string::npos, text.find("\"code\":\"c0014d31\""));
}

// An errno left over from an earlier call means nothing after a success. EIO is handed over both
// times and must not reach the line; the reader in turn refuses an "errno" beside a result other
// than -1.
TEST(TraceLines, errnoOnlyWhereTheResultIsMinusOne) {
    std::vector<uint8_t> word(4, 0);
    EXPECT_EQ(std::string::npos, ioctlLine(1, HubNode::Kovish, hub_request::kGetVersion, word, word, 5, EIO).find("errno"));
    EXPECT_EQ(std::string::npos, ioctlLine(1, HubNode::Kovish, hub_request::kGetVersion, word, word, 0, EIO).find("errno"));
}

TEST(TraceFlags, namesRoundTrip) {
    // O_RDONLY is 0 on Linux, so it cannot be found by testing for its bit, yet it needs a text
    // that parses back. The last case carries a bit given as a bare number, which must survive the
    // trip too.
    const int cases[] = {O_RDONLY, O_RDWR | O_CLOEXEC, O_WRONLY | O_NONBLOCK | O_APPEND, O_RDWR | 0x40000000};
    for (int flags : cases) {
        char text[128];
        size_t length = trace::formatOpenFlags(flags, text, sizeof text);
        // Starts at a value that is none of the cases, so a parser that reports success without
        // storing anything is caught.
        int back = -1;
        ASSERT_TRUE(trace::parseOpenFlags(text, length, &back)) << text;
        EXPECT_EQ(flags, back) << text;
    }
    char text[128];
    trace::formatAccessMode(R_OK | W_OK, text, sizeof text);
    EXPECT_STREQ("R_OK|W_OK", text);
    // F_OK is 0, the mode with no bits set, and still has to come out as a name and not as an
    // empty text.
    trace::formatAccessMode(F_OK, text, sizeof text);
    EXPECT_STREQ("F_OK", text);
}

// Each kind of bad input: which line, and what is wrong with it.
TEST(TraceBadInput, namesTheLineAndTheFault) {
    // The sound line that most cases spoil in one place. It answers 33, a success, so a case can
    // add an errno or turn the result into -1 and break just that rule.
    std::vector<uint8_t> word(4, 0);
    std::string good = ioctlLine(1, HubNode::Kovish, hub_request::kGetVersion, word, word, 33, 0);
    // Each text is meant to hold one fault, the one named. That is why versions 1 and 2 get lines
    // without a process where the fault lies elsewhere, and why "other tables" adds a ninth digit
    // instead of changing one: a changed digit would give another message.
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"empty file", "", "line 1: empty"},
        {"torn header", header().substr(0, 40), "line 1: truncated: the header has no end"},
        {"newer format", replace(header(), "\"version\":3", "\"version\":4") + good,
         "line 1: format version 4 is newer than this reader's 3"},
        {"version 2 without its clock", replace(header(), "\"clock\":\"CLOCK_MONOTONIC\",", "") + good,
         "line 1: missing \"clock\""},
        {"a clock without a name", replace(header(), "\"CLOCK_MONOTONIC\"", "\"\"") + good, "line 1: \"clock\" names no clock"},
        {"a boot time not a number", replace(header(), "\"boottime_us\":7500", "\"boottime_us\":\"7.5ms\"") + good,
         "line 1: \"boottime_us\" is not an integer"},
        {"origin in a version 1 header",
         replace(replace(v2Header(), "\"version\":2", "\"version\":1"), "\"boottime_us\":7500,", "") + withoutPid(good),
         "line 1: unknown key \"clock\""},
        {"a boot time in a version 1 header", replace(v1Header(), "}\n", ",\"boottime_us\":7500}\n") + withoutPid(good),
         "line 1: unknown key \"boottime_us\""},
        {"a duration in version 1", v1Header() + withoutPid(good), "line 2: \"dur_us\" in a version 1 trace"},
        {"a process in version 2", replace(header(), "\"version\":3", "\"version\":2") + good,
         "line 1: \"pid\" in a version 2 header"},
        {"a process on a version 2 line", v2Header() + good,
         "line 2: \"pid\" in a version 2 trace"},
        {"a version 3 line without its process", header() + withoutPid(good), "line 2: missing \"pid\""},
        {"a process that is not a number", header() + replace(good, "\"pid\":4242", "\"pid\":\"4242\""),
         "line 2: \"pid\" is not an integer"},
        {"process 0", header() + replace(good, "\"pid\":4242", "\"pid\":0"), "line 2: \"pid\" is out of range"},
        {"a negative process", header() + replace(good, "\"pid\":4242", "\"pid\":-7"), "line 2: \"pid\" is out of range"},
        {"a boot id in version 2", replace(v2Header(), "}\n", ",\"boot_id\":\"0f3c9a52-8d1e-4b7a-9c2f-1e5d6a7b8c9d\"}\n") + withoutPid(good),
         "line 1: \"boot_id\" in a version 2 header"},
        {"a boot id in capitals", replace(header(), "0f3c9a52", "0F3C9A52") + good,
         "line 1: \"boot_id\" \"0F3C9A52-8d1e-4b7a-9c2f-1e5d6a7b8c9d\" is not a boot id"},
        {"a boot id cut short", replace(header(), "-1e5d6a7b8c9d\"", "-1e5d6a7b8c9\"") + good,
         "line 1: \"boot_id\" \"0f3c9a52-8d1e-4b7a-9c2f-1e5d6a7b8c9\" is not a boot id"},
        {"a boot id not a string", replace(header(), "\"0f3c9a52-8d1e-4b7a-9c2f-1e5d6a7b8c9d\"", "7") + good,
         "line 1: \"boot_id\" is not a string"},
        {"a merge in version 2", replace(v2Header(), "}\n", ",\"merged\":{\"traces\":2,\"inputs\":[]}}\n") + withoutPid(good),
         "line 1: \"merged\" in a version 2 header"},
        {"a merge of one trace", replace(header(), "}\n", ",\"merged\":{\"traces\":1,\"inputs\":[]}}\n") + good,
         "line 1: \"traces\" is out of range"},
        {"more inputs than traces merged",
         replace(header(), "}\n", ",\"merged\":{\"traces\":2,\"inputs\":[" + std::string(3, ' ') +
                                       "{\"process\":\"a\",\"arch\":\"arm\",\"start_utc\":\"\"},{\"process\":\"b\",\"arch\":\"arm\","
                                       "\"start_utc\":\"\"},{\"process\":\"c\",\"arch\":\"arm\",\"start_utc\":\"\"}]}}\n") + good,
         "line 1: \"merged\" \"inputs\" is not a list of at most its \"traces\""},
        {"a merged input without its architecture",
         replace(header(), "}\n", ",\"merged\":{\"traces\":2,\"inputs\":[{\"process\":\"a\",\"start_utc\":\"\"}]}}\n") + good,
         "line 1: missing \"arch\""},
        {"a merged input's process not a number",
         replace(header(), "}\n", ",\"merged\":{\"traces\":2,\"inputs\":[{\"pid\":\"7\",\"process\":\"a\",\"arch\":\"arm\","
                                   "\"start_utc\":\"\"}]}}\n") + good,
         "line 1: \"pid\" is not an integer"},
        {"a cut that ends before it begins", replace(header(), "}\n", ",\"cut\":{\"source\":\"a\",\"from\":9,\"to\":4}}\n") + good,
         "line 1: \"cut\" ends before it begins"},
        {"a cut from 0", replace(header(), "}\n", ",\"cut\":{\"source\":\"a\",\"from\":0}}\n") + good,
         "line 1: \"from\" is out of range"},
        {"renumbered false", replace(header(), "}\n", ",\"renumbered\":false}\n") + good, "line 1: \"renumbered\" is not true"},
        {"a header's process past 32 bits", replace(header(), "\"pid\":4242", "\"pid\":2147483648") + good,
         "line 1: \"pid\" is out of range"},
        {"a negative duration", header() + replace(good, "\"dur_us\":0", "\"dur_us\":-4"), "line 2: \"dur_us\" is out of range"},
        {"a hold past an hour", header() + replace(good, "\"result\"", "\"hold_us\":3600000001,\"result\""),
         "line 2: \"hold_us\" is out of range"},
        {"a hold not a number", header() + replace(good, "\"result\"", "\"hold_us\":\"2s\",\"result\""),
         "line 2: \"hold_us\" is not an integer"},
        {"other tables", replace(header(), "\"tables\":\"", "\"tables\":\"0") , "line 1: \"tables\" is not 8 hex digits"},
        {"bad hex", header() + replace(good, "\"in\":\"00000000\"", "\"in\":\"0000zz00\""), "line 2: \"in\" is not hex"},
        {"odd hex", header() + replace(good, "\"in\":\"00000000\"", "\"in\":\"0000000\""), "line 2: \"in\" has an odd number"},
        {"unknown request", header() + replace(good, "GET_VERSION", "GET_VERSON"), "line 2: unknown request name \"GET_VERSON\""},
        {"name of another code", header() + replace(good, "GET_VERSION", "REG_WRITE"), "does not match code 80014d16"},
        {"binary garbage", header() + std::string("\x7f" "ELF\x01\x01\n", 7), "line 2: not text: byte 0x7f"},
        {"wrong length", header() + replace(good, "\"in\":\"00000000\"", "\"in\":\"0000\""), "the tables say 4"},
        {"missing line", header() + replace(good, "\"seq\":1", "\"seq\":2"), "line 2: sequence number 2 where 1 was due"},
        {"errno without failure", header() + replace(good, "\"result\":33", "\"result\":33,\"errno\":\"EIO\""),
         "line 2: \"errno\" with a result other than -1"},
        {"unknown errno", header() + replace(good, "\"result\":33", "\"result\":-1,\"errno\":\"EWHAT\""),
         "line 2: unknown errno \"EWHAT\""},
        {"not a trace", "{\"hello\":1}\n", "line 1: not a trace"},
        {"typo in a key", header() + replace(good, "\"tid\"", "\"tdi\""), "line 2: missing \"tid\""},
        {"key given twice", header() + replace(good, "\"result\":33", "\"result\":33,\"result\":-1"),
         "line 2: duplicate key \"result\""},
        {"key twice in the header", replace(header(), "\"arch\"", "\"tool\":\"x\",\"arch\""), "line 1: duplicate key \"tool\""},
        {"NUL in a node path", header() + replace(good, "/dev/kovish", "/dev/kovish\\u0000x"),
         "line 2: node path \"/dev/kovish\\u0000x\" holds a NUL byte"},
        {"CR inside a line", header() + replace(good, "\"seq\"", "\r\"seq\""), "line 2: not text: byte 0x0d at column 2"},
        {"line past the limit", header() + std::string(5000, ' ') + good, "line 2: longer than 4096 bytes"},
        {"block read without a buffer", header() + ioctlLine(1, HubNode::Kovish, hub_request::kIrConfigGetKovish, {}, {}, 0, 0),
         "line 2: IR_CONFIG_GET without a buffer did not fail"},
        {"block write without a buffer", header() + ioctlLine(1, HubNode::Kovish, hub_request::kIrConfigSetKovish, {}, {}, 0, 0),
         "line 2: IR_CONFIG_SET without a buffer did not fail"},
        {"frame read without a buffer", header() + ioctlLine(1, HubNode::Stm401, hub_request::kRegReadStm401, {}, {}, 0, 0),
         "line 2: REG_READ without a buffer did not fail"},
        {"read of a frame the tables do not know", header() + ioctlLine(1, HubNode::Kovish, hub_request::kRegReadKovish,
                                                                        {0, 0x50, 0, 7}, {0, 0x50, 0, 7}, 0, 0),
         "line 2: a REG_READ of register 0x50 with length byte 7, which the tables do not know, did not fail"},
    };
    for (const Case& c : cases) {
        trace::ReadResult result = read(c.text);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_NE(std::string::npos, result.error.find(c.error)) << c.what << ": " << result.error;
        // A refused text must hand back no events at all, even if whole lines came before the
        // fault.
        EXPECT_TRUE(result.trace.events.empty()) << c.what << ": nothing half-read";
    }
}

// An event line read both ways: in the writer's shape where it is in it,
// and as JSON alone. Either both read it, to the same event, or both
// refuse it with the same words.
void expectBothWaysAlike(const std::string& line, const trace::TraceHeader& header, const std::string& what) {
    // Runs both readers on the same line with index 0, which makes sequence number 1 the one due.
    trace::TraceEvent written, parsed;
    std::string writtenError, parsedError;
    bool writtenRead = trace::rereadEvent(line.data(), line.size(), header, 0, written, writtenError);
    bool parsedRead = trace::rereadEventAsJson(line.data(), line.size(), header, 0, parsed, parsedError);
    EXPECT_EQ(parsedRead, writtenRead) << what << ": " << writtenError << " / " << parsedError;
    // Compared on success as well, when both must have left the message empty.
    EXPECT_EQ(parsedError, writtenError) << what;
    // The events are compared only if the line was read; after a refusal their contents are not
    // looked at.
    EXPECT_TRUE(!parsedRead || written == parsed) << what;
}

// Reads no further than the header, and returns a copy, as the reader ends with this function.
// EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
trace::TraceHeader readHeader(const std::string& text) {
    trace::TraceReader reader(text.data(), text.size());
    EXPECT_TRUE(reader.start()) << reader.error();
    return reader.header();
}

// Every line the writers made, of both versions and both architectures,
// is in the shape the reader reads in one pass, and reads as JSON reads it.
TEST(TraceWrittenShape, everyGoldenLineIsInTheWritersShape) {
    for (const char* name : {"scenario-v2-x86_64.jsonl", "scenario-v2-arm.jsonl", "scenario-x86_64.jsonl",
                             "scenario-arm.jsonl"}) {
        std::ifstream file(std::string(AMBRIX_GOLDEN_TRACES) + "/" + name, std::ios::binary);
        std::string line;
        // Stops here if the file is missing or empty. Otherwise the loop below would run no round
        // and the test would pass without reading a line.
        ASSERT_TRUE(std::getline(file, line)) << name;
        // getline took the newline off, and a header without its end is refused as truncated.
        trace::TraceHeader header = readHeader(line + "\n");
        for (size_t index = 0; std::getline(file, line); ++index) {
            trace::TraceEvent event;
            // This reader is told the sequence number due, counted from 1, while rereadEventAsJson
            // below takes the index, counted from 0. Hence the + 1 here only.
            EXPECT_TRUE(trace::readWrittenEvent(line.data(), line.size(), index + 1, header.version, event))
                << name << " #" << index + 1;
            trace::TraceEvent parsed;
            std::string error;
            ASSERT_TRUE(trace::rereadEventAsJson(line.data(), line.size(), header, index, parsed, error)) << error;
            // Takes the line number out of the comparison, which is about what the line says and
            // not where it stood.
            event.line = parsed.line;
            EXPECT_TRUE(event == parsed) << name << " #" << index + 1;
        }
        // Tells the end of the file from a failed read, which would also have ended the loop.
        EXPECT_TRUE(file.eof()) << name;
    }
}

// Lines a hand or another program wrote: what strays from the writer's
// shape is read as JSON, valid or not, with the same event or refusal.
TEST(TraceWrittenShape, otherShapesReadAsJsonReadsThem) {
    std::vector<uint8_t> word(4, 0);
    std::string good = ioctlLine(1, HubNode::Kovish, hub_request::kGetVersion, word, word, 33, 0);
    // The single-line readers take a line without its newline, the way getline leaves it.
    good.pop_back();  // its newline
    std::vector<uint8_t> in = block(0), out = block(7);
    in[0] = 0xff;
    std::string changed = ioctlLine(1, HubNode::Kovish, hub_request::kIrConfigGetKovish, in, out, 0, 0);
    changed.pop_back();
    char line[trace::kMaxLineLength];
    // The - 1 drops the newline from the length. The stamp gives what the golden lines may not:
    // thread -42, 3 dropped lines and an errno that has no name.
    std::string failed(line, trace::formatAccess(line, Stamp{1, 5, -42, 3, 7, 4242}, HubNode::Stm401, F_OK, -1, 4095) - 1);
    // The same line can be right under one version and wrong under another, so each case names the
    // header it is read with.
    trace::TraceHeader v3 = readHeader(header());
    trace::TraceHeader v2 = readHeader(v2Header());
    trace::TraceHeader v1 = readHeader(v1Header());
    struct Case {
        const char* what;
        std::string text;
        // Says only whether the one-pass reader takes the line, not whether the line is valid. A
        // space after a colon is sound JSON but not the writer's shape, and a time of 19 digits
        // still fits 64 bits yet is left to JSON. The last case goes the other way: its shape is
        // the writer's, and it is refused afterwards for its missing buffer.
        bool written;  // read in the writer's shape
        const trace::TraceHeader* header;
    } cases[] = {
        {"as written", good, true, &v3},
        {"a block read that changed its buffer", changed, true, &v3},
        {"dropped lines, a negative thread, an errno without a name", failed, true, &v3},
        {"version 1, no duration", replace(withoutPid(good), "\"dur_us\":0,", ""), true, &v1},
        {"a duration in version 1", withoutPid(good), false, &v1},
        {"version 2, no process", withoutPid(good), true, &v2},
        {"a process in version 2", good, false, &v2},
        {"version 3 without its process", withoutPid(good), false, &v3},
        {"process 0", replace(good, "\"pid\":4242", "\"pid\":0"), false, &v3},
        {"a process past 32 bits", replace(good, "\"pid\":4242", "\"pid\":2147483648"), false, &v3},
        {"a process as text", replace(good, "\"pid\":4242", "\"pid\":\"4242\""), false, &v3},
        {"the process after the thread", replace(replace(good, "\"pid\":4242,", ""), "\"op\"", "\"pid\":4242,\"op\""), false, &v3},
        {"a space after a colon", replace(good, "\"tid\":", "\"tid\": "), false, &v3},
        {"keys in another order", replace(replace(good, "\"t_us\":10,", ""), "\"tid\"", "\"t_us\":10,\"tid\""), false, &v3},
        {"a hold", replace(good, ",\"result\"", ",\"hold_us\":5,\"result\""), false, &v3},
        {"hex in capitals", replace(changed, "\"in\":\"ff", "\"in\":\"FF"), true, &v3},
        {"an escaped slash", replace(good, "/dev/kovish", "\\/dev/kovish"), false, &v3},
        {"a leading zero", replace(good, "\"t_us\":10", "\"t_us\":010"), false, &v3},
        {"minus zero", replace(good, "\"tid\":77", "\"tid\":-0"), false, &v3},
        {"a thread past 32 bits", replace(good, "\"tid\":77", "\"tid\":2147483648"), false, &v3},
        {"the lowest thread", replace(good, "\"tid\":77", "\"tid\":-2147483648"), true, &v3},
        {"19 digits", replace(good, "\"t_us\":10", "\"t_us\":1000000000000000000"), false, &v3},
        {"a number past 64 bits", replace(good, "\"t_us\":10", "\"t_us\":99999999999999999999"), false, &v3},
        {"a fraction", replace(good, "\"t_us\":10", "\"t_us\":10.5"), false, &v3},
        {"a sequence number not due", replace(good, "\"seq\":1", "\"seq\":2"), false, &v3},
        {"no dropped line", replace(failed, "\"dropped\":3", "\"dropped\":0"), false, &v3},
        {"a code of 9 digits", replace(good, "80014d16", "080014d16"), false, &v3},
        {"a code shortened", replace(replace(good, "80014d16", "4d16"), "GET_VERSION", "UNKNOWN"), false, &v3},
        {"another code's name", replace(good, "GET_VERSION", "REG_WRITE"), false, &v3},
        {"out of another length", replace(changed, "\"out\":\"00", "\"out\":\""), false, &v3},
        {"errno without a failure", replace(good, "\"result\":33", "\"result\":33,\"errno\":\"EIO\""), false, &v3},
        {"a failure without errno", replace(good, "\"result\":33", "\"result\":-1"), false, &v3},
        {"trailing text", good + " ", false, &v3},
        {"a second object", good + "{}", false, &v3},
        {"cut short", good.substr(0, good.size() - 1), false, &v3},
        {"an unknown node", replace(good, "/dev/kovish", "/dev/kovis"), false, &v3},
        {"an unknown op", replace(good, "\"ioctl\"", "\"ioctI\""), false, &v3},
        {"an unknown open flag", "{\"seq\":1,\"t_us\":1,\"dur_us\":0,\"pid\":9,\"tid\":1,\"op\":\"open\",\"node\":\"/dev/kovish\","
                                 "\"flags\":\"O_WHAT\",\"result\":3}", false, &v3},
        {"a block read without its buffer, refused after",
         changed.substr(0, changed.find("\"in\"")) + "\"in\":\"\",\"out\":\"unchanged\",\"result\":0}", true, &v3},
    };
    for (const Case& c : cases) {
        trace::TraceEvent event;
        EXPECT_EQ(c.written, trace::readWrittenEvent(c.text.data(), c.text.size(), 1, c.header->version, event))
            << c.what << ": " << c.text;
        // Whatever the shape, the caller must see no difference between the two ways, in the event
        // or in the words of the refusal.
        expectBothWaysAlike(c.text, *c.header, c.what);
    }
}

// What a failed request may lack: the driver refused it, nothing was read.
TEST(TraceBadInput, failedRequestsNeedNoBuffer) {
    // The counterparts of the buffer cases above: the same empty buffers and the same unknown
    // length byte 7 are accepted once the result is -1. The fourth line shows that a version
    // request may lack its buffer even when it succeeds, since its answer is the result.
    std::string text = header() + ioctlLine(1, HubNode::Kovish, hub_request::kIrConfigGetKovish, {}, {}, -1, EFAULT) +
                       ioctlLine(2, HubNode::Kovish, hub_request::kRegReadKovish, {}, {}, -1, EFAULT) +
                       ioctlLine(3, HubNode::Kovish, hub_request::kRegReadKovish, {0, 0x50, 0, 7}, {0, 0x50, 0, 7}, -1, EINVAL) +
                       ioctlLine(4, HubNode::Kovish, hub_request::kGetVersion, {}, {}, 33, 0);
    trace::ReadResult result = read(text);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(4u, result.trace.events.size());
}

// A writer stopped in the middle of a line: every whole line before it is
// read, and the torn one named.
TEST(TraceTornLine, wholeLinesBeforeItAreRead) {
    // The second line answers 34 and not 33, and its number is the next one due, so the whole text
    // of the last case is a sound trace.
    std::vector<uint8_t> word(4, 0);
    std::string one = ioctlLine(1, HubNode::Kovish, hub_request::kGetVersion, word, word, 33, 0);
    std::string two = ioctlLine(2, HubNode::Kovish, hub_request::kGetVersion, word, word, 34, 0);
    struct Case {
        std::string text;
        size_t events;
        // An empty string here means that no warning may be given.
        const char* warning;
    } cases[] = {
        {header() + one + two.substr(0, 30), 1, "line 3: truncated: the last line has no end; read up to line 2"},
        {header() + two.substr(0, 1), 0, "line 2: truncated"},
        {header() + one + two, 2, ""},
    };
    for (const Case& c : cases) {
        trace::ReadResult result = read(c.text);
        // A torn event line is a warning and not an error: even with only "{" after the header the
        // text is read, with 0 events. A torn header is refused, as there is nothing to read the
        // rest by.
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(c.events, result.trace.events.size()) << c.warning;
        // Needs its own branch, because searching for an empty string succeeds in every text and
        // would let any warning through.
        if (c.warning[0] == '\0') {
            EXPECT_EQ("", result.warning);
        } else {
            EXPECT_NE(std::string::npos, result.warning.find(c.warning)) << result.warning;
        }
    }
}

// Gives a text the byte order mark in front and CR LF at each line end, as some Windows editors
// save it.
std::string windowsSaved(const std::string& text) {
    std::string saved = "\xef\xbb\xbf";
    for (char c : text) saved += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return saved;
}

// A sound trace of any length. The version byte tells neighbouring events apart, so a swapped or
// repeated line shows in the comparison; it wraps at 256, so event 400 carries 144.
std::string manyEvents(size_t count) {
    std::string text = header();
    for (size_t i = 1; i <= count; ++i) {
        std::vector<uint8_t> bytes = block(static_cast<uint8_t>(i));
        text += ioctlLine(i, HubNode::Kovish, hub_request::kIrConfigGetKovish, bytes, bytes, 0, 0);
    }
    return text;
}

TEST(TraceWindows, byteOrderMarkAndCrLfReadAsWritten) {
    std::string text = manyEvents(3);
    trace::ReadResult plain = read(text);
    trace::ReadResult windows = read(windowsSaved(text));
    ASSERT_TRUE(plain.ok && windows.ok) << windows.error;
    ASSERT_EQ(3u, windows.trace.events.size());
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(plain.trace.events[i].out, windows.trace.events[i].out);
    // The header is compared too, since the mark stands right before it and the CR right after it.
    EXPECT_EQ(plain.trace.header.presentNodes, windows.trace.header.presentNodes);
}

// A file in /tmp that lasts as long as the object. Keep one object per file: a copy would delete
// the same path when it ends.
struct TempFile {
    explicit TempFile(const std::string& text) {
        char name[] = "/tmp/trace-test-XXXXXX";
        int fd = mkstemp(name);
        // Taken after mkstemp, which writes the real name over the X's in the array.
        path = name;
        if (fd >= 0) {
            // The result is dropped on purpose. If the write falls short, the tests see it as
            // missing events and not here.
            ssize_t ignored = write(fd, text.data(), text.size());
            (void)ignored;
            close(fd);
        }
    }
    ~TempFile() { unlink(path.c_str()); }
    std::string path;
};

// A file is read in pieces far shorter than it; lines that straddle two
// pieces, CR LF ones too, read as the same text in memory does.
TEST(TraceFile, readInPiecesAsTheTextIs) {
    // Over 200 kB in all, so many lines have to be joined from two pieces.
    std::string text = windowsSaved(manyEvents(400));  // 400 lines of about 560 bytes
    TempFile file(text);
    trace::ReadResult whole = read(text);
    trace::ReadResult streamed = trace::readTraceFile(file.path);
    ASSERT_TRUE(whole.ok && streamed.ok) << streamed.error;
    ASSERT_EQ(400u, streamed.trace.events.size());
    for (size_t i = 0; i < 400; ++i) {
        EXPECT_EQ(whole.trace.events[i].out, streamed.trace.events[i].out) << i;
        EXPECT_EQ(i + 2, streamed.trace.events[i].line);
    }
    TempFile torn(text.substr(0, text.size() - 100));
    trace::ReadResult cut = trace::readTraceFile(torn.path);
    ASSERT_TRUE(cut.ok) << cut.error;
    EXPECT_EQ(399u, cut.trace.events.size());
    // For a file the warning starts with its path, which a text in memory does not have.
    EXPECT_NE(std::string::npos, cut.warning.find(torn.path + ": line 401: truncated")) << cut.warning;
}

TEST(TraceFile, onlyRegularFilesAreRead) {
    // The process id in the name keeps two runs of the test from meeting on one path.
    std::string fifo = "/tmp/trace-test-fifo-" + std::to_string(getpid());
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // A device without an end, a pipe without a writer and a directory. Reading the first would
    // not stop and opening the second could wait for good, so the kind of file has to be settled
    // before any reading.
    const std::string cases[] = {"/dev/zero", fifo, "/tmp"};
    for (const std::string& path : cases) {
        trace::ReadResult result = trace::readTraceFile(path);  // a FIFO nobody writes must not block
        EXPECT_FALSE(result.ok) << path;
        EXPECT_EQ(path + ": not a regular file", result.error);
    }
    unlink(fifo.c_str());
    TempFile large("");
    // Grows the empty file to one byte past the limit without writing data, so the test needs no
    // gigabyte of text. The refusal must come from the size alone.
    ASSERT_EQ(0, truncate(large.path.c_str(), static_cast<off_t>(trace::kLargestTrace + 1)));
    trace::ReadResult result = trace::readTraceFile(large.path);
    EXPECT_NE(std::string::npos, result.error.find("larger than the 1073741824 bytes a trace may have")) << result.error;
}

TEST(TraceBadInput, otherLayoutTablesAreSaidSo) {
    std::string text = header();
    // 10 is the length of the searched text, quotes and colon included, so at is the first digit
    // of the fingerprint.
    size_t at = text.find("\"tables\":\"") + 10;
    // Swaps the digit for another valid one. The field is still eight hex digits, and only its
    // value can be at fault.
    text[at] = text[at] == '0' ? '1' : '0';
    trace::ReadResult result = read(text);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(std::string::npos, result.error.find("line 1: written with other layout tables")) << result.error;
}

TEST(TraceShow, blockWriteShowsTheMembersThatChanged) {
    // The buffer as it was before the read. Its 0xff in byte 0 makes it differ from the answer, so
    // both are recorded, and the write has to be compared with the answer.
    std::vector<uint8_t> read7 = block(7);
    read7[0] = 0xff;
    std::vector<uint8_t> got = block(7);
    std::vector<uint8_t> in = got;
    in[2] = 1;          // ir_disable_flags bit 0
    // Low byte first: 0x34 and 0x12 make 0x1234, shown as 4660.
    in[14] = 0x34;      // aligned layout (kovish, version 7): mTopRight.mAmbientOffsetHP low byte
    in[15] = 0x12;
    // The tuning area starts at byte 10, so byte 12 is shown as tuning_area[2]. It belongs to no
    // member and is still reported, since a write changed it.
    in[12] = 9;         // a gap byte of the aligned layout
    std::string text = header() + ioctlLine(1, HubNode::Kovish, hub_request::kIrConfigGetKovish, read7, got, 0, 0) +
                       ioctlLine(2, HubNode::Kovish, hub_request::kIrConfigSetKovish, in, in, 0, 0);
    trace::ReadResult result = read(text);
    ASSERT_TRUE(result.ok) << result.error;
    std::ostringstream out;
    trace::showTrace(result.trace, false, out);
    EXPECT_NE(std::string::npos, out.str().find("IR_CONFIG_GET: ok, config_version 7")) << out.str();
    EXPECT_NE(std::string::npos, out.str().find("ir_disable_flags: 0 -> 1")) << out.str();
    EXPECT_NE(std::string::npos, out.str().find("mTopRight.mAmbientOffsetHP: 0 -> 4660")) << out.str();
    EXPECT_NE(std::string::npos, out.str().find("tuning_area[2] (gap byte): 0 -> 9")) << out.str();
    // mAmbientSelection is byte 13, between two changed bytes, so a comparison that took in
    // neighbours would list it.
    EXPECT_EQ(std::string::npos, out.str().find("mTopRight.mAmbientSelection")) << "unchanged members are not listed";
}

// Same write as a successful one but for its result. The members are still worked out against the
// read before it, and only the heading says that they did not take effect.
TEST(TraceShow, failedBlockWriteChangedNothing) {
    std::vector<uint8_t> got = block(7);
    std::vector<uint8_t> in = got;
    in[2] = 1;
    std::string text = header() + ioctlLine(1, HubNode::Kovish, hub_request::kIrConfigGetKovish, got, got, 0, 0) +
                       ioctlLine(2, HubNode::Kovish, hub_request::kIrConfigSetKovish, in, in, -1, EIO);
    trace::ReadResult result = read(text);
    ASSERT_TRUE(result.ok) << result.error;
    std::ostringstream out;
    trace::showTrace(result.trace, false, out);
    // Matched as one run of text, so the order and the indentation of the three lines count as
    // well.
    EXPECT_NE(std::string::npos, out.str().find("IR_CONFIG_SET: failed, EIO (Input/output error)\n"
                                                "      not applied, the request failed; it would have changed:\n"
                                                "      ir_disable_flags: 0 -> 1\n")) << out.str();
    std::ostringstream asJson;
    trace::showTrace(result.trace, true, asJson);
    nlohmann::json shown = nlohmann::json::parse(asJson.str());
    // In JSON the two outcomes have different keys, so a program cannot take an attempted change
    // for a real one.
    EXPECT_FALSE(shown["events"][1].contains("changed")) << asJson.str();
    EXPECT_EQ("ir_disable_flags", shown["events"][1]["not_applied"][0]["member"]);
}

// Written an event at a time, the JSON is still the one document, laid out
// as when it was dumped whole.
TEST(TraceShow, jsonWrittenPieceByPieceIsOneDocument) {
    // No event, one and several: the empty list, the list without a comma and the list with commas
    // are where writing by hand could go wrong.
    for (size_t count : {size_t{0}, size_t{1}, size_t{3}}) {
        trace::ReadResult result = read(manyEvents(count));
        ASSERT_TRUE(result.ok) << result.error;
        std::ostringstream out;
        trace::showTrace(result.trace, true, out);
        // With exceptions off, bad JSON comes back as a discarded value, and the assert can print
        // the text that failed.
        nlohmann::json shown = nlohmann::json::parse(out.str(), nullptr, false);
        ASSERT_FALSE(shown.is_discarded()) << out.str();
        EXPECT_EQ(count, shown["events"].size());
        EXPECT_EQ(trace::architecture(), shown["header"]["arch"].get<std::string>());
        // Parsed and dumped again with an indent of 1, the text must come out byte for byte. The
        // library keeps an object's keys sorted, so the pieces must be written in that order too.
        EXPECT_EQ(shown.dump(1) + "\n", out.str());
    }
}

TEST(TraceShow, framesDecodedInTheirByteOrder) {
    // 4 bytes in front, with the register in byte 1 and the length in byte 3, and then 12 bytes of
    // data, which are six 16-bit values.
    std::vector<uint8_t> qc(16, 0);
    qc[1] = 0x4d;
    qc[3] = 12;
    for (size_t i = 0; i < 6; ++i) {
        // The two bytes differ so that the order shows: little-endian gives 258, big-endian would
        // give 513.
        qc[4 + 2 * i] = 0x02;  // 0x0102 little-endian
        qc[5 + 2 * i] = 0x01;
    }
    std::string text = header() + ioctlLine(1, HubNode::Stml0xx, hub_request::kRegWrite, qc, qc, 0, 0);
    trace::ReadResult result = read(text);
    ASSERT_TRUE(result.ok) << result.error;
    std::ostringstream out;
    trace::showTrace(result.trace, false, out);
    EXPECT_NE(std::string::npos, out.str().find("REG_WRITE HUB_REG_QC_CONFIG length 12, little-endian: 258 258 258 258 258 258: ok"))
        << out.str();
}

TEST(TraceDiff, firstDifferingExchangeWithByteAndMember) {
    std::vector<uint8_t> b = block(7);
    std::vector<uint8_t> changed = b;
    changed[13] = 5;  // aligned: mTopRight.mAmbientSelection
    std::string common = header() + ioctlLine(1, HubNode::Kovish, hub_request::kGetVersion, {0, 0, 0, 0}, {0, 0, 0, 0}, 33, 0);
    trace::ReadResult x = read(common + ioctlLine(2, HubNode::Kovish, hub_request::kIrConfigSetKovish, b, b, 0, 0));
    // Differs from A in three ways at once, in a byte, the result and the errno, and each must be
    // reported.
    trace::ReadResult y = read(common + ioctlLine(2, HubNode::Kovish, hub_request::kIrConfigSetKovish, changed, changed, -1, EIO));
    ASSERT_TRUE(x.ok && y.ok);
    std::ostringstream out;
    EXPECT_EQ(kExitDiffer, trace::diffTraces(x.trace, y.trace, false, false, out));
    EXPECT_NE(std::string::npos, out.str().find("part at exchange #2 (A line 3, B line 3)")) << out.str();
    EXPECT_NE(std::string::npos, out.str().find("result: A 0, B -1")) << out.str();
    EXPECT_NE(std::string::npos, out.str().find("errno: A none, B \"EIO\"")) << out.str();
    EXPECT_NE(std::string::npos, out.str().find("in: first differing byte 13 (A 0, B 5), in mTopRight.mAmbientSelection")) << out.str();
    std::ostringstream same;
    // The first flag asks for JSON, the second for comparing thread by thread. A trace against
    // itself agrees, and the answer counts its 2 exchanges.
    EXPECT_EQ(kExitOk, trace::diffTraces(x.trace, x.trace, true, false, same));
    EXPECT_EQ("{\"agree\":true,\"exchanges\":2}\n", same.str());
    std::ostringstream shorter;
    // Ends after the shared exchange. Nothing in it contradicts A, but a trace that stops early
    // still differs.
    trace::ReadResult z = read(common);
    EXPECT_EQ(kExitDiffer, trace::diffTraces(x.trace, z.trace, false, false, shorter));
    EXPECT_NE(std::string::npos, shorter.str().find("A goes on")) << shorter.str();
}

// The number an open returned, the time and the thread are the run's, not the hub's.
TEST(TraceDiff, ignoresDescriptorNumbersTimesAndThreads) {
    char line[trace::kMaxLineLength];
    std::string a = header(), b = header();
    a.append(line, trace::formatOpen(line, Stamp{1, 5, 1, 0, 0, 4242}, HubNode::Kovish, O_RDWR, 7, 0));
    // Time, thread, duration and descriptor all differ from the line above, while node, flags and
    // success are the same.
    b.append(line, trace::formatOpen(line, Stamp{1, 99, 2, 0, 40000, 4242}, HubNode::Kovish, O_RDWR, 12, 0));
    std::ostringstream out;
    EXPECT_EQ(kExitOk, trace::diffTraces(read(a).trace, read(b).trace, false, false, out)) << out.str();
    // A version 1 record of the same exchange: it has no duration to differ in.
    std::string old = v1Header();
    // Written as version 3 and then cut: the text from "dur_us" up to "tid" holds just the
    // duration and the process, the two keys that version 1 does not have.
    std::string opened(line, trace::formatOpen(line, Stamp{1, 5, 1, 0, 0, 4242}, HubNode::Kovish, O_RDWR, 7, 0));
    old += opened.substr(0, opened.find("\"dur_us\"")) + opened.substr(opened.find("\"tid\""));  // no duration, no process
    trace::ReadResult v1 = read(old);
    ASSERT_TRUE(v1.ok) << v1.error;
    std::ostringstream againstOld;
    EXPECT_EQ(kExitOk, trace::diffTraces(v1.trace, read(b).trace, false, false, againstOld)) << againstOld.str();
}

// Version 2 says where and how long, version 3 which process; version 1
// still reads and shows, with no duration made up.
TEST(TraceVersions, originAndDurationsReadBackAndShow) {
    // Each field of kOrigin is looked for in the header that was read, so a value stored under the
    // wrong key would show.
    char line[trace::kMaxLineLength];
    std::string text = header();
    text.append(line, trace::formatOpen(line, Stamp{1, 6, 42, 0, 1234, 4242}, HubNode::Kovish, O_RDWR, 9, 0));
    trace::ReadResult result = read(text);
    ASSERT_TRUE(result.ok) << result.error;
    const trace::TraceHeader& h = result.trace.header;
    EXPECT_EQ(3, h.version);
    EXPECT_EQ(4242, h.pid);
    EXPECT_EQ("0f3c9a52-8d1e-4b7a-9c2f-1e5d6a7b8c9d", h.bootId);
    EXPECT_FALSE(h.origins.cut || h.origins.renumbered || h.origins.mergedTraces != 0) << "an edit's words only";
    EXPECT_EQ(4242, result.trace.events[0].process);
    EXPECT_EQ("CLOCK_MONOTONIC", h.clock);
    EXPECT_EQ(5000u, h.clockStartMicros);
    EXPECT_EQ(std::optional<uint64_t>(7500), h.boottimeStartMicros);
    EXPECT_EQ("2026-12-24T22:50:51.000001Z", h.startUtc);
    EXPECT_EQ("6.1.0-\"x\"", h.kernel);
    EXPECT_EQ("svc\\\x01", h.process) << "escaped in the line, whole when read";
    EXPECT_EQ("", h.buildFingerprint);
    // An empty fingerprint is left out of the line, and the reader gives an empty string for the
    // missing key.
    EXPECT_EQ(std::string::npos, text.find("build_fingerprint")) << "absent, not empty";
    EXPECT_EQ(1234u, result.trace.events[0].durMicros);
    std::ostringstream shown;
    trace::showTrace(result.trace, false, shown);
    EXPECT_NE(std::string::npos, shown.str().find("#1  0.000006s  +1234us  /dev/kovish")) << shown.str();
    EXPECT_NE(std::string::npos, shown.str().find("from 2026-12-24T22:50:51.000001Z on CLOCK_MONOTONIC")) << shown.str();

    // The first "}\n" is the end of the header line, so the new key goes in as its last one.
    std::string fingerprint = replace(header(), "}\n", ",\"build_fingerprint\":\"vendor/dev:14/AP1A/1:user/release-keys\"}\n");
    trace::ReadResult android = read(fingerprint);
    ASSERT_TRUE(android.ok) << android.error;
    EXPECT_EQ("vendor/dev:14/AP1A/1:user/release-keys", android.trace.header.buildFingerprint);

    // The boot time is optional and is kept as such, so "not recorded" stays apart from a recorded
    // 0.
    trace::ReadResult noBoottime = read(replace(header(), "\"boottime_us\":7500,", ""));
    ASSERT_TRUE(noBoottime.ok) << noBoottime.error << ": a version 2 trace from before the boot time";
    EXPECT_FALSE(noBoottime.trace.header.boottimeStartMicros.has_value());

    std::string old = v1Header() +
                      "{\"seq\":1,\"t_us\":6,\"tid\":42,\"op\":\"open\",\"node\":\"/dev/kovish\",\"flags\":\"O_RDWR\",\"result\":9}\n";
    trace::ReadResult v1 = read(old);
    ASSERT_TRUE(v1.ok) << v1.error;
    EXPECT_EQ(1, v1.trace.header.version);
    // The event holds 0 because the line gave no duration. The text below must therefore leave out
    // the "+0us", going by the version and not by the number.
    EXPECT_EQ(0u, v1.trace.events[0].durMicros);
    std::ostringstream oldShown;
    trace::showTrace(v1.trace, false, oldShown);
    EXPECT_NE(std::string::npos, oldShown.str().find("#1  0.000006s  /dev/kovish")) << oldShown.str();
    EXPECT_EQ(std::string::npos, oldShown.str().find("recorded by")) << oldShown.str();
}

// Wall-clock stamps by hand: leap days, the turn of a century, the epoch.
TEST(TraceVersions, utcWithoutTheCLibrary) {
    struct Case {
        // Microseconds since the start of 1970, UTC. The cases hold 2000, a leap year because 400
        // divides it, the last microsecond of a February day in 2100, and fractions that need
        // leading zeros.
        uint64_t micros;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000000Z"},
        {951782400000000 + 7, "2000-02-29T00:00:00.000007Z"},
        {4107542399999999, "2100-02-28T23:59:59.999999Z"},
        {1798152651123456, "2026-12-24T22:50:51.123456Z"},
    };
    for (const Case& c : cases) {
        char text[32];
        // 27 characters, the same for every stamp, as each field has a fixed width; the array has
        // room for the closing NUL.
        EXPECT_EQ(27u, trace::formatUtc(text, c.micros));
        EXPECT_STREQ(c.text, text);
    }
}

// Two records of one run: threads that started together may first appear
// in either order, and each must still be compared with itself.
TEST(TraceDiff, perThreadPairsEachThreadWithItselfInTwoRecordsOfOneRun) {
    char line[trace::kMaxLineLength];
    std::vector<uint8_t> zero(4, 0), five = {5, 0, 0, 0};
    // All calls share one line buffer. That works because each returns its own string, copied
    // before the next call writes over it.
    auto version = [&](uint64_t seq, long thread, const std::vector<uint8_t>& word, int result) {
        return std::string(line, trace::formatIoctl(line, Stamp{seq, seq, thread, 0, 0, 4242}, HubNode::Kovish,
                                                    hub_request::kGetVersion, word.data(), word.data(),
                                                    word.size(), result, 0));
    };
    // In A thread 10 comes first, in B thread 20, and each does the same in both. Paired by first
    // appearance, 10 would meet 20 and the traces would seem to differ; paired by number they
    // agree.
    std::string a = header() + version(1, 10, zero, 33) + version(2, 20, five, 7);
    std::string b = header() + version(1, 20, five, 7) + version(2, 10, zero, 33);
    std::ostringstream out;
    EXPECT_EQ(kExitOk, trace::diffTraces(read(a).trace, read(b).trace, false, true, out)) << out.str();
    // Two runs name other threads: each in the order it first appears.
    std::string c = header() + version(1, 30, zero, 33) + version(2, 40, five, 7);
    // No thread number occurs in both, so the order of appearance decides: 10 meets 30 and 20
    // meets 40, and both pairs did the same.
    EXPECT_EQ(kExitOk, trace::diffTraces(read(a).trace, read(c).trace, false, true, out)) << out.str();
    // B starts with thread 20, which now meets 30: result 7 against 33.
    EXPECT_EQ(kExitDiffer, trace::diffTraces(read(b).trace, read(c).trace, false, true, out));
}


// Index and show agree: each event's detail is the lines `trace show`
// gives it and the item `--json` gives it; the columns are the events'.
void expectIndexAgreesWithShow(const std::string& text, const std::string& name) {
    // The index and the full reader work from the same bytes, and everything the index holds is
    // checked against the events read. A failed assert leaves this helper only, and the calling
    // test goes on.
    std::string error;
    std::unique_ptr<trace::TraceIndex> index = trace::TraceIndex::build(text.data(), text.size(), error);
    ASSERT_NE(nullptr, index) << name << ": " << error;
    trace::ReadResult whole = read(text);
    ASSERT_TRUE(whole.ok) << whole.error;
    const std::vector<trace::TraceEvent>& events = whole.trace.events;
    ASSERT_EQ(events.size(), index->size()) << name;
    std::ostringstream shownText, shownJson;
    trace::showTrace(whole.trace, false, shownText);
    trace::showTrace(whole.trace, true, shownJson);
    nlohmann::json items = nlohmann::json::parse(shownJson.str())["events"];
    // Text: the header's lines, then each event's lines in turn.
    std::string expected = shownText.str();
    std::string details;
    for (size_t i = 0; i < index->size(); ++i) {
        trace::ShownEvent shown;
        ASSERT_TRUE(index->shown(i, shown, error)) << error;
        details += shown.text;
        EXPECT_EQ(items[i], shown.item) << name << " event " << i;
        // A lane is one pair of node and thread; laneOf() gives each event the place of its lane
        // in lanes().
        const trace::Lane& lane = index->lanes()[index->laneOf()[i]];
        EXPECT_EQ(events[i].node, lane.node);
        EXPECT_EQ(events[i].thread, lane.thread);
        EXPECT_EQ(double(events[i].micros), index->startMicros()[i]);
        // The column holds floats, so the expected value is narrowed the same way before the two
        // are compared for equality.
        EXPECT_EQ(float(events[i].durMicros), index->durationMicros()[i]);
        // Bit 0 says the exchange failed, and the op stands in the bits above it. The shift binds
        // tighter than the |, so the op is moved first.
        EXPECT_EQ((events[i].result == -1 ? 1 : 0) | int(events[i].op) << 1, index->flags()[i]) << i;
        // Its kind: its request, result and errno (its line read again for a kind the index has no room for).
        if (index->kindOf()[i] != trace::kUnsortedKind) {
            const trace::ExchangeKind& kind = index->kinds()[index->kindOf()[i]];
            EXPECT_EQ(items[i].value("request", items[i]["op"].get<std::string>()), index->requestNames()[kind.request]) << i;
            EXPECT_EQ(events[i].result, kind.result) << i;
            // A kind has errno 0 unless its result is -1, so successes are not told apart by an
            // errno.
            EXPECT_EQ(events[i].result == -1 ? events[i].error : 0, kind.error) << i;
        }
    }
    // The latest end, not the end of the last event: an earlier exchange that took long can finish
    // after later ones have begun.
    uint64_t last = 0;
    for (const trace::TraceEvent& event : events) last = std::max(last, event.micros + event.durMicros);
    EXPECT_EQ(last, index->lastMicros());
    if (!events.empty()) {
        EXPECT_EQ(events[0].micros, index->firstMicros());
    }
    // Makes sure the unsigned subtraction below cannot wrap.
    ASSERT_GE(expected.size(), details.size());
    EXPECT_EQ(expected.substr(expected.size() - details.size()), details) << name;
    size_t headerLines = whole.trace.header.version >= 2 ? 2 : 1;
    // What is left in front of the events is the header alone: one line for version 1 and a
    // second, with the origin, from version 2 on.
    EXPECT_EQ(headerLines, size_t(std::count(expected.begin(), expected.end() - long(details.size()), '\n'))) << name;
}

TEST(TraceIndex, everyGoldenEventShownAsTraceShowShowsIt) {
    for (const char* name : {"scenario-v2-x86_64.jsonl", "scenario-v2-arm.jsonl", "scenario-x86_64.jsonl"}) {
        std::ifstream file(std::string(AMBRIX_GOLDEN_TRACES) + "/" + name, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty()) << name;
        // The header and 60 events, each with its newline.
        EXPECT_EQ(61, std::count(text.begin(), text.end(), '\n')) << name;
        expectIndexAgreesWithShow(text, name);
    }
}

// A block write is shown against the last IR_CONFIG_GET on its node that
// read the block: not a failed one, not one on another node; one with
// none before shows no changes. Lines saved on Windows read the same.
TEST(TraceIndex, blockWriteAgainstTheLastBlockReadOnItsNode) {
    // The three blocks differ only in byte 2, ir_disable_flags, with 1, 2 and 3. The "from" value
    // of a shown change thus tells which read the write was compared with.
    std::vector<uint8_t> first = block(7), other = block(7), in = block(7);
    first[2] = 1;
    other[2] = 2;
    in[2] = 3;
    std::string text = header() +
                       ioctlLine(1, HubNode::Kovish, hub_request::kIrConfigSetKovish, in, in, 0, 0) +
                       ioctlLine(2, HubNode::Kovish, hub_request::kIrConfigGetKovish, block(7), first, 0, 0) +
                       ioctlLine(3, HubNode::Kovish, hub_request::kIrConfigGetKovish, {}, {}, -1, EFAULT) +
                       ioctlLine(4, HubNode::Stm401, hub_request::kIrConfigGetStm401, block(7), other, 0, 0) +
                       ioctlLine(5, HubNode::Kovish, hub_request::kIrConfigSetKovish, in, in, -1, EIO) +
                       ioctlLine(6, HubNode::Stm401, hub_request::kIrConfigSetStm401, in, in, 0, 0);
    // The second form has other line ends and a mark in front, so each line starts at another
    // offset; the answers must stay the same.
    for (const std::string& saved : {text, windowsSaved(text)}) {
        expectIndexAgreesWithShow(saved, "block writes");
        std::string error;
        std::unique_ptr<trace::TraceIndex> index = trace::TraceIndex::build(saved.data(), saved.size(), error);
        ASSERT_NE(nullptr, index) << error;
        // SIZE_MAX stands for no read. Event 0 is a write with nothing before it.
        EXPECT_EQ(SIZE_MAX, index->blockReadBefore(0));
        // Going back from the write at 4, event 3 is on another node and event 2 failed, which
        // leaves event 1.
        EXPECT_EQ(1u, index->blockReadBefore(4));
        EXPECT_EQ(3u, index->blockReadBefore(5));
        EXPECT_EQ(SIZE_MAX, index->blockReadBefore(1)) << "a read has none";
        trace::ShownEvent shown;
        ASSERT_TRUE(index->shown(4, shown, error)) << error;
        EXPECT_EQ("ir_disable_flags", shown.item["not_applied"][0]["member"]);
        // 1 is what event 1 read on this node; 2 would mean that the read on the other node had
        // been used.
        EXPECT_EQ(1, shown.item["not_applied"][0]["from"]);
        // One thread on two nodes makes two lanes, numbered as they first appear, so Stm401, first
        // seen at event 3, is the second.
        ASSERT_EQ(2u, index->lanes().size()) << "a node and a thread each";
        EXPECT_EQ(HubNode::Stm401, index->lanes()[1].node);
        EXPECT_EQ(trace::kEventFailed | int(trace::Op::Ioctl) << trace::kEventOpShift, index->flags()[2]);
    }
}

TEST(TraceIndex, badInputIsTheReadersMessage) {
    std::vector<uint8_t> word(4, 0);
    std::string one = ioctlLine(1, HubNode::Kovish, hub_request::kGetVersion, word, word, 33, 0);
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {header() + one + replace(one, "\"seq\":1", "\"seq\":3"), "line 3: sequence number 3 where 2"},
        {"", "line 1: empty: no header"},
        {header() + one + "{\n", "line 3: "},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(nullptr, trace::TraceIndex::build(c.text.data(), c.text.size(), error));
        // The message must start with these words, with nothing in front, as a text in memory has
        // no path to name.
        EXPECT_EQ(0u, error.find(c.error)) << error;
    }
    // A torn last line is said, and the whole ones before it are indexed.
    std::string torn = header() + one + one.substr(0, 20);
    std::string error;
    std::unique_ptr<trace::TraceIndex> index = trace::TraceIndex::build(torn.data(), torn.size(), error);
    ASSERT_NE(nullptr, index) << error;
    EXPECT_EQ(1u, index->size());
    EXPECT_NE(std::string::npos, index->warning().find("line 3: truncated")) << index->warning();
}

// Where two traces part, with the indexes of the first exchanges that
// differ in each trace's own order, and trace diff's own words.
TEST(TraceIndex, firstPartingPointOfTwoTraces) {
    char line[trace::kMaxLineLength];
    // Event lines that differ only in number, thread and result, so the result decides where two
    // traces part.
    auto version = [&](uint64_t seq, long thread, int result) {
        std::vector<uint8_t> word(4, 0);
        return std::string(line, trace::formatIoctl(line, Stamp{seq, seq, thread, 0, 0, 4242}, HubNode::Kovish,
                                                    hub_request::kGetVersion, word.data(), word.data(),
                                                    word.size(), result, 0));
    };
    std::string a = header() + version(1, 10, 1) + version(2, 20, 2) + version(3, 10, 3);
    struct Case {
        std::string b;
        bool perThread;
        int status;
        bool parted;
        // Places in each trace counted from 0, both 0 when nothing parts. When one trace ends
        // first, its place is one past its last event: against a B of one exchange that is 1, and
        // against a B with a fourth it is 3 for A.
        size_t firstA, firstB;
    } cases[] = {
        {a, false, kExitOk, false, 0, 0},
        {header() + version(1, 10, 1) + version(2, 20, 9) + version(3, 10, 3), false, kExitDiffer, true, 1, 1},
        // Thread 10's exchanges first in each, then thread 20's: A's #2 against B's #1.
        {header() + version(1, 20, 9) + version(2, 10, 1) + version(3, 10, 3), true, kExitDiffer, true, 1, 0},
        {header() + version(1, 10, 1), false, kExitDiffer, true, 1, 1},
        {a + version(4, 10, 4), false, kExitDiffer, true, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        trace::TraceDiff diff = trace::diffTraceTexts(a.data(), a.size(), c.b.data(), c.b.size(), c.perThread);
        EXPECT_EQ(c.status, diff.status) << diff.problems;
        EXPECT_EQ(c.parted, diff.parted);
        EXPECT_EQ(c.firstA, diff.a);
        EXPECT_EQ(c.firstB, diff.b);
        std::ostringstream text, asJson;
        EXPECT_EQ(c.status, trace::diffTraces(read(a).trace, read(c.b).trace, false, c.perThread, text));
        trace::diffTraces(read(a).trace, read(c.b).trace, true, c.perThread, asJson);
        // The diff made from the raw texts must give the same words and the same JSON as the one
        // made from traces already read, so the two cannot drift apart.
        EXPECT_EQ(text.str(), diff.text);
        EXPECT_EQ(asJson.str(), diff.json.dump() + "\n");
    }
    // The last line has its newline, so it is not taken for a torn one: it is a whole line that is
    // wrong, and the comparison is refused with the reader's message.
    std::string bad = header() + version(1, 10, 1) + "{}\n";
    trace::TraceDiff refused = trace::diffTraceTexts(a.data(), a.size(), bad.data(), bad.size(), false);
    EXPECT_EQ(kExitBadInput, refused.status);
    EXPECT_NE(std::string::npos, refused.problems.find("line 3: ")) << refused.problems;
}

}  // namespace
