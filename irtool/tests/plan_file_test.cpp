// Plan files: the round trip of what a dry run keeps, and the refusal of
// anything else, naming the key that is wrong.
#include <gtest/gtest.h>
#include <ctype.h>
#include <string.h>

#include <string>

#include <nlohmann/json.hpp>

#include "files/plan_file.h"

using namespace ambrix_ir;

namespace {

// Checks that a plan survives formatPlanFile and parsePlanFile byte for byte, and that altered
// text is refused with a message naming what is wrong. samplePlan builds the one valid plan that
// both tests start from. edited swaps a piece of its formatted text, and errorOf turns the
// parser's PlanFileError into a string, so a refusal case is mostly one changed spot and the words
// expected for it. The edits match the formatter's exact spacing and line breaks, so a change in
// its output shows up here as text not found.
Plan samplePlan() {
    Plan plan;
    plan.hub = HubKind::Kovish;
    // The quotes in the name have to be escaped in the JSON and come back as they were.
    plan.tuning = "swipe \"v2\".json";
    plan.madeAt = "2027-01-04T15:20:31Z";
    uint8_t* read = blockBytes(&plan.read);
    uint8_t* write = blockBytes(&plan.write);
    for (size_t i = 0; i < kIrConfigSize; ++i) {
        // 7 is odd, so i * 7 cut to a byte differs at each of the 255 offsets, and a byte read
        // back from the wrong place shows. Offset 37, for example, holds 259 - 256 = 3.
        read[i] = static_cast<uint8_t>(i * 7);
        write[i] = static_cast<uint8_t>(255 - i);
    }
    // Byte 1 is the block's version. The parser wants 6 or 7 there and the same in both blocks;
    // left alone, write would hold 254.
    read[1] = write[1] = 7;
    return plan;
}

// The sample plan's text with `from` replaced by `to` (once).
std::string edited(const std::string& from, const std::string& to) {
    std::string text = formatPlanFile(samplePlan());
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Calling replace at npos would throw, so a missing piece is recorded as a failure above and
    // the text comes back unedited.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string errorOf(const std::string& text) {
    try {
        parsePlanFile(text);
    } catch (const PlanFileError& error) {
        return error.what();
    }
    return "(accepted)";
}

}  // namespace

TEST(PlanFile, ReadsBackEveryByteOfWhatItWrote) {
    Plan plan = samplePlan();
    Plan back = parsePlanFile(formatPlanFile(plan));
    EXPECT_EQ(back.hub, plan.hub);
    EXPECT_EQ(back.tuning, plan.tuning);
    EXPECT_EQ(back.madeAt, plan.madeAt);
    EXPECT_EQ(memcmp(blockBytes(&back.read), blockBytes(&plan.read), kIrConfigSize), 0);
    EXPECT_EQ(memcmp(blockBytes(&back.write), blockBytes(&plan.write), kIrConfigSize), 0);
    // Another key order, the keys on one line, and upper-case digits read the same.
    std::string text = nlohmann::json::parse(formatPlanFile(plan)).dump();
    // dump() puts no space after the colon, so key, colon and opening quote take 8 characters. The
    // formatter's own text has that space, hence the 9 in the next test.
    size_t digits = text.find("\"read\":\"") + 8;
    for (size_t i = digits; i < digits + 2 * kIrConfigSize; ++i) {
        text[i] = static_cast<char>(toupper(static_cast<unsigned char>(text[i])));
    }
    Plan loud = parsePlanFile(text);
    EXPECT_EQ(memcmp(blockBytes(&loud.read), blockBytes(&plan.read), kIrConfigSize), 0);
    EXPECT_EQ(memcmp(blockBytes(&loud.write), blockBytes(&plan.write), kIrConfigSize), 0);
    // The time is one the clock gives.
    EXPECT_EQ(errorOf(edited(plan.madeAt, planTimeNow())), "(accepted)");
}

TEST(PlanFile, RefusesAnythingElseNamingWhatIsWrong) {
    std::string read = formatPlanFile(samplePlan());
    std::string readDigits = read.substr(read.find("\"read\": \"") + 9, 2 * kIrConfigSize);
    // Bad digits are counted from 1: nine good ones and a "g" give character 10. Making the read
    // block version 6 is legal by itself, so the complaint falls on write, still at 7.
    struct Case {
        std::string text;
        const char* says;
    } cases[] = {
        {"", "empty file, expected a plan file (JSON)"},
        {"[]", "a plan file is a JSON object, not an array"},
        {"{\"format\": ", "not JSON: parse error at line 1, column 12"},
        {edited("ambrix-ir-plan", "ambrix-ir-tuning"), "format: \"ambrix-ir-tuning\" is not \"ambrix-ir-plan\""},
        {edited("\"formatVersion\": 1", "\"formatVersion\": 2"), "formatVersion: 2 is not known; this tool reads version 1"},
        {edited("\"hub\": \"kovish\"", "\"hub\": \"kovsih\""), "hub: \"kovsih\" is not a hub (stm401 or kovish); did you mean kovish?"},
        {edited("\"hub\": \"kovish\"", "\"hub\": 2"), "hub: 2 is a number; expected stm401 or kovish"},
        {edited("\"tuning\": \"swipe \\\"v2\\\".json\"", "\"tuning\": \"\""), "tuning: a file name of 1 to 4096 characters"},
        {edited("2027-01-04T15:20:31Z", "2027-13-04T15:20:31Z"), "madeAt: \"2027-13-04T15:20:31Z\" is not a UTC time"},
        {edited("2027-01-04T15:20:31Z", "2027-01-04 15:20:31"), "madeAt: \"2027-01-04 15:20:31\" is not a UTC time"},
        {edited("\"read\": \"" + readDigits, "\"read\": \"" + readDigits.substr(2)), "read: 508 characters; a block is 255 bytes, 510 hex digits"},
        {edited("\"read\": \"" + readDigits.substr(0, 10), "\"read\": \"" + readDigits.substr(0, 9) + "g"), "read: character 10 is \"g\", not a hex digit"},
        {edited("\"read\": \"0007", "\"read\": \"0009"), "read: a block of version 9; a plan holds a block of version 6 or 7"},
        {edited("\"read\": \"0007", "\"read\": \"0006"), "write: a block of version 7, but the block read is version 6"},
        {edited("\"madeAt\"", "\"madeat\""), "\"madeat\": not a key of a plan file"},
        {edited("  \"hub\": \"kovish\",\n", ""), "no \"hub\""},
        {edited("\"hub\": \"kovish\",", "\"hub\": \"kovish\", \"hub\": \"stm401\","), "duplicate key \"hub\""},
        {edited("\"tuning\"", "\"tuning\\u0000\""), "\"tuning\\x00\": not a key of a plan file"},
    };
    for (const Case& c : cases) {
        std::string error = errorOf(c.text);
        // Prints the input that got through; the check after it could show no more than
        // "(accepted)".
        EXPECT_NE(error, "(accepted)") << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << "got: " << error;
    }
}
