// An index of a trace held in memory, made in one pass of the reader: a
// few columns per event (its start, how long it took, its lane, whether it
// failed and what kind of call it was, and what it asked and got) and where
// its line starts, so that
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

// What an exchange asked and got, held once for all the exchanges alike:
// its request (an index into requestNames()), its result, and its errno
// (0 unless it failed).
struct ExchangeKind {
    uint16_t request = 0;
    int result = 0;
    int error = 0;
};
// The most kinds an index tells apart; an exchange of any other kind is
// marked with the last number, and read again from its line when asked.
constexpr size_t kMostKinds = 255;
constexpr uint8_t kUnsortedKind = 255;

// An event's flags: bit 0 the call failed (returned -1), bits 1-2 its Op
// (0 access, 1 open, 2 ioctl).
constexpr uint8_t kEventFailed = 1;
constexpr int kEventOpShift = 1;

class TraceIndex {
public:
    // One lane index per event, so at most this many (node, thread) pairs.
    static constexpr size_t kMostLanes = 65536;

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
    // What each event asked and got: its kind, an index into kinds(), or
    // kUnsortedKind for one the table had no room for (read its line).
    const std::vector<uint8_t>& kindOf() const { return kindOf_; }
    const std::vector<ExchangeKind>& kinds() const { return kinds_; }
    // The names of the requests kinds name, as the list shows them (the
    // request's, or "access", "open").
    const std::vector<std::string>& requestNames() const { return requestNames_; }
    // Each block write that was compared with a block read before it, and
    // that read: (write, read) in the order of the writes.
    const std::vector<std::pair<uint32_t, uint32_t>>& blockReads() const { return blockReads_; }
    // What each of those writes changed, as a kind of change: writes whose
    // blocks differ from the read in the same bytes, on the same node and
    // between the same config_versions, changed the same members. An index
    // into changeSamples(), or kUnsortedChange past the index's room.
    const std::vector<uint16_t>& changeOf() const { return changeOf_; }
    // For each kind of change, one write of that kind: its place in blockReads().
    const std::vector<uint32_t>& changeSamples() const { return changeSamples_; }
    static constexpr uint16_t kUnsortedChange = 65535;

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
    std::vector<uint8_t> kindOf_;
    std::vector<ExchangeKind> kinds_;
    std::vector<std::string> requestNames_;
    // Where each event's line starts.
    std::vector<uint64_t> lineOffsets_;
    // (block write, the block read before it), in the order of the writes.
    std::vector<std::pair<uint32_t, uint32_t>> blockReads_;
    std::vector<uint16_t> changeOf_;
    std::vector<uint32_t> changeSamples_;
};

}  // namespace trace
