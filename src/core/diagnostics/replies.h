// The diagnostic registers' replies: field names and decoding. No JNI.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t kLedAnalyticsFieldCount = 12;
constexpr size_t kStateInformationFieldCount = 6;

// Field names of SensorHub$LedAnalytics and SensorHub$StateInformation, in
// reply order. BottomBoth comes before BottomRight here, unlike the tuning
// area's channel order.
inline constexpr const char* kLedAnalyticsFields[kLedAnalyticsFieldCount] = {
    "mAmbientMinRead",    "mAmbientMaxRead",    "mTopRightHPMinRead", "mTopRightHPMaxRead",
    "mTopRightLPMinRead", "mTopRightLPMaxRead", "mBottomLeftMinRead", "mBottomLeftMaxRead",
    "mBottomBothMinRead", "mBottomBothMaxRead", "mBottomRightMinRead", "mBottomRightMaxRead",
};
inline constexpr const char* kStateInformationFields[kStateInformationFieldCount] = {
    "mState", "mOffTime", "mIdleTime", "mOnTime", "mCustomTime", "mCustomOnTime",
};

// Replies, decoded from byte 0 of the frame into Java int values.
void decodeLedAnalytics(const uint8_t* reply, int32_t (&fields)[kLedAnalyticsFieldCount]);
void decodeStateInformation(const uint8_t* reply, int32_t (&fields)[kStateInformationFieldCount]);
