/*
 * Prints a trace as text or JSON, and compares two traces up to the first exchange where they
 * part. runTraceShow and runTraceDiff read the files, send read errors to `err` and return the
 * result code; showTrace and diffTraces do the work on traces already read. showTrace goes through
 * the events in order and carries the last configuration block read on each node from one event to
 * the next, so the order of events matters to what it prints. diffTraces pairs events by position,
 * not by time or number.
 */
#include "trace/trace_view.h"

#include <string.h>

#include <algorithm>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>

#include "diagnostics/replies.h"
#include "hub/register_table.h"
#include "hub/request_codes.h"
#include "trace/members.h"
#include "trace/trace_format.h"

namespace trace {
namespace {

using nlohmann::json;

// Gives eight digits, zeros in front: 0x1f becomes "0000001f". The width holds for the next value
// written only, which is enough for this single one.
std::string hex32(uint32_t value) {
    std::ostringstream text;
    text << std::hex << std::setw(8) << std::setfill('0') << value;
    return text.str();
}

std::string errorText(int error) {
    const char* name = errnoName(error);
    return std::string(name != nullptr ? name : std::to_string(error)) + " (" + strerror(error) + ")";
}

// Null when the table has no row for this node and code, so callers test it before use.
const hub_request::Row* rowOf(const TraceEvent& event) { return hub_request::find(event.node, event.code); }

bool isRequest(const TraceEvent& event, hub_request::Request request) {
    const hub_request::Row* row = rowOf(event);
    // The op is tested because access and open events have a `code` as well, left at 0, which must
    // not be taken for a request.
    return event.op == Op::Ioctl && row != nullptr && row->request == request;
}

std::string outcomeText(const TraceEvent& event) {
    if (event.result == -1) return "failed, " + errorText(event.error);
    // The order of the cases matters. A descriptor of 0 is a good open and must not read "ok", and
    // a version of 0 must read "version 0", so both are settled before the plain test for 0.
    if (event.op == Op::Open) return "opened";
    if (isRequest(event, hub_request::Request::GetVersion) && event.result >= 0) {
        return "version " + std::to_string(event.result);
    }
    if (event.result == 0) return "ok";
    return "result " + std::to_string(event.result) + " (neither 0 nor -1)";
}

// A null `row` means the event is no register frame, or one whose register is not in the table.
// `names` is filled for decoded reads only and then runs parallel to `values`; for a write it
// stays empty.
struct FrameView {
    const RegisterRow* row = nullptr;
    std::vector<long> values;  // write: the payload values; read: the reply decoded
    std::vector<std::string> names;
};

FrameView frameOf(const TraceEvent& event) {
    FrameView view;
    bool write = isRequest(event, hub_request::Request::RegWrite);
    bool read = isRequest(event, hub_request::Request::RegRead);
    // The size test also covers a call made without a buffer, and comes before in[1] and in[3] are
    // used for the lookup.
    if ((!write && !read) || event.in.size() < kFrameHeaderSize) return view;
    view.row = findRegister(event.node, write ? FrameDirection::Write : FrameDirection::Read, event.in[1], event.in[3]);
    if (view.row == nullptr) return view;
    // A write's values come from what was sent, so they are shown even when the call failed. A
    // read has values only after result 0, since they come from the reply.
    if (write) {
        for (size_t i = 0; i < view.row->valueCount; ++i) {
            uint8_t first = event.in[kFrameHeaderSize + 2 * i];
            uint8_t second = event.in[kFrameHeaderSize + 2 * i + 1];
            // The row says which byte is the high one: the bytes 01 2c are 300 in big-endian order
            // and 0x2c01 = 11265 in little-endian order.
            uint16_t value = view.row->order == ByteOrder::BigEndian ? uint16_t(first << 8 | second)
                                                                     : uint16_t(second << 8 | first);
            // Payload values are signed 16-bit numbers: 0xfffe is shown as -2, not 65534.
            view.values.push_back(static_cast<int16_t>(value));
        }
    } else if (event.result == 0) {
        // Registers are told apart by the address of their row, so findRegister has to return
        // pointers into kRegisters itself. A read of a register other than the two handled here
        // keeps its row but gets no values.
        if (view.row == &kRegisters[kLedAnalyticsRegister]) {
            int32_t fields[kLedAnalyticsFieldCount];
            decodeLedAnalytics(event.out.data(), fields);
            for (size_t i = 0; i < kLedAnalyticsFieldCount; ++i) {
                view.values.push_back(fields[i]);
                view.names.push_back(kLedAnalyticsFields[i]);
            }
        } else if (view.row == &kRegisters[kStateInformationRegister]) {
            int32_t fields[kStateInformationFieldCount];
            decodeStateInformation(event.out.data(), fields);
            for (size_t i = 0; i < kStateInformationFieldCount; ++i) {
                view.values.push_back(fields[i]);
                view.names.push_back(kStateInformationFields[i]);
            }
        }
    }
    return view;
}

struct Change {
    std::string member;
    uint32_t from;
    uint32_t to;
};

// What an IR_CONFIG_SET changes against the block the preceding
// IR_CONFIG_GET on its node returned: members first, then any other byte.
std::vector<Change> blockChanges(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, HubNode node) {
    std::vector<Change> changes;
    std::vector<bool> covered(after.size(), false);
    std::vector<BlockValue> old = blockValues(before, node);
    std::vector<BlockValue> now = blockValues(after, node);
    // The layout follows config_version; when that changes, bytes are compared.
    bool sameLayout = old.size() == now.size();
    // Two blocks count as laid out alike when they have the same number of members at the same
    // offsets. The loop stops at the first mismatch.
    for (size_t i = 0; sameLayout && i < now.size(); ++i) {
        sameLayout = old[i].offset == now[i].offset;
    }
    if (sameLayout) {
        for (size_t i = 0; i < now.size(); ++i) {
            // Marks the member's bytes as dealt with: a change in a two-byte member at offset 6 is
            // listed once, by value, and bytes 6 and 7 are not listed again below.
            for (size_t b = 0; b < now[i].width; ++b) covered[now[i].offset + b] = true;
            if (old[i].value != now[i].value) changes.push_back({now[i].name, old[i].value, now[i].value});
        }
    }
    // When the layouts differ nothing is marked as covered, so each changed byte gets its own
    // entry, named by the new block's layout.
    for (size_t offset = 0; offset < after.size(); ++offset) {
        if (!covered[offset] && before[offset] != after[offset]) {
            changes.push_back({blockMember(after, offset, node), before[offset], after[offset]});
        }
    }
    return changes;
}

std::string nodesText(unsigned present) {
    std::string text;
    for (int n = 0; n < kHubNodeCount; ++n) {
        if ((present & (1u << n)) == 0) continue;
        text += (text.empty() ? "" : " ") + std::string(nodePath(static_cast<HubNode>(n)));
    }
    return text.empty() ? "none" : text;
}

// The fraction is padded to six digits with zeros: 1000042 microseconds become "1.000042s".
std::string seconds(uint64_t micros) {
    std::ostringstream text;
    text << micros / 1000000 << '.' << std::setw(6) << std::setfill('0') << micros % 1000000 << 's';
    return text.str();
}

// For each IR_CONFIG_SET, the block of the last IR_CONFIG_GET on its node.
struct LastBlocks {
    std::vector<uint8_t> block[kHubNodeCount];

    const std::vector<uint8_t>* before(const TraceEvent& event) {
        const std::vector<uint8_t>& last = block[static_cast<int>(event.node)];
        // Null until a block has been stored for the node. The pointer leads into this object, and
        // a later see() on the same node changes what it points to.
        return last.empty() ? nullptr : &last;
    }
    void see(const TraceEvent& event) {
        // Only a successful read replaces the block. A set does not, so two sets after one read
        // are both compared with what that read returned, and a failed read leaves the older block
        // in place.
        if (isRequest(event, hub_request::Request::IrConfigGet) && event.result == 0) {
            block[static_cast<int>(event.node)] = event.out;
        }
    }
};

json headerJson(const TraceHeader& header) {
    // Made as an array up front, so a header with no nodes present gives [] and not null.
    json nodes = json::array();
    for (int n = 0; n < kHubNodeCount; ++n) {
        if ((header.presentNodes & (1u << n)) != 0) nodes.push_back(nodePath(static_cast<HubNode>(n)));
    }
    return {{"version", header.version}, {"tool", header.tool}, {"arch", header.arch},
            {"source", header.source}, {"nodes", nodes}, {"tables", hex32(header.tables)}};
}

}  // namespace

// `item` is built for each event in text mode too, because the text lines take the outcome and
// byte order from it and test its keys to decide which extra lines to print.
void showTrace(const Trace& trace, bool asJson, std::ostream& out) {
    const TraceHeader& header = trace.header;
    json events = json::array();
    if (!asJson) {
        out << "trace format " << header.version << ", written by the " << header.source << " of version "
            << header.tool << " on " << header.arch << "; nodes present: " << nodesText(header.presentNodes)
            << "; " << trace.events.size() << " events\n";
    }
    LastBlocks blocks;
    for (const TraceEvent& event : trace.events) {
        json item = {{"seq", event.seq}, {"t_us", event.micros}, {"thread", event.thread},
                     {"op", opName(event.op)}, {"node", nodePath(event.node)}, {"result", event.result}};
        if (event.result == -1) {
            const char* name = errnoName(event.error);
            item["errno"] = name != nullptr ? name : std::to_string(event.error);
            item["error"] = strerror(event.error);
        }
        item["outcome"] = outcomeText(event);
        std::ostringstream what;
        std::vector<Change> changes;
        if (event.op == Op::Access) {
            char mode[128];
            formatAccessMode(event.mode, mode, sizeof mode);
            item["mode"] = mode;
            what << "exists? " << mode;
        } else if (event.op == Op::Open) {
            char flags[128];
            formatOpenFlags(event.flags, flags, sizeof flags);
            item["flags"] = flags;
            what << "open " << flags;
        } else {
            item["request"] = event.name;
            item["code"] = hex32(event.code);
            what << event.name;
            // All unknown requests share one name, so the code is added to tell them apart.
            if (event.name == kUnknownRequest) what << " 0x" << hex32(event.code);
            FrameView frame = frameOf(event);
            if (frame.row != nullptr) {
                item["register"] = frame.row->name;
                item["length_byte"] = frame.row->lengthByte;
                what << ' ' << frame.row->name << " length " << int(frame.row->lengthByte);
                if (frame.row->direction == FrameDirection::Write) {
                    item["byte_order"] = frame.row->order == ByteOrder::BigEndian ? "big-endian" : "little-endian";
                    item["values"] = frame.values;
                    what << ", " << item["byte_order"].get<std::string>() << ':';
                    for (long value : frame.values) what << ' ' << value;
                } else if (!frame.values.empty()) {
                    json reply = json::object();
                    for (size_t i = 0; i < frame.values.size(); ++i) reply[frame.names[i]] = frame.values[i];
                    item["reply"] = reply;
                }
            }
            if (isRequest(event, hub_request::Request::IrConfigGet) && event.result == 0) {
                item["config_version"] = event.out[1];
            }
            if (isRequest(event, hub_request::Request::IrConfigSet)) {
                const std::vector<uint8_t>* before = blocks.before(event);
                if (before != nullptr) {
                    changes = blockChanges(*before, event.in, event.node);
                    json list = json::array();
                    for (const Change& change : changes) {
                        list.push_back({{"member", change.member}, {"from", change.from}, {"to", change.to}});
                    }
                    // An empty list means the block was compared and nothing differed; with no
                    // earlier block to compare, the key is left out altogether. The text output
                    // relies on that difference below.
                    item["changed"] = list;
                }
            }
        }
        // Must stay ahead of the `continue` for JSON, or that mode would never store a block and
        // would show no changes.
        blocks.see(event);
        if (asJson) {
            events.push_back(item);
            continue;
        }
        out << '#' << event.seq << "  " << seconds(event.micros) << "  " << nodePath(event.node) << "  "
            << what.str() << ": " << item["outcome"].get<std::string>();
        if (item.contains("config_version")) out << ", config_version " << int(event.out[1]);
        out << '\n';
        if (item.contains("reply")) {
            // In reply order, as the register holds them: a JSON object
            // would list them by name.
            FrameView frame = frameOf(event);
            out << "      reply:";
            for (size_t i = 0; i < frame.values.size(); ++i) {
                out << ' ' << frame.names[i] << '=' << frame.values[i];
            }
            out << '\n';
        }
        if (item.contains("changed")) {
            if (changes.empty()) out << "      no member changed against the block read before\n";
            for (const Change& change : changes) {
                out << "      " << change.member << ": " << change.from << " -> " << change.to << '\n';
            }
        }
    }
    // JSON is written as one document after the last event, so nothing appears on `out` in that
    // mode before then.
    if (asJson) out << json{{"header", headerJson(header)}, {"events", events}}.dump(1) << '\n';
}

namespace {

// `byte` is -1 unless the difference is inside a buffer, where it is the offset of the first
// differing byte. `member` stays empty when no name could be given.
struct Difference {
    std::string field;
    json a;
    json b;
    long byte = -1;
    std::string member;
};

// Records at most one difference per buffer. Where one buffer is the start of the other, the
// shorter side shows "end": 01 02 03 against 01 02 gives byte 2, with A 3 and B "end".
void compareBytes(const char* field, const TraceEvent& a, const TraceEvent& b, const std::vector<uint8_t>& x,
                  const std::vector<uint8_t>& y, std::vector<Difference>& out) {
    if (x == y) return;
    Difference d;
    d.field = field;
    size_t n = 0;
    while (n < x.size() && n < y.size() && x[n] == y[n]) ++n;
    d.byte = static_cast<long>(n);
    d.a = n < x.size() ? json(x[n]) : json("end");
    d.b = n < y.size() ? json(y[n]) : json("end");
    // What an offset means depends on node and code, so a member is named only when both sides
    // agree on them. The name is looked up in A's buffer, and is left out if that one ends before
    // the differing byte.
    if (a.node == b.node && a.code == b.code) {
        const std::vector<uint8_t>& buffer = std::string(field) == "in" ? a.in : a.out;
        if (n < buffer.size()) d.member = bufferMember(a.node, a.code, a.in, buffer, n);
    }
    out.push_back(d);
}

// Sequence number, time and thread are not compared, so two runs with the same exchanges agree
// whatever their timing. The `unchanged` mark isn't either: a line that spells out the same bytes
// in `out` counts as equal to one that uses the mark.
std::vector<Difference> differences(const TraceEvent& a, const TraceEvent& b) {
    std::vector<Difference> out;
    auto field = [&](const char* name, const json& x, const json& y) {
        if (x != y) out.push_back({name, x, y, -1, ""});
    };
    field("op", opName(a.op), opName(b.op));
    field("node", nodePath(a.node), nodePath(b.node));
    // The remaining fields depend on the op, so past this point they would have no counterpart.
    if (a.op != b.op) return out;
    if (a.op == Op::Access) field("mode", a.mode, b.mode);
    if (a.op == Op::Open) {
        char x[128], y[128];
        formatOpenFlags(a.flags, x, sizeof x);
        formatOpenFlags(b.flags, y, sizeof y);
        field("flags", x, y);
        // The descriptor's number is the process's business, not the hub's.
        field("result", a.result == -1 ? json(-1) : json("a descriptor"), b.result == -1 ? json(-1) : json("a descriptor"));
    } else {
        field("result", a.result, b.result);
    }
    // If only one side failed, the result has already been recorded as different, and the other
    // side has no errno to set against it.
    if (a.result == -1 && b.result == -1) {
        const char* x = errnoName(a.error);
        const char* y = errnoName(b.error);
        field("errno", x != nullptr ? x : std::to_string(a.error), y != nullptr ? y : std::to_string(b.error));
    }
    if (a.op == Op::Ioctl) {
        field("code", hex32(a.code), hex32(b.code));
        compareBytes("in", a, b, a.in, b.in, out);
        compareBytes("out", a, b, a.out, b.out, out);
    }
    return out;
}

std::string describe(const TraceEvent& event) {
    std::string text = std::string(opName(event.op)) + " " + nodePath(event.node);
    if (event.op == Op::Ioctl) text += " " + event.name;
    return text;
}

}  // namespace

namespace {

// The events of each thread in turn, threads in the order they first appear.
Trace byThread(const Trace& trace) {
    Trace sorted{trace.header, {}};
    // Searched in order and appended to, so threads keep the order of their first event: events on
    // threads 7, 9, 7 come out as 7, 7, 9. The copies keep their `line`, so reports still point
    // into the file.
    std::vector<long> threads;
    for (const TraceEvent& event : trace.events) {
        if (std::find(threads.begin(), threads.end(), event.thread) == threads.end()) threads.push_back(event.thread);
    }
    for (long thread : threads) {
        for (const TraceEvent& event : trace.events) {
            if (event.thread == thread) sorted.events.push_back(event);
        }
    }
    return sorted;
}

}  // namespace

// Stops at the first pair that differs and reports all the differences found in that pair. Returns
// kTracesAgree only if each pair matches and both traces have the same length.
int diffTraces(const Trace& first, const Trace& second, bool asJson, bool perThread, std::ostream& out) {
    // The sorted copies are made only when asked for, and live to the end of the function because
    // `a` and `b` may refer to them. Threads are matched by order of appearance, not by number.
    // One extra event on A's first thread therefore shifts the pairs that follow it.
    Trace sortedA = perThread ? byThread(first) : Trace{};
    Trace sortedB = perThread ? byThread(second) : Trace{};
    const Trace& a = perThread ? sortedA : first;
    const Trace& b = perThread ? sortedB : second;
    size_t common = std::min(a.events.size(), b.events.size());
    for (size_t i = 0; i < common; ++i) {
        std::vector<Difference> found = differences(a.events[i], b.events[i]);
        if (found.empty()) continue;
        const TraceEvent& x = a.events[i];
        const TraceEvent& y = b.events[i];
        if (asJson) {
            json fields = json::array();
            for (const Difference& d : found) {
                json f = {{"field", d.field}, {"a", d.a}, {"b", d.b}};
                if (d.byte >= 0) f["byte"] = d.byte;
                if (!d.member.empty()) f["member"] = d.member;
                fields.push_back(f);
            }
            // The exchange number is the position in the compared order, counted from 1; with
            // perThread it can differ from the event's own sequence number, and the lines lead
            // back to the files. Two bare numbers in braces become a JSON list, as the first is
            // not a string.
            out << json{{"agree", false}, {"exchange", i + 1}, {"lines", {x.line, y.line}}, {"fields", fields}}.dump()
                << '\n';
            return kTracesPart;
        }
        out << "the traces part at exchange #" << i + 1 << " (A line " << x.line << ", B line " << y.line
            << "): A " << describe(x) << ", B " << describe(y) << '\n';
        for (const Difference& d : found) {
            out << "  " << d.field << ": ";
            if (d.byte >= 0) {
                out << "first differing byte " << d.byte << " (A " << d.a.dump() << ", B " << d.b.dump() << ")";
                if (!d.member.empty()) out << ", in " << d.member;
            } else {
                out << "A " << d.a.dump() << ", B " << d.b.dump();
            }
            out << '\n';
        }
        return kTracesPart;
    }
    if (a.events.size() != b.events.size()) {
        const Trace& longer = a.events.size() > b.events.size() ? a : b;
        // `common` is the shorter length, so it indexes the first event without a partner: with 5
        // and 3 events that is index 3, reported as exchange #4.
        const TraceEvent& next = longer.events[common];
        if (asJson) {
            // "exchanges" holds both lengths here, but a single number when the traces agree.
            // json::array keeps "fields" a list though it has one entry, the shape it has for a
            // differing pair.
            out << json{{"agree", false}, {"exchange", common + 1}, {"exchanges", {a.events.size(), b.events.size()}},
                        {"fields", json::array({{{"field", "end"}, {"a", a.events.size()}, {"b", b.events.size()}}})}}
                       .dump()
                << '\n';
        } else {
            out << "the traces part at exchange #" << common + 1 << ": " << (&longer == &a ? "A" : "B")
                << " goes on (" << describe(next) << ", line " << next.line << "), "
                << (&longer == &a ? "B" : "A") << " ends after " << common << " events\n";
        }
        return kTracesPart;
    }
    if (asJson) {
        out << json{{"agree", true}, {"exchanges", common}}.dump() << '\n';
    } else {
        out << "the traces agree: " << common << " events\n";
    }
    return kTracesAgree;
}

int runTraceShow(const std::string& path, bool asJson, std::ostream& out, std::ostream& err) {
    ReadResult read = readTraceFile(path);
    if (!read.ok) {
        // The message already starts with the path, put there by readTraceFile. Nothing has been
        // written to `out` at this point.
        err << read.error << '\n';
        return kBadTraceInput;
    }
    showTrace(read.trace, asJson, out);
    return kTracesAgree;
}

int runTraceDiff(const std::string& a, const std::string& b, bool asJson, bool perThread, std::ostream& out,
                 std::ostream& err) {
    // Both files are read before either result is tested, so when both are bad one run reports
    // both errors.
    ReadResult x = readTraceFile(a);
    ReadResult y = readTraceFile(b);
    if (!x.ok || !y.ok) {
        if (!x.ok) err << x.error << '\n';
        if (!y.ok) err << y.error << '\n';
        return kBadTraceInput;
    }
    return diffTraces(x.trace, y.trace, asJson, perThread, out);
}

}  // namespace trace
