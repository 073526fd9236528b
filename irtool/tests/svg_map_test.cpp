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
        std::string svg = svgMap(view.version, view.layout);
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
