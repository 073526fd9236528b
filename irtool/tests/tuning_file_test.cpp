// Tuning files: what they may hold, what they must not, and the round trip
// of a block through decode --json.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>

#include "names.h"
#include "files/placement.h"
#include "files/tuning_file.h"

using namespace ambrix_ir;

namespace {

// Checks the tuning file from text to block: what parseTuningFile takes and refuses, which values
// misfits reports as too wide for their field, and where placeTuning puts the bytes. Most inputs
// are built by file, which wraps the members under test in this valid header, so a refusal comes
// from the members and not from the frame. The parser bounds a member by the Java int alone;
// whether it fits the field's bytes is a separate question, put to misfits. The round trip joins
// the steps: a random block is written, parsed, placed on a zeroed block and compared.
const std::string kHead =
    R"("format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": 7)";

// JSON allows no trailing comma, so the separator is added just when there are members to follow.
std::string file(const std::string& members) {
    return "{" + kHead + (members.empty() ? "" : ", " + members) + "}";
}

// Catches TuningFileError alone; another exception type leaves the helper and fails the test. The
// text for an accepted file contains none of the messages the refusal cases look for, so a wrongly
// accepted file fails there too.
std::string errorOf(const std::string& text) {
    try {
        parseTuningFile(text);
    } catch (const TuningFileError& error) {
        return error.what();
    }
    return "(accepted)";
}

// std::string's own constructor repeats a single character; the nested objects need a whole piece
// such as {"a": repeated.
std::string repeated(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

// Looks a value up by its full dotted name, such as mTopRight.mAmbientSelection, so the tests
// don't depend on the numbering. An unknown name is recorded as a failure and 0 is returned, which
// keeps the caller's index in range.
size_t valueIndex(const std::string& name) {
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        if (memberName(i) == name) return i;
    }
    ADD_FAILURE() << "no member " << name;
    return 0;
}

}  // namespace

TEST(TuningFile, ReadsDecimalAndHexValuesAndLeavesOutWhatIsNotGiven) {
    TuningFile tuning = parseTuningFile(file(
        R"("mTopRight": {"mAmbientSelection": 5, "mAmbientOffsetHP": "0x1234"},)"
        R"("mBottomBoth": {"mSwipeReadingHighThreshold": "0XfFfF"},)"
        R"("mIdleCount": -2, "mSwipeCount": 300, "mNoiseMinimum": 2147483647,)"
        R"("header": {"ir_disable_flags": "0xffffffff"}, "bytes": {"37": 90, "0xe1": "0x01"})"));
    EXPECT_EQ(tuning.tuningVersion, 7);
    // Two values in mTopRight, one in mBottomBoth and three at the top make 6. The header field
    // and the two bytes entries are not counted.
    EXPECT_EQ(tuning.givenValues(), 6u);
    EXPECT_EQ(tuning.values[valueIndex("mTopRight.mAmbientSelection")], 5);
    EXPECT_EQ(tuning.values[valueIndex("mTopRight.mAmbientOffsetHP")], 0x1234);
    EXPECT_EQ(tuning.values[valueIndex("mBottomBoth.mSwipeReadingHighThreshold")], 0xffff);
    // A negative number gets through parsing, as it is a Java int. That it fits no unsigned field
    // is for misfits to say.
    EXPECT_EQ(tuning.values[valueIndex("mIdleCount")], -2);
    EXPECT_EQ(tuning.values[valueIndex("mNoiseMinimum")], 2147483647);
    // A member left out is empty rather than 0, so placing can tell "not given" from a zero that
    // was given.
    EXPECT_FALSE(tuning.values[valueIndex("mBottomLeft.mAmbientSelection")].has_value());
    EXPECT_EQ(tuning.header[findHeaderField("ir_disable_flags")], 0xffffffffu);
    EXPECT_EQ(tuning.bytes[37], 90);
    // Offsets may be written in hex as well: "0xe1" is 14 * 16 + 1 = 225.
    EXPECT_EQ(tuning.bytes[225], 1);
    EXPECT_TRUE(tuning.hasBlockBytes());
}

TEST(TuningFile, RefusesWhatIsNotATuningSet) {
    // The last cases fix how much of a value a message quotes: 40 characters, then dots. That is
    // 40 brackets, 8 times the five characters of {"a":, or an opening quote and 39 x's. The
    // binary case gives its length, 7, because a string built from the bare literal would end at
    // the first zero byte. Keys in bytes are compared as numbers, so "37", "037" and "0x25" are
    // the same byte and clash.
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"empty", " \n", "empty file"},
        {"not JSON", "{\"format\": ", "not JSON: parse error at line 1, column 12"},
        {"binary", std::string("\x7f\x45\x4c\x46\x01\0\0", 7), "not JSON"},
        {"number beyond a double", "7E474", "not JSON: number overflow parsing '7E474'"},
        {"member beyond a double", file(R"("mSwipeCount": 1e400)"), "number overflow"},
        {"an array", "[1, 2]", "a tuning file is a JSON object, not an array"},
        {"no format", R"({"formatVersion": 1, "tuningVersion": 7})", "no \"format\""},
        {"other format", R"({"format": "x", "formatVersion": 1, "tuningVersion": 7})",
         "format: \"x\" is not \"ambrix-ir-tuning\""},
        {"later format version",
         R"({"format": "ambrix-ir-tuning", "formatVersion": 2, "tuningVersion": 7})",
         "formatVersion: 2 is not known"},
        {"no tuning version", R"({"format": "ambrix-ir-tuning", "formatVersion": 1})",
         "no \"tuningVersion\""},
        {"tuning version 8",
         R"({"format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": 8})",
         "tuningVersion: 8 is outside 6 to 7"},
        {"unknown member", file(R"("mSwipCount": 1)"), "\"mSwipCount\": unknown member"},
        {"unknown channel member", file(R"("mTopRight": {"mIdleCount": 1})"),
         "\"mTopRight.mIdleCount\": unknown member of an LED channel"},
        {"channel member at the top", file(R"("mAmbientSelection": 1)"),
         "mAmbientSelection: a member of an LED channel"},
        {"name with a NUL", file(R"("mIdleCount\u0000": 1)"), "\"mIdleCount\\x00\": unknown"},
        {"string", file(R"("mSwipeCount": "12")"), "mSwipeCount: \"12\" is a string; expected"},
        {"float", file(R"("mSwipeCount": 1.5)"), "mSwipeCount: 1.5 is a float"},
        {"whole float", file(R"("mSwipeCount": 2.0)"), "mSwipeCount: 2.0 is a float"},
        {"nested object", file(R"("mSwipeCount": {"value": 1})"), "mSwipeCount: {\"value\":1} is an object"},
        {"boolean", file(R"("mSwipeCount": true)"), "mSwipeCount: true is a boolean"},
        {"null", file(R"("mSwipeCount": null)"), "mSwipeCount: null is null"},
        {"channel as number", file(R"("mTopRight": 3)"), "mTopRight: 3 is a number; expected an object"},
        {"beyond a Java int", file(R"("mSwipeCount": 2147483648)"), "outside a Java int"},
        {"hex beyond a Java int", file(R"("mSwipeCount": "0x80000000")"), "outside a Java int"},
        {"bad hex", file(R"("mSwipeCount": "0x12g")"), "\"0x12g\" is not a hex number"},
        {"duplicate member", file(R"("mSwipeCount": 1, "mSwipeCount": 2)"),
         "duplicate key \"mSwipeCount\""},
        {"duplicate in a channel",
         file(R"("mTopRight": {"mAmbientSelection": 1, "mAmbientSelection": 2})"),
         "duplicate key \"mAmbientSelection\" in mTopRight"},
        {"duplicate channel", file(R"("mTopRight": {}, "mTopRight": {})"),
         "duplicate key \"mTopRight\""},
        {"duplicate header key",
         "{" + kHead + R"(, "tuningVersion": 6})", "duplicate key \"tuningVersion\""},
        {"version byte in the header", file(R"("header": {"config_version": 7})"),
         "header.config_version: the version byte is the tuning version"},
        {"flag word too wide", file(R"("header": {"alt_config_flags": "0x100000000"})"),
         "outside 0 to 0xffffffff"},
        {"byte in the header", file(R"("bytes": {"9": 0})"), "not a byte offset from 10 to 254"},
        {"byte beyond the block", file(R"("bytes": {"255": 0})"), "not a byte offset"},
        {"byte value too large", file(R"("bytes": {"12": 256})"), "bytes.12: 256 is outside 0 to 255"},
        {"byte named in decimal and hex", file(R"("bytes": {"37": 1, "0x25": 2})"),
         "\"bytes.37\": byte 37 named twice, also as \"0x25\""},
        {"byte named with a leading zero", file(R"("bytes": {"037": 1, "37": 2})"),
         "\"bytes.37\": byte 37 named twice, also as \"037\""},
        {"NUL after the document", file(R"("mSwipeCount": 1)") + '\0' + R"(, "mIdleCount": 2})",
         "not text: byte " + std::to_string(file(R"("mSwipeCount": 1)").size()) + " is 0x00"},
        // Quoted as far as the message shows it, never walked whole: the
        // stack does not reach 70,000 levels.
        {"array nested 70,000 deep",
         file("\"mSwipeCount\": " + std::string(70000, '[') + std::string(70000, ']')),
         "mSwipeCount: " + std::string(40, '[') + "... is an array; expected an integer"},
        {"object nested 70,000 deep",
         file("\"mIdleCount\": " + repeated("{\"a\":", 70000) + "1" + std::string(70000, '}')),
         "mIdleCount: " + repeated("{\"a\":", 8) + "... is an object"},
        {"long string", file("\"mSwipeCount\": \"" + std::string(300000, 'x') + "\""),
         "mSwipeCount: \"" + std::string(39, 'x') + "... is a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error = errorOf(c.text);
        // Looks for a part of the message, so a case can name the words that matter and leave the
        // rest free to change.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(TuningFile, MisfitsNameTheMemberTheRangeAndWhatTheHubWouldReceive) {
    // The two mTopRight values are the largest that one and two bytes hold, 255 and 65535, and
    // must not be reported. The other three are out of range, and what the hub would receive is
    // the low bytes: 300 - 256 = 44, 70000 - 65536 = 4464, and -1 as 0xffff.
    TuningFile tuning = parseTuningFile(
        file(R"("mSwipeCount": 300, "mIdleCount": -1, "mNoiseMinimum": 70000,)"
             R"("mTopRight": {"mAmbientSelection": 255, "mAmbientOffsetHP": 65535})"));
    std::vector<std::string> found = misfits(tuning);
    // Stops the test on a wrong count, since the lines below index the three entries.
    ASSERT_EQ(found.size(), 3u);
    // In block order of the packed numbering: globals after the channels.
    EXPECT_EQ(found[0], "mIdleCount: -1 does not fit 2 bytes (0 to 65535); the hub would receive "
                        "0xffff (65535)");
    EXPECT_EQ(found[1], "mNoiseMinimum: 70000 does not fit 2 bytes (0 to 65535); the hub would "
                        "receive 0x1170 (4464)");
    EXPECT_EQ(found[2], "mSwipeCount: 300 does not fit 1 byte (0 to 255); the hub would receive "
                        "0x2c (44)");
}

// decode --json then encode, in every layout, for blocks with random bytes
// in every field, gap and untouched byte.
TEST(TuningFile, ABlockComesBackFromItsTuningFile) {
    // The fixed seed gives the same blocks on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (const BlockLayout& view : kBlockLayouts) {
        for (int round = 0; round < 20; ++round) {
            stm401_ir_config block;
            uint8_t* bytes = blockBytes(&block);
            for (size_t i = 0; i < kIrConfigSize; ++i) bytes[i] = static_cast<uint8_t>(random());
            // Set after the random fill, which also wrote byte 1; the parser takes tuning versions
            // 6 and 7 and no others.
            block.config_version = static_cast<uint8_t>(view.version);
            TuningFile tuning = parseTuningFile(writeTuningFile(block, view.layout));
            EXPECT_EQ(tuning.givenValues(), kTuningValueCount);
            // Values decoded from a block came out of fields of their own width, so none can be
            // too wide on the way back.
            EXPECT_TRUE(misfits(tuning).empty());
            stm401_ir_config rebuilt;
            // Starts from zeros, so a byte that the file fails to carry, a gap for instance, stays
            // 0 and differs from the random one. A random byte can be 0 as well, which is one use
            // of the 20 rounds.
            memset(&rebuilt, 0, sizeof(rebuilt));
            // The version travels as tuningVersion, not as a header field; the parser refuses
            // config_version under "header".
            rebuilt.config_version = static_cast<uint8_t>(tuning.tuningVersion);
            placeTuning(tuning, view.layout, true, rebuilt);
            ASSERT_EQ(memcmp(&rebuilt, &block, kIrConfigSize), 0)
                << "version " << view.version << " " << layoutName(view.layout);
        }
    }
}

TEST(Placement, MembersLeftOutKeepTheBaseBytesAndBytesEntriesMustMissEveryMember) {
    stm401_ir_config base;
    // Fills the base with a value that no placed byte here has, so a stray write or a cleared byte
    // stands out.
    memset(&base, 0xA5, sizeof(base));
    base.config_version = 7;
    stm401_ir_config placed = base;
    placeTuning(parseTuningFile(file(R"("mTopRight": {"mAmbientOffsetHP": "0x1234"})")),
                TuningLayout::Aligned, true, placed);
    for (size_t b = 0; b < kIrConfigSize; ++b) {
        // Aligned, mTopRight.mAmbientOffsetHP lies at bytes 14 and 15, low byte first: 0x1234
        // becomes 0x34, then 0x12. Byte 1 is the version set above, and the rest keeps the base's
        // 0xA5.
        uint8_t expected = b == 1 ? 7 : b == 14 ? 0x34 : b == 15 ? 0x12 : 0xA5;
        EXPECT_EQ(blockBytes(&placed)[b], expected) << "byte " << b;
    }
    // Byte 37 is a gap when aligned, part of a member when packed.
    TuningFile gapByte = parseTuningFile(file(R"("bytes": {"37": 1})"));
    placeTuning(gapByte, TuningLayout::Aligned, true, placed);
    EXPECT_EQ(blockBytes(&placed)[37], 1);
    try {
        // The same parsed file is refused here, so whether an offset is free is settled when
        // placing, by the layout, and not when parsing.
        placeTuning(gapByte, TuningLayout::Packed, true, placed);
        // Reached if placeTuning did not throw; without it a missing refusal would pass unnoticed.
        ADD_FAILURE() << "a bytes entry on a member byte was written";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "bytes.37: byte 37 belongs to mTopRight.mSwipeHysteresisThreshold "
                                   "in the packed layout; give the member instead");
    }
}
