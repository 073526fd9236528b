// Control interface of the simulated sensor hub, for native tests.
//
// The simulated hub is preloaded (LD_PRELOAD) in front of the C library and
// stands in for the three driver nodes. Everything here acts on its
// process-wide state; every function is thread-safe.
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

// Back to the state at start: nodes from AMBRIX_SIM_NODES (default
// "kovish,stml0xx"), default firmware versions and blocks, empty registers,
// no faults, empty log. Open descriptors are not touched.
void ambrix_sim_reset(void);

void ambrix_sim_set_present(int node, int present);
void ambrix_sim_set_firmware_version(int node, int version);

void ambrix_sim_set_block(int node, const uint8_t block[AMBRIX_SIM_BLOCK_SIZE]);
void ambrix_sim_get_block(int node, uint8_t block[AMBRIX_SIM_BLOCK_SIZE]);

// Register content as a read returns it from byte 0, and as a write leaves it.
void ambrix_sim_set_register(int node, int reg, const uint8_t* bytes, int length);
// Copies at most `capacity` bytes; returns the register's length (0 when never set).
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

int ambrix_sim_open_descriptors(void);
// Existence tests (access, faccessat) made on the node's path since the last reset.
int ambrix_sim_access_count(int node);
// Opens attempted on the node's path since the last reset, failed ones included.
int ambrix_sim_open_count(int node);

// The log keeps the newest AMBRIX_SIM_MAX_LOG exchanges, oldest first; when
// it is full the oldest one is dropped. A request a node does not take, or
// one without a buffer, is logged with length 0.
int ambrix_sim_log_count(void);
// Returns 0 and fills `out`, or -1 when `index` is out of range.
int ambrix_sim_log_entry(int index, struct ambrix_sim_exchange* out);
// Copies the oldest `capacity` exchanges (all of them when they fit) in one
// step, so a log that other threads keep appending to reads consistently.
// Returns the number copied.
int ambrix_sim_log_copy(struct ambrix_sim_exchange* out, int capacity);
void ambrix_sim_clear_log(void);

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop
