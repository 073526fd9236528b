#include "state_file.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/exit_status.h"
#include "nodes.h"
#include "real_libc.h"

namespace ambrix_sim {

namespace {

// What the file was when this process last read or wrote it. A stat that
// shows anything else is another process's change; the hub's own save is
// remembered here, so it is never taken for one.
struct FileIdentity {
    int error;  // 0 when the file was there, else stat's errno
    dev_t device;
    ino_t inode;
    timespec modified;
    off_t size;
};

FileIdentity identityOf(const struct stat& status) {
    return FileIdentity{0, status.st_dev, status.st_ino, status.st_mtim, status.st_size};
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.error != 0 || b.error != 0) return a.error == b.error;
    return a.device == b.device && a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec && a.size == b.size;
}

const char* gPath;
bool gLoaded;  // the file was read, at start or since
SavedState gLoadedState;
FileIdentity gSeen;
pthread_once_t gLoadOnce = PTHREAD_ONCE_INIT;
char gText[kMaxStateFile + 1];

void say(const char* what, const char* then) {
    char text[700];
    int size = snprintf(text, sizeof text, "libambrix_sim: AMBRIX_SIM_STATE=%.300s: %s%s\n", gPath, what, then);
    ssize_t ignored = write(2, text, size > 0 ? static_cast<size_t>(size) : 0);
    (void)ignored;
}

enum class Read { Loaded, Missing, Refused };

// Reads and parses the file into `state`, and what it was into `identity`;
// a refusal says why.
Read readStateFile(SavedState* state, FileIdentity* identity, char* why, size_t whyCapacity) {
    int fd = open(gPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return Read::Missing;
        snprintf(why, whyCapacity, "%s", strerror(errno));
        return Read::Refused;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        realCloseDescriptor(fd);
        snprintf(why, whyCapacity, "not a regular file");
        return Read::Refused;
    }
    *identity = identityOf(status);
    size_t size = 0;
    while (size < sizeof gText) {
        ssize_t got = read(fd, gText + size, sizeof gText - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            realCloseDescriptor(fd);
            snprintf(why, whyCapacity, "%s", strerror(error));
            return Read::Refused;
        }
        if (got == 0) break;
        size += static_cast<size_t>(got);
    }
    // The stand-in's close would take the hub's lock, which a reload holds.
    realCloseDescriptor(fd);
    return parseSimState(gText, size, state, why, whyCapacity) ? Read::Loaded : Read::Refused;
}

void loadStateFile() {
    const char* path = getenv("AMBRIX_SIM_STATE");
    if (path == nullptr || path[0] == '\0') return;
    gPath = path;
    char why[256];
    switch (readStateFile(&gLoadedState, &gSeen, why, sizeof why)) {
        case Read::Loaded:
            gLoaded = true;
            return;
        case Read::Missing:
            // A hub not yet saved starts from the defaults, and is saved at
            // its first change.
            gSeen = FileIdentity{ENOENT, 0, 0, {0, 0}, 0};
            return;
        case Read::Refused:
            say(why, "; the simulated hub does not start");
            _exit(kExitBadInput);
    }
}

// A bad file stops the process before it starts, as a bad node list does.
__attribute__((constructor)) void checkStateFile() { pthread_once(&gLoadOnce, loadStateFile); }

void applyLoadedStateLocked() {
    for (int n = 0; n < kHubNodeCount; ++n) {
        NodeState& node = nodeLocked(n);
        node.present = gLoadedState.nodes[n].present;
        node.bootloader = gLoadedState.nodes[n].bootloader;
        node.firmware_version = gLoadedState.nodes[n].firmware_version;
        memcpy(node.block, gLoadedState.nodes[n].block, AMBRIX_SIM_BLOCK_SIZE);
    }
    for (int slot = 0; slot < kRegisterSlotCount; ++slot) registerLocked(slot) = gLoadedState.registers[slot];
}

// The file a save replaces: the state file, or the file its symlinks lead
// to, followed one by one as the tool's -o follows them, so that a link
// stays a link and its target takes the state. Else the reason, as
// saveStateFileLocked says it.
const char* saveTarget(char* target, size_t capacity, int* error) {
    if (snprintf(target, capacity, "%s", gPath) >= static_cast<int>(capacity)) {
        *error = ENAMETOOLONG;
        return "follow its name";
    }
    for (int hops = 0;; ++hops) {
        struct stat link;
        if (lstat(target, &link) != 0) {
            *error = errno;
            if (*error == ENOENT && hops == 0) return nullptr;
            return *error == ENOENT ? "write through a dangling symlink" : "follow its symlink";
        }
        if (!S_ISLNK(link.st_mode)) return nullptr;
        if (hops == 40) {
            *error = ELOOP;
            return "follow its symlink";
        }
        char next[4096];
        ssize_t length = readlink(target, next, sizeof next - 1);
        if (length < 0) {
            *error = errno;
            return "follow its symlink";
        }
        next[length] = '\0';
        // A relative link is relative to the folder it is in.
        const char* slash = strrchr(target, '/');
        int folder = next[0] == '/' || slash == nullptr ? 0 : static_cast<int>(slash - target + 1);
        char joined[4096];
        if (snprintf(joined, sizeof joined, "%.*s%s", folder, target, next) >= static_cast<int>(sizeof joined) ||
            snprintf(target, capacity, "%s", joined) >= static_cast<int>(capacity)) {
            *error = ENAMETOOLONG;
            return "follow its symlink";
        }
    }
}

// Writes the first `size` bytes of gText beside `target` and renames them
// over it, so a reader in another process reads the old state or the new
// one, never half of one. What the file is then goes into `saved`; else the
// reason, as saveStateFileLocked says it.
const char* replaceFile(const char* target, size_t size, FileIdentity* saved, int* error) {
    char temporary[4096 + 8];
    snprintf(temporary, sizeof temporary, "%s.XXXXXX", target);
    int fd = mkostemp(temporary, O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return "create a file beside it";
    }
    const char* failed = nullptr;
    size_t done = 0;
    while (done < size) {
        ssize_t put = write(fd, gText + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    struct stat status;
    if (done != size) {
        failed = "write";
        *error = errno;
    } else if (fstat(fd, &status) != 0) {
        failed = "look at what it wrote";
        *error = errno;
    } else {
        *saved = identityOf(status);
    }
    realCloseDescriptor(fd);
    if (failed == nullptr && rename(temporary, target) != 0) {
        failed = "rename into place";
        *error = errno;
    }
    if (failed != nullptr) unlink(temporary);
    return failed;
}

}  // namespace

void seedFromStateFileLocked() {
    pthread_once(&gLoadOnce, loadStateFile);
    if (gLoaded) applyLoadedStateLocked();
}

void followStateFileLocked() {
    pthread_once(&gLoadOnce, loadStateFile);
    if (gPath == nullptr) return;
    struct stat status;
    FileIdentity now = stat(gPath, &status) == 0 ? identityOf(status) : FileIdentity{errno, 0, 0, {0, 0}, 0};
    if (sameFile(now, gSeen)) return;
    // A removed file changes nothing; the next save makes it again.
    if (now.error == ENOENT) {
        gSeen = now;
        return;
    }
    static SavedState fresh;
    char why[256];
    Read outcome = Read::Refused;
    if (now.error != 0) snprintf(why, sizeof why, "%s", strerror(now.error));
    else outcome = readStateFile(&fresh, &now, why, sizeof why);
    // Whatever came of it is said once, not at every exchange until the
    // file changes again.
    gSeen = now;
    if (outcome == Read::Missing) return;
    if (outcome == Read::Refused) {
        say(why, "; the simulated hub keeps the state it had");
        return;
    }
    gLoadedState = fresh;
    gLoaded = true;
    applyLoadedStateLocked();
    say("changed by another process", "; the simulated hub takes its state");
}

void saveStateFileLocked() {
    pthread_once(&gLoadOnce, loadStateFile);
    if (gPath == nullptr) return;
    static SavedState state;
    for (int n = 0; n < kHubNodeCount; ++n) {
        const NodeState& node = nodeLocked(n);
        state.nodes[n].present = node.present;
        state.nodes[n].bootloader = node.bootloader;
        state.nodes[n].firmware_version = node.firmware_version;
        memcpy(state.nodes[n].block, node.block, AMBRIX_SIM_BLOCK_SIZE);
    }
    for (int slot = 0; slot < kRegisterSlotCount; ++slot) state.registers[slot] = registerLocked(slot);
    size_t size = formatSimState(state, gText, sizeof gText);
    char target[4096];
    int error = 0;
    FileIdentity saved{};
    const char* failed = saveTarget(target, sizeof target, &error);
    if (failed == nullptr) failed = replaceFile(target, size, &saved, &error);
    if (failed != nullptr) {
        char what[300];
        snprintf(what, sizeof what, "cannot %s: %s", failed, strerror(error));
        say(what, "");
        return;
    }
    gSeen = saved;
}

}  // namespace ambrix_sim
