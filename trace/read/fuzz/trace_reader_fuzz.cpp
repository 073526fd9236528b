// libFuzzer entry: any bytes are either a trace or a clear error naming a
// line; never a crash, a leak or undefined behaviour. A trace that reads is
// shown and compared with itself, which must agree. Every event line after
// a header that reads is read both ways, in the writer's shape first and
// as JSON alone, which must give the same event or the same refusal. Its
// index answers the failures, and the writes that changed a member, as its
// events shown one by one say.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "trace/read/trace_index.h"
#include "trace/read/trace_query.h"
#include "trace/read/trace_reader.h"
#include "trace/read/trace_view.h"

// libFuzzer calls it; no header of libFuzzer's declares it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void readBothWays(const char* text, size_t size) {
    trace::TraceReader reader(text, size);
    if (!reader.start()) return;
    const char* end = text + size;
    const char* line = static_cast<const char*>(memchr(text, '\n', size));
    for (size_t index = 0; line != nullptr && line + 1 < end; ++index) {
        const char* begin = line + 1;
        line = static_cast<const char*>(memchr(begin, '\n', static_cast<size_t>(end - begin)));
        size_t length = static_cast<size_t>((line != nullptr ? line : end) - begin);
        trace::TraceEvent written, parsed;
        std::string writtenError, parsedError;
        bool writtenRead = trace::rereadEvent(begin, length, reader.header(), index, written, writtenError);
        bool parsedRead = trace::rereadEventAsJson(begin, length, reader.header(), index, parsed, parsedError);
        if (writtenRead != parsedRead || writtenError != parsedError || (writtenRead && written != parsed)) {
            std::abort();
        }
    }
}

bool changes(const nlohmann::json& item, const std::string& member) {
    for (const char* part : {"changed", "not_applied"}) {
        for (const nlohmann::json& change : item.value(part, nlohmann::json::array())) {
            if (change["member"] == member) return true;
        }
    }
    return false;
}

void askIndex(const char* text, size_t size, const trace::Trace& whole) {
    std::string error;
    std::unique_ptr<trace::TraceIndex> index = trace::TraceIndex::build(text, size, error);
    if (index == nullptr || index->size() != whole.events.size()) std::abort();
    trace::TraceFilter failed;
    failed.result = trace::TraceFilter::Result::Failed;
    trace::TraceQuery failures(*index, failed);
    std::vector<nlohmann::json> items;
    std::string member;
    for (size_t i = 0; i < index->size(); ++i) {
        if (failures.matches(i) != (whole.events[i].result == -1)) std::abort();
        trace::ShownEvent shown;
        if (!index->shown(i, shown, error)) std::abort();
        items.push_back(shown.item);
        for (const char* part : {"changed", "not_applied"}) {
            if (member.empty() && !shown.item.value(part, nlohmann::json::array()).empty()) {
                member = shown.item[part][0]["member"];
            }
        }
    }
    if (member.empty()) return;
    trace::TraceFilter asked;
    asked.member = member;
    trace::TraceQuery writes(*index, asked);
    for (size_t i = 0; i < items.size(); ++i) {
        if (writes.matches(i) != changes(items[i], member)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    readBothWays(text, size);
    trace::ReadResult result = trace::readTraceText(text, size);
    if (!result.ok) {
        if (result.error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    askIndex(text, size, result.trace);
    std::ostringstream out;
    trace::showTrace(result.trace, false, out);
    trace::showTrace(result.trace, true, out);
    if (trace::diffTraces(result.trace, result.trace, false, false, out) != kExitOk) std::abort();
    return 0;
}
