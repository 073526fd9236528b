/*
 * Turns a flight recorder's ring file into trace text. convertRingFile maps the file and hands the
 * bytes to readRing, which checks the header, then goes over the slots twice: once to find and vet
 * the whole ones, and once, in number order, to copy each again and write its line. The writer may
 * still be running, so slots are read through loadFromRing, and one overwritten between the passes
 * is passed over. The counts gathered in RingContents become the closing summary on `err`.
 */
#include "trace/read/ring_file.h"

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "core/exit_status.h"
#include "trace/write/ring_layout.h"
#include "trace/write/trace_line.h"
#include "trace/write/trace_ring.h"
#include "trace/write/trace_sink.h"

namespace trace {
namespace {

size_t formatKept(char* line, const Exchange& e, const Stamp& stamp) {
    switch (e.kind) {
        case RingKind::Access: return formatAccess(line, stamp, e.node, e.argument, e.result, e.error);
        case RingKind::Open: return formatOpen(line, stamp, e.node, e.argument, e.result, e.error);
        case RingKind::Ioctl: break;
    }
    return formatIoctl(line, stamp, e.node, e.code, e.in, e.out, e.length, e.result, e.error);
}

// What a slot with agreeing guard words may hold; anything else is a file
// that no recorder wrote.
std::string badSlot(const RingSlot& slot) {
    // Ioctl is taken as the highest kind, so a kind numbered above it is refused here until this
    // bound moves.
    if (slot.kind > static_cast<uint8_t>(RingKind::Ioctl)) return "an exchange of kind " + std::to_string(slot.kind);
    if (slot.node >= kHubNodeCount) return "node " + std::to_string(slot.node);
    if (slot.length > hub_request::kBlockBufferSize) return "a buffer of " + std::to_string(slot.length) + " bytes";
    return "";
}

// Returns an empty string for a header that can be used. The order matters: the layout is settled
// before other fields are interpreted, and the slot count is bounded before a file size is
// computed from it. The exact size match then keeps the slot loop in readRing inside the bytes
// given.
std::string checkHeader(const RingHeader& header, size_t size) {
    if (header.layout != kRingLayout) {
        return "ring layout " + std::to_string(header.layout) + ", not this reader's " + std::to_string(kRingLayout);
    }
    if (header.headerSize != kRingHeaderSize || header.slotSize != sizeof(RingSlot)) {
        return "a header of " + std::to_string(header.headerSize) + " bytes and slots of " +
               std::to_string(header.slotSize) + ", not " + std::to_string(kRingHeaderSize) + " and " +
               std::to_string(sizeof(RingSlot));
    }
    if (header.slots == 0 || header.slots > kLongestRing) {
        return std::to_string(header.slots) + " slots, not 1 to " + std::to_string(kLongestRing);
    }
    if (size != ringFileSize(header.slots)) {
        return std::to_string(size) + " bytes, where a ring of " + std::to_string(header.slots) + " slots has " +
               std::to_string(ringFileSize(header.slots));
    }
    uint32_t length = __atomic_load_n(&header.headerLength, __ATOMIC_ACQUIRE);
    if (length == 0) return "no trace header: the recorder ended while it made the file";
    // Zero was ruled out above, so `length - 1` cannot wrap, and the upper bound is tested before
    // the line is indexed. The newline must be the last byte and the only one, as readRing copies
    // these bytes out as the trace's first line.
    if (length > sizeof header.headerLine || header.headerLine[length - 1] != '\n' ||
        memchr(header.headerLine, '\n', length - 1) != nullptr) {
        return "a trace header that is not one line";
    }
    return "";
}

}  // namespace

bool isRingText(const char* data, size_t size) {
    return size >= sizeof kRingMagic && memcmp(data, kRingMagic, sizeof kRingMagic) == 0;
}

bool isRingFile(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the regular
    // file test below then turns it down.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat file {};
    char magic[sizeof kRingMagic];
    // Each test runs only if the one before it held. A file shorter than the magic gives a short
    // pread and so counts as no ring.
    bool ring = fstat(fd, &file) == 0 && S_ISREG(file.st_mode) &&
                pread(fd, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic) &&
                isRingText(magic, sizeof magic);
    close(fd);
    return ring;
}

std::string ringFileRefusal(const std::string& path) {
    return path + ": a flight recorder's ring file: turn it into a trace with `ambrix-ir trace ring " + path + "`";
}

// `data` must be aligned for RingHeader and RingSlot, since it is read in place; a mapping's start
// is. Nothing goes to `out` until the header and the slots of the first pass have been accepted,
// so a false return leaves `out` untouched.
bool readRing(const unsigned char* data, size_t size, std::ostream& out, RingContents& contents,
              std::string& error) {
    if (size < kRingHeaderSize || !isRingText(reinterpret_cast<const char*>(data), size)) {
        error = "not a flight recorder's ring file";
        return false;
    }
    const RingHeader& header = *reinterpret_cast<const RingHeader*>(data);
    error = checkHeader(header, size);
    if (!error.empty()) return false;
    contents = RingContents{};
    contents.slots = header.slots;
    const RingSlot* slots = reinterpret_cast<const RingSlot*>(data + kRingHeaderSize);
    // Each whole slot's number, in the order they were numbered.
    std::vector<std::pair<uint64_t, uint32_t>> kept;
    for (uint32_t i = 0; i < header.slots; ++i) {
        uint64_t guard = __atomic_load_n(&slots[i].begin, __ATOMIC_ACQUIRE);
        // A zero guard word is a slot with nothing in it, so it is not counted as torn.
        if (guard == 0) continue;
        RingSlot copy;
        Exchange exchange;
        uint64_t number = ringSlotNumber(guard);
        if ((guard & 1) != 0 || !loadFromRing(&header, number, &copy, &exchange)) {
            ++contents.torn;
            continue;
        }
        // An exchange's number fixes its slot: in a ring of 8, number 13 belongs in slot 5.
        // Holding to this also means that no number can enter `kept` twice.
        if (number % header.slots != i) {
            error = "slot " + std::to_string(i) + " holds exchange " + std::to_string(number) + ", which is slot " +
                    std::to_string(number % header.slots) + "'s";
            return false;
        }
        std::string bad = badSlot(copy);
        if (!bad.empty()) {
            error = "slot " + std::to_string(i) + " holds " + bad;
            return false;
        }
        kept.emplace_back(number, i);
    }
    // Slot order is not number order once the ring has wrapped. With 4 slots and 6 exchanges
    // numbered from 0, the slots hold 4, 5, 2, 3, and sorting gives 2, 3, 4, 5.
    std::sort(kept.begin(), kept.end());
    contents.kept = kept.size();
    contents.numbered = __atomic_load_n(&header.claimed, __ATOMIC_ACQUIRE);
    // Numbers start at 0, so a last kept number of 9 means at least 10 were numbered, even if the
    // counter read says 8. This keeps `numbered` from falling below `kept`, which convertRingFile
    // subtracts from it.
    if (!kept.empty() && kept.back().first >= contents.numbered) contents.numbered = kept.back().first + 1;
    out.write(header.headerLine, static_cast<std::streamsize>(header.headerLength));
    uint64_t next = 0;
    uint64_t seq = 0;
    char line[kMaxLineLength];
    for (const auto& [number, index] : kept) {
        RingSlot copy;
        Exchange e;
        // Overwritten since it was found: the rest of the snapshot stands.
        if (!loadFromRing(&header, number, &copy, &e)) continue;
        // `next` is the number that would follow without a gap. Kept numbers 2, 3, 5 become seq 1,
        // 2, 3 with gaps of 2, 0 and 1; if 3 is overwritten before this pass, `next` stays 3 and
        // the line for 5 reports 2. An exchange that began before the recorded start is put at
        // time 0 rather than at a negative time.
        Stamp stamp{++seq, e.began > header.startMicros ? e.began - header.startMicros : 0, e.thread,
                    number - next, e.duration, static_cast<long>(header.process)};
        out.write(line, static_cast<std::streamsize>(formatKept(line, e, stamp)));
        next = number + 1;
    }
    return true;
}

int convertRingFile(const std::string& path, std::ostream& out, std::ostream& err) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        err << path << ": " << strerror(errno) << '\n';
        return kExitBadInput;
    }
    struct stat file {};
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        close(fd);
        err << path << ": not a regular file\n";
        return kExitBadInput;
    }
    size_t size = static_cast<size_t>(file.st_size);
    // Mapped, not read: a running process's stores are seen with its guard
    // words around them.
    void* mapped = size >= kRingHeaderSize ? mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    // The mapping outlives the descriptor, so it can be closed whether or not mmap succeeded. A
    // file too small for the header was never mapped and takes the same refusal as a failed
    // mapping.
    close(fd);
    if (mapped == MAP_FAILED) {
        err << path << ": not a flight recorder's ring file\n";
        return kExitBadInput;
    }
    RingContents contents;
    std::string error;
    bool ok = readRing(static_cast<const unsigned char*>(mapped), size, out, contents, error);
    munmap(mapped, size);
    if (!ok) {
        err << path << ": " << error << '\n';
        return kExitBadInput;
    }
    // Covers overwritten and torn exchanges alike: 10 numbered in a ring of 4 whole slots leaves
    // out 6. Leaving some out is still success, told only in this summary.
    uint64_t leftOut = contents.numbered - contents.kept;
    err << path << ": kept " << contents.kept << " of " << contents.numbered << " exchanges in a ring of "
        << contents.slots;
    if (leftOut != 0) err << "; " << leftOut << " left out by the flight recorder";
    if (contents.torn != 0) err << ", " << contents.torn << " of them torn (the process ended in them, or is writing them)";
    err << '\n';
    return kExitOk;
}

}  // namespace trace
