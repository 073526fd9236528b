/*
 * Renders trace events as text or JSON and finds where two traces first differ. For showing, an
 * event is first reduced to its facts (its register frame, and what a block write changes against
 * the last block read on its node), and both output forms are written from those facts so that
 * they agree. For comparing, two event sources, held in memory or read from a file, are pulled in
 * step; the result is one record of the parting, from which the text, the JSON and the exit status
 * are all made. Sources end in the same way on bad input as at a true end, so a comparison made
 * from readers counts only once both readers say they are ok.
 */
#include "trace/read/trace_view.h"

#include <string.h>

#include <algorithm>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/diagnostics/replies.h"
#include "core/hub/register_table.h"
#include "core/hub/request_codes.h"
#include "trace/read/members.h"
#include "trace/read/trace_frames.h"
#include "trace/write/ring_layout.h"
#include "trace/write/trace_format.h"

namespace trace {
namespace {

using nlohmann::json;

// Always eight digits and no "0x": 0x2a gives "0000002a". Text that wants the prefix writes it
// itself.
std::string hex32(uint32_t value) {
    std::ostringstream text;
    text << std::hex << std::setw(8) << std::setfill('0') << value;
    return text.str();
}

// Gives the symbol and the system's wording, as in "ENODEV (No such device)"; a number without a
// symbol stands in for it.
std::string errorText(int error) {
    const char* name = errnoName(error);
    return std::string(name != nullptr ? name : std::to_string(error)) + " (" + strerror(error) + ")";
}

const hub_request::Row* rowOf(const TraceEvent& event) { return hub_request::find(event.node, event.code); }

// Goes by node and code through the request table, not by the name on the line. A code without a
// row there matches no request.
bool isRequest(const TraceEvent& event, hub_request::Request request) {
    const hub_request::Row* row = rowOf(event);
    return event.op == Op::Ioctl && row != nullptr && row->request == request;
}

}  // namespace

// A read that did not return 0 is left out, because its `out` is then not taken as a block that
// later writes can be compared with.
bool readsBlock(const TraceEvent& event) {
    return isRequest(event, hub_request::Request::IrConfigGet) && event.result == 0;
}

// Failed writes count too, unlike failed reads: the view still tells what such a write would have
// changed.
bool writesBlock(const TraceEvent& event) { return isRequest(event, hub_request::Request::IrConfigSet); }

// The order of the tests matters. -1 is a failure for any operation; after that an open's result
// is a descriptor and a version request's result is the version, so both must be told apart before
// 0 is read as "ok". A version of 0 is therefore shown as "version 0".
std::string outcomeOf(const TraceEvent& event) {
    if (event.result == -1) return "failed, " + errorText(event.error);
    if (event.op == Op::Open) return "opened";
    if (isRequest(event, hub_request::Request::GetVersion) && event.result >= 0) {
        return "version " + std::to_string(event.result);
    }
    if (event.result == 0) return "ok";
    return "result " + std::to_string(event.result) + " (neither 0 nor -1)";
}

namespace {

// Holds either a whole member's values or, for a byte that no compared member covers, the two
// values of that single byte.
struct Change {
    std::string member;
    uint32_t from;
    uint32_t to;
};

// What an IR_CONFIG_SET changes against the block the preceding
// IR_CONFIG_GET on its node returned: members first, then any other byte.
std::vector<Change> blockChanges(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, HubNode node) {
    // `before` and `after` must be equally long: the last loop indexes both up to the size of
    // `after`. factsOf() checks this before it calls.
    std::vector<Change> changes;
    std::vector<bool> covered(after.size(), false);
    std::vector<BlockValue> old = blockValues(before, node);
    std::vector<BlockValue> now = blockValues(after, node);
    // The layout follows config_version; when that changes, bytes are compared.
    bool sameLayout = old.size() == now.size();
    // An equal number of members is not enough, since they could sit at other offsets. The loop
    // stops at the first offset that differs.
    for (size_t i = 0; sameLayout && i < now.size(); ++i) {
        sameLayout = old[i].offset == now[i].offset;
    }
    if (sameLayout) {
        for (size_t i = 0; i < now.size(); ++i) {
            // Marked whether or not the value changed, so that the byte loop below does not report
            // part of a member a second time.
            for (size_t b = 0; b < now[i].width; ++b) covered[now[i].offset + b] = true;
            if (old[i].value != now[i].value) changes.push_back({now[i].name, old[i].value, now[i].value});
        }
    }
    // When the layouts differ nothing is marked covered, so each differing byte becomes a change
    // of its own, named by the layout of the new block.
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
        // Bit n stands for node n, so a mask of 5 names nodes 0 and 2, and a mask of 0 gives
        // "none".
        if ((present & (1u << n)) == 0) continue;
        text += (text.empty() ? "" : " ") + std::string(nodePath(static_cast<HubNode>(n)));
    }
    return text.empty() ? "none" : text;
}

std::string seconds(uint64_t micros) {
    char text[32];
    snprintf(text, sizeof text, "%llu.%06llus", static_cast<unsigned long long>(micros / 1000000),
             static_cast<unsigned long long>(micros % 1000000));
    return text;
}

// For each IR_CONFIG_SET, the block of the last IR_CONFIG_GET on its node.
struct LastBlocks {
    // One slot a node, so a read on one node leaves the others' blocks alone. An empty slot means
    // that no block has been read there yet.
    std::vector<uint8_t> block[kHubNodeCount];

    const std::vector<uint8_t>* before(const TraceEvent& event) {
        const std::vector<uint8_t>& last = block[static_cast<int>(event.node)];
        return last.empty() ? nullptr : &last;
    }
    // Only a successful read replaces the block. A write does not, even one that succeeded, so two
    // writes after one read are both compared with that read and not with each other.
    void see(const TraceEvent& event) {
        if (readsBlock(event)) block[static_cast<int>(event.node)] = event.out;
    }
};

}  // namespace

// An object without keys when the trace was not merged, cut or renumbered; the stats report tests
// for that to leave "origins" out altogether.
json originsJson(const TraceOrigins& origins) {
    json item = json::object();
    if (origins.mergedTraces != 0) {
        json inputs = json::array();
        for (const TraceOrigins::Input& input : origins.merged) {
            json one = {{"process", input.process}, {"arch", input.arch}, {"start_utc", input.startUtc}};
            if (input.pid != 0) one["pid"] = input.pid;
            if (!input.bootId.empty()) one["boot_id"] = input.bootId;
            inputs.push_back(one);
        }
        item["merged"] = {{"traces", origins.mergedTraces}, {"inputs", inputs}};
    }
    if (origins.cut) {
        item["cut"] = {{"source", origins.cutSource}, {"from", origins.cutFrom}};
        // A `cutTo` of 0 means the cut ran to the end of its source, which is told by leaving "to"
        // out rather than by writing 0.
        if (origins.cutTo != 0) item["cut"]["to"] = origins.cutTo;
    }
    if (origins.renumbered) item["renumbered"] = true;
    return item;
}

json headerJson(const TraceHeader& header) {
    json nodes = json::array();
    for (int n = 0; n < kHubNodeCount; ++n) {
        if ((header.presentNodes & (1u << n)) != 0) nodes.push_back(nodePath(static_cast<HubNode>(n)));
    }
    json item = {{"version", header.version}, {"tool", header.tool}, {"arch", header.arch},
                 {"source", header.source}, {"nodes", nodes}, {"tables", hex32(header.tables)}};
    // Older traces do not carry these fields, so their keys are left out instead of being shown as
    // empty or 0.
    if (header.version >= 2) {
        item["clock"] = header.clock;
        item["clock_start_us"] = header.clockStartMicros;
        if (header.boottimeStartMicros) item["boottime_us"] = *header.boottimeStartMicros;
        item["start_utc"] = header.startUtc;
        item["kernel"] = header.kernel;
        item["process"] = header.process;
        if (!header.buildFingerprint.empty()) item["build_fingerprint"] = header.buildFingerprint;
    }
    if (header.pid != 0) item["pid"] = header.pid;
    if (!header.bootId.empty()) item["boot_id"] = header.bootId;
    // The keys for the origins are merged into the header object itself and not nested under one
    // of their own.
    item.update(originsJson(header.origins));
    return item;
}

namespace {

// Shows events as they come: what it holds is the last block read on
// each node, not the trace.
class TraceShow {
public:
    TraceShow(bool asJson, bool who, std::ostream& out) : asJson_(asJson), who_(who), out_(out) {}

    // Must come before event() and end(), which use the copy of the header made here. `count` is
    // needed up front because the text form prints it in its first line; the JSON form does not
    // use it.
    void begin(const TraceHeader& header, size_t count) {
        header_ = header;
        if (asJson_) {
            // The layout of one JSON document dumped with an indent of 1,
            // written an event at a time.
            out_ << "{\n \"events\": [";
            return;
        }
        out_ << "trace format " << header.version << ", written by the " << header.source << " of version "
             << header.tool << " on " << header.arch << "; nodes present: " << nodesText(header.presentNodes)
             << "; " << count << " events\n";
        if (header.version >= 2) {
            out_ << "recorded by " << header.process << " from " << header.startUtc << " on " << header.clock << " (at "
                 << seconds(header.clockStartMicros) << "), kernel " << header.kernel;
            if (!header.buildFingerprint.empty()) out_ << ", build " << header.buildFingerprint;
            out_ << "; each exchange: its start, how long it took\n";
        }
    }

    void event(const TraceEvent& event);

    void end() {
        if (!asJson_) return;
        // "header" is written last because this JSON type keeps its keys sorted, and "events"
        // sorts before "header". Without any event the bracket closes on the same line, as a dump
        // writes an empty array.
        out_ << (any_ ? "\n ]" : "]") << ",\n \"header\": " << indented(headerJson(header_).dump(1), 1) << "\n}\n";
    }

private:
    // Shifts the lines after the first, which continues a line already begun. Every newline in
    // dumped JSON is layout, since those inside strings are escaped, so no value is altered. An
    // event sits two levels deep and is shifted by 2, the header by 1.
    static std::string indented(const std::string& text, size_t by) {
        std::string shifted;
        for (char c : text) {
            shifted += c;
            if (c == '\n') shifted.append(by, ' ');
        }
        return shifted;
    }

    bool asJson_;
    bool who_;
    std::ostream& out_;
    TraceHeader header_;
    LastBlocks blocks_;
    bool any_ = false;
};

}  // namespace

namespace {

// What an event's text and its JSON item both say.
struct EventFacts {
    FrameView frame;              // a known register frame's
    bool configVersion = false;   // a block read: the block's version, out[1]
    bool compared = false;        // a block write, against the block read before it
    bool failedSet = false;       // a block write that failed, which changed nothing on the hub
    std::vector<Change> changes;  // when compared
    // True for a known register frame that is not a write and has values to show. Both output
    // forms ask this, so they show a reply for the same events.
    bool reply() const { return frame.row != nullptr && frame.row->direction != FrameDirection::Write && !frame.values.empty(); }
};

// The one place where an event is interpreted for showing. `before` may be null or empty, which
// means there is nothing to compare with; then `compared` stays false, which is not the same as a
// comparison that found no change.
EventFacts factsOf(const TraceEvent& event, const std::vector<uint8_t>* before) {
    EventFacts facts;
    facts.failedSet = writesBlock(event) && event.result == -1;
    if (event.op != Op::Ioctl) return facts;
    facts.frame = frameOf(event);
    // The size test guards `out[1]`, which both output forms read without a further check once
    // this is true.
    facts.configVersion = isRequest(event, hub_request::Request::IrConfigGet) && event.result == 0 && event.out.size() > 1;
    // Blocks of different sizes are not compared at all, as blockChanges() walks the two by one
    // index.
    if (writesBlock(event) && before != nullptr && !before->empty() && event.in.size() == before->size()) {
        facts.compared = true;
        facts.changes = blockChanges(*before, event.in, event.node);
    }
    return facts;
}

}  // namespace

// Gives no names for anything but a block write, and none for a write whose size differs from
// `before`. An empty list therefore does not prove that the two blocks are equal.
std::vector<std::string> changedMembers(const TraceEvent& event, const std::vector<uint8_t>& before) {
    std::vector<std::string> names;
    for (const Change& change : factsOf(event, &before).changes) names.push_back(change.member);
    return names;
}

namespace {

const char* byteOrderName(const RegisterRow& row) {
    return row.order == ByteOrder::BigEndian ? "big-endian" : "little-endian";
}

json eventJson(const TraceHeader& header, const TraceEvent& event, const EventFacts& facts) {
    json item = {{"seq", event.seq}, {"t_us", event.micros}, {"thread", event.thread},
                 {"op", opName(event.op)}, {"node", nodePath(event.node)}, {"result", event.result}};
    if (header.version >= 3) item["pid"] = event.process;
    if (event.result == -1) {
        const char* name = errnoName(event.error);
        // A string in both cases, so that a reader of the JSON meets one type whether or not the
        // number has a symbol.
        item["errno"] = name != nullptr ? name : std::to_string(event.error);
        item["error"] = strerror(event.error);
    }
    bool ringed = header.source == kFlightRecorderSource;
    // The key tells who left the exchanges out: the flight recorder, or a writer that lost lines.
    // The text form makes the same distinction.
    if (event.dropped != 0) item[ringed ? "left_out_before" : "dropped_before"] = event.dropped;
    if (header.version >= 2) item["dur_us"] = event.durMicros;
    if (event.hasHold) item["hold_us"] = event.holdMicros;
    item["outcome"] = outcomeOf(event);
    if (event.op == Op::Access) {
        char mode[128];
        formatAccessMode(event.mode, mode, sizeof mode);
        item["mode"] = mode;
        // An existence test has no request, code or frame, so its item ends here; an open's does
        // the same below.
        return item;
    }
    if (event.op == Op::Open) {
        char flags[128];
        formatOpenFlags(event.flags, flags, sizeof flags);
        item["flags"] = flags;
        return item;
    }
    item["request"] = event.name;
    item["code"] = hex32(event.code);
    const FrameView& frame = facts.frame;
    if (frame.row != nullptr) {
        item["register"] = frame.row->name;
        item["length_byte"] = frame.row->lengthByte;
        if (frame.row->direction == FrameDirection::Write) {
            item["byte_order"] = byteOrderName(*frame.row);
            item["values"] = frame.values;
        } else if (facts.reply()) {
            json reply = json::object();
            // `names` and `values` are paired by index, so the frame must hold a name for each
            // value.
            for (size_t i = 0; i < frame.values.size(); ++i) reply[frame.names[i]] = frame.values[i];
            item["reply"] = reply;
        }
    }
    if (facts.configVersion) item["config_version"] = event.out[1];
    if (facts.compared) {
        json list = json::array();
        for (const Change& change : facts.changes) {
            list.push_back({{"member", change.member}, {"from", change.from}, {"to", change.to}});
        }
        // The list is written even when empty, which says that a comparison was made and found no
        // change. Without a comparison neither key appears. A failed write uses "not_applied",
        // because the hub kept its block.
        item[facts.failedSet ? "not_applied" : "changed"] = list;
    }
    return item;
}

// With `who`, the process (where the trace names it) and the thread that made the call.
void writeEventText(const TraceHeader& header, const TraceEvent& event, const EventFacts& facts, bool who,
                    std::ostream& out) {
    if (event.dropped != 0 && header.source == kFlightRecorderSource) {
        out << "      [" << event.dropped << " exchanges here left out by the flight recorder]\n";
    } else if (event.dropped != 0) {
        out << "      [" << event.dropped << " exchanges are missing here: lines the writer could not write]\n";
    }
    out << '#' << event.seq << "  " << seconds(event.micros) << "  ";
    if (header.version >= 2) out << '+' << event.durMicros << "us  ";
    if (who && header.version >= 3) out << "pid " << event.process << ' ';
    if (who) out << "tid " << event.thread << "  ";
    out << nodePath(event.node) << "  ";
    if (event.op == Op::Access) {
        char mode[128];
        formatAccessMode(event.mode, mode, sizeof mode);
        out << "exists? " << mode;
    } else if (event.op == Op::Open) {
        char flags[128];
        formatOpenFlags(event.flags, flags, sizeof flags);
        out << "open " << flags;
    } else {
        out << event.name;
        // An unknown request has no name that tells it from others, so its code is printed too.
        if (event.name == kUnknownRequest) out << " 0x" << hex32(event.code);
        const FrameView& frame = facts.frame;
        if (frame.row != nullptr) {
            out << ' ' << frame.row->name << " length " << int(frame.row->lengthByte);
            if (frame.row->direction == FrameDirection::Write) {
                out << ", " << byteOrderName(*frame.row) << ':';
                for (long value : frame.values) out << ' ' << value;
            }
        }
    }
    out << ": " << outcomeOf(event);
    if (event.hasHold) out << ", held " << event.holdMicros << "us in replay";
    // The cast makes the byte print as a number; an uint8_t sent to a stream comes out as a
    // character.
    if (facts.configVersion) out << ", config_version " << int(event.out[1]);
    out << '\n';
    if (facts.reply()) {
        // In reply order, as the register holds them: a JSON object
        // would list them by name.
        out << "      reply:";
        for (size_t i = 0; i < facts.frame.values.size(); ++i) {
            out << ' ' << facts.frame.names[i] << '=' << facts.frame.values[i];
        }
        out << '\n';
    }
    // Three cases are told apart here: a failed write, with what it would have changed; a write
    // that changed nothing; and a write with changes, which needs no heading. The changes
    // themselves are listed in the same way for all.
    if (facts.compared) {
        if (facts.failedSet) {
            out << "      not applied, the request failed"
                << (facts.changes.empty() ? "; it changed no member either" : "; it would have changed:") << '\n';
        } else if (facts.changes.empty()) {
            out << "      no member changed against the block read before\n";
        }
        for (const Change& change : facts.changes) {
            out << "      " << change.member << ": " << change.from << " -> " << change.to << '\n';
        }
    }
}

}  // namespace

// Keeps no state between calls, unlike TraceShow: the caller has to find the block read before on
// the event's node and pass it in, or null. The JSON is always made, the text only on request and
// without process and thread.
ShownEvent showEvent(const TraceHeader& header, const TraceEvent& event, const std::vector<uint8_t>* before,
                     bool withText) {
    EventFacts facts = factsOf(event, before);
    ShownEvent shown{"", eventJson(header, event, facts)};
    if (withText) {
        std::ostringstream out;
        writeEventText(header, event, facts, false, out);
        shown.text = out.str();
    }
    return shown;
}

namespace {

void TraceShow::event(const TraceEvent& event) {
    // before() points into `blocks_`, so factsOf() has to be finished with that block before see()
    // may overwrite it. The facts hold copies of the values and stay good afterwards.
    EventFacts facts = factsOf(event, blocks_.before(event));
    blocks_.see(event);
    if (asJson_) {
        out_ << (any_ ? ",\n  " : "\n  ") << indented(eventJson(header_, event, facts).dump(1), 2);
        any_ = true;
        return;
    }
    writeEventText(header_, event, facts, who_, out_);
}

}  // namespace

void showTrace(const Trace& trace, bool asJson, std::ostream& out, bool who) {
    TraceShow show(asJson, who, out);
    show.begin(trace.header, trace.events.size());
    for (const TraceEvent& event : trace.events) show.event(event);
    show.end();
}

namespace {

// Values are JSON so that numbers, names and "end" fit one type. A `byte` of -1 marks a plain
// field; 0 or more is the offset of the first differing byte in a buffer. `member` is empty when
// that byte could not be named.
struct Difference {
    std::string field;
    json a;
    json b;
    long byte = -1;
    std::string member;
};

// Reports the first difference alone, not each one. With 1 2 3 against 1 2 the loop stops at
// offset 2, and the values become 3 and "end", so a buffer that is merely shorter is reported as
// well.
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
    // What a byte means depends on node and code, so it is named only when both events share them.
    // The name is looked up in A's buffer, and there is none if A's buffer is the one that ended.
    if (a.node == b.node && a.code == b.code) {
        // `field` is a char pointer, so it is made a string first; comparing it with "in" directly
        // would compare addresses.
        const std::vector<uint8_t>& buffer = std::string(field) == "in" ? a.in : a.out;
        if (n < buffer.size()) d.member = bufferMember(a.node, a.code, a.in, buffer, n);
    }
    out.push_back(d);
}

// Null stands for a call that did not fail, and the text form prints it as "none".
json errnoJson(const TraceEvent& event) {
    if (event.result != -1) return nullptr;
    const char* name = errnoName(event.error);
    return name != nullptr ? json(name) : json(std::to_string(event.error));
}

// Compares what was asked and answered. Sequence numbers, times, durations and threads are left
// out, as two runs of the same exchanges would differ in them; partEvents() compares threads
// itself when asked to.
std::vector<Difference> differences(const TraceEvent& a, const TraceEvent& b) {
    std::vector<Difference> out;
    auto field = [&](const char* name, const json& x, const json& y) {
        if (x != y) out.push_back({name, x, y, -1, ""});
    };
    field("op", opName(a.op), opName(b.op));
    field("node", nodePath(a.node), nodePath(b.node));
    // With different operations the remaining fields have no common meaning, so the comparison
    // ends with op and, if it differs too, node.
    if (a.op != b.op) return out;
    if (a.op == Op::Access) field("mode", a.mode, b.mode);
    if (a.op == Op::Open) {
        char x[128], y[128];
        formatOpenFlags(a.flags, x, sizeof x);
        // Flags are compared in their printed form, so the values reported are the names a reader
        // knows and not bare numbers.
        formatOpenFlags(b.flags, y, sizeof y);
        field("flags", x, y);
        // The descriptor's number is the process's business, not the hub's.
        field("result", a.result == -1 ? json(-1) : json("a descriptor"), b.result == -1 ? json(-1) : json("a descriptor"));
    } else {
        field("result", a.result, b.result);
    }
    // One side failing and the other not: the errno is named too, "none" on the side that did not fail.
    if (a.result == -1 || b.result == -1) field("errno", errnoJson(a), errnoJson(b));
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

// A stream of events: a trace held whole, or a reader going through a file.
// The event returned lasts until the next call.
struct EventSource {
    virtual ~EventSource() = default;
    virtual const TraceEvent* next() = 0;
};

struct HeldEvents : EventSource {
    // Holds a reference, so the vector must outlive this source and must not change while it is
    // read.
    explicit HeldEvents(const std::vector<TraceEvent>& held) : events(held) {}
    const TraceEvent* next() override { return at < events.size() ? &events[at++] : nullptr; }
    const std::vector<TraceEvent>& events;
    size_t at = 0;
};

struct ReadEvents : EventSource {
    explicit ReadEvents(TraceReader& from) : reader(from) {}
    // One event is reused for the whole file, so the next call overwrites what the last pointer
    // showed. Null also comes back on bad input; whoever owns the reader has to ask its ok()
    // afterwards.
    const TraceEvent* next() override { return reader.next(event) ? &event : nullptr; }
    TraceReader& reader;
    TraceEvent event;
};

// Counts what is still to come; an event already taken from the source is not in the count.
size_t drain(EventSource& source) {
    size_t count = 0;
    while (source.next() != nullptr) ++count;
    return count;
}

std::string valueText(const json& value) { return value.is_null() ? "none" : value.dump(); }

// Where two streams of events part: nowhere, in an exchange both hold, or
// where one of them ends.
struct Parting {
    enum class Kind { Agree, Exchange, End } kind = Kind::Agree;
    size_t common = 0;  // Agree: the exchanges; Exchange: up to and with the one that differs; End: the shorter's
    TraceEvent a, b;    // Exchange: the two that differ; End: `a`, the longer's next
    std::vector<Difference> found;
    bool aGoesOn = false;
    size_t sizeA = 0;
    size_t sizeB = 0;
};

// Under --per-thread, the events of each trace thread by thread, and
// which of its threads each event is of: one thread whole and the same
// exchanges on two threads do not agree.
struct ThreadPlaces {
    std::vector<size_t> a, b;             // event by event: the thread's place in its trace's order
    std::vector<std::string> namesA, namesB;  // thread by thread
};

// Both sources are read to their end, so that a bad line after the
// parting is still found.
Parting partEvents(EventSource& sourceA, EventSource& sourceB, const ThreadPlaces* places = nullptr) {
    Parting parting;
    const TraceEvent* x = nullptr;
    const TraceEvent* y = nullptr;
    for (;;) {
        // Both sources advance before either result is tested. When just one has ended, the
        // other's event is therefore already in hand and must be counted on its own below.
        x = sourceA.next();
        y = sourceB.next();
        if (x == nullptr || y == nullptr) break;
        // Counted before the comparison, so at a difference this is the 1-based number of the
        // differing exchange. The places, which count from 0, are read at one less.
        ++parting.common;
        parting.found = differences(*x, *y);
        if (places != nullptr) {
            size_t placeA = places->a[parting.common - 1];
            size_t placeB = places->b[parting.common - 1];
            if (placeA != placeB) {
                // Put first, since an event on another thread often explains the differences after
                // it. If A has 4 events on one thread and B has 2 on each of two, the 3rd exchange
                // has places 0 and 1 and parts here even if all its fields agree.
                parting.found.insert(parting.found.begin(),
                                     Difference{"thread", places->namesA[placeA], places->namesB[placeB], -1, ""});
            }
        }
        if (parting.found.empty()) continue;
        parting.kind = Parting::Kind::Exchange;
        // Copied before the sources are drained: a source that reads from a file reuses one event,
        // and draining would overwrite it.
        parting.a = *x;
        parting.b = *y;
        drain(sourceA);
        drain(sourceB);
        return parting;
    }
    // Both ended in the same round, so `common` is the full length of each and the kind stays
    // Agree.
    if (x == nullptr && y == nullptr) return parting;
    parting.kind = Parting::Kind::End;
    parting.aGoesOn = x != nullptr;
    parting.a = parting.aGoesOn ? *x : *y;
    // The 1 is the event already taken. With 5 events in A and 3 in B, `common` is 3, the 4th is
    // in hand and draining finds 1 more, which makes 5.
    size_t longer = parting.common + 1 + drain(parting.aGoesOn ? sourceA : sourceB);
    parting.sizeA = parting.aGoesOn ? longer : parting.common;
    parting.sizeB = parting.aGoesOn ? parting.common : longer;
    return parting;
}

int statusOf(const Parting& parting) { return parting.kind == Parting::Kind::Agree ? kExitOk : kExitDiffer; }

json partingJson(const Parting& parting) {
    switch (parting.kind) {
        case Parting::Kind::Agree: return {{"agree", true}, {"exchanges", parting.common}};
        case Parting::Kind::Exchange: {
            json fields = json::array();
            for (const Difference& d : parting.found) {
                json f = {{"field", d.field}, {"a", d.a}, {"b", d.b}};
                // Tests for 0 or more, so that a difference in the very first byte keeps its
                // offset.
                if (d.byte >= 0) f["byte"] = d.byte;
                if (!d.member.empty()) f["member"] = d.member;
                fields.push_back(f);
            }
            return {{"agree", false}, {"exchange", parting.common}, {"lines", {parting.a.line, parting.b.line}},
                    {"fields", fields}};
        }
        case Parting::Kind::End: break;
    }
    // Reached for End. `common` counts the exchanges that agreed, so the parting is at the next
    // one: with 5 events against 3 this gives exchange 4 and sizes 5 and 3.
    return {{"agree", false}, {"exchange", parting.common + 1}, {"exchanges", {parting.sizeA, parting.sizeB}},
            {"fields", json::array({{{"field", "end"}, {"a", parting.sizeA}, {"b", parting.sizeB}}})}};
}

std::string partingText(const Parting& parting) {
    std::ostringstream out;
    switch (parting.kind) {
        case Parting::Kind::Agree: out << "the traces agree: " << parting.common << " events\n"; break;
        case Parting::Kind::Exchange:
            out << "the traces part at exchange #" << parting.common << " (A line " << parting.a.line << ", B line "
                << parting.b.line << "): A " << describe(parting.a) << ", B " << describe(parting.b) << '\n';
            for (const Difference& d : parting.found) {
                out << "  " << d.field << ": ";
                if (d.byte >= 0) {
                    out << "first differing byte " << d.byte << " (A " << d.a.dump() << ", B " << d.b.dump() << ")";
                    if (!d.member.empty()) out << ", in " << d.member;
                } else {
                    out << "A " << valueText(d.a) << ", B " << valueText(d.b);
                }
                out << '\n';
            }
            break;
        case Parting::Kind::End:
            out << "the traces part at exchange #" << parting.common + 1 << ": " << (parting.aGoesOn ? "A" : "B")
                << " goes on (" << describe(parting.a) << ", line " << parting.a.line << "), "
                << (parting.aGoesOn ? "B" : "A") << " ends after " << parting.common << " events\n";
            break;
    }
    return out.str();
}

std::string partingReport(const Parting& parting, bool asJson) {
    return asJson ? partingJson(parting).dump() + '\n' : partingText(parting);
}

// A thread is a process's (0 where the trace names no process) and its number.
using Thread = std::pair<long, long>;

Thread threadOf(const TraceEvent& event) { return {event.process, event.thread}; }

// The threads in the order they first appear.
std::vector<Thread> threadsOf(const std::vector<TraceEvent>& events) {
    std::vector<Thread> threads;
    for (const TraceEvent& event : events) {
        // Process and number are compared together, so equal thread numbers in two processes stay
        // two threads. The order of first appearance is what later pairs threads that cannot be
        // matched by identity.
        if (std::find(threads.begin(), threads.end(), threadOf(event)) == threads.end()) {
            threads.push_back(threadOf(event));
        }
    }
    return threads;
}

// The events of each thread in turn, threads in the order given, and each
// one's thread's place in that order.
std::vector<TraceEvent> byThread(std::vector<TraceEvent> events, const std::vector<Thread>& threads,
                                 std::vector<size_t>& places) {
    // A thread missing from `threads` would rank past the end and have no name, so the list must
    // cover all the threads in `events`.
    auto rank = [&](const TraceEvent& event) {
        return static_cast<size_t>(std::find(threads.begin(), threads.end(), threadOf(event)) - threads.begin());
    };
    // The sort has to be stable: the events of a thread compare as equal, and their recorded order
    // is what the diff is about. `events` is a copy, so the caller's trace keeps its order.
    std::stable_sort(events.begin(), events.end(),
                     [&](const TraceEvent& x, const TraceEvent& y) { return rank(x) < rank(y); });
    places.clear();
    for (const TraceEvent& event : events) places.push_back(rank(event));
    return events;
}

// Numbers the threads from 1 in the order given, as in "thread 1 (pid 12 tid 34)"; the process is
// left out when it is 0. The index of a name is the place that byThread() stores.
std::vector<std::string> threadNames(const std::vector<Thread>& threads) {
    std::vector<std::string> names;
    for (const Thread& thread : threads) {
        std::string name = "thread " + std::to_string(names.size() + 1) + " (";
        if (thread.first != 0) name += "pid " + std::to_string(thread.first) + " ";
        names.push_back(name + "tid " + std::to_string(thread.second) + ")");
    }
    return names;
}

Parting partTraces(const Trace& first, const Trace& second, bool perThread) {
    if (perThread) {
        std::vector<Thread> threadsA = threadsOf(first.events);
        std::vector<Thread> threadsB = threadsOf(second.events);
        // Two records of one run name the same threads, which may first
        // appear in either order: each thread is compared with itself.
        if (std::is_permutation(threadsA.begin(), threadsA.end(), threadsB.begin(), threadsB.end())) {
            // Giving B the order of A pairs equal threads. When the two sets differ this is
            // skipped, and the threads are paired by their order of first appearance: the first of
            // A with the first of B, and so on.
            threadsB = threadsA;
        }
        ThreadPlaces places;
        std::vector<TraceEvent> a = byThread(first.events, threadsA, places.a);
        std::vector<TraceEvent> b = byThread(second.events, threadsB, places.b);
        places.namesA = threadNames(threadsA);
        places.namesB = threadNames(threadsB);
        // These sources refer to the local vectors, which is enough because the Parting returned
        // holds copies of the events it names.
        HeldEvents x(a), y(b);
        return partEvents(x, y, &places);
    }
    HeldEvents x(first.events), y(second.events);
    return partEvents(x, y);
}

void warn(const TraceReader& reader, std::ostream& err) {
    if (!reader.warning().empty()) err << reader.warning() << '\n';
}

// Reads both (readers not yet started) and finds where they part; false
// with the bad input of either or both in `err`. What the reader says of a
// trace it read goes to `err` too.
bool partReaders(TraceReader& readerA, TraceReader& readerB, bool perThread, Parting& parting, std::ostream& err) {
    // Problems are gathered and not written at once, so that two bad inputs are both named in a
    // single run.
    std::string problems;
    if (perThread) {
        // Each thread's events in turn: the whole trace is held.
        ReadResult x = readAll(readerA);
        ReadResult y = readAll(readerB);
        if (!x.ok) problems += x.error + '\n';
        if (!y.ok) problems += y.error + '\n';
        if (!problems.empty()) {
            err << problems;
            return false;
        }
        if (!x.warning.empty()) err << x.warning << '\n';
        if (!y.warning.empty()) err << y.warning << '\n';
        parting = partTraces(x.trace, y.trace, true);
        return true;
    }
    // In step, an event of each at a time.
    TraceReader& x = readerA;
    TraceReader& y = readerB;
    // Both are started, so that a bad header in B is named as well.
    bool startedA = x.start();
    bool startedB = y.start();
    // With one bad header there is nothing to compare, so the other trace is not read past its own
    // header.
    if (startedA && startedB) {
        ReadEvents sourceA(x), sourceB(y);
        parting = partEvents(sourceA, sourceB);
    }
    // A bad line ends a source just as the end of the trace does, so `parting` may describe a
    // false end until both readers have been asked. On failure the caller must not use it.
    if (!x.ok()) problems += x.error() + '\n';
    if (!y.ok()) problems += y.error() + '\n';
    if (!problems.empty()) {
        err << problems;
        return false;
    }
    warn(x, err);
    warn(y, err);
    return true;
}

}  // namespace

int diffTraces(const Trace& first, const Trace& second, bool asJson, bool perThread, std::ostream& out) {
    Parting parting = partTraces(first, second, perThread);
    out << partingReport(parting, asJson);
    return statusOf(parting);
}

TraceDiff diffTraceTexts(const char* a, size_t sizeA, const char* b, size_t sizeB, bool perThread) {
    TraceDiff diff;
    Parting parting;
    std::ostringstream err;
    TraceReader x(a, sizeA);
    TraceReader y(b, sizeB);
    bool read = partReaders(x, y, perThread, parting, err);
    // Holds the warnings as well, so it can be filled even when both texts were read and compared.
    diff.problems = err.str();
    if (!read) {
        diff.status = kExitBadInput;
        return diff;
    }
    diff.status = statusOf(parting);
    diff.text = partingText(parting);
    diff.json = partingJson(parting);
    if (parting.kind == Parting::Kind::Exchange) {
        diff.parted = true;
        // The reader numbers events from 1 in file order.
        diff.a = static_cast<size_t>(parting.a.seq - 1);
        diff.b = static_cast<size_t>(parting.b.seq - 1);
    } else if (parting.kind == Parting::Kind::End) {
        diff.parted = true;
        // The longer trace points at its first extra event, the shorter one just past its last.
        // With 5 events against 3, in file order, the 4th event gives index 3 for A, and the size
        // gives 3 for B.
        diff.a = parting.aGoesOn ? static_cast<size_t>(parting.a.seq - 1) : parting.sizeA;
        diff.b = parting.aGoesOn ? parting.sizeB : static_cast<size_t>(parting.a.seq - 1);
    }
    return diff;
}

// Two passes over the file: the first finds any bad line before a line is
// shown, and counts the events the header line names.
int runTraceShow(const TraceSource& source, bool asJson, bool who, std::ostream& out, std::ostream& err) {
    size_t count = 0;
    {
        // The scope ends this reader, and its buffer with it, before the second one is made.
        TraceReader check(source);
        if (check.start()) {
            TraceEvent event;
            while (check.next(event)) ++count;
        }
        if (!check.ok()) {
            err << check.error() << '\n';
            return kExitBadInput;
        }
        warn(check, err);
    }
    TraceReader reader(source);
    TraceShow show(asJson, who, out);
    if (reader.start()) {
        show.begin(reader.header(), count);
        TraceEvent event;
        while (reader.next(event)) show.event(event);
        show.end();
    }
    // The second pass can still fail, for instance if the file changed after the first. Events may
    // then already be on `out`, so the exit status is what tells the caller that the output is
    // incomplete.
    if (!reader.ok()) {
        err << reader.error() << '\n';
        return kExitBadInput;
    }
    return kExitOk;
}

int runTraceDiff(const TraceSource& a, const TraceSource& b, bool asJson, bool perThread, std::ostream& out,
                 std::ostream& err) {
    Parting parting;
    TraceReader x(a);
    TraceReader y(b);
    // The reasons are already in `err`, and nothing has been written to `out` at this point.
    if (!partReaders(x, y, perThread, parting, err)) return kExitBadInput;
    out << partingReport(parting, asJson);
    return statusOf(parting);
}

}  // namespace trace
