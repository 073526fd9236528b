// The picture of a layout: every member appears once, gaps and untouched
// bytes are marked, and the tooltips carry the full names.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "names.h"
#include "show/svg_map.h"

using namespace ambrix_ir;

namespace {

// Counts of the tooltip texts before their first ':'.
std::map<std::string, int> titles(const std::string& svg) {
    std::map<std::string, int> count;
    size_t at = 0;
    while ((at = svg.find("<title>", at)) != std::string::npos) {
        at += 7;
        size_t end = svg.find("</title>", at);
        std::string title = svg.substr(at, end - at);
        ++count[title.substr(0, title.find(':'))];
    }
    return count;
}

}  // namespace

TEST(SvgMap, EveryMemberAndHeaderFieldIsOneBoxWithItsNameAsTooltip) {
    for (const BlockLayout& view : kBlockLayouts) {
        SCOPED_TRACE(layoutLabel(view.version, view.layout));
        std::string svg = svgMap(view.version, view.layout, {});
        std::map<std::string, int> count = titles(svg);
        for (size_t i = 0; i < kTuningValueCount; ++i) {
            EXPECT_EQ(count[memberName(i)], 1) << memberName(i);
        }
        for (const HeaderField& field : kHeaderFields) EXPECT_EQ(count[field.name], 1) << field.name;
        int gaps = 0;
        for (const auto& [title, n] : count) gaps += title.rfind("gap byte ", 0) == 0 ? n : 0;
        EXPECT_EQ(gaps, view.layout == TuningLayout::Aligned ? 10 : 0);
        EXPECT_EQ(count["untouched bytes 212-254"], view.layout == TuningLayout::Packed ? 1 : 0);
        EXPECT_EQ(count["untouched bytes 225-254"], view.layout == TuningLayout::Aligned ? 1 : 0);
        // Titles: members, header fields, gaps and untouched runs, nothing else.
        size_t fields = kTuningValueCount + std::size(kHeaderFields) + static_cast<size_t>(gaps) +
                        (view.layout == TuningLayout::Aligned ? 2 : 1);
        size_t total = 0;
        for (const auto& entry : count) total += static_cast<size_t>(entry.second);
        EXPECT_EQ(total, fields);
        EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
    }
}

namespace {

// The fields' groups, by the tooltip's name: how many boxes (one per grid
// row) and texts each has.
struct Group {
    int boxes = 0, texts = 0;
};
std::map<std::string, Group> groups(const std::string& svg) {
    std::map<std::string, Group> found;
    for (size_t at = svg.find("<g>\n<title>"); at != std::string::npos;
         at = svg.find("<g>\n<title>", at + 1)) {
        size_t start = at + 11, end = svg.find("</g>", at);
        std::string body = svg.substr(at, end - at);
        Group& group = found[svg.substr(start, svg.find(':', start) - start)];
        for (size_t i = body.find("<rect"); i != std::string::npos; i = body.find("<rect", i + 1)) {
            ++group.boxes;
        }
        for (size_t i = body.find("<text"); i != std::string::npos; i = body.find("<text", i + 1)) {
            ++group.texts;
        }
    }
    return found;
}

}  // namespace

// A member that runs over a row's end is labelled in both of its boxes, so
// the second box still says whose it is; a value stands once.
TEST(SvgMap, EveryBoxOfAMemberIsLabelledAndItsValueStandsOnce) {
    stm401_ir_config block{};
    for (const BlockLayout& view : kBlockLayouts) {
        SCOPED_TRACE(layoutLabel(view.version, view.layout));
        block.config_version = static_cast<uint8_t>(view.version);
        std::map<std::string, Group> plain = groups(svgMap(view.version, view.layout, {}));
        std::map<std::string, Group> valued = groups(svgValueMap(block, view.layout, {}));
        int crossing = 0;
        for (size_t i = 0; i < kTuningValueCount; ++i) {
            const Group& map = plain[memberName(i)];
            ASSERT_GT(map.boxes, 0) << memberName(i);
            EXPECT_EQ(map.texts, map.boxes) << memberName(i);
            EXPECT_EQ(valued[memberName(i)].texts, map.boxes + 1) << memberName(i);
            crossing += map.boxes > 1 ? 1 : 0;
        }
        // Version 6's packed members cross a row end at 15-16, 31-32, ...
        if (view.layout == TuningLayout::Packed) {
            EXPECT_GT(crossing, 0);
        }
    }
}

// Under the title, what the picture was drawn from, in the text and in the
// description, escaped as XML.
TEST(SvgMap, SaysWhatItWasDrawnFrom) {
    stm401_ir_config before{}, after{};
    before.config_version = after.config_version = 7;
    after.tuning_area[0] = 1;
    std::vector<std::string> about = {"old, A: a<1>.hex: xxd output", "new, B: b&c.bin: 255 raw bytes",
                                      "drawn 2026-12-23 04:26:40 UTC"};
    for (const std::string& svg : {svgDiffMap(before, after, TuningLayout::Aligned, about),
                                   svgValueMap(after, TuningLayout::Aligned, about)}) {
        for (const char* line : {">old, A: a&lt;1&gt;.hex: xxd output</text>",
                                 ">new, B: b&amp;c.bin: 255 raw bytes</text>",
                                 ">drawn 2026-12-23 04:26:40 UTC</text>"}) {
            EXPECT_NE(svg.find(line), std::string::npos) << line;
        }
        size_t desc = svg.find("<desc>");
        ASSERT_NE(desc, std::string::npos);
        EXPECT_NE(svg.find("\nnew, B: b&amp;c.bin: 255 raw bytes\n", desc), std::string::npos);
        EXPECT_LT(desc, svg.find("<text"));
    }
}
