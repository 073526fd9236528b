/*
 * Turns one traced exchange into a register row and its numbers. The ioctl code tells a register
 * write from a read, two bytes of the request pick the row, and the values come from the request
 * of a write or the reply of a successful read. A step that fails leaves the view as it stands, so
 * callers must expect a null row, or a row without values.
 */
#include "trace/read/trace_frames.h"

#include "core/diagnostics/replies.h"
#include "core/hub/request_codes.h"

namespace trace {
namespace {

bool isRequest(const TraceEvent& event, hub_request::Request request) {
    const hub_request::Row* row = event.op == Op::Ioctl ? hub_request::find(event.node, event.code) : nullptr;
    return row != nullptr && row->request == request;
}

// A read's reply as the library decodes it, named by the same rows.
template <size_t N>
void decodeReply(FrameView& view, const std::vector<uint8_t>& reply, const ReplyField (&fields)[N],
                 void (*decode)(const uint8_t*, int32_t (&)[N])) {
    // The decoder gets a bare pointer and cannot check the length itself, so a short reply leaves
    // both lists empty.
    if (reply.size() < view.row->frameSize()) return;
    int32_t values[N];
    decode(reply.data(), values);
    for (size_t i = 0; i < N; ++i) {
        view.values.push_back(values[i]);
        view.names.push_back(fields[i].name);
    }
}

}  // namespace

FrameView frameOf(const TraceEvent& event) {
    FrameView view;
    bool write = isRequest(event, hub_request::Request::RegWrite);
    bool read = isRequest(event, hub_request::Request::RegRead);
    if ((!write && !read) || event.in.size() < kFrameHeaderSize) return view;
    view.row = findRegister(event.node, write ? FrameDirection::Write : FrameDirection::Read, event.in[1], event.in[3]);
    if (view.row == nullptr) return view;
    if (write) {
        // Stops before a pair whose second byte is missing, so a cut-off frame gives fewer values
        // than its row names.
        for (size_t i = 0; i < view.row->valueCount && kFrameHeaderSize + 2 * i + 1 < event.in.size(); ++i) {
            uint8_t first = event.in[kFrameHeaderSize + 2 * i];
            uint8_t second = event.in[kFrameHeaderSize + 2 * i + 1];
            uint16_t value = view.row->order == ByteOrder::BigEndian ? uint16_t(first << 8 | second)
                                                                     : uint16_t(second << 8 | first);
            // Going through int16_t keeps the sign: big-endian bytes ff fe make 0xfffe, stored as
            // -2.
            view.values.push_back(static_cast<int16_t>(value));
        }
    } else if (event.result == 0) {
        // Rows are matched by address, so findRegister must return pointers into kRegisters.
        if (view.row == &kRegisters[kLedAnalyticsRegister]) {
            decodeReply(view, event.out, kLedAnalyticsFields, decodeLedAnalytics);
        } else if (view.row == &kRegisters[kStateInformationRegister]) {
            decodeReply(view, event.out, kStateInformationFields, decodeStateInformation);
        }
    }
    return view;
}

}  // namespace trace
