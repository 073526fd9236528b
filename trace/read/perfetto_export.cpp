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

constexpr uint32_t kSequence = 1;
constexpr uint64_t kProcessTrack = 1;
constexpr uint64_t kCounterTracks = 0x100;  // + field index, LED analytics then state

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

struct Pending {
    bool held = false;
    pb::TracePacket begin, end;
};

class Exporter {
public:
    Exporter(const TraceHeader& header, std::ostream& out) : header_(header), writer_(out) {
        monotonic_ = header.clock == "CLOCK_MONOTONIC";
        if (monotonic_) {
            pb::TracePacket packet;
            pb::ClockSnapshot* snapshot = packet.mutable_clock_snapshot();
            pb::ClockSnapshot::Clock* clock = snapshot->add_clocks();
            clock->set_clock_id(pb::BUILTIN_CLOCK_MONOTONIC);
            clock->set_timestamp(header.clockStartMicros * 1000);
            snapshot->set_primary_trace_clock(pb::BUILTIN_CLOCK_MONOTONIC);
            packet.set_trusted_packet_sequence_id(kSequence);
            writer_.write(packet);
        }
    }

    void event(const TraceEvent& event) {
        if (!processWritten_) writeProcess(event.thread);
        uint64_t track = nodeTrack(event.thread, event.node);
        Pending slice;
        slice.begin = packetAt(event.micros);
        pb::TrackEvent* begin = slice.begin.mutable_track_event();
        begin->set_type(pb::TrackEvent::TYPE_SLICE_BEGIN);
        begin->set_track_uuid(track);
        begin->set_name(nameOf(event));
        annotate(*begin, "seq", static_cast<int64_t>(event.seq));
        annotate(*begin, "result", event.result);
        if (event.result == -1) {
            const char* name = strerrorname_np(event.error);
            annotateText(*begin, "errno", name != nullptr ? name : std::to_string(event.error));
        }
        if (event.durMicros != 0) annotate(*begin, "dur_us", static_cast<int64_t>(event.durMicros));
        frameValues(event, *begin);
        slice.end = packetAt(event.micros + event.durMicros);
        pb::TrackEvent* end = slice.end.mutable_track_event();
        end->set_type(pb::TrackEvent::TYPE_SLICE_END);
        end->set_track_uuid(track);

        std::pair<long, HubNode> key{event.thread, event.node};
        const hub_request::Row* row = event.op == Op::Ioctl ? hub_request::find(event.node, event.code) : nullptr;
        Pending& pending = pending_[key];
        bool isSet = row != nullptr && row->request == hub_request::Request::IrConfigSet;
        bool isGet = row != nullptr && row->request == hub_request::Request::IrConfigGet;
        if (isSet) blockChanges(event, *begin);
        // An open between the read and the write belongs to the write.
        if (pending.held && event.op == Op::Ioctl) {
            // The read of a read–modify–write meets its write.
            if (isSet) {
                uint64_t flow = static_cast<uint64_t>(pending.begin.track_event().debug_annotations(0).int_value());
                pending.begin.mutable_track_event()->add_flow_ids(static_cast<uint64_t>(flow));
                begin->add_terminating_flow_ids(static_cast<uint64_t>(flow));
            }
            writer_.write(pending.begin);
            writer_.write(pending.end);
            pending.held = false;
        }
        if (isGet && event.result == 0) {
            lastBlock_[static_cast<size_t>(event.node)] = event.out;
            pending = std::move(slice);
            pending.held = true;
            return;
        }
        if (row != nullptr && row->request == hub_request::Request::IrConfigSet && event.result == 0) {
            lastBlock_[static_cast<size_t>(event.node)] = event.in;
        }
        writer_.write(slice.begin);
        writer_.write(slice.end);
    }

    void finish() {
        for (auto& [key, pending] : pending_) {
            if (!pending.held) continue;
            writer_.write(pending.begin);
            writer_.write(pending.end);
        }
    }

private:
    pb::TracePacket packetAt(uint64_t micros) const {
        pb::TracePacket packet;
        uint64_t at = micros + (monotonic_ ? header_.clockStartMicros : 0);
        packet.set_timestamp(at * 1000);
        if (monotonic_) packet.set_timestamp_clock_id(pb::BUILTIN_CLOCK_MONOTONIC);
        packet.set_trusted_packet_sequence_id(kSequence);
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

    void writeProcess(long firstThread) {
        processWritten_ = true;
        pb::TracePacket packet;
        pb::TrackDescriptor* track = packet.mutable_track_descriptor();
        track->set_uuid(kProcessTrack);
        // A trace names no process id; its first thread is most often the main one.
        pid_ = static_cast<int32_t>(firstThread);
        track->mutable_process()->set_pid(pid_);
        track->mutable_process()->set_process_name(header_.process.empty() ? "hub trace" : header_.process);
        writer_.write(packet);
        for (size_t i = 0; i < kLedAnalyticsFieldCount + kStateInformationFieldCount; ++i) {
            pb::TracePacket counter;
            pb::TrackDescriptor* descriptor = counter.mutable_track_descriptor();
            descriptor->set_uuid(kCounterTracks + i);
            descriptor->set_parent_uuid(kProcessTrack);
            descriptor->set_name(i < kLedAnalyticsFieldCount
                                     ? kLedAnalyticsFields[i].name
                                     : kStateInformationFields[i - kLedAnalyticsFieldCount].name);
            descriptor->mutable_counter();
            writer_.write(counter);
        }
    }

    uint64_t nodeTrack(long thread, HubNode node) {
        auto known = threads_.find(thread);
        if (known == threads_.end()) {
            uint64_t uuid = 0x10000 + threads_.size() * 8;
            known = threads_.emplace(thread, uuid).first;
            pb::TracePacket packet;
            pb::TrackDescriptor* track = packet.mutable_track_descriptor();
            track->set_uuid(uuid);
            track->set_parent_uuid(kProcessTrack);
            track->mutable_thread()->set_pid(pid_);
            track->mutable_thread()->set_tid(static_cast<int32_t>(thread));
            writer_.write(packet);
        }
        uint64_t uuid = known->second + 1 + static_cast<uint64_t>(node);
        if (nodeTracks_.emplace(uuid).second) {
            pb::TracePacket packet;
            pb::TrackDescriptor* track = packet.mutable_track_descriptor();
            track->set_uuid(uuid);
            track->set_parent_uuid(known->second);
            track->set_name(nodePath(node));
            writer_.write(packet);
        }
        return uuid;
    }

    // A frame's register and values; a diagnostic reply also on its counters,
    // the analytics' tracks first, then the state information's.
    void frameValues(const TraceEvent& event, pb::TrackEvent& slice) {
        FrameView frame = frameOf(event);
        if (frame.row == nullptr) return;
        annotateText(slice, "register", frame.row->name);
        uint64_t firstTrack = frame.row == &kRegisters[kStateInformationRegister]
                                  ? kCounterTracks + kLedAnalyticsFieldCount
                                  : kCounterTracks;
        for (size_t i = 0; i < frame.values.size(); ++i) {
            if (frame.names.empty()) {
                annotate(slice, "value[" + std::to_string(i) + "]", frame.values[i]);
            } else {
                annotate(slice, frame.names[i], frame.values[i]);
                counter(event.micros, firstTrack + i, frame.values[i]);
            }
        }
    }

    void counter(uint64_t micros, uint64_t track, int64_t value) {
        pb::TracePacket packet = packetAt(micros);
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
    bool processWritten_ = false;
    int32_t pid_ = 0;
    std::map<long, uint64_t> threads_;
    std::set<uint64_t> nodeTracks_;
    std::map<std::pair<long, HubNode>, Pending> pending_;
    std::vector<uint8_t> lastBlock_[kHubNodeCount];
};

}  // namespace

int exportPerfetto(const std::string& path, std::ostream& out, std::ostream& err) {
    TraceReader reader(path);
    if (reader.start()) {
        Exporter exporter(reader.header(), out);
        TraceEvent event;
        while (reader.next(event)) exporter.event(event);
        if (reader.ok()) exporter.finish();
    }
    if (!reader.ok()) {
        err << reader.error() << '\n';
        return kExitBadInput;
    }
    if (!reader.warning().empty()) err << reader.warning() << '\n';
    return kExitOk;
}

}  // namespace trace
