#include "trace/read/trace_query.h"

#include <algorithm>

#include "trace/read/trace_view.h"

namespace trace {

namespace {

// What a question asks of an exchange's request, result and errno.
bool answers(const TraceFilter& filter, const std::string& request, int result, int error) {
    if (filter.request && request != *filter.request) return false;
    switch (filter.result) {
        case TraceFilter::Result::Any: break;
        case TraceFilter::Result::Ok:
            if (result == -1) return false;
            break;
        case TraceFilter::Result::Failed:
            if (result != -1) return false;
            break;
        case TraceFilter::Result::Exactly:
            if (result != filter.resultValue) return false;
            break;
    }
    return !filter.error || (result == -1 && error == *filter.error);
}

}  // namespace

TraceQuery::TraceQuery(const TraceIndex& index, const TraceFilter& filter) : index_(index), filter_(filter) {
    for (const ExchangeKind& kind : index.kinds()) {
        kindAnswers_.push_back(answers(filter_, index.requestNames()[kind.request], kind.result, kind.error));
    }
    if (!filter_.member) return;
    // Whether a write changed the member, its lines read again: once for
    // each kind of change, and for each write of a kind past the index's room.
    const auto& writes = index.blockReads();
    auto changesMember = [&](size_t write) {
        TraceEvent written, read;
        std::string error;
        // The text is the index's own, unchanged: both lines read again.
        if (!index.event(writes[write].first, written, error) || !index.event(writes[write].second, read, error)) {
            return false;
        }
        std::vector<std::string> changed = changedMembers(written, read.out);
        return std::find(changed.begin(), changed.end(), *filter_.member) != changed.end();
    };
    std::vector<bool> kindChanges;
    for (uint32_t sample : index.changeSamples()) kindChanges.push_back(changesMember(sample));
    changed_.assign(index.size(), false);
    for (size_t write = 0; write < writes.size(); ++write) {
        uint16_t kind = index.changeOf()[write];
        changed_[writes[write].first] = kind == TraceIndex::kUnsortedChange ? changesMember(write) : kindChanges[kind];
    }
}

bool TraceQuery::matches(size_t i) const {
    if (filter_.node && index_.lanes()[index_.laneOf()[i]].node != *filter_.node) return false;
    if (filter_.member && !changed_[i]) return false;
    uint8_t kind = index_.kindOf()[i];
    if (kind != kUnsortedKind) return kindAnswers_[kind];
    TraceEvent event;
    std::string error;
    if (!index_.event(i, event, error)) return false;
    return answers(filter_, event.op == Op::Ioctl ? event.name : opName(event.op), event.result,
                   event.result == -1 ? event.error : 0);
}

size_t TraceQuery::next(size_t from) const {
    for (size_t i = from; i < index_.size(); ++i) {
        if (matches(i)) return i;
    }
    return SIZE_MAX;
}

size_t TraceQuery::previous(size_t before) const {
    for (size_t i = std::min(before, index_.size()); i-- > 0;) {
        if (matches(i)) return i;
    }
    return SIZE_MAX;
}

size_t TraceQuery::rankOf(size_t i) const {
    size_t rank = 0;
    for (size_t at = 0; at < i && at < index_.size(); ++at) {
        if (matches(at)) ++rank;
    }
    return rank;
}

TraceQuery::Page TraceQuery::page(size_t from, size_t count) const {
    Page page;
    for (size_t i = 0; i < index_.size(); ++i) {
        if (!matches(i)) continue;
        if (page.total >= from && page.events.size() < count) page.events.push_back(i);
        ++page.total;
    }
    return page;
}

}  // namespace trace
