// The diagnostic registers' replies: one row per field, read by the decoder
// here, by the field lookups at load and by whoever shows a reply. No JNI.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/hub/register_table.h"

// A field of a reply: its bytes are big-endian, unsigned, and arrive in the
// Java int as their bit pattern.
struct ReplyField {
    const char* name;  // of SensorHub$LedAnalytics or SensorHub$StateInformation
    uint8_t offset;    // from byte 0 of the frame: the reply overwrites it whole
    uint8_t width;     // 1, 2 or 4
};

constexpr size_t kLedAnalyticsFieldCount = 12;
constexpr size_t kStateInformationFieldCount = 6;

// In reply order. BottomBoth comes before BottomRight here, unlike the tuning
// area's channel order.
inline constexpr ReplyField kLedAnalyticsFields[kLedAnalyticsFieldCount] = {
    {"mAmbientMinRead", 0, 2},      {"mAmbientMaxRead", 2, 2},
    {"mTopRightHPMinRead", 4, 2},   {"mTopRightHPMaxRead", 6, 2},
    {"mTopRightLPMinRead", 8, 2},   {"mTopRightLPMaxRead", 10, 2},
    {"mBottomLeftMinRead", 12, 2},  {"mBottomLeftMaxRead", 14, 2},
    {"mBottomBothMinRead", 16, 2},  {"mBottomBothMaxRead", 18, 2},
    {"mBottomRightMinRead", 20, 2}, {"mBottomRightMaxRead", 22, 2},
};
// The times start at odd offsets.
inline constexpr ReplyField kStateInformationFields[kStateInformationFieldCount] = {
    {"mState", 0, 1},      {"mOffTime", 1, 4},    {"mIdleTime", 5, 4},
    {"mOnTime", 9, 4},     {"mCustomTime", 13, 4}, {"mCustomOnTime", 17, 4},
};

// The rows tile the reply: each field starts where the one before ends, and
// the last ends with the register's frame.
template <size_t N>
constexpr bool tilesReply(const ReplyField (&fields)[N], size_t frameSize) {
    size_t next = 0;
    for (const ReplyField& field : fields) {
        if (field.offset != next || (field.width != 1 && field.width != 2 && field.width != 4)) return false;
        next += field.width;
    }
    return next == frameSize;
}
static_assert(tilesReply(kLedAnalyticsFields, kRegisters[kLedAnalyticsRegister].frameSize()),
              "LED analytics reply");
static_assert(tilesReply(kStateInformationFields, kRegisters[kStateInformationRegister].frameSize()),
              "state information reply");

// The field a byte of a reply belongs to, or nullptr past the last.
template <size_t N>
constexpr const ReplyField* replyFieldAt(const ReplyField (&fields)[N], size_t offset) {
    for (const ReplyField& field : fields) {
        if (offset >= field.offset && offset < size_t(field.offset) + field.width) return &field;
    }
    return nullptr;
}

// Replies, decoded from byte 0 of the frame into Java int values.
void decodeLedAnalytics(const uint8_t* reply, int32_t (&fields)[kLedAnalyticsFieldCount]);
void decodeStateInformation(const uint8_t* reply, int32_t (&fields)[kStateInformationFieldCount]);
