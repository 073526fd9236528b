// The tuning loop against the simulated hub, in-process: watch over
// readings that change, apply --dry-run, --verify against a hub that
// rewrites a byte; the duration and state file parsers on their own.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/hub/hub_nodes.h"
#include "core/hub/register_frame.h"
#include "core/hub/request_codes.h"
#include "durations.h"
#include "names.h"
#include "errors.h"
#include "simulated_hub.h"
#include "tests/tool_in_process.h"
#include "register_store.h"
#include "state_file.h"

using namespace ambrix_ir;

namespace {

// Runs the watch and apply commands inside the test process against a simulated hub, and checks
// their text, CSV and SVG files, and exit status. A test first sets registers, faults or block
// bytes through the ambrix_sim_ calls, then starts the tool with runInProcess, which returns once
// the command has ended. Where the hub must change during a watch, a second thread follows the
// simulator's exchange log, counting register reads to tell which sample has been taken. That log
// is shared state, so a test that watches twice clears it in between. The duration and state file
// tests call the parsers directly and touch no hub.
uint32_t regRead() { return hub_request::forHubKind(simulatedHubKind()).regRead; }

// Counts over the whole log, not since the last call. The request number depends on the hub kind
// being simulated, so it is looked up through regRead() and not written here as a constant.
int registerReads() {
    std::vector<ambrix_sim_exchange> log(AMBRIX_SIM_MAX_LOG);
    int count = ambrix_sim_log_copy(log.data(), AMBRIX_SIM_MAX_LOG);
    int reads = 0;
    for (int i = 0; i < count; ++i) reads += log[static_cast<size_t>(i)].request == regRead() ? 1 : 0;
    return reads;
}

// A sample reads two registers; waits until `samples` samples were read.
// The watch's first samples come within a few milliseconds of its start,
// even under the sanitizers on a busy two-core machine: 20 s is the ceiling.
void awaitSamples(int samples) {
    // Uses the steady clock so that a change of the system time can neither shorten nor stretch
    // the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Two reads make a sample: awaitSamples(2) returns once four register reads are in the log. If
    // the log still holds reads from an earlier watch, they count too and the wait ends too early.
    while (registerReads() < 2 * samples) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Records the failure and returns, so the calling thread still runs to its end and the
            // test's join() cannot hang on a watch that stopped early.
            ADD_FAILURE() << "watch did not read " << samples << " samples within 20 s";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The number N of each "sample=N" line. Deadlines a late sample missed are
// skipped, so numbers rise by more than one where the summary counts skips.
std::vector<int> sampleNumbers(const std::string& out) {
    std::vector<int> numbers;
    // The leading space is part of the search text, which is 8 characters long, so at + 8 is the
    // first digit. strtol stops at the first character that is no digit: " sample=3 late" gives 3.
    // Lines of failed samples are counted as well if they carry the same field.
    for (size_t at = out.find(" sample="); at != std::string::npos; at = out.find(" sample=", at + 1)) {
        numbers.push_back(static_cast<int>(strtol(out.c_str() + at + 8, nullptr, 10)));
    }
    return numbers;
}

// Compares the numbering with the summary. Numbers 1, 2, 4 give 4 - 3 = 1 skipped, and the summary
// must then say "1 deadlines skipped"; 1, 2, 3 give 0, and it must not mention skipping. Numbering
// that starts at 2 shows up as one skip too many. The first assertion has to come before
// numbers.back(), which is undefined on an empty vector; it leaves only this helper, not the
// calling test.
void expectNumberedFromOne(const std::vector<int>& numbers, const std::string& summary) {
    ASSERT_FALSE(numbers.empty());
    int skipped = numbers.back() - static_cast<int>(numbers.size());
    for (size_t i = 1; i < numbers.size(); ++i) EXPECT_GT(numbers[i], numbers[i - 1]);
    if (skipped == 0) {
        EXPECT_EQ(summary.find("skipped"), std::string::npos) << summary;
    } else {
        EXPECT_NE(summary.find(std::to_string(skipped) + " deadlines skipped"), std::string::npos)
            << summary;
    }
}

// Writes the value big-endian into the first two bytes of the LED analytics register: 300 is
// 0x012c, so the bytes are 01 2c. Only the low 16 bits are kept. The other 22 bytes are written as
// zero, so each call also clears the rest of that register.
void setAmbientMin(int value) {
    uint8_t reply[24] = {};
    reply[0] = static_cast<uint8_t>(value >> 8);
    reply[1] = static_cast<uint8_t>(value);
    ASSERT_EQ(
        ambrix_sim_set_register(simulatedNode(), HUB_REG_LED_ANALYTICS, reply, sizeof reply), 0);
}

// A newline at the end adds no empty last entry, so the size is the number of lines; blank lines
// in between are kept. Empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Sets a single member, so a run that applies it should report mSwipeCount and nothing else. The
// verify test relies on the value 4: it expects the byte as "written 0x04".
constexpr char kSwipe[] =
    "{\"format\": \"ambrix-ir-tuning\", \"formatVersion\": 1, \"tuningVersion\": 7, "
    "\"mSwipeCount\": 4}";

// A folder of this process's own: the runs for each hub go side by side.
const std::string& workDir() {
    // The lambda runs once, at the first call, so later calls get the same folder. mkdtemp
    // replaces the six X in place, which is why it is handed the string's own buffer. If it fails,
    // the current directory is used. The closing slash lets callers append a file name directly.
    static const std::string dir = [] {
        std::string pattern = ::testing::TempDir() + "ambrix-ir-loop.XXXXXX";
        return std::string(mkdtemp(pattern.data()) != nullptr ? pattern.c_str() : ".") + "/";
    }();
    return dir;
}

// Returns the path so that the call can stand inside an argument list. Mode "w" empties an
// existing file, so two tests may use the same name; "e" closes the descriptor on exec.
std::string writeTuning(const std::string& name, const std::string& text) {
    std::string path = workDir() + name;
    FILE* file = fopen(path.c_str(), "we");
    fputs(text.c_str(), file);
    fclose(file);
    return path;
}

// A file that cannot be opened gives an empty string, so a picture or table that was not written
// fails the caller's own checks on its content.
std::string readInputForTest(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The simulator's state belongs to the process, not to the fixture, so it is reset on both sides
// of each test. Registers, faults, delays and the log left by one test would otherwise reach the
// next; the watch test, for one, counts on a first reading of 0.
class HubLoop : public ::testing::Test {
protected:
    void SetUp() override { ambrix_sim_reset(); }
    void TearDown() override { ambrix_sim_reset(); }
};

// The changer sets each reading within a few milliseconds of the sample it
// waits for (it polls every millisecond); the next sample comes an interval
// later, 100 ms: many times that, even on a busy two-core machine.
TEST_F(HubLoop, WatchFollowsReadingsThatChangeWithMinimumAndMaximumSoFar) {
    // Byte 0 is mState, 0x80 = 128. The next four bytes, ff ff ff ff, are mOffTime and read as -1;
    // the four after them, 00 00 01 00, are mIdleTime = 256. The remaining bytes are zero.
    uint8_t state[21] = {0x80, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x01, 0x00};
    ASSERT_EQ(ambrix_sim_set_register(simulatedNode(), HUB_REG_STATE_INFORMATION, state,
                                      sizeof state),
              0);
    // Has to start before the watch, because runInProcess blocks this thread until the watch has
    // ended. The value 256 is set after sample 1 and so shows in sample 2; 16 is set after sample
    // 2 and shows in samples 3 and 4.
    std::thread changer([] {
        awaitSamples(1);
        setAmbientMin(256);
        awaitSamples(2);
        setAmbientMin(16);
    });
    ToolRun piped = runInProcess({"watch", "--every", "100ms", "--count", "4"});
    // Joined before the first assertion: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process.
    changer.join();
    ASSERT_EQ(piped.status, kExitOk) << piped.err;
    std::vector<std::string> samples = lines(piped.out);
    ASSERT_EQ(samples.size(), 4u) << piped.out;
    // The space after each number closes the match, so that 16 is not found in a longer number
    // such as 160.
    const char* ambient[] = {"mAmbientMinRead=0 ", "mAmbientMinRead=256 ", "mAmbientMinRead=16 ",
                             "mAmbientMinRead=16 "};
    expectNumberedFromOne(sampleNumbers(piped.out), piped.err);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NE(samples[i].find(ambient[i]), std::string::npos) << samples[i];
        // The state reply's big-endian times, an all-ones one negative.
        EXPECT_NE(samples[i].find("mState=128 mOffTime=-1 mIdleTime=256 "), std::string::npos)
            << samples[i];
    }
    EXPECT_NE(piped.err.find("4 samples every 100ms"), std::string::npos) << piped.err;

    // On a terminal: the table drawn over itself, value, minimum, maximum.
    setAmbientMin(0);
    // The first watch left eight register reads in the log. Without clearing them both waits below
    // would return at once, and the values would change before the samples they are meant to
    // follow.
    ambrix_sim_clear_log();
    std::thread again([] {
        awaitSamples(1);
        setAmbientMin(300);
        awaitSamples(2);
        setAmbientMin(7);
    });
    std::string csv = workDir() + "table.csv";
    // The last argument makes the tool treat its output as a terminal, which selects the table in
    // place of one line for each sample.
    ToolRun table = runInProcess({"watch", "--every", "100ms", "--count", "3", "--csv", csv}, true);
    again.join();
    ASSERT_EQ(table.status, kExitOk) << table.err;
    ASSERT_NE(table.out.find("\x1b[21A"), std::string::npos) << "the table is redrawn in place";
    // ESC[21A moves the cursor up 21 lines, back to the top of the table. Cutting at its last
    // occurrence leaves only the final drawing. The readings were 0, 300 and 7, so its row must
    // show 7 as the value, 0 as the minimum and 300 as the maximum.
    std::string finalTable = table.out.substr(table.out.rfind("\x1b[21A"));
    EXPECT_NE(finalTable.find("mAmbientMinRead                   7            0          300"),
              std::string::npos)
        << finalTable;
    // The table's last sample is the CSV's last row, numbered alike.
    std::vector<std::string> rows = lines(readInputForTest(csv));
    // The header and three samples.
    ASSERT_EQ(rows.size(), 4u);
    std::string last = rows.back().substr(0, rows.back().find(','));
    EXPECT_NE(finalTable.find("sample " + last + " at "), std::string::npos) << finalTable;
    // Both searches give the first match, so equal positions mean that no sample with another
    // number was drawn before sample 1.
    EXPECT_EQ(table.out.find("sample 1 at "), table.out.find("sample "))
        << "the first sample is sample 1: " << table.out;
}

// Each fault as a failed sample names it: the node, the call that failed,
// the register and the system's error (or what the request returned).
TEST_F(HubLoop, WatchNamesAFailedOrLateSampleAndGoesOn) {
    std::string node = detectedHubNode(simulatedHubKind());
    // One fault and the exact text it must produce. set() is called with the error to bring the
    // fault about and with 0 to take it away again, so every entry has to handle both. The lambdas
    // capture nothing because they are stored as plain function pointers.
    struct Fault {
        const char* what;
        void (*set)(int error);
        int error;
        std::string says;
    } faults[] = {
        {"open refused", [](int error) { ambrix_sim_fail_open(simulatedNode(), error); }, EACCES,
         node + ": open failed reading HUB_REG_LED_ANALYTICS (0x50): " + strerror(EACCES)},
        {"node gone", [](int error) { ambrix_sim_set_present(simulatedNode(), error == 0); }, ENOENT,
         node + ": open failed reading HUB_REG_LED_ANALYTICS (0x50): " + strerror(ENOENT)},
        {"request failed",
         [](int error) { ambrix_sim_fail_request(simulatedNode(), regRead(), error); }, EIO,
         node + ": ioctl REG_READ failed reading HUB_REG_LED_ANALYTICS (0x50): " + strerror(EIO)},
        {"request returned 3",
         [](int error) {
             // Here the error value is only a switch: any value but 0 makes the request return 3.
             // That is a result without an errno, so the message must quote the number returned
             // and not a system error.
             if (error != 0) ambrix_sim_set_result(simulatedNode(), regRead(), 3);
             else ambrix_sim_clear_result(simulatedNode(), regRead());
         },
         1, node + ": ioctl REG_READ failed reading HUB_REG_LED_ANALYTICS (0x50): returned 3, not 0"},
    };
    std::string svg = workDir() + "failed.svg";
    for (const Fault& fault : faults) {
        fault.set(fault.error);
        ToolRun failed = runInProcess({"watch", "--every", "10ms", "--count", "3", "--svg", svg});
        // Taken away before the checks, so that the next fault, and the late run after the loop,
        // start from a hub that works.
        fault.set(0);
        // The picture numbers them as the lines do.
        EXPECT_NE(readInputForTest(svg).find("<title>sample 1 failed: " + fault.says + "</title>"),
                  std::string::npos)
            << fault.what;
        // A failed sample does not stop the watch, yet the exit status still reports it: three
        // lines are printed and the command ends with kExitHubFailed.
        EXPECT_EQ(failed.status, kExitHubFailed) << fault.what;
        std::vector<std::string> samples = lines(failed.out);
        ASSERT_EQ(samples.size(), 3u) << fault.what << ": " << failed.out;
        for (const std::string& sample : samples) {
            EXPECT_NE(sample.find(" failed: " + fault.says), std::string::npos)
                << fault.what << ": " << sample;
        }
        EXPECT_NE(failed.err.find("3 failed"), std::string::npos) << fault.what << ": " << failed.err;
    }

    // Each of the two reads takes 15ms: every sample after the first
    // starts late, and some deadlines are given up rather than bunched.
    ambrix_sim_set_delay(simulatedNode(), regRead(), 15);
    // A sample needs at least 2 x 15 = 30 ms against an interval of 20 ms, so the deadline at 20
    // ms passes while sample 1 is still being read. Being late is no failure: the status stays
    // kExitOk.
    ToolRun late = runInProcess({"watch", "--every", "20ms", "--count", "4"});
    EXPECT_EQ(late.status, kExitOk) << late.err;
    EXPECT_NE(late.out.find(" late="), std::string::npos) << late.out;
    EXPECT_NE(late.err.find("deadlines skipped"), std::string::npos) << late.err;
}

TEST_F(HubLoop, WatchWritesEverySampleToCsvAndSvg) {
    std::string csv = workDir() + "watch.csv", svg = workDir() + "watch.svg";
    // 513 is 0x0201. Its two bytes differ, so a reading with the bytes swapped would come out as
    // 258 and be noticed.
    setAmbientMin(513);
    ToolRun run =
        runInProcess({"watch", "--every", "50ms", "--count", "4", "--csv", csv, "--svg", svg});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    std::vector<std::string> rows = lines(readInputForTest(csv));
    ASSERT_EQ(rows.size(), 5u);  // the header and the four samples
    // rfind with position 0 can match only at the start, so a result of 0 means that the line
    // begins with this text. The same test is used on the rows below.
    EXPECT_EQ(rows[0].rfind("sample,deadline_s,time_s,late,mAmbientMinRead,", 0), 0u) << rows[0];
    // Each row's sample N at its deadline (N - 1) x 50 ms, numbered as the
    // lines are; a late one may have skipped deadlines, so N is read, not
    // assumed.
    std::vector<int> numbers = sampleNumbers(run.out);
    ASSERT_EQ(numbers.size(), 4u) << run.out;
    EXPECT_EQ(numbers[0], 1);
    for (size_t row = 1; row < rows.size(); ++row) {
        int sample = static_cast<int>(strtol(rows[row].c_str(), nullptr, 10));
        EXPECT_EQ(sample, numbers[row - 1]) << rows[row];
        char deadline[32];
        // For sample 3 this gives "3,0.100000,". The comma at the end makes the whole deadline
        // field match, not just its first digits.
        snprintf(deadline, sizeof deadline, "%d,%.6f,", sample, (sample - 1) * 0.05);
        EXPECT_EQ(rows[row].rfind(deadline, 0), 0u) << rows[row];
        EXPECT_NE(rows[row].find(",513,"), std::string::npos) << rows[row];
    }
    std::string picture = readInputForTest(svg);
    for (const char* reading : {"mAmbientMinRead", "mBottomRightMaxRead", "mCustomOnTime"}) {
        EXPECT_NE(picture.find(std::string(">") + reading + "</text>"), std::string::npos) << reading;
    }
    EXPECT_NE(picture.find("<polyline"), std::string::npos);
}

// The text after `after` up to the next '<': the label drawn next.
std::string textAfter(const std::string& svg, const std::string& after) {
    // Skips from the text found to the next <text element, past the end of its opening tag, and
    // takes what follows up to the next tag. After ">mAmbientMinRead</text>", an element <text
    // x="5">4000</text> gives "4000". If the text is not there, the result says so, and the failed
    // comparison shows which label was missing.
    size_t at = svg.find(after);
    if (at == std::string::npos) return "(no " + after + ")";
    at = svg.find('>', svg.find("<text", at + after.size())) + 1;
    return svg.substr(at, svg.find('<', at) - at);
}

// The picture names the hub, its firmware and the start, has units on its
// time axis, marks a change of the block between two samples as an apply
// with the member that changed, and scales the LED analytics as one or
// each strip alone. The block changes once the second sample's registers
// are read, before or after its block: the change is seen at sample 2 or
// 3, never at the first, which has no block before it.
TEST_F(HubLoop, WatchPictureSaysWhatItShowsAndMarksAnApply) {
    // Fixes the start time printed in the picture, so that it can be compared as text: 1798000000
    // seconds after the epoch is 2026-12-23 04:26:40 UTC. The tool runs in this process and sees
    // the variable; it is unset again at the end for the tests that follow.
    setenv("SOURCE_DATE_EPOCH", "1798000000", 1);
    uint8_t analytics[24] = {0x0f, 0xa0};  // mAmbientMinRead 4000, the others 0
    ASSERT_EQ(ambrix_sim_set_register(simulatedNode(), HUB_REG_LED_ANALYTICS, analytics,
                                      sizeof analytics),
              0);
    // The offset of mSwipeCount in the block differs between the hub kinds, so the byte to change
    // has to be chosen by kind.
    int swipeCount = simulatedHubKind() == HubKind::Stm401 ? 190 : 201;
    // With "shared" a strip that holds only zeros still gets the top label 4000, from the largest
    // LED reading; with "strip" it is scaled by its own values and gets 0.
    struct Scale {
        const char* name;
        const char* zeroStripHigh;  // the top label of mTopRightHPMinRead, always 0
    } scales[] = {{"shared", "4000"}, {"strip", "0"}};
    // Raised after each round. The block keeps the 5 written in the first round, so writing 5
    // again in the second would change nothing and leave no apply to mark.
    uint8_t swipe = 5;
    for (const Scale& scale : scales) {
        SCOPED_TRACE(scale.name);
        ambrix_sim_clear_log();
        // Reads the block, changes one byte and writes it back, so that the picture can name
        // mSwipeCount as the member that changed. The thread uses swipe by reference; that is
        // sound because swipe is raised only after the join.
        std::thread applier([&] {
            awaitSamples(2);
            std::vector<uint8_t> block(AMBRIX_SIM_BLOCK_SIZE);
            ambrix_sim_get_block(simulatedNode(), block.data());
            block[static_cast<size_t>(swipeCount)] = swipe;
            ambrix_sim_set_block(simulatedNode(), block.data());
        });
        std::string path = workDir() + "picture-" + scale.name + ".svg";
        ToolRun run = runInProcess(
            {"watch", "--every", "100ms", "--count", "4", "--svg", path, "--scale", scale.name});
        applier.join();
        ++swipe;
        ASSERT_EQ(run.status, kExitOk) << run.err;
        std::string svg = readInputForTest(path);
        EXPECT_NE(svg.find(std::string("LED analytics and state information of ") +
                           detectedHubNode(simulatedHubKind()) + " (" +
                           hubName(simulatedHubKind()) + "), firmware "),
                  std::string::npos)
            << svg.substr(0, 600);
        EXPECT_NE(svg.find(">watched from 2026-12-23 04:26:40 UTC; "), std::string::npos);
        EXPECT_NE(svg.find(">time since the first sample, in seconds (s)</text>"), std::string::npos);
        EXPECT_NE(svg.find(">0.0 s</text>"), std::string::npos);
        size_t apply = svg.find(">apply</text>");
        ASSERT_NE(apply, std::string::npos);
        EXPECT_EQ(svg.find(">apply</text>", apply + 1), std::string::npos) << "one apply, one mark";
        // Searches backwards from the apply label for the nearest sample title, which tells what
        // changed. Both "<title>" and "sample " are 7 characters long: the first offset gives the
        // title's text, the second the sample number within it.
        size_t title = svg.rfind("<title>sample ", apply);
        ASSERT_NE(title, std::string::npos);
        std::string said = svg.substr(title + 7, svg.find("</title>", title) - title - 7);
        EXPECT_NE(said.find(": the IR configuration block changed since the sample before: "
                            "mSwipeCount"),
                  std::string::npos)
            << said;
        EXPECT_GE(strtol(said.c_str() + 7, nullptr, 10), 2) << said;
        EXPECT_EQ(textAfter(svg, ">mAmbientMinRead</text>"), "4000");
        EXPECT_EQ(textAfter(svg, ">mTopRightHPMinRead</text>"), scale.zeroStripHigh);
    }
    unsetenv("SOURCE_DATE_EPOCH");
}

TEST_F(HubLoop, DryRunShowsTheChangeAndTheBlockAndWritesNothing) {
    // The block is copied before the log is cleared, so the log checked below holds only what the
    // dry run itself sent.
    std::vector<uint8_t> before(AMBRIX_SIM_BLOCK_SIZE);
    ambrix_sim_get_block(simulatedNode(), before.data());
    ambrix_sim_clear_log();
    ToolRun run = runInProcess({"apply", writeTuning("swipe.json", kSwipe), "--dry-run"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_NE(run.out.find("dry run, nothing written"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mSwipeCount"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the block that would be written:"), std::string::npos) << run.out;
    std::vector<ambrix_sim_exchange> log(AMBRIX_SIM_MAX_LOG);
    int count = ambrix_sim_log_copy(log.data(), AMBRIX_SIM_MAX_LOG);
    // Checked besides the block's content, because a write of the same bytes would leave the block
    // equal and still be a write.
    for (int i = 0; i < count; ++i) {
        EXPECT_NE(log[static_cast<size_t>(i)].request,
                  hub_request::forHubKind(simulatedHubKind()).irConfigSet);
    }
    std::vector<uint8_t> after(AMBRIX_SIM_BLOCK_SIZE);
    ambrix_sim_get_block(simulatedNode(), after.data());
    EXPECT_EQ(before, after);
}

TEST_F(HubLoop, VerifyReportsEveryByteTheHubRewrote) {
    std::string swipe = writeTuning("swipe.json", kSwipe);
    ToolRun good = runInProcess({"apply", swipe, "--verify"});
    ASSERT_EQ(good.status, kExitOk) << good.err;
    EXPECT_NE(good.out.find("verified: the block read back"), std::string::npos) << good.out;

    // mSwipeCount, which the set writes, and a byte it does not touch.
    int swipeCount = simulatedHubKind() == HubKind::Stm401 ? 190 : 201;
    // The two offsets differ in what a later apply sends. mSwipeCount is set to 4 each time, so
    // the rewritten 0x5a always disagrees. Byte 250 is not in the tuning: it goes out as 0x00 the
    // first time, but the next apply reads 0x5a from the hub, writes 0x5a and finds it again, so
    // that run succeeds.
    for (int offset : {swipeCount, 250}) {
        ambrix_sim_rewrite_on_config_set(simulatedNode(), offset, 0x5a);
        ToolRun caught = runInProcess({"apply", swipe, "--verify"});
        EXPECT_EQ(caught.status, kExitHubFailed) << offset;
        char expected[64];
        snprintf(expected, sizeof expected, "byte %3d", offset);
        EXPECT_NE(caught.err.find(expected), std::string::npos) << caught.err;
        EXPECT_NE(caught.err.find(offset == 250 ? "written 0x00, read back 0x5a"
                                                : "written 0x04, read back 0x5a"),
                  std::string::npos)
            << caught.err;
        EXPECT_NE(caught.err.find("1 byte differs"), std::string::npos) << caught.err;
        // Without --verify the read-back is the same, only quiet when it
        // agrees: a byte outside the set now goes back as the hub keeps it.
        EXPECT_EQ(runInProcess({"apply", swipe}).status, offset == 250 ? kExitOk : kExitHubFailed);
        // Offset -1 ends the rewriting before the next offset is tried, as each round expects
        // exactly one differing byte.
        ambrix_sim_rewrite_on_config_set(simulatedNode(), -1, 0);
    }
}

TEST(Durations, AreANumberAndAUnitWithinTheirBounds) {
    const int64_t ms = 1000000;
    struct Good {
        const char* text;
        int64_t nanoseconds;
    } good[] = {{"100ms", 100 * ms}, {"1s", 1000 * ms}, {"0.1s", 100 * ms}, {"1.5ms", 1500000},
                {"2m", 120000 * ms}, {"250us", 250000}, {"1h", 3600000 * ms}};
    // The bounds here are 1 ns and 1 h, and "1h" is accepted, so the upper bound itself is
    // allowed. Fractions must come out exact: "1.5ms" is 1500000 ns.
    for (const Good& duration : good) {
        EXPECT_EQ(parseDuration("--for", duration.text, 1, 3600000 * ms), duration.nanoseconds)
            << duration.text;
    }
    // These are parsed with a lower bound of 1 ms. "999us" lies just below it, and "61m" just
    // above the hour. The number of twenty digits does not fit into 64 bits and must still be
    // reported as too long, not wrap round to a small value. Ten decimals of a second go below one
    // nanosecond.
    struct Bad {
        const char* text;
        const char* says;
    } bad[] = {
        {"100", "has no unit; say 100ms or 100s"}, {"", "a number and its unit"},
        {"ms", "a number and its unit"},           {"1.2.3s", "a number and its unit"},
        {"-5ms", "a number and its unit"},         {"10sec", "\"sec\" is not a unit"},
        {"0ms", "shorter than 1ms"},               {"999us", "shorter than 1ms"},
        {"61m", "longer than 1h"},                 {"99999999999999999999h", "longer than 1h"},
        {"1.0000000001s", "finer than a nanosecond"},
    };
    for (const Bad& duration : bad) {
        try {
            parseDuration("--every", duration.text, ms, 3600000 * ms);
            // Reached only if parseDuration returned, which for these texts is the failure.
            ADD_FAILURE() << duration.text << " was taken";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.status(), kExitBadInput);
            EXPECT_NE(std::string(error.what()).find(duration.says), std::string::npos)
                << duration.text << ": " << error.what();
            // The message has to begin with the option's name and the quoted text, so that a user
            // can tell which argument was refused.
            EXPECT_EQ(std::string(error.what()).rfind("--every \"", 0), 0u) << error.what();
        }
    }
    // The largest unit that gives a whole number is chosen: 1500 ms is not a whole number of
    // seconds and stays in ms, while 60000 ms becomes 1m.
    EXPECT_EQ(formatDuration(100 * ms), "100ms");
    EXPECT_EQ(formatDuration(1500 * ms), "1500ms");
    EXPECT_EQ(formatDuration(60000 * ms), "1m");
}

std::string stateText(const std::string& kovishNodeLine, const std::string& extra = "") {
    std::string zeros;
    for (int i = 0; i < AMBRIX_SIM_BLOCK_SIZE; ++i) zeros += i == 1 ? " 07" : " 00";
    return "ambrix-sim-state 1\nnode stm401 absent firmware 21\nblock stm401" + zeros + "\n" +
           kovishNodeLine + "\nblock kovish" + zeros + "\nnode stml0xx present firmware 17\n" +
           "block stml0xx" + zeros + "\n" + extra;
}

TEST(StateFile, ReadsBackWhatItWrites) {
    ambrix_sim::SavedState state;
    char why[256] = "";
    std::string text = stateText("node kovish present firmware 33 bootloader",
                                 "# the analytics\nregister kovish 0x50 00 10 ff fe\n");
    ASSERT_TRUE(ambrix_sim::parseSimState(text.data(), text.size(), &state, why, sizeof why)) << why;
    EXPECT_TRUE(state.nodes[AMBRIX_SIM_KOVISH].present && state.nodes[AMBRIX_SIM_KOVISH].bootloader);
    EXPECT_FALSE(state.nodes[AMBRIX_SIM_STM401].present);
    EXPECT_EQ(state.nodes[AMBRIX_SIM_STML0XX].firmware_version, 17);
    // registerSlot turns a node and a register number into the index in state.registers. The
    // length stored is the number of bytes on the line: 00 10 ff fe gives 4, with 0xff at index 2.
    int slot = ambrix_sim::registerSlot(AMBRIX_SIM_KOVISH, HUB_REG_LED_ANALYTICS);
    EXPECT_EQ(state.registers[slot].length, 4);
    EXPECT_EQ(state.registers[slot].bytes[2], 0xff);
    std::vector<char> written(ambrix_sim::kMaxStateFile);
    // The length returned is what the second parse is given, so the text is read back by its size
    // and not up to a terminator.
    size_t length = ambrix_sim::formatSimState(state, written.data(), written.size());
    ambrix_sim::SavedState again;
    ASSERT_TRUE(ambrix_sim::parseSimState(written.data(), length, &again, why, sizeof why)) << why;
    EXPECT_TRUE(ambrix_sim::sameSimState(state, again));
}

TEST(StateFile, SameStateSeesEveryFact) {
    ambrix_sim::SavedState state;
    char why[256] = "";
    std::string text = stateText("node kovish present firmware 33", "register kovish 0x50 00 10 ff fe\n");
    ASSERT_TRUE(ambrix_sim::parseSimState(text.data(), text.size(), &state, why, sizeof why)) << why;
    using Node = ambrix_sim::SavedNode;
    using Register = ambrix_sim::RegisterContent;
    // One difference, made on a fresh copy of the state, so that a comparison that overlooks this
    // field cannot be helped by another. The block and register changes hit the last byte in use,
    // which a loop ending one byte early would miss.
    struct Change {
        const char* what;
        void (*apply)(Node& kovish, Register& analytics);
    };
    const Change changes[] = {
        {"presence", [](Node& n, Register&) { n.present = !n.present; }},
        {"bootloader", [](Node& n, Register&) { n.bootloader = !n.bootloader; }},
        {"firmware", [](Node& n, Register&) { ++n.firmware_version; }},
        {"last block byte", [](Node& n, Register&) { n.block[AMBRIX_SIM_BLOCK_SIZE - 1] ^= 1; }},
        {"register length", [](Node&, Register& r) { --r.length; }},
        {"register byte", [](Node&, Register& r) { r.bytes[3] ^= 1; }},
    };
    int slot = ambrix_sim::registerSlot(AMBRIX_SIM_KOVISH, HUB_REG_LED_ANALYTICS);
    // Without this, a comparison that answers false to everything would pass the loop below.
    EXPECT_TRUE(ambrix_sim::sameSimState(state, state));
    for (const Change& change : changes) {
        ambrix_sim::SavedState changed = state;
        change.apply(changed.nodes[AMBRIX_SIM_KOVISH], changed.registers[slot]);
        EXPECT_FALSE(ambrix_sim::sameSimState(state, changed)) << change.what;
    }
}

TEST(StateFile, RefusesWhatIsNotAStateNamingTheLine) {
    std::string kovish = "node kovish present firmware 33";
    struct Bad {
        // Held with its length, since the last case contains a NUL byte. That case passes a byte
        // count to the constructor; made from the bare literal, the string would end at the NUL
        // and the parser would not get to see it.
        std::string text;
        const char* says;
    } bad[] = {
        {"", "the file is empty"},
        {"{\"nodes\": []}\n", "line 1: is not \"ambrix-sim-state 1\""},
        // Once read past its end: a first line without its format number.
        {"ambrix-sim-state", "line 1: is not \"ambrix-sim-state 1\""},
        {"ambrix-sim-state 2\n", "line 1: a state file format this hub does not read: \"2\""},
        {stateText("node kovsih present firmware 33"), "line 4: names no node"},
        {stateText("node kovish here firmware 33"), "line 4: expects present or absent"},
        {stateText("node kovish present firmware 3x"), "line 4: expects a firmware version"},
        {stateText("node kovish present firmware 99999999999"), "line 4: expects a firmware version"},
        {stateText(kovish, "node kovish absent firmware 1\n"), "line 8: a second node line"},
        {stateText(kovish, "register kovish 0x49 00\n"), "line 8: names no register"},
        {stateText(kovish, "register stml0xx 0x11 00\n"), "line 8: names no register"},
        {stateText(kovish, "register kovish 0x11 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                           "00 00 00 00 00\n"),
         "line 8: has more bytes than it holds"},
        {stateText(kovish, "register kovish 0x50 0g\n"), "line 8: expects a byte"},
        {stateText(kovish, "led kovish\n"), "line 8: starts with none of node, block, register"},
        {"ambrix-sim-state 1\nblock kovish 00 07\n", "line 2: a block is 255 bytes"},
        {"ambrix-sim-state 1\n", "no node line for stm401"},
        {std::string("ambrix-sim-state 1\nnode stm401 absent\0 firmware 1\n", 49), "line 2: holds a NUL byte"},
    };
    for (const Bad& state : bad) {
        ambrix_sim::SavedState parsed;
        char why[256] = "";
        // The text goes in with its size. Only the first 80 characters are shown on failure,
        // because a full state holds three blocks of 255 bytes.
        EXPECT_FALSE(ambrix_sim::parseSimState(state.text.data(), state.text.size(), &parsed, why, sizeof why))
            << state.text.substr(0, 80);
        EXPECT_NE(std::string(why).find(state.says), std::string::npos) << why;
    }
}

}  // namespace
