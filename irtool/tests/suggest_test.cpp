// The guess a misspelt name gets: near names only, the slips people make.
#include "suggest.h"

#include <gtest/gtest.h>

using namespace ambrix_ir;

namespace {

TEST(NearestName, GuessesSlipsAndNothingFar) {
    const std::vector<std::string> hubs = {"stm401", "kovish", "stml0xx"};
    const std::vector<std::string> members = {"mSwipeCount", "mSwipeHighThreshold", "mIdleCount"};
    const std::vector<std::string> options = {"-h", "--help", "-o", "--output", "--hex"};
    struct Case {
        const char* typed;
        const std::vector<std::string>* known;
        const char* nearest;
    } cases[] = {
        {"kovsih", &hubs, "kovish"},             // neighbours swapped: one edit
        {"KOVISH", &hubs, "kovish"},             // case is no edit
        {"stm40", &hubs, "stm401"},              // a letter dropped
        {"stml0xxx", &hubs, "stml0xx"},          // a letter added
        {"mSwipCount", &members, "mSwipeCount"},
        {"mSwapeCaunt", &members, "mSwipeCount"},  // two edits in eleven letters
        {"mSwpCnt", &members, ""},               // three edits in seven: too far
        {"mIdleCount", &members, "mIdleCount"},
        {"frobnicate", &members, ""},
        {"--outptu", &options, "--output"},
        {"-p", &options, ""},                    // one-letter options: no guess
        {"", &options, ""},
        {"--hex", &options, "--hex"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearestName(c.typed, *c.known), c.nearest) << c.typed;
    }
}

TEST(NearestName, TakesTheFirstOfEquallyNearNames) {
    EXPECT_EQ(nearestName("map", {"mop", "mat", "map"}), "map");
    EXPECT_EQ(nearestName("mxp", {"mop", "map"}), "mop");
}

TEST(DidYouMean, IsEmptyWithoutAGuess) {
    EXPECT_EQ(didYouMean("dekode", {"decode", "diff"}), "; did you mean decode?");
    EXPECT_EQ(didYouMean("xyzzy", {"decode", "diff"}), "");
}

}  // namespace
