// The layout walk against the documented offsets, and placement into a block.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/tuning/tuning_layout.h"

namespace {

// Offsets of the 22 LED members from the channel's first byte, as documented.
struct LedOffsets {
    // Two-byte members sit at even block offsets in the aligned layout, so their distance from the
    // channel's start depends on whether that start is even or odd. Hence two aligned columns.
    uint8_t packed, alignedEven, alignedOdd;
};
// The second member shows the difference: after the one-byte first member it is at 1 from an odd
// start, but at 2 from an even one, where a gap byte comes first.
constexpr LedOffsets kDocumentedLed[kLedMemberCount] = {
    {0, 0, 0},    {1, 2, 1},    {3, 4, 3},    {5, 6, 5},    {7, 8, 7},    {9, 10, 9},
    {11, 12, 11}, {13, 14, 13}, {15, 16, 15}, {17, 18, 17}, {19, 20, 19}, {21, 22, 21},
    {23, 24, 23}, {24, 26, 25}, {26, 28, 27}, {28, 30, 29}, {30, 32, 31}, {32, 34, 33},
    {34, 36, 35}, {36, 38, 37}, {38, 40, 39}, {40, 42, 41},
};
// A packed channel takes 42 bytes, so the starts are 42 apart and the globals follow at 136 + 42 =
// 178.
constexpr uint8_t kPackedChannelStart[kChannelCount] = {10, 52, 94, 136};
// The first channel starts at the odd offset 13 and takes 43 bytes; the others start at even
// offsets and take 44 with their extra gap. The globals follow at 144 + 44 = 188.
constexpr uint8_t kAlignedChannelStart[kChannelCount] = {13, 56, 100, 144};

struct GlobalOffsets {
    uint8_t packed, aligned;
};
// Gaps show where the aligned step exceeds the packed one: the second and third rows are 1 apart
// packed (180, 181) but 2 apart aligned (190, 192), leaving byte 191 empty.
constexpr GlobalOffsets kDocumentedGlobal[kGlobalMemberCount] = {
    {178, 188}, {180, 190}, {181, 192}, {183, 194}, {184, 195}, {185, 196}, {186, 197},
    {187, 198}, {188, 199}, {189, 200}, {190, 201}, {191, 202}, {192, 204}, {194, 206},
    {195, 207}, {196, 208}, {197, 209}, {198, 210}, {199, 211}, {200, 212}, {201, 213},
    {202, 214}, {204, 216}, {206, 218}, {207, 220}, {209, 222}, {211, 224},
};
// One gap in the first channel, two in each of the other three and three among the globals make
// 10. This agrees with the area sizes: 202 bytes packed, from 10 to 212, and 212 aligned, from 13
// to 225.
constexpr uint8_t kAlignedGapBytes[] = {37, 57, 81, 101, 125, 145, 169, 191, 203, 219};

// Returns two kinds of index. A global name gives its final place in the value array, while an LED
// name gives only its row, which the caller must combine with a channel. An unknown name fails the
// test and yields 0 so that the function can still return.
size_t indexOf(const char* name) {
    for (size_t g = 0; g < kGlobalMemberCount; ++g) {
        if (strcmp(kGlobalMembers[g].javaName, name) == 0) return globalValueIndex(g);
    }
    for (size_t m = 0; m < kLedMemberCount; ++m) {
        if (strcmp(kLedMembers[m].javaName, name) == 0) return m;
    }
    ADD_FAILURE() << "no member " << name;
    return 0;
}

stm401_ir_config blockFilledWith(uint8_t fill) {
    stm401_ir_config config;
    memset(&config, fill, sizeof(config));
    return config;
}

}  // namespace

TEST(TuningLayout, ChannelMembersLandAtTheDocumentedOffsets) {
    for (size_t c = 0; c < kChannelCount; ++c) {
        for (size_t m = 0; m < kLedMemberCount; ++m) {
            size_t i = channelValueIndex(c, m);
            // Block offset 13 is odd, so member 1 of channel 0 is expected at 13 + 1 = 14. Channel
            // 1 starts at 56, so the same member is expected at 56 + 2 = 58.
            uint8_t alignedColumn = kAlignedChannelStart[c] % 2 == 0
                                        ? kDocumentedLed[m].alignedEven
                                        : kDocumentedLed[m].alignedOdd;
            EXPECT_EQ(kPackedOffsets.offset[i], kPackedChannelStart[c] + kDocumentedLed[m].packed)
                << kLedMembers[m].javaName << " of channel " << c;
            EXPECT_EQ(kAlignedOffsets.offset[i], kAlignedChannelStart[c] + alignedColumn)
                << kLedMembers[m].javaName << " of channel " << c;
        }
    }
}

TEST(TuningLayout, GlobalMembersLandAtTheDocumentedOffsets) {
    for (size_t g = 0; g < kGlobalMemberCount; ++g) {
        EXPECT_EQ(kPackedOffsets.offset[globalValueIndex(g)], kDocumentedGlobal[g].packed)
            << kGlobalMembers[g].javaName;
        EXPECT_EQ(kAlignedOffsets.offset[globalValueIndex(g)], kDocumentedGlobal[g].aligned)
            << kGlobalMembers[g].javaName;
    }
}

TEST(TuningLayout, EveryAreaByteIsWrittenOnceAndOnlyGapsAreSkipped) {
    struct Case {
        TuningLayout layout;
        // Half-open: end is the first byte after the tuning area.
        size_t first, end;
    };
    for (Case layoutCase : {Case{TuningLayout::Packed, 10, 212}, Case{TuningLayout::Aligned, 13, 225}}) {
        const TuningOffsets& offsets =
            layoutCase.layout == TuningLayout::Packed ? kPackedOffsets : kAlignedOffsets;
        // Counts how many values cover each byte. A 2 would reveal overlapping fields and a 0
        // inside the area a hole that is not a listed gap.
        int writes[kIrConfigSize] = {};
        for (size_t i = 0; i < kTuningValueCount; ++i) {
            for (size_t b = 0; b < valueWidth(i); ++b) ++writes[offsets.offset[i] + b];
        }
        for (size_t b = 0; b < kIrConfigSize; ++b) {
            bool inArea = b >= layoutCase.first && b < layoutCase.end;
            // The table's elements are single bytes, so sizeof is also its element count and
            // memchr can search it.
            bool gap = layoutCase.layout == TuningLayout::Aligned &&
                       memchr(kAlignedGapBytes, static_cast<int>(b), sizeof(kAlignedGapBytes));
            EXPECT_EQ(writes[b], inArea && !gap ? 1 : 0) << "byte " << b;
        }
    }
}

TEST(TuningPlacement, AllZeroValuesKeepEveryByteOutsideTheAreaAsRead) {
    const int32_t zeros[kTuningValueCount] = {};
    struct Case {
        TuningLayout layout;
        size_t first, end;
    };
    for (Case layoutCase : {Case{TuningLayout::Packed, 10, 212}, Case{TuningLayout::Aligned, 13, 225}}) {
        // The fill is non-zero, so a zero that was written can be told from a byte that was left
        // alone. Gap bytes must keep the fill as well.
        stm401_ir_config config = blockFilledWith(0x5A);
        placeTuningValues(&config, zeros, layoutCase.layout);
        const uint8_t* bytes = blockBytes(&config);
        for (size_t b = 0; b < kIrConfigSize; ++b) {
            bool gap = layoutCase.layout == TuningLayout::Aligned &&
                       memchr(kAlignedGapBytes, static_cast<int>(b), sizeof(kAlignedGapBytes));
            bool written = b >= layoutCase.first && b < layoutCase.end && !gap;
            EXPECT_EQ(bytes[b], written ? 0x00 : 0x5A) << "byte " << b;
        }
    }
}

TEST(TuningPlacement, ValuesAreLittleEndianLowBitsWithoutRangeCheck) {
    struct Case {
        const char* member;
        size_t channel;  // ignored for globals
        int32_t value;
        TuningLayout layout;
        size_t offset;
        // A one-byte case lists a single value; the second element is then 0 and is not compared.
        uint8_t expected[2];
        size_t width;
    };
    // Values too large for their field keep their low bits: 300 is 0x12C and is stored as 0x2C,
    // and 256 becomes 0x00. Negative numbers are stored in two's complement, so -2 in two bytes is
    // FE FF.
    const Case cases[] = {
        {"mAmbientOffsetHP", 0, 0x1234, TuningLayout::Packed, 11, {0x34, 0x12}, 2},
        {"mAmbientOffsetHP", 0, 0x1234, TuningLayout::Aligned, 14, {0x34, 0x12}, 2},
        {"mNoiseMinimum", 0, 0x1234, TuningLayout::Packed, 181, {0x34, 0x12}, 2},
        {"mNoiseMinimum", 0, 0x1234, TuningLayout::Aligned, 192, {0x34, 0x12}, 2},
        {"mIdleCount", 0, -2, TuningLayout::Packed, 178, {0xFE, 0xFF}, 2},
        {"mIdleCount", 0, -2, TuningLayout::Aligned, 188, {0xFE, 0xFF}, 2},
        {"mSwipeCount", 0, 256, TuningLayout::Packed, 190, {0x00}, 1},
        {"mSwipeVerticalIgnoreCount", 0, 0x1FF, TuningLayout::Packed, 211, {0xFF}, 1},
        {"mSwipeVerticalIgnoreCount", 0, 0x1FF, TuningLayout::Aligned, 224, {0xFF}, 1},
        {"mAmbientSelection", 3, 0x1FF, TuningLayout::Packed, 136, {0xFF}, 1},
        {"mAmbientSelection", 0, 300, TuningLayout::Aligned, 13, {0x2C}, 1},
        {"mAmbientSelection", 1, -1, TuningLayout::Aligned, 56, {0xFF}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        int32_t values[kTuningValueCount] = {};
        size_t index = indexOf(c.member);
        // Channel values come first in the array and globals after them, so an index below the LED
        // row count can only be a row from indexOf that still needs its channel.
        if (index < kLedMemberCount) index = channelValueIndex(c.channel, index);
        values[index] = c.value;
        stm401_ir_config config = blockFilledWith(0x5A);
        placeTuningValues(&config, values, c.layout);
        // The baseline is the same placement with this one value zero, so any difference outside
        // the field must have come from the value under test.
        values[index] = 0;
        stm401_ir_config baseline = blockFilledWith(0x5A);
        placeTuningValues(&baseline, values, c.layout);
        const uint8_t* bytes = blockBytes(&config);
        for (size_t b = 0; b < kIrConfigSize; ++b) {
            bool inField = b >= c.offset && b < c.offset + c.width;
            if (inField) {
                EXPECT_EQ(bytes[b], c.expected[b - c.offset]) << "byte " << b;
            } else {
                // No part of the value spills into a neighbour.
                EXPECT_EQ(bytes[b], blockBytes(&baseline)[b]) << "byte " << b;
            }
        }
    }
    stm401_ir_config config = blockFilledWith(0x5A);
    int32_t values[kTuningValueCount] = {};
    placeTuningValues(&config, values, TuningLayout::Aligned);
    EXPECT_EQ(blockBytes(&config)[12], 0x5A) << "byte before the aligned area";
    EXPECT_EQ(blockBytes(&config)[57], 0x5A) << "gap after BottomLeft's mAmbientSelection";
}

TEST(ByteMap, NamesTheDocumentedHeaderGapAndUntouchedBytes) {
    struct Range {
        // Both ends are included here, unlike the half-open first and end of the placement tests.
        size_t first, last;
    };
    struct Case {
        TuningLayout layout;
        std::vector<Range> untouched;
        std::vector<size_t> gaps;
    };
    // The packed area starts right after the header at 10, while the aligned one starts at 13, so
    // bytes 10 to 12 count as untouched there.
    const Case cases[] = {
        {TuningLayout::Packed, {{212, 254}}, {}},
        {TuningLayout::Aligned, {{10, 12}, {225, 254}},
         std::vector<size_t>(std::begin(kAlignedGapBytes), std::end(kAlignedGapBytes))},
    };
    for (const Case& c : cases) {
        const ByteMap& map = layoutByteMap(c.layout);
        for (size_t b = 0; b < kIrConfigSize; ++b) {
            bool untouched = false;
            for (const Range& r : c.untouched) untouched = untouched || (b >= r.first && b <= r.last);
            bool gap = std::find(c.gaps.begin(), c.gaps.end(), b) != c.gaps.end();
            // Whatever is neither header, untouched nor gap is expected to be a member byte, so a
            // byte the map forgot would show up here.
            ByteRole expected = b < 10 ? ByteRole::Header
                              : untouched ? ByteRole::Untouched
                              : gap ? ByteRole::Gap
                                    : ByteRole::Member;
            EXPECT_EQ(map.role[b], expected) << "byte " << b;
        }
        // Every member byte names the value whose field covers it.
        const TuningOffsets& offsets = layoutOffsets(c.layout);
        // Both bytes of a two-byte value must lead back to the same value index, not just the
        // first.
        for (size_t i = 0; i < kTuningValueCount; ++i) {
            for (size_t part = 0; part < valueWidth(i); ++part) {
                EXPECT_EQ(map.value[offsets.offset[i] + part], i) << "value " << i;
            }
        }
    }
}

TEST(MemberLookup, EveryNameFindsItsOwnRowAndNoOther) {
    for (size_t m = 0; m < kLedMemberCount; ++m) {
        EXPECT_EQ(ledMemberIndex(kLedMembers[m].javaName), static_cast<int>(m));
        // No LED name may also be a global name: a global is named without its channel, so a
        // shared name would be ambiguous.
        EXPECT_EQ(globalMemberIndex(kLedMembers[m].javaName), -1) << kLedMembers[m].javaName;
    }
    for (size_t c = 0; c < kChannelCount; ++c) {
        EXPECT_EQ(channelIndex(kChannelMembers[c]), static_cast<int>(c));
    }
    for (size_t g = 0; g < kGlobalMemberCount; ++g) {
        EXPECT_EQ(globalMemberIndex(kGlobalMembers[g].javaName), static_cast<int>(g));
        EXPECT_EQ(ledMemberIndex(kGlobalMembers[g].javaName), -1) << kGlobalMembers[g].javaName;
    }
    // A prefix or an extension of a name is another name.
    EXPECT_EQ(ledMemberIndex("mAmbientSelectio"), -1);
    EXPECT_EQ(ledMemberIndex("mAmbientSelectionX"), -1);
    // The empty string is no channel, so a name that starts with a dot finds nothing.
    EXPECT_EQ(channelIndex(""), -1);
}

// Every tool shows a value by this name and reads it back by the lookups.
TEST(ValueNames, EachNameLeadsBackToItsValue) {
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        std::string name = valueName(i).text;
        // A dot separates channel and member for channel values; a global's name has none, which
        // is how a reader of the name can tell the two apart.
        size_t dot = name.find('.');
        if (i < kChannelCount * kLedMemberCount) {
            ASSERT_NE(dot, std::string::npos) << name;
            int channel = channelIndex(name.substr(0, dot).c_str());
            int member = ledMemberIndex(name.substr(dot + 1).c_str());
            // Checked before the casts below, where a -1 for an unknown name would turn into a
            // huge index.
            ASSERT_GE(channel, 0) << name;
            ASSERT_GE(member, 0) << name;
            EXPECT_EQ(channelValueIndex(static_cast<size_t>(channel), static_cast<size_t>(member)), i) << name;
        } else {
            EXPECT_EQ(dot, std::string::npos) << name;
            int member = globalMemberIndex(name.c_str());
            ASSERT_GE(member, 0) << name;
            EXPECT_EQ(globalValueIndex(static_cast<size_t>(member)), i) << name;
        }
    }
    // The last channel with the last LED member, compared with literal text. The round trip above
    // would still pass if a table name and the shown name were wrong in the same way.
    EXPECT_STREQ(valueName(channelValueIndex(3, 21)).text, "mBottomBoth.mSwipeReadingHighThreshold");
}
