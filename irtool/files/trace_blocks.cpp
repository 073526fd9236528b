#include "files/trace_blocks.h"

#include <string.h>

#include "errors.h"
#include "names.h"
#include "numbers.h"
#include "core/hub/request_codes.h"
#include "trace/read/ring_file.h"

namespace ambrix_ir {

namespace {

// IrConfigGet or IrConfigSet for an exchange of the block, else nullopt.
std::optional<hub_request::Request> blockRequest(const trace::TraceEvent& event) {
    if (event.op != trace::Op::Ioctl) return std::nullopt;
    const hub_request::Row* row = hub_request::find(event.node, event.code);
    if (row == nullptr) return std::nullopt;
    if (row->request != hub_request::Request::IrConfigGet &&
        row->request != hub_request::Request::IrConfigSet) {
        return std::nullopt;
    }
    return row->request;
}

// The block of a successful exchange: what a read handed back, what a
// write handed in. nullopt for one that failed, as the device kept none.
const std::vector<uint8_t>* exchangedBlock(const trace::TraceEvent& event,
                                           hub_request::Request request) {
    if (event.result != 0) return nullptr;
    const std::vector<uint8_t>& bytes =
        request == hub_request::Request::IrConfigGet ? event.out : event.in;
    return bytes.size() == kIrConfigSize ? &bytes : nullptr;
}

TracedBlock traced(const std::vector<uint8_t>& bytes, const trace::TraceEvent& event,
                   const std::string& path) {
    TracedBlock result;
    memcpy(blockBytes(&result.block), bytes.data(), kIrConfigSize);
    result.hub = hubKindOf(event.node);
    result.label = path + "#" + std::to_string(event.seq) + ": " + event.name + " on " +
                   nodePath(event.node);
    return result;
}

void start(trace::TraceReader& reader) {
    if (!reader.start()) throw badInput(reader.error());
}

[[noreturn]] void failRead(const trace::TraceReader& reader) { throw badInput(reader.error()); }

}  // namespace

std::optional<TraceReference> traceReference(const std::string& text) {
    size_t hash = text.rfind('#');
    if (hash == std::string::npos) return std::nullopt;
    std::string path = text.substr(0, hash), number = text.substr(hash + 1);
    std::optional<uint64_t> seq = parseSequence(number);
    if (path.empty() || !seq) {
        throw badInput(quotedText(text, 80) + ": not FILE#SEQ (a trace and the sequence number, "
                       "from 1, of one of its exchanges, as trace show numbers them)");
    }
    return TraceReference{path, *seq};
}

trace::TraceSource traceSource(const std::string& path, const ToolIo& io) {
    if (io.files == nullptr) {
        refuseNonTraceFile(path);
        return path;
    }
    refuseStandardInput(path);
    trace::TraceSource source{path, storedFile(path, io)};
    if (source.text != nullptr && trace::isRingText(source.text->data(), source.text->size())) {
        throw badInput(trace::ringFileRefusal(path));
    }
    return source;
}

void refuseNonTraceFile(const std::string& path) {
    refuseStandardInput(path);
    if (trace::isRingFile(path)) throw badInput(trace::ringFileRefusal(path));
}

void refuseStandardInput(const std::string& path) {
    if (path == "-") {
        throw badInput("-: traces are read from regular files, not from standard input; save "
                       "it to a file first");
    }
}

TracedBlock tracedBlock(const std::string& path, uint64_t seq, const ToolIo& io) {
    trace::TraceSource source = traceSource(path, io);
    trace::TraceReader reader(source);
    start(reader);
    trace::TraceEvent event;
    while (reader.next(event)) {
        if (event.seq != seq) continue;
        std::optional<hub_request::Request> request = blockRequest(event);
        std::string where = path + "#" + std::to_string(seq);
        if (!request) {
            std::string what = event.op == trace::Op::Ioctl ? event.name : trace::opName(event.op);
            throw badInput(where + ": " + what + " on " + nodePath(event.node) +
                           ", not an IR_CONFIG_GET or IR_CONFIG_SET");
        }
        const std::vector<uint8_t>* bytes = exchangedBlock(event, *request);
        if (bytes == nullptr) {
            throw badInput(where + ": the " + event.name + " on " + nodePath(event.node) +
                           " failed (result " + std::to_string(event.result) +
                           "), no block went through it");
        }
        return traced(*bytes, event, path);
    }
    if (!reader.ok()) failRead(reader);
    throw badInput(path + ": no event " + std::to_string(seq) + "; the trace has " +
                   std::to_string(reader.events()) + " events");
}

TracedBlock heldBlock(const std::string& path, std::optional<uint64_t> at, const ToolIo& io) {
    trace::TraceSource source = traceSource(path, io);
    trace::TraceReader reader(source);
    start(reader);
    trace::TraceEvent event;
    std::optional<TracedBlock> held;
    bool reached = false;
    while (reader.next(event)) {
        if (at && event.seq > *at) {
            reached = true;
            break;
        }
        std::optional<hub_request::Request> request = blockRequest(event);
        if (!request) continue;
        if (const std::vector<uint8_t>* bytes = exchangedBlock(event, *request)) {
            held = traced(*bytes, event, path);
        }
        if (at && event.seq == *at) {
            reached = true;
            break;
        }
    }
    if (!reader.ok()) failRead(reader);
    if (at && !reached) {
        throw badInput(path + ": --at " + std::to_string(*at) + " is past the end; the trace has " +
                       std::to_string(reader.events()) + " events");
    }
    if (!held) {
        throw badInput(path + ": no block went through an IR_CONFIG_GET or IR_CONFIG_SET" +
                       (at ? " up to event " + std::to_string(*at) : std::string()));
    }
    return *held;
}

}  // namespace ambrix_ir
