// The trace format: what a line names and how, shared by every writer and
// reader of traces. No JNI, no C++ runtime: the recorder builds on it.
//
// A trace is JSON Lines. Line 1 is the header; every further line is one
// event (an existence test, an open, or an ioctl) with a sequence number.
// Buffer lengths come from the core (core/hub/request_buffer.h), never from
// the size field of a request code.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/hub/hub_nodes.h"
#include "core/hub/register_table.h"
#include "core/hub/request_codes.h"
#include "core/irconfig/ir_block.h"
#include "core/tuning/tuning_layout.h"

namespace trace {

constexpr const char kFormatName[] = "ambrix-trace";
// Raised whenever a reader of the previous version would misread a line.
constexpr int kFormatVersion = 3;
// The oldest version still read: version 1 has no durations and no origin,
// version 2 no process id on its lines.
constexpr int kOldestFormatVersion = 1;

// The marker for a buffer the exchange handed back exactly as it was sent.
constexpr const char kUnchanged[] = "unchanged";
// The request name of a code the node does not take.
constexpr const char kUnknownRequest[] = "UNKNOWN";

constexpr const char* architecture() {
#if defined(__aarch64__)
    return "aarch64";
#elif defined(__arm__)
    return "arm";
#elif defined(__x86_64__)
    return "x86_64";
#elif defined(__i386__)
    return "i386";
#else
    return "other";
#endif
}

inline const char* requestName(HubNode node, uint32_t code) {
    const hub_request::Row* row = hub_request::find(node, code);
    return row != nullptr ? row->name : kUnknownRequest;
}

// FNV-1a over every table a trace is read with: request codes, registers,
// the block header and both tuning layouts. Two programs with the same
// fingerprint agree on what every byte of a trace means.
namespace detail {
constexpr uint32_t mix(uint32_t hash, uint32_t byte) { return (hash ^ (byte & 0xffu)) * 16777619u; }
constexpr uint32_t mixWord(uint32_t hash, uint32_t word) {
    for (int i = 0; i < 4; ++i) hash = mix(hash, word >> (8 * i));
    return hash;
}
constexpr uint32_t mixText(uint32_t hash, const char* text) {
    for (size_t i = 0; text[i] != '\0'; ++i) hash = mix(hash, static_cast<uint8_t>(text[i]));
    return mix(hash, 0);
}
constexpr uint32_t fingerprint() {
    uint32_t h = 2166136261u;
    for (const hub_request::Row& row : hub_request::kTable) {
        h = mixText(h, row.name);
        h = mix(h, static_cast<uint32_t>(row.node));
        h = mixWord(h, row.code);
    }
    for (const RegisterRow& row : kRegisters) {
        h = mixText(h, row.name);
        h = mix(h, row.reg);
        h = mix(h, row.lengthByte);
        h = mix(h, static_cast<uint32_t>(row.direction));
        h = mix(h, row.valueCount);
        h = mix(h, static_cast<uint32_t>(row.order));
        h = mix(h, static_cast<uint32_t>(row.target));
    }
    for (const HeaderField& field : kHeaderFields) {
        h = mixText(h, field.name);
        h = mix(h, field.offset);
        h = mix(h, field.width);
    }
    for (const TuningMember& member : kLedMembers) h = mixText(mix(h, member.width), member.javaName);
    for (const char* channel : kChannelMembers) h = mixText(h, channel);
    for (const TuningMember& member : kGlobalMembers) h = mixText(mix(h, member.width), member.javaName);
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        h = mix(mix(h, kPackedOffsets.offset[i]), kAlignedOffsets.offset[i]);
    }
    return h;
}
}  // namespace detail

inline constexpr uint32_t kTableFingerprint = detail::fingerprint();

// errno by name: the names of the numbers a hub exchange can end with. A
// number without a name is written in decimal.
const char* errnoName(int error);
// -1 when `name` is neither a known name nor a decimal number.
int errnoFromName(const char* name, size_t length);

// Open flags and access modes as names joined by '|' ("O_RDWR|O_CLOEXEC",
// "F_OK"), so traces read the same on every architecture; bits without a
// name follow as one hex number. Return the length written (NUL-terminated;
// `capacity` of 128 always suffices).
size_t formatOpenFlags(int flags, char* out, size_t capacity);
size_t formatAccessMode(int mode, char* out, size_t capacity);
// false when a name is unknown.
bool parseOpenFlags(const char* text, size_t length, int* flags);
bool parseAccessMode(const char* text, size_t length, int* mode);

}  // namespace trace
