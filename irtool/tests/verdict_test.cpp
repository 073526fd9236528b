// The verdict's arithmetic without a hub: a window of samples against
// reading rules at their edges, failed samples, and the bounds a limits
// file gives that no value of their field can break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/limits_file.h"
#include "files/reading_window.h"
#include "show/verdict.h"

using namespace ambrix_ir;

namespace {

// Checks what readingFindings reports for a small fixed window of samples and which bounds
// parseLimitsFile marks as idle. Limits are built from JSON text through the real parser, limitsOf
// adding the header around the members under test. The window holds three samples of two readings,
// small enough to work out lowest, highest, mean and spread by hand. fired cuts findings down to
// rule, value and bound so that a table can list them; the later tests look at messages,
// severities and failed samples instead.
Limits limitsOf(const std::string& members) {
    return parseLimitsFile(R"({"format": "ambrix-ir-limits", "formatVersion": 1, )" + members + "}");
}

// findReading answers with a negative number for a name it doesn't know, and the check then
// reports that name.
size_t reading(const char* name) {
    int r = findReading(name);
    EXPECT_GE(r, 0) << name;
    return static_cast<size_t>(r);
}

// Samples 1, 2, 3: mAmbientMinRead 10, 13, 11 (mean 11.333, spread 3) and
// mOnTime -5, 5, 0 (a four-byte field: a Java int's bit pattern).
ReadingWindow window() {
    ReadingWindow window;
    const int32_t ambient[] = {10, 13, 11}, onTime[] = {-5, 5, 0};
    for (int64_t i = 0; i < 3; ++i) {
        // Samples are numbered from 0 here and from 1 in the messages: the 13 stored with i = 1 is
        // reported as "sample 2".
        WatchSample sample{i, 0, false, {}, ""};
        sample.readings.values[reading("mAmbientMinRead")] = ambient[i];
        sample.readings.values[reading("mOnTime")] = onTime[i];
        window.add(sample);
    }
    return window;
}

// One broken rule: its name, what the window gave and the bound it passed. The same type serves
// for the wanted and the actual results.
struct Fired {
    std::string rule;
    double value, bound;
};

std::vector<Fired> fired(const std::vector<Finding>& findings) {
    std::vector<Fired> out;
    // Value and bound are dereferenced without a check, so pass in findings of rules that compared
    // a number with a bound, not those about unread or absent samples.
    for (const Finding& finding : findings) out.push_back({finding.rule, *finding.value, *finding.bound});
    return out;
}

}  // namespace

TEST(ReadingRules, FireOnlyPastTheirBounds) {
    struct Case {
        const char* rules;
        std::vector<Fired> want;
    };
    // Bounds are inclusive: min 10 is met by the lowest reading 10, while min 11 fires with value
    // 10. mOnTime has to be judged as signed: its mean is (-5 + 5 + 0) / 3 = 0 and its spread 5 -
    // (-5) = 10.
    const Case cases[] = {
        {R"("mAmbientMinRead": {"min": 10, "max": 13})", {}},
        {R"("mAmbientMinRead": {"min": 11})", {{"min", 10, 11}}},
        {R"("mAmbientMinRead": {"max": 12})", {{"max", 13, 12}}},
        {R"("mAmbientMinRead": {"mean": {"min": 11, "max": 12}})", {}},
        {R"("mAmbientMinRead": {"mean": {"min": 12}})", {{"mean min", 34.0 / 3, 12}}},
        {R"("mAmbientMinRead": {"mean": {"max": 11}})", {{"mean max", 34.0 / 3, 11}}},
        {R"("mAmbientMinRead": {"spread": {"min": 3, "max": 3}})", {}},
        {R"("mAmbientMinRead": {"spread": {"max": 2}})", {{"spread max", 3, 2}}},
        {R"("mAmbientMinRead": {"spread": {"min": 4}})", {{"spread min", 3, 4}}},
        {R"("mOnTime": {"min": -5, "max": 5, "mean": {"min": 0, "max": 0}, "spread": {"max": 10}})", {}},
        {R"("mOnTime": {"min": -4, "spread": {"max": 9}})", {{"min", -5, -4}, {"spread max", 10, 9}}},
        {R"("mAmbientMinRead": {"min": 11}, "mOnTime": {"max": 4})", {{"min", 10, 11}, {"max", 5, 4}}},
    };
    ReadingWindow samples = window();
    for (const Case& c : cases) {
        Limits limits = limitsOf(std::string(R"("readings": {)") + c.rules + "}");
        std::vector<Fired> got = fired(readingFindings(samples, limits));
        // Ends the test on a wrong count, because the loop below indexes both lists by the size of
        // one.
        ASSERT_EQ(got.size(), c.want.size()) << c.rules;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].rule, c.want[i].rule) << c.rules;
            // The mean 34 / 3 has no exact double, so values are compared within rounding.
            EXPECT_DOUBLE_EQ(got[i].value, c.want[i].value) << c.rules;
            EXPECT_DOUBLE_EQ(got[i].bound, c.want[i].bound) << c.rules;
        }
    }
}

TEST(ReadingRules, SayWhichSampleAndTheWindow) {
    // The severity stands once beside the rules and has to reach the findings of max, mean and
    // spread alike.
    Limits limits = limitsOf(R"("readings": {"mAmbientMinRead": {"max": 12, "mean": {"max": 11},)"
                             R"( "spread": {"max": 2}, "severity": "warning"}})");
    std::vector<Finding> findings = readingFindings(window(), limits);
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0].message, "sample 2 read 13, above the limits (12 or less)");
    EXPECT_EQ(findings[1].message,
              "the mean of 3 samples is 11.333, above the limits of the mean (11 or less)");
    EXPECT_EQ(findings[2].message,
              "the spread of 3 samples is 3 (10 to 13), above the limits of the spread (2 or less)");
    for (const Finding& finding : findings) {
        EXPECT_EQ(finding.severity, Severity::Warning);
        EXPECT_EQ(finding.group, kReadingsGroup);
        EXPECT_EQ(finding.member, "mAmbientMinRead");
    }
}

TEST(ReadingRules, ASampleNotReadFailsAndTheRestAreJudged) {
    ReadingWindow samples = window();
    WatchSample failed{3, 0, false, {}, ""};
    // The failure text marks the sample as not read. Its values are then left out of the judging:
    // the highest is still the 13 of sample 2.
    failed.readings.failure = "/dev/kovish: no hub";
    samples.add(failed);
    Limits limits = limitsOf(R"("readings": {"mAmbientMinRead": {"max": 12}})");
    std::vector<Finding> findings = readingFindings(samples, limits);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].severity, Severity::Error);
    EXPECT_EQ(findings[0].message,
              "1 of 4 samples could not be read; the first, sample 4: /dev/kovish: no hub");
    EXPECT_EQ(findings[1].message, "sample 2 read 13, above the limits (12 or less)");

    // No sample at all: the rules cannot be met, which fails too.
    std::vector<Finding> none = readingFindings(ReadingWindow(), limits);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].severity, Severity::Error);
    EXPECT_EQ(none[0].rule, "no samples");
}

// A bound is idle if no value of the field can break it. A one-byte field holds 0 to 255, so max
// 254 can still fire but 255 and 300 cannot, nor can min 0 or -1. A spread has a range of its own,
// 0 to 255 for a byte. A bound under "channels" is listed once, by that name, and not once for
// each channel.
TEST(IdleBounds, AreTheBoundsAtOrPastTheirFieldsRange) {
    struct Case {
        const char* rules;
        std::vector<std::string> idle;  // "NAME RULE BOUND"
    };
    const Case cases[] = {
        {R"("mSwipeCount": {"min": 1, "max": 254})", {}},
        {R"("mSwipeCount": {"min": 0, "max": 255})", {"mSwipeCount min 0", "mSwipeCount max 255"}},
        {R"("mSwipeCount": {"min": -1, "max": 300})", {"mSwipeCount min -1", "mSwipeCount max 300"}},
        {R"("channels": {"mAmbientOffsetHP": {"max": 65534}})", {}},
        {R"("channels": {"mAmbientOffsetHP": {"max": 65535}})", {"channels.mAmbientOffsetHP max 65535"}},
        {R"("mTopRight": {"mAmbientSelection": {"max": 256}})", {"mTopRight.mAmbientSelection max 256"}},
        {R"("readings": {"mState": {"max": 254, "spread": {"min": 1, "max": 254}}})", {}},
        {R"("readings": {"mState": {"mean": {"max": 255}, "spread": {"min": 0, "max": 255}}})",
         {"readings.mState mean max 255", "readings.mState spread min 0", "readings.mState spread max 255"}},
        {R"("readings": {"mOnTime": {"min": -2147483647, "max": 2147483646}})", {}},
        {R"("readings": {"mOnTime": {"min": -2147483648, "max": 2147483647}})",
         {"readings.mOnTime min -2147483648", "readings.mOnTime max 2147483647"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // Idle bounds are found while the file is parsed, so no window of samples is needed here.
        for (const IdleBound& idle : limitsOf(c.rules).idle) {
            got.push_back(idle.name + " " + idle.rule + " " + std::to_string(idle.bound));
        }
        // Compares whole lists, so the order counts too: min before max, and mean before spread.
        EXPECT_EQ(got, c.idle) << c.rules;
    }
}
