/*
 * Turns raw diagnostic replies into int32_t values by walking a field table row by row; the two
 * entry points differ only in the table they pass.
 */
#include "core/diagnostics/replies.h"

namespace {

template <size_t N>
void decodeReply(const uint8_t* reply, const ReplyField (&rows)[N], int32_t (&fields)[N]) {
    for (size_t k = 0; k < N; ++k) {
        uint32_t value = 0;
        // Most significant byte first: 0x01, 0x02 become 0x0102, or 258.
        for (size_t b = 0; b < rows[k].width; ++b) value = value << 8 | reply[rows[k].offset + b];
        fields[k] = static_cast<int32_t>(value);
    }
}

}  // namespace

void decodeLedAnalytics(const uint8_t* reply, int32_t (&fields)[kLedAnalyticsFieldCount]) {
    decodeReply(reply, kLedAnalyticsFields, fields);
}

void decodeStateInformation(const uint8_t* reply, int32_t (&fields)[kStateInformationFieldCount]) {
    decodeReply(reply, kStateInformationFields, fields);
}
