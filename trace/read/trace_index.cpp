/*
 * Reads a trace's text once into parallel columns, then answers questions about one event by
 * parsing its line again. While reading, build() remembers per node the last block read, pairs
 * each later block write with it, and gives lanes, exchange kinds and kinds of change small
 * numbers in order of first appearance. event() goes from an event's number to its stored line
 * offset, and shown() adds the paired read so that a write can be shown against it. The index
 * holds only a pointer to the text, so these calls work only while that text lives.
 */
#include "trace/read/trace_index.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace trace {

namespace {

// The kinds of exchange, numbered in the order they first come.
class Kinds {
public:
    Kinds(std::vector<ExchangeKind>& kinds, std::vector<std::string>& requestNames)
        : kinds_(kinds), requestNames_(requestNames) {}
    uint8_t number(const TraceEvent& event) {
        std::string name = event.op == Op::Ioctl ? event.name : opName(event.op);
        // The errno counts only for a failed call, so successes with the same result share one
        // kind whatever the error field holds.
        int error = event.result == -1 ? event.error : 0;
        auto found = numbers_.find({name, event.result, error});
        if (found != numbers_.end()) return found->second;
        // Comes after the lookup, so kinds already numbered are still recognised once the table is
        // full. Numbers run from 0 to 254, which leaves 255 free as the mark.
        if (kinds_.size() == kMostKinds) return kUnsortedKind;
        auto request = std::find(requestNames_.begin(), requestNames_.end(), name);
        if (request == requestNames_.end()) request = requestNames_.insert(request, name);
        kinds_.push_back({static_cast<uint16_t>(request - requestNames_.begin()), event.result, error});
        auto number = static_cast<uint8_t>(kinds_.size() - 1);
        numbers_.emplace(std::make_tuple(name, event.result, error), number);
        return number;
    }

private:
    std::vector<ExchangeKind>& kinds_;
    std::vector<std::string>& requestNames_;
    std::map<std::tuple<std::string, int, int>, uint8_t> numbers_;
};

// What a block write changed against the block read before it, as far as
// the members it changed follow from it: the node, both blocks' sizes and
// config_versions, and the bytes that differ.
std::string changeKey(HubNode node, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    // The sizes go in as two bytes each, low byte first: 300 becomes 44 and 1. The string may hold
    // zero bytes, so it must be compared by length and not as a C string.
    std::string key = {static_cast<char>(node), static_cast<char>(before.size() & 0xff),
                       static_cast<char>(before.size() >> 8), static_cast<char>(after.size() & 0xff),
                       static_cast<char>(after.size() >> 8), static_cast<char>(before.size() > 1 ? before[1] : 0),
                       static_cast<char>(after.size() > 1 ? after[1] : 0)};
    // Blocks of different sizes have no byte-by-byte match, so all such writes with the same
    // sizes, versions and node count as one kind of change.
    if (before.size() != after.size()) return key;
    std::string differ((after.size() + 7) / 8, '\0');
    for (size_t i = 0; i < after.size(); ++i) {
        // One bit per byte of the block: a 10-byte block takes 2 bytes here, and a difference at
        // byte 9 sets bit 1 of the second. Only the place of a difference is kept, not its values.
        if (before[i] != after[i]) differ[i / 8] = static_cast<char>(differ[i / 8] | 1 << (i % 8));
    }
    return key + differ;
}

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
    index->kindOf_.reserve(lines);

    TraceReader reader(data, size);
    std::map<std::pair<int, long>, uint16_t> laneNumbers;
    size_t lastBlockRead[kHubNodeCount];
    // SIZE_MAX stands for a node with no block read yet, since 0 is a real event number.
    std::fill(lastBlockRead, lastBlockRead + kHubNodeCount, SIZE_MAX);
    Kinds kinds(index->kinds_, index->requestNames_);
    std::vector<uint8_t> lastBlock[kHubNodeCount];
    std::unordered_map<std::string, uint16_t> changes;
    bool started = reader.start();
    TraceEvent event;
    while (started && reader.next(event)) {
        // Must be taken before the pushes below, because size() is the length of startMicros_.
        size_t i = index->size();
        int node = static_cast<int>(event.node);
        auto lane = laneNumbers.find({node, event.thread});
        if (lane == laneNumbers.end()) {
            // Checked before a new lane is numbered, so the numbers stay within 0 to 65535 and the
            // cast to uint16_t loses nothing.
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
        // Calls can overlap, so the last to start need not be the last to end: one at 100 lasting
        // 50 ends at 150, after one at 120 lasting 10.
        index->lastMicros_ = std::max(index->lastMicros_, event.micros + event.durMicros);
        index->startMicros_.push_back(static_cast<double>(event.micros));
        index->durationMicros_.push_back(static_cast<float>(event.durMicros));
        index->laneOf_.push_back(lane->second);
        // A failed ioctl gives 2 << 1 | 1, which is 5.
        index->flags_.push_back(static_cast<uint8_t>((event.result == -1 ? kEventFailed : 0) |
                                                     static_cast<int>(event.op) << kEventOpShift));
        index->lineOffsets_.push_back(reader.lineOffset());
        index->kindOf_.push_back(kinds.number(event));
        // The comparison is always with the last read, not with a write in between, so two writes
        // after one read are both paired with that read. A write with no earlier read on its node
        // gets no entry.
        if (writesBlock(event) && lastBlockRead[node] != SIZE_MAX) {
            auto change = changes.find(changeKey(event.node, lastBlock[node], event.in));
            if (change == changes.end() && changes.size() < kUnsortedChange) {
                change = changes.emplace(changeKey(event.node, lastBlock[node], event.in),
                                         static_cast<uint16_t>(changes.size())).first;
                // Taken before the pair is appended below, so it is the place that this write's
                // pair is about to get. The samples grow in step with the change numbers, so a
                // number indexes them directly.
                index->changeSamples_.push_back(static_cast<uint32_t>(index->blockReads_.size()));
            }
            // Pushed together with the pair on the next line, which keeps changeOf_ and
            // blockReads_ the same length and in the same order.
            index->changeOf_.push_back(change == changes.end() ? kUnsortedChange : change->second);
            index->blockReads_.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(lastBlockRead[node]));
        }
        if (readsBlock(event)) {
            lastBlockRead[node] = i;
            lastBlock[node] = event.out;
        }
    }
    // The loop ends alike at the end of the trace, on a bad line and when the start failed; only
    // the reader's state tells these apart. On failure the partly filled index is dropped.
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
    // The last line may have no newline, and then it runs to the end of the text.
    const char* end = static_cast<const char*>(memchr(line, '\n', size_ - offset));
    size_t length = end != nullptr ? static_cast<size_t>(end - line) : size_ - offset;
    return rereadEvent(line, length, header_, i, event, error);
}

size_t TraceIndex::blockReadBefore(size_t i) const {
    // The pairs are sorted by write because they were appended in event order. The search stops at
    // the first write not before i, so the match must be checked: with writes 5 and 9, asking for
    // 7 lands on 9 and gives SIZE_MAX.
    auto found = std::lower_bound(blockReads_.begin(), blockReads_.end(), std::make_pair(static_cast<uint32_t>(i), 0u));
    return found != blockReads_.end() && found->first == i ? found->second : SIZE_MAX;
}

bool TraceIndex::shown(size_t i, ShownEvent& shown, std::string& error) const {
    TraceEvent at;
    if (!event(i, at, error)) return false;
    TraceEvent read;
    size_t before = blockReadBefore(i);
    // If the paired read cannot be parsed again the whole call fails, rather than showing the
    // write as if nothing had been read before it.
    if (before != SIZE_MAX && !event(before, read, error)) return false;
    shown = showEvent(header_, at, before != SIZE_MAX ? &read.out : nullptr);
    return true;
}

}  // namespace trace
