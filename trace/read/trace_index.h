// An index of a trace held in memory, made in one pass of the reader: a
// few columns per event (its start, how long it took, its lane, whether it
// failed and what kind of call it was, its request, result and errno), the
// members each block write changed, and where each line starts, so that
// a trace of a million events is drawn and listed without an event held
// per line. What `trace show` shows of one event is read again from its
// line when it is asked for.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "core/hub/hub_nodes.h"
#include "trace/read/trace_reader.h"
#include "trace/read/trace_view.h"

namespace trace {

// The calls of one thread on one node.
struct Lane {
    HubNode node = HubNode::Stm401;
    long thread = 0;
};

// An event's flags: bit 0 the call failed (returned -1), bits 1-2 its Op
// (0 access, 1 open, 2 ioctl).
constexpr uint8_t kEventFailed = 1;
constexpr int kEventOpShift = 1;

class TraceIndex {
public:
    // One lane index per event, so at most this many (node, thread) pairs;
    // as many request names and member names.
    static constexpr size_t kMostLanes = 65536;
    static constexpr size_t kMostNames = 65536;

    // Reads the trace in `data`, which must outlive the index and not
    // change. Null with the reader's message ("line N: ...") in `error`.
    static std::unique_ptr<TraceIndex> build(const char* data, size_t size, std::string& error);

    const TraceHeader& header() const { return header_; }
    // A torn last line the reader read up to, or empty.
    const std::string& warning() const { return warning_; }
    size_t size() const { return startMicros_.size(); }
    // Lanes in the order they first appear.
    const std::vector<Lane>& lanes() const { return lanes_; }
    uint64_t firstMicros() const { return firstMicros_; }
    // When the last call to end ended.
    uint64_t lastMicros() const { return lastMicros_; }

    // The columns, one entry per event.
    const std::vector<double>& startMicros() const { return startMicros_; }
    const std::vector<float>& durationMicros() const { return durationMicros_; }
    const std::vector<uint16_t>& laneOf() const { return laneOf_; }
    const std::vector<uint8_t>& flags() const { return flags_; }
    // What each event asked: an index into requestNames(), which holds the
    // names as the list shows them (the request's, or "access", "open").
    const std::vector<uint16_t>& requestOf() const { return requestOf_; }
    const std::vector<std::string>& requestNames() const { return requestNames_; }
    const std::vector<int32_t>& resultOf() const { return resultOf_; }
    // The errno a failed call left, 0 for any other.
    const std::vector<int32_t>& errorOf() const { return errorOf_; }
    // The members block writes changed against the block read before them
    // (or, failed, would have), and for each (by its place in
    // memberNames()) the events that changed it, in order.
    const std::vector<std::string>& memberNames() const { return memberNames_; }
    const std::vector<uint32_t>& writesChanging(size_t member) const { return writesChanging_[member]; }

    // Event `i` (from 0) read again from its line; false with the reason
    // in `error` if the text changed under the index.
    bool event(size_t i, TraceEvent& event, std::string& error) const;
    // What `trace show` shows for event `i`, an IR_CONFIG_SET against the
    // block the last IR_CONFIG_GET before it on its node read.
    bool shown(size_t i, ShownEvent& shown, std::string& error) const;
    // For a block write, the index of that IR_CONFIG_GET; SIZE_MAX when none.
    size_t blockReadBefore(size_t i) const;

private:
    TraceIndex() = default;

    const char* data_ = nullptr;
    size_t size_ = 0;
    TraceHeader header_;
    std::string warning_;
    std::vector<Lane> lanes_;
    uint64_t firstMicros_ = 0;
    uint64_t lastMicros_ = 0;
    std::vector<double> startMicros_;
    std::vector<float> durationMicros_;
    std::vector<uint16_t> laneOf_;
    std::vector<uint8_t> flags_;
    std::vector<uint16_t> requestOf_;
    std::vector<std::string> requestNames_;
    std::vector<int32_t> resultOf_;
    std::vector<int32_t> errorOf_;
    std::vector<std::string> memberNames_;
    std::vector<std::vector<uint32_t>> writesChanging_;
    // Where each event's line starts.
    std::vector<uint64_t> lineOffsets_;
    // (block write, the block read before it), in the order of the writes.
    std::vector<std::pair<uint32_t, uint32_t>> blockReads_;
};

}  // namespace trace
