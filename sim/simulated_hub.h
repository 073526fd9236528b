// The simulated sensor hub, and its control interface for native tests.
//
// libambrix_sim.so is preloaded (LD_PRELOAD) in front of the C library, or
// linked ahead of it, and stands in for the three driver nodes. Only the
// three node paths and the descriptors opened on them are simulated; every
// other path and descriptor goes to the C library untouched.
//
// Stand-ins (interpose.cpp):
//   access, faccessat              existence test of a node path
//   open, open64, openat,          open of a node path: a descriptor on the
//   openat64, __open_2,            null device with the caller's access mode
//   __open64_2, __openat_2,        and its O_CLOEXEC and O_NONBLOCK, recorded
//   __openat64_2                   with the flags asked for
//   ioctl, __ioctl_time64          a request on a node descriptor: checked
//                                  against the node's codes (ENOTTY for
//                                  another node's), served, logged
//   close                          forgets a node descriptor
//
// Fault and state controls (the same in SimulatedHub.java, named in Java's way):
//   control                                 effect
//   ambrix_sim_set_present                  the path exists or not, from the next test or open
//   ambrix_sim_appear_after_existence_tests an absent node appears after N more existence tests
//   ambrix_sim_fail_open                    opens fail with an errno; the path still exists
//   ambrix_sim_fail_request                 a request (0: every one) fails with -1 and an errno
//   ambrix_sim_set_result                   a request returns a chosen result, not served
//   ambrix_sim_set_delay                    a served request holds its caller before returning
//   ambrix_sim_set_bootloader               the version query fails with EFAULT
//   ambrix_sim_set_firmware_version         what the version query returns
//   ambrix_sim_set_block                    the 255-byte IR configuration block
//   ambrix_sim_set_register                 a register's content
//   ambrix_sim_rewrite_on_config_set        IR_CONFIG_SET stores the block with one byte of the hub's
//   ambrix_sim_reset                        all of the above back to the start
// What the hub saw: the log of exchanges, the existence tests and opens per
// node, and (here only) the descriptors open on nodes with their open flags.
//
// Everything here acts on the hub's process-wide state; every function is
// thread-safe.
#pragma once

#include <stdint.h>

// Exported even where the library builds with hidden visibility.
#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

enum ambrix_sim_node {
    AMBRIX_SIM_STM401 = 0,   // /dev/stm401
    AMBRIX_SIM_KOVISH = 1,   // /dev/kovish
    AMBRIX_SIM_STML0XX = 2,  // /dev/stml0xx
    AMBRIX_SIM_NODE_COUNT = 3
};

enum { AMBRIX_SIM_BLOCK_SIZE = 255, AMBRIX_SIM_MAX_BUFFER = 255, AMBRIX_SIM_MAX_LOG = 256 };

// One ioctl as the simulated driver saw it. `sent` is the whole argument
// buffer as the caller handed it in, `reply` the same buffer after the
// driver was done with it; both are as long as the request's buffer
// (255 for the IR block, the frame size from the register table for
// register requests, 4 for the version query, 4 for a frame the driver
// cannot size).
struct ambrix_sim_exchange {
    int node;
    uint32_t request;
    int length;
    uint8_t sent[AMBRIX_SIM_MAX_BUFFER];
    uint8_t reply[AMBRIX_SIM_MAX_BUFFER];
    int result;  // what ioctl returned
    int error;   // errno the driver set, 0 when none
};

// A descriptor open on a node, with the open flags its caller passed.
struct ambrix_sim_descriptor {
    int fd;
    int node;
    int flags;
};

// Back to the state at start: nodes from AMBRIX_SIM_NODES (default
// "kovish,stml0xx"), default firmware versions and blocks, empty registers,
// no faults, no countdown, empty log. Open descriptors are not touched.
//
// AMBRIX_SIM_STATE=FILE keeps the hub between processes: presence,
// firmware versions, bootloader mode, blocks and registers are loaded from
// FILE at start (a reset goes back to them), taken again when another
// process changes FILE meanwhile (state_file.h), and saved to it, replaced
// whole, after every served write and every control that changes them. A
// FILE that cannot be read as a state file stops the process before it
// starts (exit status 2); one that does not exist yet is made at the
// first change.
//
// AMBRIX_SIM_DELAY_MS=N holds the caller of every served request N ms
// (at most 60000) unless ambrix_sim_set_delay set one for that request: a
// slow hub for a whole process, such as a server under test.
void ambrix_sim_reset(void);

void ambrix_sim_set_present(int node, int present);
// The node, absent, becomes present after `tests` more existence tests on
// its path: with 1 the next test still finds it absent and every later one
// finds it. 0 cancels the countdown.
void ambrix_sim_appear_after_existence_tests(int node, int tests);
void ambrix_sim_set_firmware_version(int node, int version);

void ambrix_sim_set_block(int node, const uint8_t block[AMBRIX_SIM_BLOCK_SIZE]);
void ambrix_sim_get_block(int node, uint8_t block[AMBRIX_SIM_BLOCK_SIZE]);

// A node has only the registers of its register table, each as long as the
// longest frame that reads or writes it.
// Sets the content a read returns from byte 0, as a write leaves it. Returns
// 0, or -1 (nothing changed) for a register the node does not have or a
// content longer than the register.
int ambrix_sim_set_register(int node, int reg, const uint8_t* bytes, int length);
// Copies at most `capacity` bytes; returns the content's length (0 when
// never set or for a register the node does not have).
int ambrix_sim_get_register(int node, int reg, uint8_t* out, int capacity);

// Faults. An error of 0 clears the fault. `request` 0 means every request of the node.
void ambrix_sim_fail_open(int node, int error);
void ambrix_sim_fail_request(int node, uint32_t request, int error);
// The request returns `result` (neither 0 nor -1, say) without touching errno.
// It is not served: the buffer stays as sent. A request error wins over it.
void ambrix_sim_set_result(int node, uint32_t request, int result);
void ambrix_sim_clear_result(int node, uint32_t request);
// In bootloader mode the version query fails with EFAULT.
void ambrix_sim_set_bootloader(int node, int on);
// The request is served, then the caller is held `millis` before ioctl returns;
// other threads are not held meanwhile. `request` 0 means every request;
// millis 0 clears.
void ambrix_sim_set_delay(int node, uint32_t request, int millis);
// A hub that rewrites a byte: every IR_CONFIG_SET stores the block, then
// `value` at `offset`, as a hub that keeps a byte of its own would. An
// offset outside the block clears it.
void ambrix_sim_rewrite_on_config_set(int node, int offset, int value);

int ambrix_sim_open_descriptors(void);
// Copies at most `capacity` of the descriptors open on nodes; returns how
// many are open.
int ambrix_sim_list_descriptors(struct ambrix_sim_descriptor* out, int capacity);
// Existence tests (access, faccessat) made on the node's path since the last reset.
int ambrix_sim_access_count(int node);
// Opens attempted on the node's path since the last reset, failed ones included.
int ambrix_sim_open_count(int node);

// The log keeps the newest AMBRIX_SIM_MAX_LOG exchanges; when it is full
// the oldest one is dropped. A request a node does not take, or one without
// a buffer, is logged with length 0.
int ambrix_sim_log_count(void);
// Copies the newest `capacity` exchanges (all of them when they fit),
// oldest first, in one step, so a log that other threads keep appending to
// reads consistently. Returns the number copied.
int ambrix_sim_log_copy(struct ambrix_sim_exchange* out, int capacity);
void ambrix_sim_clear_log(void);

// Traces (one JSON object per line: a header, then every existence test,
// open and request with its bytes). AMBRIX_SIM_RECORD=FILE records the
// whole process; these start ("%p" in the path stands for the process id;
// the file is truncated) and stop a recording. Returns 0 or the errno.
int ambrix_sim_record_start(const char* path);
void ambrix_sim_record_stop(void);
// While AMBRIX_SIM_REPLAY names a trace, the hub answers from it: the
// requests that differed from the recorded ones so far, and the report of
// the last of them (its full length returned, at most capacity - 1 copied).
int ambrix_sim_replay_divergences(void);
int ambrix_sim_replay_last_divergence(char* out, int capacity);

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop
