#include "trace/read/trace_index.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

namespace trace {

namespace {

// Names held once each, numbered in the order they first come.
class Names {
public:
    explicit Names(std::vector<std::string>& names) : names_(names) {}
    // False when `name` is new and there is no number left for it.
    bool number(const std::string& name, uint16_t& number) {
        auto found = numbers_.find(name);
        if (found == numbers_.end()) {
            if (names_.size() == TraceIndex::kMostNames) return false;
            found = numbers_.emplace(name, static_cast<uint16_t>(names_.size())).first;
            names_.push_back(name);
        }
        number = found->second;
        return true;
    }

private:
    std::vector<std::string>& names_;
    std::unordered_map<std::string, uint16_t> numbers_;
};

}  // namespace

std::unique_ptr<TraceIndex> TraceIndex::build(const char* data, size_t size, std::string& error) {
    std::unique_ptr<TraceIndex> index(new TraceIndex);
    index->data_ = data;
    index->size_ = size;
    // A line per event but the header: the columns are made once, at their size.
    size_t lines = static_cast<size_t>(std::count(data, data + size, '\n'));
    index->startMicros_.reserve(lines);
    index->durationMicros_.reserve(lines);
    index->laneOf_.reserve(lines);
    index->flags_.reserve(lines);
    index->lineOffsets_.reserve(lines);
    index->requestOf_.reserve(lines);
    index->resultOf_.reserve(lines);
    index->errorOf_.reserve(lines);

    TraceReader reader(data, size);
    std::map<std::pair<int, long>, uint16_t> laneNumbers;
    size_t lastBlockRead[kHubNodeCount];
    std::fill(lastBlockRead, lastBlockRead + kHubNodeCount, SIZE_MAX);
    std::vector<uint8_t> lastBlock[kHubNodeCount];
    Names requests(index->requestNames_);
    Names members(index->memberNames_);
    auto tooMany = [&error](const TraceEvent& at, const char* what) {
        error = "line " + std::to_string(at.line) + ": more than " + std::to_string(kMostNames) + " " + what +
                ", more than an index holds";
        return nullptr;
    };
    bool started = reader.start();
    TraceEvent event;
    while (started && reader.next(event)) {
        size_t i = index->size();
        int node = static_cast<int>(event.node);
        auto lane = laneNumbers.find({node, event.thread});
        if (lane == laneNumbers.end()) {
            if (index->lanes_.size() == kMostLanes) {
                error = "line " + std::to_string(event.line) + ": more than " + std::to_string(kMostLanes) +
                        " lanes (a node and a thread each), more than an index holds";
                return nullptr;
            }
            lane = laneNumbers.emplace(std::make_pair(node, event.thread), static_cast<uint16_t>(index->lanes_.size()))
                       .first;
            index->lanes_.push_back({event.node, event.thread});
        }
        if (i == 0) index->firstMicros_ = event.micros;
        index->lastMicros_ = std::max(index->lastMicros_, event.micros + event.durMicros);
        index->startMicros_.push_back(static_cast<double>(event.micros));
        index->durationMicros_.push_back(static_cast<float>(event.durMicros));
        index->laneOf_.push_back(lane->second);
        index->flags_.push_back(static_cast<uint8_t>((event.result == -1 ? kEventFailed : 0) |
                                                     static_cast<int>(event.op) << kEventOpShift));
        index->lineOffsets_.push_back(reader.lineOffset());
        uint16_t request = 0;
        if (!requests.number(event.op == Op::Ioctl ? event.name : opName(event.op), request)) {
            return tooMany(event, "request names");
        }
        index->requestOf_.push_back(request);
        index->resultOf_.push_back(event.result);
        index->errorOf_.push_back(event.result == -1 ? event.error : 0);
        if (writesBlock(event) && lastBlockRead[node] != SIZE_MAX) {
            index->blockReads_.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(lastBlockRead[node]));
            for (const std::string& name : changedMembers(event, lastBlock[node])) {
                uint16_t member = 0;
                if (!members.number(name, member)) return tooMany(event, "member names");
                if (member == index->writesChanging_.size()) index->writesChanging_.emplace_back();
                index->writesChanging_[member].push_back(static_cast<uint32_t>(i));
            }
        }
        if (readsBlock(event)) {
            lastBlockRead[node] = i;
            lastBlock[node] = event.out;
        }
    }
    if (!reader.ok()) {
        error = reader.error();
        return nullptr;
    }
    index->header_ = reader.header();
    index->warning_ = reader.warning();
    return index;
}

bool TraceIndex::event(size_t i, TraceEvent& event, std::string& error) const {
    // Within the text in memory, so within size_t.
    size_t offset = static_cast<size_t>(lineOffsets_[i]);
    const char* line = data_ + offset;
    const char* end = static_cast<const char*>(memchr(line, '\n', size_ - offset));
    size_t length = end != nullptr ? static_cast<size_t>(end - line) : size_ - offset;
    return rereadEvent(line, length, header_, i, event, error);
}

size_t TraceIndex::blockReadBefore(size_t i) const {
    auto found = std::lower_bound(blockReads_.begin(), blockReads_.end(), std::make_pair(static_cast<uint32_t>(i), 0u));
    return found != blockReads_.end() && found->first == i ? found->second : SIZE_MAX;
}

bool TraceIndex::shown(size_t i, ShownEvent& shown, std::string& error) const {
    TraceEvent at;
    if (!event(i, at, error)) return false;
    TraceEvent read;
    size_t before = blockReadBefore(i);
    if (before != SIZE_MAX && !event(before, read, error)) return false;
    shown = showEvent(header_, at, before != SIZE_MAX ? &read.out : nullptr);
    return true;
}

}  // namespace trace
