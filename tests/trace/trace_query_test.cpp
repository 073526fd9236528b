// Questions asked of an indexed trace answer what `trace show --json` says
// of its events, asked one by one.
#include <errno.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "trace/read/trace_index.h"
#include "trace/read/trace_query.h"
#include "trace/read/trace_view.h"

namespace {

std::string golden(const char* name) {
    std::ifstream file(std::string(AMBRIX_GOLDEN_TRACES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool changes(const nlohmann::json& item, const std::string& member) {
    for (const char* part : {"changed", "not_applied"}) {
        for (const nlohmann::json& change : item.value(part, nlohmann::json::array())) {
            if (change["member"] == member) return true;
        }
    }
    return false;
}

// The filter asked of one event as `trace show --json` shows it.
bool asked(const trace::TraceFilter& filter, const nlohmann::json& item) {
    using Result = trace::TraceFilter::Result;
    int result = item["result"];
    if (filter.node && item["node"] != nodePath(*filter.node)) return false;
    if (filter.request && item.value("request", item["op"].get<std::string>()) != *filter.request) return false;
    if (filter.result == Result::Ok && result == -1) return false;
    if (filter.result == Result::Failed && result != -1) return false;
    if (filter.result == Result::Exactly && result != filter.resultValue) return false;
    if (filter.error && item.value("error", std::string()) != strerror(*filter.error)) return false;
    return !filter.member || changes(item, *filter.member);
}

struct Case {
    const char* what;
    trace::TraceFilter filter;
    size_t matches;  // in the golden trace
};

trace::TraceFilter with(void (*set)(trace::TraceFilter&)) {
    trace::TraceFilter filter;
    set(filter);
    return filter;
}

TEST(TraceQuery, everyQuestionAnswersAsTheEventsShownOneByOne) {
    using Result = trace::TraceFilter::Result;
    const Case cases[] = {
        {"nothing asked", {}, 60},
        {"a node", with([](trace::TraceFilter& f) { f.node = HubNode::Stml0xx; }), 14},
        {"a request", with([](trace::TraceFilter& f) { f.request = "IR_CONFIG_GET"; }), 9},
        {"opens", with([](trace::TraceFilter& f) { f.request = "open"; }), 31},
        {"failed", with([](trace::TraceFilter& f) { f.result = Result::Failed; }), 9},
        {"not failed", with([](trace::TraceFilter& f) { f.result = Result::Ok; }), 51},
        {"a result of 5: a version, and a block read that said 5", with([](trace::TraceFilter& f) {
             f.result = Result::Exactly;
             f.resultValue = 5;
         }), 2},
        {"an errno", with([](trace::TraceFilter& f) { f.error = EIO; }), 2},
        {"an errno of one request", with([](trace::TraceFilter& f) {
             f.error = EIO;
             f.request = "REG_READ";
         }), 1},
        {"an errno on a node", with([](trace::TraceFilter& f) {
             f.error = EFAULT;
             f.node = HubNode::Kovish;
         }), 1},
        {"a member", with([](trace::TraceFilter& f) { f.member = "ir_disable_flags"; }), 1},
        {"a member of the tuning", with([](trace::TraceFilter& f) { f.member = "mNoisePeriod"; }), 2},
        {"a member on another node", with([](trace::TraceFilter& f) {
             f.member = "mNoisePeriod";
             f.node = HubNode::Stm401;
         }), 0},
        {"a member the trace has not", with([](trace::TraceFilter& f) { f.member = "mNoSuchMember"; }), 0},
        {"a request the trace has not", with([](trace::TraceFilter& f) { f.request = "IR_NO_SUCH"; }), 0},
    };
    std::string text = golden("scenario-v2-x86_64.jsonl");
    std::string error;
    std::unique_ptr<trace::TraceIndex> index = trace::TraceIndex::build(text.data(), text.size(), error);
    ASSERT_NE(nullptr, index) << error;
    trace::ReadResult whole = trace::readTraceText(text.data(), text.size());
    ASSERT_TRUE(whole.ok) << whole.error;
    std::ostringstream shown;
    trace::showTrace(whole.trace, true, shown);
    nlohmann::json items = nlohmann::json::parse(shown.str())["events"];
    ASSERT_EQ(60u, items.size());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace::TraceQuery query(*index, c.filter);
        std::vector<size_t> expected;
        for (size_t i = 0; i < items.size(); ++i) {
            if (asked(c.filter, items[i])) expected.push_back(i);
            EXPECT_EQ(asked(c.filter, items[i]), query.matches(i)) << "event " << i;
        }
        EXPECT_EQ(c.matches, expected.size());
        trace::TraceQuery::Page all = query.page(0, 1000);
        EXPECT_EQ(expected, all.events);
        EXPECT_EQ(expected.size(), all.total);
        // Pages of two, and a page past the end.
        for (size_t from = 0; from < expected.size(); from += 2) {
            std::vector<size_t> part(expected.begin() + long(from),
                                     expected.begin() + long(std::min(from + 2, expected.size())));
            EXPECT_EQ(part, query.page(from, 2).events) << "from " << from;
        }
        EXPECT_TRUE(query.page(expected.size(), 5).events.empty());
        // From each event: the next match at or after it, the one before it, its rank.
        for (size_t i = 0; i <= items.size(); ++i) {
            auto at = std::lower_bound(expected.begin(), expected.end(), i);
            EXPECT_EQ(at == expected.end() ? SIZE_MAX : *at, query.next(i)) << "from " << i;
            EXPECT_EQ(at == expected.begin() ? SIZE_MAX : *(at - 1), query.previous(i)) << "before " << i;
            EXPECT_EQ(size_t(at - expected.begin()), query.rankOf(i)) << "rank of " << i;
        }
    }
}

}  // namespace
