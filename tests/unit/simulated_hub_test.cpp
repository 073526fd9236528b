// The simulated hub's contract, seen through the C library's own entry
// points: the calls below are the ordinary access/open/ioctl/close, which
// reach the hub only because it sits in front of the C library.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "simulated_hub.h"

// Names the C library may route an open or ioctl through; a program reaches
// them through fortified or 64-bit headers rather than by name.
// NOLINTBEGIN(bugprone-reserved-identifier): the C library's own names, as it exports them
extern "C" int __open_2(const char* path, int flags);
// The _2 forms take no mode argument, so they cannot create a file. Declaring them here lets a
// test call each one directly, whatever the build flags are.
extern "C" int __open64_2(const char* path, int flags);
extern "C" int __openat_2(int dirfd, const char* path, int flags);
extern "C" int __openat64_2(int dirfd, const char* path, int flags);
// Called below both on a node and on an ordinary file, so that both routes through this name are
// checked.
extern "C" int __ioctl_time64(int fd, unsigned long request, ...);
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// Indexed by the AMBRIX_SIM node constants. The tables of presence and firmware versions further
// down use the same order, so a new node has to be added to all of them in step.
const char* const kPath[AMBRIX_SIM_NODE_COUNT] = {"/dev/stm401", "/dev/kovish", "/dev/stml0xx"};

// The codes are spelled out here and not shared with the core/hub headers, so a code that changes
// there has to be changed here too.
constexpr uint32_t kGetVersion = 0x80014d16;
constexpr uint32_t kRegWrite = 0x80014d2e;
constexpr uint32_t kStm401RegRead = 0x80044d2f;
constexpr uint32_t kKovishRegRead = 0x80014d2f;
constexpr uint32_t kStm401ConfigGet = 0xc0044d31;
constexpr uint32_t kKovishConfigGet = 0xc0014d31;
constexpr uint32_t kStm401ConfigSet = 0x40044d32;
constexpr uint32_t kKovishConfigSet = 0x40014d32;

// errno before each request; a request that sets no errno leaves it.
constexpr int kUntouched = EDOM;

// What the caller of one request sees. If the open failed, result is the failed descriptor and
// error is the errno of open; otherwise both belong to the ioctl, and error is kUntouched when the
// request set none.
struct Reply {
    int result;
    int error;
};

// One exchange as a driver client makes it: open, one request, close.
Reply exchange(int node, unsigned long request, void* buffer) {
    int fd = open(kPath[node], O_RDWR);
    if (fd < 0) return Reply{fd, errno};
    // Set after the open, so that a value other than kUntouched can only come from the request.
    errno = kUntouched;
    int result = ioctl(fd, request, buffer);
    // errno is read before close, which may change it.
    Reply reply{result, errno};
    close(fd);
    return reply;
}

// With room for one, the log copy hands out the newest exchange, so this is the request made last.
// The entry is zeroed first so that a failed copy gives zeros and not indeterminate bytes.
ambrix_sim_exchange lastLogged() {
    ambrix_sim_exchange e;
    memset(&e, 0, sizeof e);
    EXPECT_EQ(ambrix_sim_log_copy(&e, 1), 1) << "nothing logged";
    return e;
}

// There is room for 12 descriptors, four for each node. The count that comes back is the total
// open, which can exceed the room, so the result is exact only while a test holds no more than 12.
std::vector<ambrix_sim_descriptor> openOnNodes() {
    std::vector<ambrix_sim_descriptor> open(size_t{AMBRIX_SIM_NODE_COUNT} * 4);
    int count = ambrix_sim_list_descriptors(open.data(), static_cast<int>(open.size()));
    open.resize(static_cast<size_t>(count));
    return open;
}

std::vector<uint8_t> bytes(const uint8_t* p, int n) {
    return std::vector<uint8_t>(p, p + n);
}

// Every test starts with all three nodes present and must close each node descriptor it opens. A
// reset does not close descriptors, so one left open would spoil the counts of the next test as
// well.
class SimulatedHub : public ::testing::Test {
protected:
    void SetUp() override {
        ambrix_sim_reset();
        // A reset takes presence from the environment, and with AMBRIX_SIM_NODES unset that leaves
        // stm401 absent, so each node is switched on here.
        for (int n = 0; n < AMBRIX_SIM_NODE_COUNT; ++n) ambrix_sim_set_present(n, 1);
    }
    void TearDown() override { EXPECT_EQ(ambrix_sim_open_descriptors(), 0); }
};

TEST_F(SimulatedHub, PresenceDecidesExistenceAndOpenAtAnyTime) {
    for (int n = 0; n < AMBRIX_SIM_NODE_COUNT; ++n) {
        // The last 1 shows that a node that was removed can be brought back.
        for (int present : {1, 0, 1}) {
            SCOPED_TRACE(std::string(kPath[n]) + (present ? " present" : " absent"));
            ambrix_sim_set_present(n, present);
            // Cleared so that the success case can also show that access leaves errno alone.
            errno = 0;
            EXPECT_EQ(access(kPath[n], F_OK), present ? 0 : -1);
            EXPECT_EQ(errno, present ? 0 : ENOENT);
            errno = 0;
            EXPECT_EQ(faccessat(AT_FDCWD, kPath[n], R_OK | W_OK, 0), present ? 0 : -1);
            EXPECT_EQ(errno, present ? 0 : ENOENT);
            int fd = open(kPath[n], O_RDWR);
            if (present) {
                EXPECT_GE(fd, 0);
                EXPECT_EQ(ambrix_sim_open_descriptors(), 1);
                EXPECT_EQ(close(fd), 0);
            } else {
                EXPECT_EQ(fd, -1);
                EXPECT_EQ(errno, ENOENT);
            }
        }
        // Two existence tests, access and faccessat, in each of three rounds make 6. The opens are
        // not counted.
        EXPECT_EQ(ambrix_sim_access_count(n), 6);
    }
}

TEST_F(SimulatedHub, EveryOpenEntryPointOpensANode) {
    struct Case {
        const char* name;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        int (*open_node)(const char* path);
    };
    // 12345 stands for a directory descriptor that is not open. The call must still succeed,
    // because openat ignores the directory when the path is absolute.
    const Case cases[] = {
        {"open", [](const char* p) { return open(p, O_RDWR); }},
        {"open64", [](const char* p) { return open64(p, O_RDWR); }},
        {"openat", [](const char* p) { return openat(AT_FDCWD, p, O_RDWR); }},
        {"openat64", [](const char* p) { return openat64(AT_FDCWD, p, O_RDWR); }},
        {"openat with a directory", [](const char* p) { return openat(12345, p, O_RDWR); }},
        {"__open_2", [](const char* p) { return __open_2(p, O_RDWR); }},
        {"__open64_2", [](const char* p) { return __open64_2(p, O_RDWR); }},
        {"__openat_2", [](const char* p) { return __openat_2(AT_FDCWD, p, O_RDWR); }},
        {"__openat64_2", [](const char* p) { return __openat64_2(AT_FDCWD, p, O_RDWR); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = c.open_node(kPath[AMBRIX_SIM_KOVISH]);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(ambrix_sim_open_descriptors(), 1);
        uint8_t word[4] = {};
        // 33 is the firmware version of kovish, so the descriptor really leads to the node and is
        // not merely a valid number.
        EXPECT_EQ(__ioctl_time64(fd, kGetVersion, word), 33);
        EXPECT_EQ(close(fd), 0);
        ambrix_sim_set_present(AMBRIX_SIM_KOVISH, 0);
        errno = 0;
        EXPECT_EQ(c.open_node(kPath[AMBRIX_SIM_KOVISH]), -1);
        EXPECT_EQ(errno, ENOENT);
        // The next entry point expects to find the node present.
        ambrix_sim_set_present(AMBRIX_SIM_KOVISH, 1);
    }
}

// A child inherits a node descriptor exactly when a driver's would be
// inherited, so the descriptor has the caller's close-on-exec and access mode.
TEST_F(SimulatedHub, ANodeDescriptorHasTheFlagsItsCallerAsked) {
    struct Entry {
        const char* name;
        int (*open_node)(const char* path, int flags);
    };
    const Entry entries[] = {
        {"open", [](const char* p, int f) { return open(p, f); }},
        {"openat", [](const char* p, int f) { return openat(AT_FDCWD, p, f); }},
        {"__open_2", [](const char* p, int f) { return __open_2(p, f); }},
        {"__openat64_2", [](const char* p, int f) { return __openat64_2(AT_FDCWD, p, f); }},
    };
    // Close-on-exec and non-blocking are each asked for and left out at least once, and all three
    // access modes occur.
    const int flag_sets[] = {O_RDWR, O_RDWR | O_CLOEXEC, O_RDONLY, O_WRONLY | O_NONBLOCK | O_CLOEXEC};
    for (const Entry& e : entries) {
        for (int flags : flag_sets) {
            SCOPED_TRACE(::testing::Message() << e.name << " flags 0" << std::oct << flags);
            int fd = e.open_node(kPath[AMBRIX_SIM_STML0XX], flags);
            ASSERT_GE(fd, 0);
            // Close-on-exec belongs to the descriptor and is read with F_GETFD; the access mode
            // and O_NONBLOCK belong to the open file and are read with F_GETFL.
            EXPECT_EQ((fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0, (flags & O_CLOEXEC) != 0);
            int status = fcntl(fd, F_GETFL);
            // O_RDONLY is 0 and cannot be tested as a bit, so the whole access mode is compared
            // under its mask.
            EXPECT_EQ(status & O_ACCMODE, flags & O_ACCMODE);
            EXPECT_EQ((status & O_NONBLOCK) != 0, (flags & O_NONBLOCK) != 0);
            std::vector<ambrix_sim_descriptor> open = openOnNodes();
            ASSERT_EQ(open.size(), 1u);
            EXPECT_EQ(open[0].fd, fd);
            EXPECT_EQ(open[0].node, AMBRIX_SIM_STML0XX);
            // The hub lists the flags exactly as passed, O_CLOEXEC included, which F_GETFL does
            // not report.
            EXPECT_EQ(open[0].flags, flags);
            EXPECT_EQ(close(fd), 0);
            EXPECT_TRUE(openOnNodes().empty());
        }
    }
}

TEST_F(SimulatedHub, AnAbsentNodeAppearsAfterItsCountdownOfExistenceTests) {
    for (int countdown : {1, 2, 3}) {
        SCOPED_TRACE(::testing::Message() << "countdown " << countdown);
        ambrix_sim_set_present(AMBRIX_SIM_STM401, 0);
        // The countdown is the number of tests that still fail: with 2, the first and second find
        // nothing and the third finds the node.
        ambrix_sim_appear_after_existence_tests(AMBRIX_SIM_STM401, countdown);
        for (int test = 1; test <= countdown; ++test) {
            // Opens do not count down, and another node's tests do not either.
            EXPECT_EQ(open(kPath[AMBRIX_SIM_STM401], O_RDWR), -1);
            EXPECT_EQ(access(kPath[AMBRIX_SIM_KOVISH], F_OK), 0);
            errno = 0;
            // Odd tests use access and even ones faccessat, so both must draw on the same
            // countdown.
            int found = test % 2 == 0 ? faccessat(AT_FDCWD, kPath[AMBRIX_SIM_STM401], F_OK, 0)
                                      : access(kPath[AMBRIX_SIM_STM401], F_OK);
            EXPECT_EQ(found, -1) << "test " << test;
            EXPECT_EQ(errno, ENOENT);
        }
        EXPECT_EQ(access(kPath[AMBRIX_SIM_STM401], F_OK), 0);
        // Asked twice, because the node has to stay once it has appeared.
        EXPECT_EQ(access(kPath[AMBRIX_SIM_STM401], F_OK), 0);
        int fd = open(kPath[AMBRIX_SIM_STM401], O_RDWR);
        EXPECT_GE(fd, 0);
        close(fd);
    }

    ambrix_sim_set_present(AMBRIX_SIM_STM401, 0);
    ambrix_sim_appear_after_existence_tests(AMBRIX_SIM_STM401, 1);
    // A countdown of 0 cancels the one just set.
    ambrix_sim_appear_after_existence_tests(AMBRIX_SIM_STM401, 0);
    EXPECT_EQ(access(kPath[AMBRIX_SIM_STM401], F_OK), -1);
    // The first test would fail under a live countdown of 1 as well; only this second failure
    // proves that it was cancelled.
    EXPECT_EQ(access(kPath[AMBRIX_SIM_STM401], F_OK), -1) << "a cancelled countdown";

    ambrix_sim_appear_after_existence_tests(AMBRIX_SIM_STM401, 1);
    ambrix_sim_reset();
    // The reset may have made the node present again from the environment, so it is removed before
    // the tests. As above, the second of them is the one that decides.
    ambrix_sim_set_present(AMBRIX_SIM_STM401, 0);
    EXPECT_EQ(access(kPath[AMBRIX_SIM_STM401], F_OK), -1);
    EXPECT_EQ(access(kPath[AMBRIX_SIM_STM401], F_OK), -1) << "a reset ends the countdown";
}

// A plain TEST without the fixture, whose SetUp would switch every node on and hide what the
// environment chose.
TEST(SimulatedHubStart, NodesComeFromTheEnvironmentAtReset) {
    struct Case {
        const char* nodes;  // nullptr: unset
        bool present[AMBRIX_SIM_NODE_COUNT];
    };
    // Unset and empty are different: unset gives kovish and stml0xx, empty gives no node. The
    // order of the list does not matter, blanks around a name are dropped, and a name counts only
    // when it matches whole.
    const Case cases[] = {
        {nullptr, {false, true, true}},
        {"", {false, false, false}},
        {"stm401", {true, false, false}},
        {"stml0xx,stm401", {true, false, true}},
        {"stm401, kovish ,stml0xx", {true, true, true}},
        {"kovishx,stm40", {false, false, false}},
    };
    const char* saved = getenv("AMBRIX_SIM_NODES");
    // Copied, because the pointer from getenv may no longer be valid once setenv or unsetenv has
    // changed the variable.
    std::string saved_value = saved != nullptr ? saved : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes != nullptr ? c.nodes : "(unset)");
        if (c.nodes != nullptr) setenv("AMBRIX_SIM_NODES", c.nodes, 1);
        else unsetenv("AMBRIX_SIM_NODES");
        ambrix_sim_reset();
        for (int n = 0; n < AMBRIX_SIM_NODE_COUNT; ++n) EXPECT_EQ(access(kPath[n], F_OK) == 0, c.present[n]) << kPath[n];
    }
    if (saved != nullptr) setenv("AMBRIX_SIM_NODES", saved_value.c_str(), 1);
    else unsetenv("AMBRIX_SIM_NODES");
    // Presence is read from the environment at a reset, so restoring the variable alone would
    // leave the nodes of the last case in place.
    ambrix_sim_reset();
}

TEST_F(SimulatedHub, EachNodeTakesOnlyItsOwnCodes) {
    struct Case {
        int node;
        uint32_t request;
    };
    // The stm401 and kovish codes for one operation are not interchangeable, stm401 refuses the
    // register write, and stml0xx has neither register read nor block requests. The last row is a
    // code that no node takes.
    const Case refused[] = {
        {AMBRIX_SIM_STM401, kRegWrite},        {AMBRIX_SIM_STM401, kKovishRegRead},
        {AMBRIX_SIM_STM401, kKovishConfigGet}, {AMBRIX_SIM_STM401, kKovishConfigSet},
        {AMBRIX_SIM_KOVISH, kStm401RegRead},   {AMBRIX_SIM_KOVISH, kStm401ConfigGet},
        {AMBRIX_SIM_KOVISH, kStm401ConfigSet}, {AMBRIX_SIM_STML0XX, kKovishRegRead},
        {AMBRIX_SIM_STML0XX, kKovishConfigGet}, {AMBRIX_SIM_STML0XX, kKovishConfigSet},
        {AMBRIX_SIM_KOVISH, 0x80014d17},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(::testing::Message() << kPath[c.node] << std::hex << " 0x" << c.request);
        // A well-formed header for a register read on stm401 and kovish, so those nodes have only
        // the code to object to.
        uint8_t buffer[AMBRIX_SIM_MAX_BUFFER] = {0, 0x50, 0, 24};
        Reply r = exchange(c.node, c.request, buffer);
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.error, ENOTTY);
        ambrix_sim_exchange logged = lastLogged();
        EXPECT_EQ(logged.node, c.node);
        EXPECT_EQ(logged.request, c.request);
        EXPECT_EQ(logged.error, ENOTTY);
        // A refused code gives no buffer size, so no byte of the buffer is logged.
        EXPECT_EQ(logged.length, 0);
    }
    // The code is valid here and only the buffer is missing, which gives EFAULT and not ENOTTY.
    Reply no_buffer = exchange(AMBRIX_SIM_KOVISH, kGetVersion, nullptr);
    EXPECT_EQ(no_buffer.result, -1);
    EXPECT_EQ(no_buffer.error, EFAULT);

    const int firmware[AMBRIX_SIM_NODE_COUNT] = {21, 33, 17};
    for (int n = 0; n < AMBRIX_SIM_NODE_COUNT; ++n) {
        uint8_t word[4] = {};
        Reply r = exchange(n, kGetVersion, word);
        // The version comes back as the result of the ioctl itself, so a positive result is a
        // success for this request.
        EXPECT_EQ(r.result, firmware[n]) << kPath[n];
        EXPECT_EQ(r.error, kUntouched);
    }
}

TEST_F(SimulatedHub, OnlyTheLow32BitsOfARequestCount) {
    // Where unsigned long has 32 bits there are no upper bits to set.
    if (sizeof(unsigned long) < 8) GTEST_SKIP() << "request codes are 32 bits wide here";
    // The request becomes 0xff80014d16. It is built in 64 bits so that the shift by 32 is also
    // valid where unsigned long is narrower and the test is skipped.
    const unsigned long wide = static_cast<unsigned long>(uint64_t{kGetVersion} | uint64_t{0xff} << 32);
    uint8_t word[4] = {};
    Reply r = exchange(AMBRIX_SIM_KOVISH, wide, word);
    EXPECT_EQ(r.result, 33);
    EXPECT_EQ(lastLogged().request, kGetVersion);
}

// Every write frame the hubs take: payload byte i is i + 1, so a frame's
// last byte tells whether it was logged whole.
TEST_F(SimulatedHub, AWriteStoresItsLengthByteAndLogsTheWholeFrame) {
    struct Case {
        int node;
        uint8_t reg;
        uint8_t length_byte;
        // The header of 4 plus the payload. Length byte 12 on register 0x30 gives 4 + 12 = 16, but
        // 25 on register 0x31 gives 30, because the frame has one payload byte more than its
        // length byte says.
        int frame_size;
    };
    const Case cases[] = {
        {AMBRIX_SIM_KOVISH, 0x31, 25, 30},   // one short
        {AMBRIX_SIM_KOVISH, 0x30, 12, 16},
        {AMBRIX_SIM_STML0XX, 0x4D, 22, 26},
        {AMBRIX_SIM_STML0XX, 0x4D, 12, 16},
        {AMBRIX_SIM_STML0XX, 0x50, 11, 16},  // one short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << kPath[c.node] << " register " << int{c.reg} << " length " << int{c.length_byte});
        uint8_t frame[AMBRIX_SIM_MAX_BUFFER];
        memset(frame, 0xEE, sizeof frame);  // beyond the frame: must not be read
        frame[0] = 0;
        frame[1] = c.reg;
        frame[2] = 0;
        frame[3] = c.length_byte;
        // Byte 4 gets 1 and the last byte gets frame_size - 4, which is 26 in a frame of 30.
        for (int i = 4; i < c.frame_size; ++i) frame[i] = static_cast<uint8_t>(i - 3);
        // Copied before the call, so that a driver that changed the frame would be noticed.
        const std::vector<uint8_t> sent = bytes(frame, c.frame_size);

        Reply r = exchange(c.node, kRegWrite, frame);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.error, kUntouched);

        ambrix_sim_exchange logged = lastLogged();
        ASSERT_EQ(logged.length, c.frame_size);
        EXPECT_EQ(bytes(logged.sent, logged.length), sent);
        // The reply is the buffer after the request, and a write leaves it as it was sent.
        EXPECT_EQ(bytes(logged.reply, logged.length), sent);
        EXPECT_EQ(logged.sent[c.frame_size - 1], c.frame_size - 4);

        uint8_t content[AMBRIX_SIM_MAX_BUFFER];
        // The register keeps as many bytes as the length byte says. For the lift frame that is 25
        // of the 26 payload bytes: the last one is sent and logged but not stored.
        ASSERT_EQ(ambrix_sim_get_register(c.node, c.reg, content, sizeof content), c.length_byte);
        EXPECT_EQ(bytes(content, c.length_byte), bytes(frame + 4, c.length_byte));
    }
}

TEST_F(SimulatedHub, AFrameOutsideTheRegisterTableIsInvalidAndLoggedAsItsHeader) {
    struct Case {
        int node;
        uint32_t request;
        uint8_t reg;
        uint8_t length_byte;
    };
    // A register is accepted only on its own node, in its own direction and with a length byte
    // from the table. The true payload lengths 26 and 12 are refused, because those frames are
    // sent with 25 and 11.
    const Case cases[] = {
        {AMBRIX_SIM_KOVISH, kRegWrite, 0x31, 26},       // the lift frame's true payload
        {AMBRIX_SIM_STML0XX, kRegWrite, 0x50, 12},      // the chop frame's true payload
        {AMBRIX_SIM_KOVISH, kRegWrite, 0x50, 24},       // a read register written
        {AMBRIX_SIM_STML0XX, kRegWrite, 0x31, 25},      // kovish's register on stml0xx
        {AMBRIX_SIM_KOVISH, kKovishRegRead, 0x50, 23},
        {AMBRIX_SIM_STM401, kStm401RegRead, 0x31, 25},  // a write register read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << kPath[c.node] << " register " << int{c.reg} << " length " << int{c.length_byte});
        uint8_t frame[32] = {0, c.reg, 0, c.length_byte, 1, 2, 3};
        Reply r = exchange(c.node, c.request, frame);
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.error, EINVAL);
        ambrix_sim_exchange logged = lastLogged();
        // Without a table entry the size of the frame is unknown, so only the four header bytes
        // are logged and the payload 1, 2, 3 is left out.
        EXPECT_EQ(logged.length, 4);
        EXPECT_EQ(bytes(logged.sent, 4), bytes(frame, 4));
        EXPECT_EQ(logged.error, EINVAL);
        // A null buffer with no room asks for the length alone. It is 0, so the refused frame has
        // stored nothing.
        EXPECT_EQ(ambrix_sim_get_register(c.node, c.reg, nullptr, 0), 0);
    }
}

TEST_F(SimulatedHub, AReadOverwritesTheFrameFromByteZero) {
    struct Case {
        int node;
        uint32_t request;
        uint8_t reg;
        uint8_t length_byte;
        std::vector<uint8_t> content;
    };
    // The contents are shorter than the read, empty, or exactly as long. Five bytes read with
    // length 21 must come back followed by 16 zeros, and 23 bytes read with 24 by a single zero.
    const Case cases[] = {
        {AMBRIX_SIM_STM401, kStm401RegRead, 0x11, 21, {0x80, 0x01, 0x02, 0x03, 0x04}},
        {AMBRIX_SIM_KOVISH, kKovishRegRead, 0x11, 21, {}},
        {AMBRIX_SIM_KOVISH, kKovishRegRead, 0x50, 24, std::vector<uint8_t>(24, 0xFF)},
        {AMBRIX_SIM_STM401, kStm401RegRead, 0x50, 24, std::vector<uint8_t>(23, 0x5A)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << kPath[c.node] << " register " << int{c.reg});
        ambrix_sim_set_register(c.node, c.reg, c.content.data(), static_cast<int>(c.content.size()));
        uint8_t buffer[AMBRIX_SIM_MAX_BUFFER];
        memset(buffer, 0xEE, sizeof buffer);  // beyond the frame: must stay
        // Only the frame is cleared. The byte right after it, at index length_byte, keeps 0xEE and
        // shows later whether the read ran past the end.
        memset(buffer, 0, c.length_byte);
        buffer[1] = c.reg;
        buffer[3] = c.length_byte;
        // The reply replaces the header too, so what was sent has to be kept for the comparison
        // with the log.
        const std::vector<uint8_t> sent = bytes(buffer, c.length_byte);

        Reply r = exchange(c.node, c.request, buffer);
        EXPECT_EQ(r.result, 0);

        // Starts as zeros, which is what the hub supplies beyond the stored content.
        std::vector<uint8_t> expected(c.length_byte, 0);
        for (size_t i = 0; i < c.content.size() && i < expected.size(); ++i) expected[i] = c.content[i];
        EXPECT_EQ(bytes(buffer, c.length_byte), expected);
        EXPECT_EQ(buffer[c.length_byte], 0xEE);
        ambrix_sim_exchange logged = lastLogged();
        ASSERT_EQ(logged.length, c.length_byte);
        EXPECT_EQ(bytes(logged.sent, logged.length), sent);
        EXPECT_EQ(bytes(logged.reply, logged.length), expected);
    }
}

TEST_F(SimulatedHub, ANodeHasOnlyTheRegistersOfItsTableEachAsLongAsItsLongestFrame) {
    struct Case {
        int node;
        // An int and not a byte, so that a case can ask for 0x50 + 256, which must not be taken
        // for register 0x50.
        int reg;
        int length;
        bool taken;
    };
    const Case cases[] = {
        {AMBRIX_SIM_STM401, 0x50, 24, true},   {AMBRIX_SIM_STM401, 0x50, 25, false},
        {AMBRIX_SIM_KOVISH, 0x11, 21, true},   {AMBRIX_SIM_KOVISH, 0x11, 22, false},
        {AMBRIX_SIM_KOVISH, 0x31, 25, true},   {AMBRIX_SIM_KOVISH, 0x31, 26, false},
        {AMBRIX_SIM_KOVISH, 0x30, 12, true},   {AMBRIX_SIM_KOVISH, 0x30, 13, false},
        {AMBRIX_SIM_STML0XX, 0x4D, 22, true},  {AMBRIX_SIM_STML0XX, 0x4D, 23, false},  // both QC frames
        {AMBRIX_SIM_STML0XX, 0x50, 11, true},  {AMBRIX_SIM_STML0XX, 0x50, 12, false},
        {AMBRIX_SIM_STML0XX, 0x50, 0, true},
        {AMBRIX_SIM_STM401, 0x31, 1, false},   // kovish's lift register
        {AMBRIX_SIM_STML0XX, 0x11, 1, false},
        {AMBRIX_SIM_KOVISH, 0x4D, 1, false},
        {AMBRIX_SIM_KOVISH, 0x50 + 256, 1, false},
        {AMBRIX_SIM_KOVISH, 0x50, -1, false},
        {AMBRIX_SIM_NODE_COUNT, 0x50, 1, false},
    };
    const uint8_t old_content[] = {0xA5};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "node " << c.node << " register " << c.reg << " length " << c.length);
        // Gives the register a known byte before the attempt. The mask turns 0x50 + 256 into the
        // real register 0x50. On nodes without the register this call fails too, and its result
        // does not matter.
        ambrix_sim_set_register(c.node, c.reg & 0xff, old_content, 1);
        // Holds at least one byte, so that the lengths 0 and -1 are judged with a valid pointer.
        std::vector<uint8_t> content(c.length > 0 ? static_cast<size_t>(c.length) : 1u, 0x3C);
        EXPECT_EQ(ambrix_sim_set_register(c.node, c.reg, content.data(), c.length), c.taken ? 0 : -1);
        uint8_t stored[AMBRIX_SIM_MAX_BUFFER] = {};
        int length = ambrix_sim_get_register(c.node, c.reg, stored, sizeof stored);
        if (c.taken) {
            // Length 0 is accepted and empties the register, so the byte stored before must be
            // gone.
            ASSERT_EQ(length, c.length);
            EXPECT_EQ(bytes(stored, length), bytes(content.data(), length));
        } else if (length > 0) {
            EXPECT_EQ(bytes(stored, length), bytes(old_content, 1)) << "a refused content changes nothing";
        }
    }
}

TEST_F(SimulatedHub, TheBlockIsFilledByGetAndStoredBySet) {
    struct Case {
        int node;
        uint32_t get;
        uint32_t set;
    };
    for (const Case& c : {Case{AMBRIX_SIM_STM401, kStm401ConfigGet, kStm401ConfigSet},
                          Case{AMBRIX_SIM_KOVISH, kKovishConfigGet, kKovishConfigSet}}) {
        SCOPED_TRACE(kPath[c.node]);
        // The first byte differs from the 0 that the hub holds there, so the get is seen to
        // overwrite it, and the log can be checked for the value from before.
        uint8_t block[AMBRIX_SIM_BLOCK_SIZE] = {0xFF};
        ASSERT_EQ(exchange(c.node, c.get, block).result, 0);
        // After a reset the block is zero except for byte 1, which is 7.
        uint8_t expected[AMBRIX_SIM_BLOCK_SIZE] = {0, 7};
        EXPECT_EQ(bytes(block, sizeof block), bytes(expected, sizeof expected));
        EXPECT_EQ(lastLogged().sent[0], 0xFF);
        EXPECT_EQ(lastLogged().length, AMBRIX_SIM_BLOCK_SIZE);

        // Each byte holds its own index, so a shifted or shortened copy would not compare equal.
        for (int i = 0; i < AMBRIX_SIM_BLOCK_SIZE; ++i) block[i] = static_cast<uint8_t>(i);
        ASSERT_EQ(exchange(c.node, c.set, block).result, 0);
        uint8_t stored[AMBRIX_SIM_BLOCK_SIZE];
        // Read through the control interface and not with another get, so that the set is checked
        // independently.
        ambrix_sim_get_block(c.node, stored);
        EXPECT_EQ(bytes(stored, sizeof stored), bytes(block, sizeof block));
    }
}

TEST_F(SimulatedHub, OpenFailsWithTheChosenErrnoWhileTheNodeStillExists) {
    ambrix_sim_fail_open(AMBRIX_SIM_KOVISH, EBUSY);
    EXPECT_EQ(access(kPath[AMBRIX_SIM_KOVISH], F_OK), 0);
    EXPECT_EQ(open(kPath[AMBRIX_SIM_KOVISH], O_RDWR), -1);
    EXPECT_EQ(errno, EBUSY);
    // The fault belongs to one node; the others still open.
    int fd = open(kPath[AMBRIX_SIM_STML0XX], O_RDWR);
    EXPECT_GE(fd, 0);
    close(fd);
    // An errno of 0 removes the fault.
    ambrix_sim_fail_open(AMBRIX_SIM_KOVISH, 0);
    fd = open(kPath[AMBRIX_SIM_KOVISH], O_RDWR);
    EXPECT_GE(fd, 0);
    close(fd);
}

TEST_F(SimulatedHub, InjectedRequestFaultsLeaveTheBufferAsSent) {
    // One injected fault: with odd set, result is forced through set_result; otherwise error goes
    // to fail_request. Request 0 stands for every code of the node.
    struct Fault {
        uint32_t request;
        int error;   // fail_request, 0: none
        bool odd;    // set_result
        int result;
    };
    struct Case {
        const char* name;
        std::vector<Fault> faults;
        uint32_t request;
        int result;
        int error;
    };
    // A fault for the exact code beats one for every code, and an error beats a forced result even
    // though the result was set first. A forced -1 sets no errno, unlike an injected error.
    const Case cases[] = {
        {"request error", {{kKovishConfigGet, EIO, false, 0}}, kKovishConfigGet, -1, EIO},
        {"error of another code", {{kKovishConfigSet, EIO, false, 0}}, kKovishConfigGet, 0, kUntouched},
        {"error of every code", {{0, EACCES, false, 0}}, kKovishConfigGet, -1, EACCES},
        {"exact code wins over every code", {{0, EACCES, false, 0}, {kKovishConfigGet, EINTR, false, 0}}, kKovishConfigGet, -1, EINTR},
        {"odd result 1", {{kKovishConfigGet, 0, true, 1}}, kKovishConfigGet, 1, kUntouched},
        {"odd result -5", {{kKovishConfigGet, 0, true, -5}}, kKovishConfigGet, -5, kUntouched},
        {"odd result -1 sets no errno", {{kKovishConfigGet, 0, true, -1}}, kKovishConfigGet, -1, kUntouched},
        {"error wins over result", {{kKovishConfigGet, 0, true, 7}, {kKovishConfigGet, EBUSY, false, 0}}, kKovishConfigGet, -1, EBUSY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the faults of the case before. The reset also takes presence from the
        // environment again, so kovish is switched back on.
        ambrix_sim_reset();
        ambrix_sim_set_present(AMBRIX_SIM_KOVISH, 1);
        for (const Fault& f : c.faults) {
            if (f.odd) ambrix_sim_set_result(AMBRIX_SIM_KOVISH, f.request, f.result);
            else ambrix_sim_fail_request(AMBRIX_SIM_KOVISH, f.request, f.error);
        }
        uint8_t block[AMBRIX_SIM_BLOCK_SIZE] = {0xFF};
        Reply r = exchange(AMBRIX_SIM_KOVISH, c.request, block);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(block[1], r.result == 0 ? 7 : 0);  // served or left as sent
        ambrix_sim_exchange logged = lastLogged();
        EXPECT_EQ(logged.result, c.result);
        // The log holds 0 where the request set no errno, while the caller still sees the value
        // put there before the call.
        EXPECT_EQ(logged.error, c.error == kUntouched ? 0 : c.error);
        // The whole block is logged even when a fault stops the request, since its size follows
        // from the code.
        EXPECT_EQ(logged.length, AMBRIX_SIM_BLOCK_SIZE);
    }
}

TEST_F(SimulatedHub, ClearedFaultsServeAgain) {
    ambrix_sim_fail_request(AMBRIX_SIM_STML0XX, 0, EIO);
    ambrix_sim_set_result(AMBRIX_SIM_KOVISH, kGetVersion, 7);
    // An error is cleared by setting it to 0, while a forced result has a clear call of its own.
    ambrix_sim_fail_request(AMBRIX_SIM_STML0XX, 0, 0);
    ambrix_sim_clear_result(AMBRIX_SIM_KOVISH, kGetVersion);
    uint8_t word[4] = {};
    // 17 and 33 are the ordinary firmware versions, so neither fault is left.
    EXPECT_EQ(exchange(AMBRIX_SIM_STML0XX, kGetVersion, word).result, 17);
    EXPECT_EQ(exchange(AMBRIX_SIM_KOVISH, kGetVersion, word).result, 33);
}

TEST_F(SimulatedHub, BootloaderModeFailsOnlyTheVersionQuery) {
    ambrix_sim_set_bootloader(AMBRIX_SIM_KOVISH, 1);
    // Version 0 on another node makes the contrast: it is a successful result of 0, while the
    // bootloader gives -1 with EFAULT.
    ambrix_sim_set_firmware_version(AMBRIX_SIM_STM401, 0);
    uint8_t word[4] = {};
    Reply r = exchange(AMBRIX_SIM_KOVISH, kGetVersion, word);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.error, EFAULT);
    uint8_t block[AMBRIX_SIM_BLOCK_SIZE] = {};
    EXPECT_EQ(exchange(AMBRIX_SIM_KOVISH, kKovishConfigGet, block).result, 0);
    EXPECT_EQ(exchange(AMBRIX_SIM_STM401, kGetVersion, word).result, 0);
    ambrix_sim_set_bootloader(AMBRIX_SIM_KOVISH, 0);
    // Leaving the mode brings back the old version; it was never overwritten.
    EXPECT_EQ(exchange(AMBRIX_SIM_KOVISH, kGetVersion, word).result, 33);
}

TEST_F(SimulatedHub, ADelayedRequestHoldsOnlyItsOwnThread) {
    using Clock = std::chrono::steady_clock;
    // A race against the delay: a thread's start, its request served, then two exchanges on this
    // thread must all fit in it. On two busy cores they take about 1 ms, under the sanitizers too,
    // and 16 ms under the ARM emulator (22 ms at worst): 2 s is a hundred times that. A caller
    // made to wait for the held one ends after the delay, whatever the machine.
    constexpr auto kDelay = std::chrono::milliseconds(2000);
    ambrix_sim_set_delay(AMBRIX_SIM_KOVISH, kGetVersion, static_cast<int>(kDelay.count()));
    // Atomic because this thread reads it while the other may be writing it. slow_result can be a
    // plain int, as it is read only after the join.
    std::atomic<bool> done{false};
    int slow_result = 0;
    // Taken before the thread exists, so the delay cannot begin earlier and the last time check
    // cannot fail by a late start.
    const Clock::time_point start = Clock::now();
    std::thread slow([&] {
        uint8_t word[4] = {};
        slow_result = exchange(AMBRIX_SIM_KOVISH, kGetVersion, word).result;
        done = true;
    });
    // Served, now held: the request is logged before its delay begins. Within the delay, or
    // there is no race left to show.
    while (ambrix_sim_log_count() == 0 && Clock::now() - start < kDelay) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (ambrix_sim_log_count() == 0) {
        ADD_FAILURE() << "the delayed request was not served within " << kDelay.count() << " ms";
        // The thread must be joined before the return, since destroying a std::thread that is
        // still joinable ends the process.
        slow.join();
        return;
    }
    uint8_t word[4] = {};
    EXPECT_EQ(exchange(AMBRIX_SIM_STML0XX, kGetVersion, word).result, 17);
    uint8_t block[AMBRIX_SIM_BLOCK_SIZE] = {};
    // The same node as the held request but another code: the delay belongs to the pair, and the
    // node is not blocked for others.
    EXPECT_EQ(exchange(AMBRIX_SIM_KOVISH, kKovishConfigGet, block).result, 0);  // not delayed
    const Clock::duration others = Clock::now() - start;
    EXPECT_LT(others, kDelay) << "nobody waits for the held caller: the other exchanges ended "
                              << std::chrono::duration_cast<std::chrono::milliseconds>(others).count()
                              << " ms after the start";
    // The held request is still waiting, so the two exchanges above really ran during the delay
    // and not after it.
    EXPECT_FALSE(done);
    slow.join();
    EXPECT_GE(Clock::now() - start, kDelay);
    EXPECT_EQ(slow_result, 33);
}

TEST_F(SimulatedHub, DescriptorsAreCountedUntilClosed) {
    int fds[4];
    for (int i = 0; i < 4; ++i) {
        // Three nodes and four descriptors: the fourth is a second one on stm401, so one node can
        // be open twice.
        fds[i] = open(kPath[i % AMBRIX_SIM_NODE_COUNT], O_RDWR);
        ASSERT_GE(fds[i], 0);
    }
    EXPECT_EQ(ambrix_sim_open_descriptors(), 4);
    ambrix_sim_reset();  // leaves descriptors alone
    EXPECT_EQ(ambrix_sim_open_descriptors(), 4);
    std::vector<ambrix_sim_descriptor> listed = openOnNodes();
    ASSERT_EQ(listed.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        bool found = false;
        // Looked up by number and node, so the test does not depend on the order of the list.
        for (const ambrix_sim_descriptor& d : listed) found = found || (d.fd == fds[i] && d.node == i % AMBRIX_SIM_NODE_COUNT);
        EXPECT_TRUE(found) << "descriptor " << fds[i];
    }
    ambrix_sim_descriptor first_two[2];
    // The return value is the number open, not the number copied: 4 with room for only 2.
    EXPECT_EQ(ambrix_sim_list_descriptors(first_two, 2), 4);
    int other = open("/dev/null", O_RDONLY);
    ASSERT_GE(other, 0);
    // A descriptor that is not on a node is not counted.
    EXPECT_EQ(ambrix_sim_open_descriptors(), 4);
    close(other);
    for (int fd : fds) EXPECT_EQ(close(fd), 0);
    EXPECT_EQ(ambrix_sim_open_descriptors(), 0);
    // A closed number that the process reuses is an ordinary descriptor again.
    int reused = open("/dev/null", O_RDONLY);
    ASSERT_GE(reused, 0);
    EXPECT_EQ(ambrix_sim_open_descriptors(), 0);
    // open returns the lowest free number, here one that was a node descriptor before. The request
    // must now reach /dev/null, which refuses it, and leave no trace in the hub's log.
    int pending = 0;
    EXPECT_EQ(ioctl(reused, kGetVersion, &pending), -1);
    EXPECT_EQ(ambrix_sim_log_count(), 0);
    close(reused);
}

TEST_F(SimulatedHub, OtherPathsAndDescriptorsReachTheCLibrary) {
    // mkdtemp replaces the six X in place, so it needs a string of its own that it can write to.
    std::string dir_template = ::testing::TempDir() + "simulated_hub_test.XXXXXX";
    ASSERT_NE(mkdtemp(&dir_template[0]), nullptr);
    const std::string dir = dir_template;
    const std::string file = dir + "/created";

    // With the mask at 0 the file gets exactly the mode passed to open, so a mode lost on the way
    // would show in the check for 0640.
    mode_t old_mask = umask(0);
    int fd = open(file.c_str(), O_CREAT | O_EXCL | O_RDWR, 0640);  // the mode must get through
    umask(old_mask);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(write(fd, "abc", 3), 3);
    // Three bytes are written and the position is moved to 1, so FIONREAD must report 2 unread
    // bytes.
    EXPECT_EQ(lseek(fd, 1, SEEK_SET), 1);
    int unread = -1;
    EXPECT_EQ(ioctl(fd, FIONREAD, &unread), 0);  // answered by the real file system
    EXPECT_EQ(unread, 2);
    unread = -1;
    EXPECT_EQ(__ioctl_time64(fd, FIONREAD, &unread), 0);
    EXPECT_EQ(unread, 2);
    EXPECT_EQ(close(fd), 0);
    EXPECT_EQ(access(file.c_str(), R_OK), 0);

    int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dirfd, 0);
    // A relative path only resolves if the directory descriptor is passed on as well.
    fd = openat(dirfd, "created", O_RDONLY);
    EXPECT_GE(fd, 0);
    close(fd);
    close(dirfd);

    // Only the exact absolute paths are nodes: these reach the real file system.
    int root = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(root, 0);
    errno = 0;
    // This would name the same file as /dev/kovish, but the path is not written that way, so it
    // goes to the real file system. The test relies on the machine having no such device.
    EXPECT_EQ(openat(root, "dev/kovish", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(faccessat(root, "dev/kovish", F_OK, 0), -1);
    close(root);
    EXPECT_EQ(access("/dev/kovish/", F_OK), -1);
    EXPECT_EQ(open("/dev/kovishx", O_RDWR), -1);
    EXPECT_EQ(access("/dev/null", W_OK), 0);
    // None of the near misses above was counted as an existence test of kovish.
    EXPECT_EQ(ambrix_sim_access_count(AMBRIX_SIM_KOVISH), 0);
    EXPECT_EQ(ambrix_sim_log_count(), 0);

    // The file goes first, because rmdir removes only an empty directory.
    unlink(file.c_str());
    rmdir(dir.c_str());
}

TEST_F(SimulatedHub, TheLogKeepsTheNewestExchanges) {
    int fd = open(kPath[AMBRIX_SIM_STML0XX], O_RDWR);
    ASSERT_GE(fd, 0);
    // 44 more than the log can hold, so the 44 oldest exchanges must drop out.
    const int total = AMBRIX_SIM_MAX_LOG + 44;
    for (int i = 0; i < total; ++i) {
        // The running number is split over two bytes, low byte first: 300 is sent as 44 and 1. One
        // byte alone would repeat after 256 requests.
        uint8_t word[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
        ioctl(fd, kGetVersion, word);
    }
    close(fd);
    ASSERT_EQ(ambrix_sim_log_count(), AMBRIX_SIM_MAX_LOG);
    // Room for one more than the limit, so that the count returned comes from the log and not from
    // the size of this buffer.
    std::vector<ambrix_sim_exchange> all(AMBRIX_SIM_MAX_LOG + 1);
    ASSERT_EQ(ambrix_sim_log_copy(all.data(), static_cast<int>(all.size())), AMBRIX_SIM_MAX_LOG);
    // Numbers 0 to 43 are gone, so entry i holds 44 + i, with the oldest kept exchange first.
    for (size_t i = 0; i < AMBRIX_SIM_MAX_LOG; ++i) EXPECT_EQ(all[i].sent[0] | all[i].sent[1] << 8, 44 + static_cast<int>(i));
    ambrix_sim_exchange newest[3];
    ASSERT_EQ(ambrix_sim_log_copy(newest, 3), 3);
    // With less room than entries, the copy drops the older ones and still runs from old to new:
    // total - 3, total - 2, total - 1.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(newest[i].sent[0] | newest[i].sent[1] << 8, total - 3 + i);
    ambrix_sim_clear_log();
    EXPECT_EQ(ambrix_sim_log_count(), 0);
}

}  // namespace
