// The tuning members and where each lands in the IR configuration block.
// No JNI.
//
// One list per class drives the field lookups at load, the reads per upload
// and the placement; the offsets come from one walk over those lists.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/irconfig/ir_block.h"

struct TuningMember {
    const char* javaName;
    uint8_t width;  // bytes in the block: 1 or 2
};

constexpr size_t kLedMemberCount = 22;
constexpr size_t kChannelCount = 4;
constexpr size_t kGlobalMemberCount = 27;
constexpr size_t kTuningValueCount = kChannelCount * kLedMemberCount + kGlobalMemberCount;

// Members of IRLEDTuningParameters, in reading order.
inline constexpr TuningMember kLedMembers[kLedMemberCount] = {
    {"mAmbientSelection", 1},
    {"mAmbientOffsetHP", 2},
    {"mIdleEventMinimumAboveNoise", 2},
    {"mIdleHysteresisThreshold", 2},
    {"mPresenceEventMinimumAboveNoise", 2},
    {"mPresenceHysteresisThreshold", 2},
    {"mProxEventMinimumAboveNoise", 2},
    {"mProxHysteresisThreshold", 2},
    {"mProxObjectCloseMinimumAboveNoise", 2},
    {"mProxHoveringMinimumAboveNoise", 2},
    {"mProxCoveringMinimumHP", 2},
    {"mProxCoveringMinimumLP", 2},
    {"mProxFeatureSupport", 1},
    {"mSwipeEventMinimumAboveNoise", 2},
    {"mSwipeHysteresisThreshold", 2},
    {"mSwipeCompleteLevel1MinimumAboveIdle", 2},
    {"mSwipeCompleteLevel1Threshold", 2},
    {"mSwipeCompleteLevel2MinimumAboveIdle", 2},
    {"mSwipeCompleteLevel2Threshold", 2},
    {"mSwipeCompleteLevel3MinimumAboveIdle", 2},
    {"mSwipeCompleteLevel3Threshold", 2},
    {"mSwipeReadingHighThreshold", 2},
};

// The LED channel members of IRTuningParameters, in block order.
inline constexpr const char* kChannelMembers[kChannelCount] = {
    "mTopRight", "mBottomLeft", "mBottomRight", "mBottomBoth"};

// The global int members of IRTuningParameters, in reading order.
inline constexpr TuningMember kGlobalMembers[kGlobalMemberCount] = {
    {"mIdleCount", 2},
    {"mIdleEventCount", 1},
    {"mNoiseMinimum", 2},
    {"mNoisePadding", 1},
    {"mNoisePeriod", 1},
    {"mObjectValidDelay", 1},
    {"mProxCoverCount", 1},
    {"mProxEventCount", 1},
    {"mProxHoverCount", 1},
    {"mPresenceEventCount", 1},
    {"mSwipeCount", 1},
    {"mSwipeEventCount", 1},
    {"mSwipeHighThreshold", 2},
    {"mSwipeFastLevel1Threshold", 1},
    {"mSwipeFastLevel2Threshold", 1},
    {"mSwipeIsEqualLevel1Threshold", 1},
    {"mSwipeIsEqualLevel2Threshold", 1},
    {"mSwipeIsEqualLevel3Threshold", 1},
    {"mMotionScaleShift", 1},
    {"mSwipeHighLevel1Multiplier", 1},
    {"mSwipeHighLevel2Multiplier", 1},
    {"mAmbientMinReading", 2},
    {"mAmbientMaxReading", 2},
    {"mSwipeIgnoreCount", 1},
    {"mSwipeVerticalPrefDelta", 2},
    {"mSwipeVerticalIgnoreDelta", 2},
    {"mSwipeVerticalIgnoreCount", 1},
};

// Values are numbered in reading order: channel c's member m is
// c * kLedMemberCount + m, global member g follows all channels.
constexpr size_t channelValueIndex(size_t channel, size_t member) {
    return channel * kLedMemberCount + member;
}
constexpr size_t globalValueIndex(size_t member) {
    return kChannelCount * kLedMemberCount + member;
}

// A value's name as the tools show it: "channel.member" for an LED channel
// member ("mTopRight.mAmbientSelection"), the member alone for a global one.
struct ValueNameParts {
    const char* channel;  // nullptr for a global member
    const char* member;
};

constexpr ValueNameParts valueNameParts(size_t index) {
    return index < kChannelCount * kLedMemberCount
        ? ValueNameParts{kChannelMembers[index / kLedMemberCount], kLedMembers[index % kLedMemberCount].javaName}
        : ValueNameParts{nullptr, kGlobalMembers[index - kChannelCount * kLedMemberCount].javaName};
}

constexpr size_t textLength(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

constexpr size_t longestValueName() {
    size_t longest = 0;
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        ValueNameParts parts = valueNameParts(i);
        size_t length = (parts.channel != nullptr ? textLength(parts.channel) + 1 : 0) + textLength(parts.member);
        longest = length > longest ? length : longest;
    }
    return longest;
}

// A name in a fixed buffer: the core builds it without the heap.
struct ValueName {
    char text[longestValueName() + 1];
};

constexpr ValueName valueName(size_t index) {
    ValueName name{};
    size_t length = 0;
    ValueNameParts parts = valueNameParts(index);
    if (parts.channel != nullptr) {
        for (size_t i = 0; parts.channel[i] != '\0'; ++i) name.text[length++] = parts.channel[i];
        name.text[length++] = '.';
    }
    for (size_t i = 0; parts.member[i] != '\0'; ++i) name.text[length++] = parts.member[i];
    return name;
}

constexpr uint8_t valueWidth(size_t index) {
    return index < kChannelCount * kLedMemberCount
        ? kLedMembers[index % kLedMemberCount].width
        : kGlobalMembers[index - kChannelCount * kLedMemberCount].width;
}

// The values two bytes wide, in value order: placement writes every low
// byte, then these high bytes, with no test of a width on the way.
constexpr size_t countWideValues() {
    size_t count = 0;
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        count += valueWidth(i) == 2 ? 1u : 0u;
    }
    return count;
}
constexpr size_t kWideValueCount = countWideValues();

struct WideValues {
    uint8_t index[kWideValueCount];
};

constexpr WideValues listWideValues() {
    WideValues result{};
    size_t next = 0;
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        if (valueWidth(i) == 2) {
            result.index[next++] = static_cast<uint8_t>(i);
        }
    }
    return result;
}
inline constexpr WideValues kWideValues = listWideValues();
static_assert(kWideValueCount == 4 * 20 + 7, "20 wide LED members, 7 wide global members");

// Packed: the /dev/stm401 hub, and every version 6 block. Aligned: version 7
// on any other hub, where 2-byte values start at even offsets.
enum class TuningLayout : uint8_t { Packed, Aligned };

constexpr TuningLayout layoutFor(int tuningVersion, HubKind hubKind) {
    return tuningVersion == 7 && hubKind != HubKind::Stm401 ? TuningLayout::Aligned : TuningLayout::Packed;
}

// Where the walk starts: the packed area right after the header, the aligned
// one three bytes later, at the offset its hubs read the first value from.
constexpr size_t kPackedAreaStart = kHeaderSize;
constexpr size_t kAlignedAreaStart = 13;

constexpr size_t areaStart(TuningLayout layout) {
    return layout == TuningLayout::Packed ? kPackedAreaStart : kAlignedAreaStart;
}

struct TuningOffsets {
    uint8_t offset[kTuningValueCount];
    size_t end;  // one past the last byte written
};

constexpr TuningOffsets walkLayout(TuningLayout layout) {
    TuningOffsets result{};
    size_t cursor = areaStart(layout);
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        if (layout == TuningLayout::Aligned && valueWidth(i) == 2 && cursor % 2 != 0) {
            ++cursor;  // gap byte: never written, goes back as read
        }
        result.offset[i] = static_cast<uint8_t>(cursor);
        cursor += valueWidth(i);
    }
    result.end = cursor;
    return result;
}

inline constexpr TuningOffsets kPackedOffsets = walkLayout(TuningLayout::Packed);
inline constexpr TuningOffsets kAlignedOffsets = walkLayout(TuningLayout::Aligned);

constexpr size_t kBottomLeft = 1;
constexpr size_t kProxFeatureSupport = 12;
static_assert(kPackedOffsets.offset[0] == 10 && kAlignedOffsets.offset[0] == 13, "area starts");
static_assert(kPackedOffsets.end == 212, "packed area ends at byte 211");
static_assert(kAlignedOffsets.end == 225, "aligned area ends at byte 224");
static_assert(kPackedOffsets.offset[channelValueIndex(kBottomLeft, kProxFeatureSupport)] == 75,
              "packed BottomLeft mProxFeatureSupport");
static_assert(kAlignedOffsets.offset[channelValueIndex(kBottomLeft, kProxFeatureSupport)] == 80,
              "aligned BottomLeft mProxFeatureSupport");
static_assert(kAlignedOffsets.offset[channelValueIndex(kBottomLeft, 0)] == 56,
              "aligned BottomLeft starts at 56");
static_assert(kAlignedOffsets.offset[globalValueIndex(0)] == 188, "aligned mIdleCount");
static_assert(kLedMembers[kProxFeatureSupport].width == 1, "mProxFeatureSupport is one byte");

constexpr const TuningOffsets& layoutOffsets(TuningLayout layout) {
    return layout == TuningLayout::Packed ? kPackedOffsets : kAlignedOffsets;
}

// What each of the 255 bytes is in a layout, for whoever shows or compares
// blocks. Untouched bytes lie outside the header and the tuning area; gap
// bytes lie inside the area and are skipped by the walk.
enum class ByteRole : uint8_t { Header, Member, Gap, Untouched };

struct ByteMap {
    ByteRole role[kIrConfigSize];
    uint8_t value[kIrConfigSize];  // a Member byte's value index, else 0
};

constexpr ByteMap mapBlockBytes(TuningLayout layout) {
    const TuningOffsets& offsets = layoutOffsets(layout);
    ByteMap map{};
    for (size_t b = 0; b < kIrConfigSize; ++b) {
        bool inArea = b >= areaStart(layout) && b < offsets.end;
        map.role[b] = b < kHeaderSize ? ByteRole::Header
                    : inArea          ? ByteRole::Gap
                                      : ByteRole::Untouched;
    }
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        for (size_t part = 0; part < valueWidth(i); ++part) {
            map.role[offsets.offset[i] + part] = ByteRole::Member;
            map.value[offsets.offset[i] + part] = static_cast<uint8_t>(i);
        }
    }
    return map;
}

inline constexpr ByteMap kPackedByteMap = mapBlockBytes(TuningLayout::Packed);
inline constexpr ByteMap kAlignedByteMap = mapBlockBytes(TuningLayout::Aligned);

constexpr const ByteMap& layoutByteMap(TuningLayout layout) {
    return layout == TuningLayout::Packed ? kPackedByteMap : kAlignedByteMap;
}

static_assert(kAlignedByteMap.role[12] == ByteRole::Untouched, "aligned area starts at 13");
static_assert(kAlignedByteMap.role[37] == ByteRole::Gap, "first aligned gap byte");
static_assert(kPackedByteMap.role[211] == ByteRole::Member, "packed area ends at 211");
static_assert(kPackedByteMap.role[212] == ByteRole::Untouched, "nothing packed after 211");

// Member lookups by Java name: the index in kLedMembers, kChannelMembers or
// kGlobalMembers, or -1 when the list has no such name.
constexpr bool sameName(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr int ledMemberIndex(const char* name) {
    for (size_t m = 0; m < kLedMemberCount; ++m) {
        if (sameName(kLedMembers[m].javaName, name)) return static_cast<int>(m);
    }
    return -1;
}

constexpr int channelIndex(const char* name) {
    for (size_t c = 0; c < kChannelCount; ++c) {
        if (sameName(kChannelMembers[c], name)) return static_cast<int>(c);
    }
    return -1;
}

constexpr int globalMemberIndex(const char* name) {
    for (size_t g = 0; g < kGlobalMemberCount; ++g) {
        if (sameName(kGlobalMembers[g].javaName, name)) return static_cast<int>(g);
    }
    return -1;
}

static_assert(ledMemberIndex("mProxFeatureSupport") == static_cast<int>(kProxFeatureSupport),
              "LED lookup");
static_assert(channelIndex("mBottomLeft") == static_cast<int>(kBottomLeft), "channel lookup");
static_assert(globalMemberIndex("mIdleCount") == 0 && globalMemberIndex("mIdle") == -1,
              "global lookup");
static_assert(sameName(valueName(channelValueIndex(kBottomLeft, kProxFeatureSupport)).text,
                       "mBottomLeft.mProxFeatureSupport") &&
                  sameName(valueName(globalValueIndex(0)).text, "mIdleCount"),
              "value names");

// Stores each value's low 8 or 16 bits, little-endian, at its offset; no other
// byte of the block changes.
void placeTuningValues(stm401_ir_config* config, const int32_t (&values)[kTuningValueCount],
                       TuningLayout layout);
