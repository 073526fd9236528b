// Each packet is serialized on its own and framed as field 1 of `Trace`,
// which is what a whole Trace message is on the wire: the export streams.
#include "trace/read/perfetto_export.h"

#include <string.h>

#include <map>
#include <set>
#include <utility>

#include "core/diagnostics/replies.h"
#include "core/hub/register_table.h"
#include "core/hub/request_codes.h"
#include "trace/read/members.h"
#include "trace/read/perfetto.pb.h"
#include "trace/read/trace_frames.h"
#include "trace/read/trace_reader.h"

namespace trace {
namespace {

namespace pb = perfetto::protos;

// The trace's own packets (its clocks and the process tracks) are on one
// sequence; each thread's on a sequence of its own, where time never goes
// back: a thread makes one call at a time, each line's start after the end
// of the one before.
constexpr uint32_t kTraceSequence = 1;
constexpr uint64_t kCounterTracks = 0x100;  // + field index under a process: LED analytics then state
constexpr uint64_t kThreadTracks = 0x10000;  // + 8 per thread; a node's track follows its thread's

class Writer {
public:
    explicit Writer(std::ostream& out) : out_(out) {}
    void write(const pb::TracePacket& packet) {
        packet.SerializeToString(&bytes_);
        char frame[11];
        size_t n = 0;
        frame[n++] = 0x0a;  // field 1, length-delimited
        for (uint64_t size = bytes_.size();; size >>= 7) {
            uint8_t byte = static_cast<uint8_t>(size & 0x7f);
            if (size >> 7) {
                frame[n++] = static_cast<char>(byte | 0x80);
            } else {
                frame[n++] = static_cast<char>(byte);
                break;
            }
        }
        out_.write(frame, static_cast<std::streamsize>(n));
        out_.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    }

private:
    std::ostream& out_;
    std::string bytes_;
};

struct Thread {
    uint64_t track;
    uint32_t sequence;
    uint64_t counters;  // its process's first counter track
};

class Exporter {
public:
    Exporter(const TraceHeader& header, std::ostream& out) : header_(header), writer_(out) {
        monotonic_ = header.clock == "CLOCK_MONOTONIC";
        if (!monotonic_) return;
        // Perfetto maps the monotonic stamps onto CLOCK_BOOTTIME, the time
        // axis of the platform's system traces, through this snapshot.
        pb::TracePacket packet;
        pb::ClockSnapshot* snapshot = packet.mutable_clock_snapshot();
        if (header.boottimeStartMicros) {
            pb::ClockSnapshot::Clock* boottime = snapshot->add_clocks();
            boottime->set_clock_id(pb::BUILTIN_CLOCK_BOOTTIME);
            boottime->set_timestamp(*header.boottimeStartMicros * 1000);
        }
        pb::ClockSnapshot::Clock* clock = snapshot->add_clocks();
        clock->set_clock_id(pb::BUILTIN_CLOCK_MONOTONIC);
        clock->set_timestamp(header.clockStartMicros * 1000);
        snapshot->set_primary_trace_clock(header.boottimeStartMicros ? pb::BUILTIN_CLOCK_BOOTTIME
                                                                     : pb::BUILTIN_CLOCK_MONOTONIC);
        packet.set_trusted_packet_sequence_id(kTraceSequence);
        writer_.write(packet);
    }

    void event(const TraceEvent& event) {
        const Thread& thread = threadOf(event);
        uint64_t track = nodeTrack(thread, event.node);
        pb::TracePacket begin = packetAt(event.micros, thread);
        pb::TrackEvent* slice = begin.mutable_track_event();
        slice->set_type(pb::TrackEvent::TYPE_SLICE_BEGIN);
        slice->set_track_uuid(track);
        slice->set_name(nameOf(event));
        annotate(*slice, "seq", static_cast<int64_t>(event.seq));
        annotate(*slice, "result", event.result);
        if (event.result == -1) {
            const char* name = strerrorname_np(event.error);
            annotateText(*slice, "errno", name != nullptr ? name : std::to_string(event.error));
        }
        if (event.durMicros != 0) annotate(*slice, "dur_us", static_cast<int64_t>(event.durMicros));
        frameValues(event, thread, *slice);

        const hub_request::Row* row = event.op == Op::Ioctl ? hub_request::find(event.node, event.code) : nullptr;
        bool isSet = row != nullptr && row->request == hub_request::Request::IrConfigSet;
        bool isGet = row != nullptr && row->request == hub_request::Request::IrConfigGet;
        if (isSet) blockChanges(event, *slice);
        // Every block read opens a flow, which the write of its
        // read-modify-write closes: the next ioctl on its thread and node,
        // an open between them aside. A flow nothing closes draws nothing.
        if (event.op == Op::Ioctl) {
            uint64_t& open = openFlows_[{event.thread, event.node}];
            if (isSet && open != 0) slice->add_terminating_flow_ids(open);
            open = isGet && event.result == 0 ? event.seq : 0;
            if (open != 0) slice->add_flow_ids(open);
        }
        if (isGet && event.result == 0) lastBlock_[static_cast<size_t>(event.node)] = event.out;
        if (isSet && event.result == 0) lastBlock_[static_cast<size_t>(event.node)] = event.in;
        writer_.write(begin);

        pb::TracePacket end = packetAt(event.micros + event.durMicros, thread);
        end.mutable_track_event()->set_type(pb::TrackEvent::TYPE_SLICE_END);
        end.mutable_track_event()->set_track_uuid(track);
        writer_.write(end);
    }

private:
    pb::TracePacket packetAt(uint64_t micros, const Thread& thread) const {
        pb::TracePacket packet;
        uint64_t at = micros + (monotonic_ ? header_.clockStartMicros : 0);
        packet.set_timestamp(at * 1000);
        if (monotonic_) packet.set_timestamp_clock_id(pb::BUILTIN_CLOCK_MONOTONIC);
        packet.set_trusted_packet_sequence_id(thread.sequence);
        return packet;
    }

    static std::string nameOf(const TraceEvent& event) {
        if (event.op == Op::Access) return "exists?";
        if (event.op == Op::Open) return "open";
        return event.name;
    }

    static void annotate(pb::TrackEvent& event, const std::string& name, int64_t value) {
        pb::DebugAnnotation* annotation = event.add_debug_annotations();
        annotation->set_name(name);
        annotation->set_int_value(value);
    }
    static void annotateText(pb::TrackEvent& event, const std::string& name, const std::string& value) {
        pb::DebugAnnotation* annotation = event.add_debug_annotations();
        annotation->set_name(name);
        annotation->set_string_value(value);
    }

    // The process an event's thread belongs to. A line names no process:
    // a trace is one process's, and its first thread is most often the
    // process's main one.
    // A version 3 line names its process; an older trace's lines are taken
    // as one process, named by its first thread.
    int32_t processOf(const TraceEvent& event) {
        if (event.process != 0) return static_cast<int32_t>(event.process);
        if (firstThread_ == 0) firstThread_ = event.thread;
        return static_cast<int32_t>(firstThread_);
    }

    std::string processName() const { return header_.process.empty() ? "hub trace" : header_.process; }

    // The process's track and, under it, a counter track per LED
    // analytics and state field; its first counter track.
    uint64_t processTracks(int32_t pid) {
        auto known = processes_.find(pid);
        if (known != processes_.end()) return known->second;
        uint64_t uuid = (static_cast<uint64_t>(processes_.size()) + 1) << 32;
        processes_.emplace(pid, uuid + kCounterTracks);
        pb::TracePacket packet;
        packet.set_trusted_packet_sequence_id(kTraceSequence);
        pb::TrackDescriptor* track = packet.mutable_track_descriptor();
        track->set_uuid(uuid);
        track->mutable_process()->set_pid(pid);
        track->mutable_process()->set_process_name(processName());
        if (header_.clock.empty()) {
            track->set_description("The trace names no clock (format version " + std::to_string(header_.version) +
                                   "): its times count from its start, on no clock of the system.");
        }
        writer_.write(packet);
        for (size_t i = 0; i < kLedAnalyticsFieldCount + kStateInformationFieldCount; ++i) {
            pb::TracePacket counter;
            counter.set_trusted_packet_sequence_id(kTraceSequence);
            pb::TrackDescriptor* descriptor = counter.mutable_track_descriptor();
            descriptor->set_uuid(uuid + kCounterTracks + i);
            descriptor->set_parent_uuid(uuid);
            descriptor->set_name(i < kLedAnalyticsFieldCount
                                     ? kLedAnalyticsFields[i].name
                                     : kStateInformationFields[i - kLedAnalyticsFieldCount].name);
            descriptor->mutable_counter();
            writer_.write(counter);
        }
        return uuid + kCounterTracks;
    }

    const Thread& threadOf(const TraceEvent& event) {
        auto known = threads_.find(event.thread);
        if (known != threads_.end()) return known->second;
        int32_t pid = processOf(event);
        uint64_t counters = processTracks(pid);
        Thread thread{kThreadTracks + threads_.size() * 8, kTraceSequence + 1 + static_cast<uint32_t>(threads_.size()),
                      counters};
        pb::TracePacket packet;
        packet.set_trusted_packet_sequence_id(thread.sequence);
        pb::TrackDescriptor* track = packet.mutable_track_descriptor();
        track->set_uuid(thread.track);
        track->set_parent_uuid(counters - kCounterTracks);
        // A line names no thread: the process's name and the thread's id.
        std::string name = processName() + " " + std::to_string(event.thread);
        track->set_name(name);
        track->mutable_thread()->set_pid(pid);
        track->mutable_thread()->set_tid(static_cast<int32_t>(event.thread));
        track->mutable_thread()->set_thread_name(name);
        writer_.write(packet);
        return threads_.emplace(event.thread, thread).first->second;
    }

    uint64_t nodeTrack(const Thread& thread, HubNode node) {
        uint64_t uuid = thread.track + 1 + static_cast<uint64_t>(node);
        if (nodeTracks_.emplace(uuid).second) {
            pb::TracePacket packet;
            packet.set_trusted_packet_sequence_id(thread.sequence);
            pb::TrackDescriptor* track = packet.mutable_track_descriptor();
            track->set_uuid(uuid);
            track->set_parent_uuid(thread.track);
            track->set_name(nodePath(node));
            writer_.write(packet);
        }
        return uuid;
    }

    // A frame's register and values; a diagnostic reply also on its counters,
    // the analytics' tracks first, then the state information's.
    void frameValues(const TraceEvent& event, const Thread& thread, pb::TrackEvent& slice) {
        FrameView frame = frameOf(event);
        if (frame.row == nullptr) return;
        annotateText(slice, "register", frame.row->name);
        uint64_t firstTrack = frame.row == &kRegisters[kStateInformationRegister]
                                  ? thread.counters + kLedAnalyticsFieldCount
                                  : thread.counters;
        for (size_t i = 0; i < frame.values.size(); ++i) {
            if (frame.names.empty()) {
                annotate(slice, "value[" + std::to_string(i) + "]", frame.values[i]);
            } else {
                annotate(slice, frame.names[i], frame.values[i]);
                counter(event.micros, thread, firstTrack + i, frame.values[i]);
            }
        }
    }

    void counter(uint64_t micros, const Thread& thread, uint64_t track, int64_t value) {
        pb::TracePacket packet = packetAt(micros, thread);
        pb::TrackEvent* event = packet.mutable_track_event();
        event->set_type(pb::TrackEvent::TYPE_COUNTER);
        event->set_track_uuid(track);
        event->set_counter_value(value);
        writer_.write(packet);
    }

    // The members an IR_CONFIG_SET changes against the block last read or
    // written on its node, as "changed.<member>" = "from -> to".
    void blockChanges(const TraceEvent& event, pb::TrackEvent& slice) {
        const std::vector<uint8_t>& before = lastBlock_[static_cast<size_t>(event.node)];
        if (before.size() != event.in.size() || before.empty()) return;
        std::vector<BlockValue> old = blockValues(before, event.node);
        std::vector<BlockValue> fresh = blockValues(event.in, event.node);
        if (old.size() != fresh.size()) return;
        for (size_t i = 0; i < old.size(); ++i) {
            if (old[i].value == fresh[i].value) continue;
            annotateText(slice, "changed." + fresh[i].name,
                         std::to_string(old[i].value) + " -> " + std::to_string(fresh[i].value));
        }
    }

    const TraceHeader& header_;
    Writer writer_;
    bool monotonic_ = false;
    long firstThread_ = 0;
    std::map<int32_t, uint64_t> processes_;  // pid: its first counter track
    std::map<long, Thread> threads_;
    std::set<uint64_t> nodeTracks_;
    std::map<std::pair<long, HubNode>, uint64_t> openFlows_;  // the block read a write would close
    std::vector<uint8_t> lastBlock_[kHubNodeCount];
};

}  // namespace

int exportPerfetto(const std::string& path, std::ostream& out, std::ostream& err) {
    TraceReader reader(path);
    if (reader.start()) {
        if (reader.header().clock.empty()) {
            err << path << ": a version " << reader.header().version
                << " trace names no clock: its times count from its start and lie on no clock of the system\n";
        }
        Exporter exporter(reader.header(), out);
        TraceEvent event;
        while (reader.next(event)) exporter.event(event);
    }
    if (!reader.ok()) {
        err << reader.error() << '\n';
        return kExitBadInput;
    }
    if (!reader.warning().empty()) err << reader.warning() << '\n';
    return kExitOk;
}

}  // namespace trace
