#include "core/diagnostics/replies.h"

#include "core/hub/register_frame.h"

void decodeLedAnalytics(const uint8_t* reply, int32_t (&fields)[kLedAnalyticsFieldCount]) {
    for (size_t k = 0; k < kLedAnalyticsFieldCount; ++k) {
        fields[k] = static_cast<int32_t>(replyU16(reply, 2 * k));
    }
}

void decodeStateInformation(const uint8_t* reply, int32_t (&fields)[kStateInformationFieldCount]) {
    fields[0] = reply[0];
    // The times start at odd offsets and arrive as their bit pattern.
    for (size_t k = 1; k < kStateInformationFieldCount; ++k) {
        fields[k] = static_cast<int32_t>(replyU32(reply, 1 + 4 * (k - 1)));
    }
}
