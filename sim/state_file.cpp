#include "state_file.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nodes.h"
#include "real_libc.h"

namespace ambrix_sim {

namespace {

const char* gPath;
bool gLoaded;  // the file existed at start
SavedState gLoadedState;
pthread_once_t gLoadOnce = PTHREAD_ONCE_INIT;
char gText[kMaxStateFile + 1];

[[noreturn]] void refuse(const char* path, const char* why) {
    char text[700];
    int size = snprintf(text, sizeof text,
                        "libambrix_sim: AMBRIX_SIM_STATE=%.300s: %s; the simulated hub does not start\n",
                        path, why);
    ssize_t ignored = write(2, text, size > 0 ? static_cast<size_t>(size) : 0);
    (void)ignored;
    _exit(2);
}

void loadStateFile() {
    const char* path = getenv("AMBRIX_SIM_STATE");
    if (path == nullptr || path[0] == '\0') return;
    gPath = path;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A hub not yet saved starts from the defaults, and is saved at its
        // first change.
        if (errno == ENOENT) return;
        refuse(path, strerror(errno));
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        realCloseDescriptor(fd);
        refuse(path, "not a regular file");
    }
    size_t size = 0;
    while (size < sizeof gText) {
        ssize_t got = read(fd, gText + size, sizeof gText - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            realCloseDescriptor(fd);
            refuse(path, strerror(error));
        }
        if (got == 0) break;
        size += static_cast<size_t>(got);
    }
    realCloseDescriptor(fd);
    char why[256];
    if (!parseSimState(gText, size, &gLoadedState, why, sizeof why)) refuse(path, why);
    gLoaded = true;
}

// A bad file stops the process before it starts, as a bad node list does.
__attribute__((constructor)) void checkStateFile() { pthread_once(&gLoadOnce, loadStateFile); }

}  // namespace

void seedFromStateFileLocked() {
    pthread_once(&gLoadOnce, loadStateFile);
    if (!gLoaded) return;
    for (int n = 0; n < AMBRIX_SIM_NODE_COUNT; ++n) {
        NodeState& node = nodeLocked(n);
        node.present = gLoadedState.nodes[n].present;
        node.bootloader = gLoadedState.nodes[n].bootloader;
        node.firmware_version = gLoadedState.nodes[n].firmware_version;
        memcpy(node.block, gLoadedState.nodes[n].block, AMBRIX_SIM_BLOCK_SIZE);
    }
    for (int slot = 0; slot < kRegisterSlotCount; ++slot) registerLocked(slot) = gLoadedState.registers[slot];
}

void saveStateFileLocked() {
    pthread_once(&gLoadOnce, loadStateFile);
    if (gPath == nullptr) return;
    static SavedState state;
    for (int n = 0; n < AMBRIX_SIM_NODE_COUNT; ++n) {
        const NodeState& node = nodeLocked(n);
        state.nodes[n].present = node.present;
        state.nodes[n].bootloader = node.bootloader;
        state.nodes[n].firmware_version = node.firmware_version;
        memcpy(state.nodes[n].block, node.block, AMBRIX_SIM_BLOCK_SIZE);
    }
    for (int slot = 0; slot < kRegisterSlotCount; ++slot) state.registers[slot] = registerLocked(slot);
    size_t size = formatSimState(state, gText, sizeof gText);
    // Written beside the file and renamed over it, so the next process
    // reads the old state or the new one, never half of one.
    char temporary[4096];
    int length = snprintf(temporary, sizeof temporary, "%s.XXXXXX", gPath);
    const char* failed = nullptr;
    int error = 0;
    int fd = length > 0 && static_cast<size_t>(length) < sizeof temporary ? mkostemp(temporary, O_CLOEXEC) : -1;
    if (fd < 0) {
        failed = "create a file beside it";
        error = errno;
    } else {
        size_t done = 0;
        while (done < size) {
            ssize_t put = write(fd, gText + done, size - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) break;
            done += static_cast<size_t>(put);
        }
        if (done != size) {
            failed = "write";
            error = errno;
        }
        // The stand-in's close would take the hub's lock, which the caller holds.
        realCloseDescriptor(fd);
        if (failed == nullptr && rename(temporary, gPath) != 0) {
            failed = "rename into place";
            error = errno;
        }
        if (failed != nullptr) unlink(temporary);
    }
    if (failed != nullptr) {
        char text[700];
        int shown = snprintf(text, sizeof text, "libambrix_sim: AMBRIX_SIM_STATE=%.300s: cannot %s: %s\n", gPath,
                             failed, strerror(error));
        ssize_t ignored = write(2, text, shown > 0 ? static_cast<size_t>(shown) : 0);
        (void)ignored;
    }
}

}  // namespace ambrix_sim
