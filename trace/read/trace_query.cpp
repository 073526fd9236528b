#include "trace/read/trace_query.h"

#include <algorithm>

namespace trace {

namespace {

// The number of `name` among `names`; false when the trace has no such name.
bool numberOf(const std::vector<std::string>& names, const std::string& name, uint16_t& number) {
    auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) return false;
    number = static_cast<uint16_t>(found - names.begin());
    return true;
}

}  // namespace

TraceQuery::TraceQuery(const TraceIndex& index, const TraceFilter& filter) : index_(index), filter_(filter) {
    if (filter_.request && !numberOf(index.requestNames(), *filter_.request, request_)) none_ = true;
    if (filter_.member) {
        uint16_t member = 0;
        if (!numberOf(index.memberNames(), *filter_.member, member)) {
            none_ = true;
            return;
        }
        changed_.assign(index.size(), false);
        for (uint32_t event : index.writesChanging(member)) changed_[event] = true;
    }
}

bool TraceQuery::matches(size_t i) const {
    if (none_) return false;
    if (filter_.node && index_.lanes()[index_.laneOf()[i]].node != *filter_.node) return false;
    if (filter_.request && index_.requestOf()[i] != request_) return false;
    int result = index_.resultOf()[i];
    switch (filter_.result) {
        case TraceFilter::Result::Any: break;
        case TraceFilter::Result::Ok:
            if (result == -1) return false;
            break;
        case TraceFilter::Result::Failed:
            if (result != -1) return false;
            break;
        case TraceFilter::Result::Exactly:
            if (result != filter_.resultValue) return false;
            break;
    }
    if (filter_.error && (result != -1 || index_.errorOf()[i] != *filter_.error)) return false;
    return !filter_.member || changed_[i];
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
