// Register frames byte for byte, and the decoding of the two replies.
#include <gtest/gtest.h>

#include <vector>

#include "core/diagnostics/replies.h"
#include "core/hub/register_table.h"
#include "core/hub/register_frame.h"

namespace {
// Checks the frame builders and the reply decoders against bytes written out by hand, with no hub
// or driver involved. Write cases share one helper, which sizes the frame from the number of
// values and fills it with 0xEE before building, so a byte the builder skips shows as 0xEE instead
// of passing for a zero. The length byte is handed in separately and never derived from the
// values. Reply buffers take their size from the register table, so a changed table entry also
// reaches the decoder tests.
std::vector<uint8_t> writeFrame(uint8_t reg, uint8_t lengthByte, std::vector<int16_t> values,
                                ByteOrder order) {
    std::vector<uint8_t> frame(writeFrameSize(values.size()), 0xEE);
    buildWriteFrame(frame.data(), reg, lengthByte, values.data(), values.size(), order);
    return frame;
}
}  // namespace

TEST(RegisterFrame, WriteFramesCarryTheHeaderThenEveryValue) {
    std::vector<int16_t> oneToThirteen;
    // Thirteen values take 26 bytes but the header says 25 (0x19). The frame must still carry all
    // thirteen, 30 bytes with the header.
    std::vector<uint8_t> liftFrame = {0x00, 0x31, 0x00, 0x19};
    for (int16_t v = 1; v <= 13; ++v) {
        oneToThirteen.push_back(v);
        liftFrame.push_back(0x00);
        liftFrame.push_back(static_cast<uint8_t>(v));
    }
    // The two bytes differ, so a swapped order shows: 1, 2 big-endian and 2, 1 little-endian.
    const std::vector<int16_t> six0102(6, 0x0102);
    struct Case {
        const char* name;
        std::vector<uint8_t> actual, expected;
    };
    const Case cases[] = {
        {"lift, one short", writeFrame(0x31, 25, oneToThirteen, ByteOrder::BigEndian), liftFrame},
        {"QC little-endian", writeFrame(0x4D, 12, six0102, ByteOrder::LittleEndian),
         {0x00, 0x4D, 0x00, 0x0C, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}},
        {"chop, one short", writeFrame(0x50, 11, six0102, ByteOrder::BigEndian),
         {0x00, 0x50, 0x00, 0x0B, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}},
        {"negatives big-endian", writeFrame(0x30, 4, {-2, -32768}, ByteOrder::BigEndian),
         {0x00, 0x30, 0x00, 0x04, 0xFF, 0xFE, 0x80, 0x00}},
        {"negatives little-endian", writeFrame(0x4D, 4, {-2, -32768}, ByteOrder::LittleEndian),
         {0x00, 0x4D, 0x00, 0x04, 0xFE, 0xFF, 0x00, 0x80}},
        {"no values", writeFrame(0x4D, 0, {}, ByteOrder::BigEndian), {0x00, 0x4D, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

TEST(RegisterFrame, ReadFrameIsHeaderThenZerosForExactlyItsLength) {
    // The buffer is longer than the 21-byte frame, so an overrun would replace some of the last 19
    // 0xEE bytes.
    std::vector<uint8_t> frame(40, 0xEE);
    buildReadFrame(frame.data(), 0x11, 21);
    std::vector<uint8_t> expected(21, 0);
    expected[1] = 0x11;
    expected[3] = 21;
    expected.resize(40, 0xEE);  // nothing beyond its length is touched
    EXPECT_EQ(frame, expected);
}

TEST(Replies, LedAnalyticsAreUnsignedBigEndianPairs) {
    uint8_t reply[kRegisters[kLedAnalyticsRegister].lengthByte];
    // Each byte holds its own index, so a pair read from the wrong offset gives a wrong number:
    // field 1 is bytes 2 and 3, 256 * 2 + 3 = 515.
    for (size_t i = 0; i < sizeof(reply); ++i) reply[i] = static_cast<uint8_t>(i);
    reply[0] = 0xFF;
    reply[1] = 0xFF;
    int32_t fields[kLedAnalyticsFieldCount];
    decodeLedAnalytics(reply, fields);
    EXPECT_EQ(fields[0], 65535);
    for (size_t k = 1; k < kLedAnalyticsFieldCount; ++k) {
        EXPECT_EQ(fields[k], static_cast<int32_t>(256 * (2 * k) + 2 * k + 1)) << "field " << k;
    }
}

TEST(Replies, StateInformationIsAByteThenFiveBigEndianWords) {
    const uint8_t reply[kRegisters[kStateInformationRegister].lengthByte] = {
        0x80,                    // mState
        0xFF, 0xFF, 0xFF, 0xFF,  // mOffTime
        0x00, 0x00, 0x01, 0x00,  // mIdleTime
        0x12, 0x34, 0x56, 0x78,  // mOnTime
        0x80, 0x00, 0x00, 0x00,  // mCustomTime
        0x00, 0x00, 0x00, 0x01,  // mCustomOnTime
    };
    int32_t fields[kStateInformationFieldCount];
    decodeStateInformation(reply, fields);
    // The first byte is unsigned, so 0x80 is 128, while the words are signed: four 0xFF bytes give
    // -1.
    const int32_t expected[] = {128, -1, 256, 0x12345678, INT32_MIN, 1};
    for (size_t k = 0; k < kStateInformationFieldCount; ++k) {
        EXPECT_EQ(fields[k], expected[k]) << "field " << k;
    }
}

// Trace views name a reply's bytes by the rows the decoder reads.
TEST(Replies, EachByteBelongsToOneFieldOfItsRow) {
    struct Case {
        size_t offset;
        const char* field;
    };
    // Bytes 1 and 4 are the two ends of one word, and 5 starts the next.
    const Case state[] = {{0, "mState"}, {1, "mOffTime"}, {4, "mOffTime"}, {5, "mIdleTime"}, {20, "mCustomOnTime"}};
    for (const Case& c : state) {
        const ReplyField* field = replyFieldAt(kStateInformationFields, c.offset);
        ASSERT_NE(field, nullptr) << "byte " << c.offset;
        EXPECT_STREQ(field->name, c.field) << "byte " << c.offset;
    }
    EXPECT_EQ(replyFieldAt(kStateInformationFields, 21), nullptr) << "past the frame";
    // Byte 17 is the second of its pair, so the lookup must also match inside a field.
    EXPECT_STREQ(replyFieldAt(kLedAnalyticsFields, 17)->name, "mBottomBothMinRead");
    EXPECT_EQ(replyFieldAt(kLedAnalyticsFields, 24), nullptr) << "past the frame";
}
