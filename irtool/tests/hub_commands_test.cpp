// read, apply and versions against the simulated hub, in-process: what
// reaches the hub, what is refused before it is written, and what a failed
// exchange reports. The simulated hub is linked ahead of the C library; its
// nodes come from AMBRIX_SIM_NODES, one hub kind per run.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/hub/hub_nodes.h"
#include "core/hub/request_codes.h"
#include "core/irconfig/ir_block.h"
#include "names.h"
#include "simulated_hub.h"
#include "tests/tool_in_process.h"

using namespace ambrix_ir;

namespace {

// Expected messages take the node from the hub kind of the run, so the same tests serve either
// kind.
std::string nodeOfHub() { return detectedHubNode(simulatedHubKind()); }

// The result of find is used unchecked: pass only codes the detected hub has, such as those from
// forHubKind.
std::string requestName(uint32_t code) {
    return hub_request::find(detectedHub(simulatedHubKind()), code)->name;
}

// The buffer has room for the longest log, and the returned count says how much of it was filled.
// Only the request codes are kept, which lets a test compare a whole exchange with a short list.
std::vector<uint32_t> loggedRequests() {
    std::vector<ambrix_sim_exchange> log(AMBRIX_SIM_MAX_LOG);
    int count = ambrix_sim_log_copy(log.data(), AMBRIX_SIM_MAX_LOG);
    std::vector<uint32_t> requests;
    for (int i = 0; i < count; ++i) requests.push_back(log[static_cast<size_t>(i)].request);
    return requests;
}

// Random bytes everywhere but in byte 1, which holds the block's version. The tests seed the
// generator with a constant, so a failure repeats with the same bytes; an extra draw shifts all
// values drawn after it.
std::vector<uint8_t> randomBlock(std::mt19937& random, int version) {
    std::vector<uint8_t> block(kIrConfigSize);
    for (uint8_t& byte : block) byte = static_cast<uint8_t>(random());
    block[1] = static_cast<uint8_t>(version);
    return block;
}

// Asks the simulator directly and not through the tool, so it shows what the hub holds whatever
// the tool reports. The second-writer test polls it and still expects three logged requests, so it
// must leave no entry in the log.
std::vector<uint8_t> hubBlock() {
    std::vector<uint8_t> block(kIrConfigSize);
    ambrix_sim_get_block(simulatedNode(), block.data());
    return block;
}

// A file that cannot be opened reads as an empty vector, which then fails the comparison with a
// 255-byte block.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a reset simulator and a directory of its own, and checks afterwards that the
// commands it ran left no descriptor open. Tests that loop over cases reset the simulator again
// for each, but keep the one directory.
class HubCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ambrix_sim_reset();
        char pattern[] = "/tmp/ambrix-ir-hub-test.XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        EXPECT_EQ(ambrix_sim_open_descriptors(), 0);
        // With an error_code remove_all reports a failure instead of throwing, and the check below
        // can name the directory.
        std::error_code failed;
        std::filesystem::remove_all(dir_, failed);
        EXPECT_FALSE(failed) << dir_ << ": " << failed.message();
    }

    // Only joins the names and creates nothing: the case with "missing/written.bin" relies on its
    // directory not being there.
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string write(const std::string& name, const std::string& text) const {
        // The unnamed stream closes at the end of this statement, so the file is complete before a
        // command is given its path. An existing file of that name is replaced.
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // Built from the iterators, the string keeps zero bytes.
        return write(name, std::string(bytes.begin(), bytes.end()));
    }

    // A complete tuning set with random values that fit, half of them in hex.
    std::string randomTuning(std::mt19937& random, int version) const {
        // The object opens with three members, so every channel and global member after them can
        // start with a comma.
        std::string text = R"({"format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": )" +
                           std::to_string(version);
        for (size_t c = 0; c < kChannelCount; ++c) {
            text += std::string(", \"") + kChannelMembers[c] + "\": {";
            for (size_t m = 0; m < kLedMemberCount; ++m) {
                // Each channel opens an object of its own, whose first member must have no comma
                // before it.
                text += (m == 0 ? "\"" : ", \"") + std::string(kLedMembers[m].javaName) +
                        "\": " + value(random, kLedMembers[m].width);
            }
            text += "}";
        }
        for (const TuningMember& member : kGlobalMembers) {
            text += std::string(", \"") + member.javaName + "\": " + value(random, member.width);
        }
        // The version is part of the name, so sets for versions 6 and 7 can stand side by side in
        // the directory.
        return write("tuning" + std::to_string(version) + ".json", text + "}");
    }

private:
    // Draws twice: first the number, up to 255 for a width of 1 and up to 65535 for any other,
    // then the spelling. JSON has no hex numbers, so those go in as quoted strings: 44 is either
    // 44 or "0x2c".
    static std::string value(std::mt19937& random, uint8_t width) {
        uint32_t v = static_cast<uint32_t>(random() % (width == 1 ? 256u : 65536u));
        if (random() % 2 == 0) return std::to_string(v);
        char hex[16];
        snprintf(hex, sizeof(hex), "\"0x%x\"", v);
        return hex;
    }

    // Set by SetUp, without a trailing slash; path() adds it.
    std::string dir_;
};

}  // namespace

// Uses the encode command as the measure: the same tuning set over the same old block must give,
// byte for byte, what apply left in the hub and what it saved with -o.
TEST_F(HubCommands, ApplyWritesTheBlockEncodeMakesOfTheBlockRead) {
    std::mt19937 random(7);
    for (int version : {6, 7}) {
        SCOPED_TRACE("version " + std::to_string(version));
        // Clears the log of the round before, since the check below expects this round's three
        // requests and no others.
        ambrix_sim_reset();
        std::vector<uint8_t> before = randomBlock(random, version);
        ambrix_sim_set_block(simulatedNode(), before.data());
        std::string tuning = randomTuning(random, version);

        ToolRun applied = runInProcess({"apply", tuning, "-o", path("written.bin")});
        ASSERT_EQ(applied.status, 0) << applied.err;
        hub_request::DetectedHubRequests codes = hub_request::forHubKind(simulatedHubKind());
        // One read for the bytes to keep, one write, and one read to check what the hub then
        // holds.
        EXPECT_EQ(loggedRequests(),
                  (std::vector<uint32_t>{codes.irConfigGet, codes.irConfigSet, codes.irConfigGet}));
        EXPECT_NE(applied.out.find("applied " + tuning + " to " + nodeOfHub()), std::string::npos)
            << applied.out;

        // The base is the saved copy of the old block, as the hub's own has been overwritten by
        // now. The hub kind is given because the layout depends on it as well as on the version.
        ToolRun encoded = runInProcess({"encode", tuning, "--base", write("before.bin", before),
                                        "--hub", hubName(simulatedHubKind()), "-o",
                                        path("expected.bin")});
        ASSERT_EQ(encoded.status, 0) << encoded.err;
        EXPECT_EQ(hubBlock(), fileBytes(path("expected.bin")));
        EXPECT_EQ(fileBytes(path("written.bin")), hubBlock());
        // Rules out a run in which neither command changed anything, which would pass the two
        // comparisons above.
        EXPECT_NE(hubBlock(), before);
    }
}

// The set gives one member and a header entry. The random block underneath makes any other byte
// that apply touches show up, the header flag included.
TEST_F(HubCommands, ApplyOfAPartialSetKeepsEveryOtherByteOfTheHub) {
    std::mt19937 random(11);
    std::vector<uint8_t> before = randomBlock(random, 7);
    ambrix_sim_set_block(simulatedNode(), before.data());
    std::string tuning = write(
        "partial.json", R"({"format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": 7,)"
                        R"( "mSwipeCount": 4, "header": {"ir_disable_flags": 1}})");
    ToolRun applied = runInProcess({"apply", tuning});
    ASSERT_EQ(applied.status, 0) << applied.err;
    EXPECT_NE(applied.err.find("114 of 115 members not given"), std::string::npos) << applied.err;
    EXPECT_NE(applied.err.find("header and bytes entries are not written"), std::string::npos);
    // The member's place depends on the layout this hub uses for version 7: byte 190 when packed,
    // 201 otherwise.
    size_t swipeCount = layoutFor(7, simulatedHubKind()) == TuningLayout::Packed ? 190 : 201;
    std::vector<uint8_t> expected = before;
    expected[swipeCount] = 4;
    EXPECT_EQ(hubBlock(), expected);
    EXPECT_NE(applied.out.find("mSwipeCount"), std::string::npos) << applied.out;
}

// The requests expected show when each refusal comes: a version can be judged only after the block
// is read, so those cases log one read, while a bad value or an output that cannot be created
// stops apply before it sends any request.
TEST_F(HubCommands, ApplyRefusesBeforeWritingWhatTheHubCannotTake) {
    std::mt19937 random(13);
    std::string tuning7 = randomTuning(random, 7);
    // 300 is 256 + 44, so one byte would keep 44, the 0x2c the message warns of.
    std::string misfit = write(
        "misfit.json", R"({"format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": 7,)"
                       R"( "mSwipeCount": 300})");
    hub_request::DetectedHubRequests codes = hub_request::forHubKind(simulatedHubKind());
    struct Case {
        const char* name;
        int blockVersion;
        std::string tuning;
        std::string error;
        std::vector<uint32_t> requests;
        // The default serves the cases that fail for another reason; the last case alone names an
        // output in a directory that does not exist.
        std::string output = "written.bin";
    } cases[] = {
        {"the other tuning version", 6, tuning7,
         tuning7 + " is a version 7 tuning set, but the block of " + nodeOfHub() +
             " is version 6; nothing written",
         {codes.irConfigGet}},
        {"an unknown block version", 5, tuning7,
         nodeOfHub() + ": the block is version 5; a tuning set goes only to a block of version 6 "
                       "or 7",
         {codes.irConfigGet}},
        {"a value that does not fit", 7, misfit,
         misfit + ": mSwipeCount: 300 does not fit 1 byte (0 to 255); the hub would receive 0x2c "
                  "(44)",
         {}},
        {"an output that cannot be written", 7, tuning7,
         "cannot create a file beside " + path("missing/written.bin"), {}, "missing/written.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ambrix_sim_reset();
        std::vector<uint8_t> before = randomBlock(random, c.blockVersion);
        ambrix_sim_set_block(simulatedNode(), before.data());
        ToolRun applied = runInProcess({"apply", c.tuning, "-o", path(c.output)});
        // Status 2 marks a refusal by the tool; an exchange that fails at the hub gives 1, as the
        // next test expects.
        EXPECT_EQ(applied.status, 2);
        EXPECT_NE(applied.err.find(c.error), std::string::npos) << applied.err;
        EXPECT_EQ(loggedRequests(), c.requests);
        EXPECT_EQ(hubBlock(), before);
        // access must fail here: a refused apply leaves no output file behind, not even an empty
        // one.
        EXPECT_NE(access(path(c.output).c_str(), F_OK), 0) << "output written";
    }
}

// Each case makes one request code fail with one errno value. For the write to be the failing
// step, the read before it has to succeed, so only irConfigSet is set to fail there.
TEST_F(HubCommands, AFailedExchangeNamesTheNodeTheRequestAndTheError) {
    std::mt19937 random(17);
    std::string tuning = randomTuning(random, 7);
    hub_request::DetectedHubRequests codes = hub_request::forHubKind(simulatedHubKind());
    struct Case {
        const char* name;
        std::vector<std::string> args;
        uint32_t failing;
        int error;
    } cases[] = {
        {"read", {"read", "-o", path("read.bin")}, codes.irConfigGet, EBUSY},
        {"apply, its read", {"apply", tuning, "-o", path("written.bin")}, codes.irConfigGet, EIO},
        {"apply, its write", {"apply", tuning, "-o", path("written.bin")}, codes.irConfigSet, EBUSY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No block is set after the reset, so the third case needs the block a reset leaves to be
        // version 7; apply would otherwise refuse the set before its write.
        ambrix_sim_reset();
        ambrix_sim_fail_request(simulatedNode(), c.failing, c.error);
        ToolRun run = runInProcess(c.args);
        EXPECT_EQ(run.status, 1);
        // Compares the whole of standard error, so a second line or a missing newline fails too.
        // The first argument is the command's name, which the message starts with.
        EXPECT_EQ(run.err, "ambrix-ir " + c.args[0] + ": " + nodeOfHub() + ": " +
                               requestName(c.failing) +
                               " failed: " + strerror(c.error) + "\n");
        // Both names are checked after every case, since the cases share one directory and a stray
        // file from an earlier one would show here.
        EXPECT_NE(access(path("read.bin").c_str(), F_OK), 0);
        EXPECT_NE(access(path("written.bin").c_str(), F_OK), 0);
    }
}

// A second writer steps in while the write is held (a delay after the hub
// served it): apply's read-back reports what it finds, with exit status 1.
TEST_F(HubCommands, ApplyReportsABlockThatChangedAfterItsWrite) {
    std::mt19937 random(23);
    std::string tuning = write(
        "partial.json", R"({"format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": 7,)"
                        R"( "mSwipeCount": 4})");
    size_t swipeCount = layoutFor(7, simulatedHubKind()) == TuningLayout::Packed ? 190 : 201;
    hub_request::DetectedHubRequests codes = hub_request::forHubKind(simulatedHubKind());
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below can capture nothing; the block, the
        // member's place and the request code reach them as arguments.
        void (*secondWriter)(std::vector<uint8_t> block, size_t swipeAt, uint32_t get);
        std::string error;
        std::string detail;  // the difference the message shows, if any
    } cases[] = {
        {"another writer changed a member",
         [](std::vector<uint8_t> block, size_t swipeAt, uint32_t) {
             // Changes the 4 the tool has just written to 9, which is the "4 -> 9" the message
             // must show.
             block[swipeAt] = 9;
             ambrix_sim_set_block(simulatedNode(), block.data());
         },
         "the block read back is not the block written; another writer (the service, or a "
         "second apply) changed it meanwhile", "4 -> 9"},
        {"the read-back failed",
         [](std::vector<uint8_t>, size_t, uint32_t get) {
             // The tool's first read is already done by now, so this failure meets its read-back.
             ambrix_sim_fail_request(simulatedNode(), get, EIO);
         },
         "the block was written, but reading it back failed: " + requestName(codes.irConfigGet) +
             ": " + strerror(EIO), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ambrix_sim_reset();
        std::vector<uint8_t> before = randomBlock(random, 7);
        // The random byte could happen to be 4, and the second writer would then act before the
        // tool had written. Starting from 0, a 4 can only be the tool's.
        before[swipeCount] = 0;
        ambrix_sim_set_block(simulatedNode(), before.data());
        ambrix_sim_set_delay(simulatedNode(), codes.irConfigSet, 400);
        // The second writer sees the tool's write within a few milliseconds
        // and acts in the 400 ms the write is held, before the read-back:
        // many times what it needs on a busy two-core machine. The write
        // itself comes at the tool's start; 20 s is its ceiling.
        std::thread second([&] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (hubBlock()[swipeCount] != 4) {
                if (std::chrono::steady_clock::now() > deadline) {
                    // Records the failure and leaves the loop instead of waiting on, so that the
                    // join below returns and the test ends.
                    ADD_FAILURE() << "the tool's write did not reach the hub within 20 s";
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Passes the block as the tool has just written it, so the second writer's copy
            // differs from it in the one member alone.
            c.secondWriter(hubBlock(), swipeCount, codes.irConfigGet);
        });
        ToolRun applied = runInProcess({"apply", tuning});
        // The thread uses this round's variables by reference, so it must end before they go out
        // of scope and before the next round resets the simulator.
        second.join();
        EXPECT_EQ(applied.status, 1);
        EXPECT_NE(applied.err.find(nodeOfHub() + ": " + c.error), std::string::npos) << applied.err;
        // With a failed read-back there is no second block to compare, so that case has no
        // difference to look for.
        if (!c.detail.empty()) {
            EXPECT_NE(applied.err.find("mSwipeCount"), std::string::npos) << applied.err;
            EXPECT_NE(applied.err.find(c.detail), std::string::npos) << applied.err;
        }
        // The write did reach the hub, so the output still says so although the exit status is 1.
        EXPECT_NE(applied.out.find("applied " + tuning), std::string::npos) << applied.out;
        // The same three requests in both cases: a read-back that fails is logged as well.
        EXPECT_EQ(loggedRequests(),
                  (std::vector<uint32_t>{codes.irConfigGet, codes.irConfigSet, codes.irConfigGet}));
    }
}

// The file must hold the exact bytes, whereas the screen form is checked only for the label of the
// layout chosen from version and hub kind.
TEST_F(HubCommands, ReadShowsOrWritesTheBlockAsRead) {
    std::mt19937 random(19);
    std::vector<uint8_t> block = randomBlock(random, 7);
    ambrix_sim_set_block(simulatedNode(), block.data());
    ToolRun written = runInProcess({"read", "-o", path("read.bin")});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(fileBytes(path("read.bin")), block);
    ToolRun shown = runInProcess({"read"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find(layoutLabel(7, layoutFor(7, simulatedHubKind()))), std::string::npos)
        << shown.out;
}

// The two versions come from two nodes, so each gets its own number, 42 and 9, and a mix-up would
// show.
TEST_F(HubCommands, VersionsShowsBothFirmwareVersionsOrWhyNot) {
    ambrix_sim_set_firmware_version(simulatedNode(), 42);
    ambrix_sim_set_firmware_version(AMBRIX_SIM_STML0XX, 9);
    ToolRun run = runInProcess({"versions"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Spelled out here and not taken from the function of the same name, which this variable hides
    // within the test.
    std::string hubName = simulatedHubKind() == HubKind::Stm401 ? "stm401" : "kovish";
    EXPECT_NE(run.out.find("detected hub:      " + nodeOfHub() + " (" + hubName + ")\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("firmware version:  42\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("stml0xx version:   9\n"), std::string::npos) << run.out;

    // Both version numbers stay set; bootloader mode alone turns the same command into a failure
    // with EFAULT and the reason in brackets.
    ambrix_sim_set_bootloader(simulatedNode(), 1);
    run = runInProcess({"versions"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ambrix-ir versions: " + nodeOfHub() + ": GET_VERSION failed: " +
                           strerror(EFAULT) +
                           " (the hub is in bootloader mode)\n");
}

// Needs a run in which the simulator has no hub node. It does not use the fixture, so it resets
// the simulator and checks for open descriptors itself.
TEST(NoHub, ReadAndApplySayThatNoHubWasFound) {
    ambrix_sim_reset();
    ToolRun run = runInProcess({"read"});
    EXPECT_EQ(run.status, 1);
    // With no hub to detect, the request is still tried and its error names /dev/kovish; the text
    // in brackets adds that neither node exists.
    EXPECT_EQ(run.err, std::string("ambrix-ir read: /dev/kovish: IR_CONFIG_GET failed: ") +
                           strerror(ENOENT) +
                           " (no hub found: neither /dev/stm401 nor /dev/kovish exists)\n");
    run = runInProcess({"versions"});
    EXPECT_EQ(run.status, 1);
    // Unlike read, versions is expected to print its report even when it fails, with "none" for
    // the hub.
    EXPECT_NE(run.out.find("detected hub:      none"), std::string::npos) << run.out;
    EXPECT_EQ(ambrix_sim_open_descriptors(), 0);
}
