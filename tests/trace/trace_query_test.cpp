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

// Reads the whole file as raw bytes, binary so that no line end is translated. A file that cannot
// be opened gives an empty string here, not an error.
std::string golden(const char* name) {
    std::ifstream file(std::string(AMBRIX_GOLDEN_TRACES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Looks in both lists, because the members a failed write would have changed are shown under
// "not_applied" and count as a match too. An item without a list gets an empty array from value(),
// so opens and reads simply match nothing.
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
    // Success is anything but -1: a version request answers with a positive number, so Ok cannot
    // be tested as 0. Every condition the filter sets has to hold; one left unset lets the event
    // through. An item without "request" is known by its op, which is how the filter "open" finds
    // opens.
    int result = item["result"];
    if (filter.node && item["node"] != nodePath(*filter.node)) return false;
    if (filter.request && item.value("request", item["op"].get<std::string>()) != *filter.request) return false;
    if (filter.result == Result::Ok && result == -1) return false;
    if (filter.result == Result::Failed && result != -1) return false;
    if (filter.result == Result::Exactly && result != filter.resultValue) return false;
    if (filter.error && item.value("error", std::string()) != strerror(*filter.error)) return false;
    return !filter.member || changes(item, *filter.member);
}

// One question and the number of events it must find. The count is written by hand so that the
// test does not rest only on asked() and the query agreeing: both could be wrong alike, or both
// find nothing.
struct Case {
    const char* what;
    trace::TraceFilter filter;
    size_t matches;  // in the golden trace
};

// Builds a filter inside the table's braces. A plain function pointer is enough, since the lambdas
// passed here capture nothing.
trace::TraceFilter with(void (*set)(trace::TraceFilter&)) {
    trace::TraceFilter filter;
    set(filter);
    return filter;
}

TEST(TraceQuery, everyQuestionAnswersAsTheEventsShownOneByOne) {
    using Result = trace::TraceFilter::Result;
    // The counts check each other: 9 failed and 51 not failed make the 60 of the empty filter.
    // Both mNoisePeriod events fall away once Stm401 is asked for as well, so conditions are
    // joined by "and".
    const Case cases[] = {
        {"nothing asked", {}, 60},
        {"a node", with([](trace::TraceFilter& f) { f.node = HubNode::Stml0xx; }), 14},
        {"a request", with([](trace::TraceFilter& f) { f.request = "IR_CONFIG_GET"; }), 9},
        {"opens", with([](trace::TraceFilter& f) { f.request = "open"; }), 31},
        {"failed", with([](trace::TraceFilter& f) { f.result = Result::Failed; }), 9},
        {"not failed", with([](trace::TraceFilter& f) { f.result = Result::Ok; }), 51},
        {"a result of 5: a version, and a block read that said 5", with([](trace::TraceFilter& f) {
             // resultValue counts only while result is Exactly; set alone it would narrow nothing
             // in asked().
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
    // The same bytes are read a second way, through the full reader and the JSON of show, to get
    // answers that owe nothing to the index.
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
            // asked() judges the shown item and query.matches() the indexed event, both by the
            // event's index from 0. The indexes collected here are the reference for the paging
            // and stepping checks below.
            if (asked(c.filter, items[i])) expected.push_back(i);
            EXPECT_EQ(asked(c.filter, items[i]), query.matches(i)) << "event " << i;
        }
        EXPECT_EQ(c.matches, expected.size());
        // The limit of 1000 is above the 60 events, so one page must hold every match, in the
        // order of the trace.
        trace::TraceQuery::Page all = query.page(0, 1000);
        EXPECT_EQ(expected, all.events);
        EXPECT_EQ(expected.size(), all.total);
        // Pages of two, and a page past the end.
        for (size_t from = 0; from < expected.size(); from += 2) {
            // A page's start counts matches, not events. With 9 matches the pages start at 0, 2,
            // 4, 6 and 8, and the last holds one, which std::min allows for.
            std::vector<size_t> part(expected.begin() + long(from),
                                     expected.begin() + long(std::min(from + 2, expected.size())));
            EXPECT_EQ(part, query.page(from, 2).events) << "from " << from;
        }
        EXPECT_TRUE(query.page(expected.size(), 5).events.empty());
        // From each event: the next match at or after it, the one before it, its rank.
        for (size_t i = 0; i <= items.size(); ++i) {
            // Finds the first match not before i. With matches 3 and 8, i = 8 gives next 8,
            // previous 3 and rank 1; i = 9 gives SIZE_MAX for next, previous 8 and rank 2. The
            // loop runs to items.size() itself, so one past the last event is asked too.
            auto at = std::lower_bound(expected.begin(), expected.end(), i);
            EXPECT_EQ(at == expected.end() ? SIZE_MAX : *at, query.next(i)) << "from " << i;
            EXPECT_EQ(at == expected.begin() ? SIZE_MAX : *(at - 1), query.previous(i)) << "before " << i;
            EXPECT_EQ(size_t(at - expected.begin()), query.rankOf(i)) << "rank of " << i;
        }
    }
}

// Block writes that differ from their reads in the same bytes are one kind
// of change to the index; a member asked of them answers as each write
// shown says, whichever write of its kind the index read for it.
TEST(TraceQuery, membersOfRepeatedBlockWritesAnswerAsEachWriteShown) {
    std::string text = golden("scenario-v2-x86_64.jsonl");
    std::vector<std::string> lines;
    // Splits at each newline and drops it. The header lands in lines[0], so an event's place in
    // the vector is its seq.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
    }
    // Lines of the golden trace by their seq: reads 10 and 14, writes 12, 16 and 20.
    std::string trace = lines[0] + "\n";
    size_t seq = 0;
    // The same write follows different reads: 12 comes after read 10 and again after read 14, and
    // 16 after 14 and then 10. What a write changed thus depends on its place, not on its own
    // bytes alone.
    for (int golden : {10, 12, 12, 20, 14, 16, 12, 20, 10, 16}) {
        const std::string& line = lines[size_t(golden)];
        size_t after = line.find(",\"dur_us\"");
        ++seq;
        // Keeps the golden line from its duration on and gives it a new seq and time, because the
        // reader refuses a sequence number that is not the next one due.
        trace += "{\"seq\":" + std::to_string(seq) + ",\"t_us\":" + std::to_string(seq * 10) + line.substr(after) + "\n";
    }
    std::string error;
    std::unique_ptr<trace::TraceIndex> index = trace::TraceIndex::build(trace.data(), trace.size(), error);
    ASSERT_NE(nullptr, index) << error;
    trace::ReadResult whole = trace::readTraceText(trace.data(), trace.size());
    ASSERT_TRUE(whole.ok) << whole.error;
    std::ostringstream shown;
    trace::showTrace(whole.trace, true, shown);
    nlohmann::json items = nlohmann::json::parse(shown.str())["events"];
    // Checks the setup: fewer samples than entries means some writes share one, which is the case
    // this test is about.
    EXPECT_LT(index->changeSamples().size(), index->changeOf().size()) << "writes of one kind of change";
    for (const char* member : {"ir_disable_flags", "alt_config_flags", "mNoisePeriod", "mSwipeCount"}) {
        SCOPED_TRACE(member);
        trace::TraceFilter filter;
        filter.member = member;
        trace::TraceQuery query(*index, filter);
        std::vector<size_t> expected;
        for (size_t i = 0; i < items.size(); ++i) {
            if (changes(items[i], member)) expected.push_back(i);
        }
        // Without this, a member that no write touches would pass by comparing two empty lists.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(expected, query.page(0, 100).events);
    }
}

// An index tells apart as many kinds of exchange as it has room for; the
// questions of those past them are answered from their lines, alike.
TEST(TraceQuery, kindsPastTheIndexsRoomAnswerFromTheirLines) {
    std::string text = golden("scenario-v2-x86_64.jsonl");
    std::string lines = text.substr(0, text.find('\n') + 1);
    const int versions = 300;
    for (int n = 0; n < 2 * versions; ++n) {
        // A version asked of each node in turn, each version twice; every
        // tenth ask failed.
        bool failed = n % 10 == 9;
        // Event n has seq n + 1 and result n / 2, so version 3 is the answer of events 6 and 7.
        // Odd n go to /dev/kovish, and every failed n ends in 9, so all failures are on that node.
        lines += "{\"seq\":" + std::to_string(n + 1) + ",\"t_us\":" + std::to_string(n) +
                 ",\"dur_us\":1,\"tid\":1,\"op\":\"ioctl\",\"node\":\"" + (n % 2 ? "/dev/kovish" : "/dev/stml0xx") +
                 "\",\"code\":\"80014d16\",\"name\":\"GET_VERSION\",\"in\":\"00000000\",\"out\":\"unchanged\"," +
                 (failed ? "\"result\":-1,\"errno\":\"EIO\"}\n" : "\"result\":" + std::to_string(n / 2) + "}\n");
    }
    std::string error;
    std::unique_ptr<trace::TraceIndex> index = trace::TraceIndex::build(lines.data(), lines.size(), error);
    ASSERT_NE(nullptr, index) << error;
    // Holds only while the 300 versions make more kinds than the index keeps. If kMostKinds is
    // raised past that, raise versions with it.
    ASSERT_EQ(trace::kMostKinds, index->kinds().size());
    EXPECT_EQ(trace::kUnsortedKind, index->kindOf()[2 * versions - 2]) << "version 299, past the room";
    using Result = trace::TraceFilter::Result;
    for (int version : {3, 250, 270, 299}) {
        SCOPED_TRACE(version);
        trace::TraceFilter filter;
        filter.result = Result::Exactly;
        filter.resultValue = version;
        trace::TraceQuery query(*index, filter);
        std::vector<size_t> expected;
        for (size_t n : {size_t(2 * version), size_t(2 * version + 1)}) {
            // Leaves out an ask that failed. Of the versions tried only 299 loses one: event 599
            // failed, so 598 is its single match.
            if (n % 10 != 9) expected.push_back(n);
        }
        EXPECT_EQ(expected, query.page(0, 10).events);
    }
    trace::TraceFilter failed;
    failed.error = EIO;
    failed.node = HubNode::Kovish;
    // A page of no events still reports the total: 600 / 10 = 60 failures.
    EXPECT_EQ(size_t(2 * versions / 10), trace::TraceQuery(*index, failed).page(0, 0).total);
}

}  // namespace
