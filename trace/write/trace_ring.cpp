#include "trace/write/trace_ring.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace trace {
namespace {

RingSlot* slotsOf(RingHeader* ring) {
    return reinterpret_cast<RingSlot*>(reinterpret_cast<char*>(ring) + kRingHeaderSize);
}

const RingSlot* slotsOf(const RingHeader* ring) {
    return reinterpret_cast<const RingSlot*>(reinterpret_cast<const char*>(ring) + kRingHeaderSize);
}

// Every block of the file taken now: a shared mapping of a file with holes
// on a full disk would fault at the store that needs a block.
int reserve(int fd, uint64_t size) {
    if (fallocate64(fd, 0, 0, static_cast<off64_t>(size)) == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    static const char kZeros[4096] = {};
    for (uint64_t at = 0; at < size;) {
        size_t piece = size - at < sizeof kZeros ? static_cast<size_t>(size - at) : sizeof kZeros;
        long n = pwrite64(fd, kZeros, piece, static_cast<off64_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0 ? ENOSPC : errno;
        at += static_cast<uint64_t>(n);
    }
    return 0;
}

}  // namespace

RingHeader* createRing(const char* path, uint32_t slots, uint64_t startMicros, const char* headerLine,
                       size_t headerLength) {
    uint64_t size = ringFileSize(slots);
    rlimit limit{};
    // Past the file size limit the kernel would answer with SIGXFSZ.
    if (headerLength > sizeof RingHeader::headerLine ||
        (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)) {
        errno = EFBIG;
        return nullptr;
    }
    const int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_LARGEFILE;
    long fd = syscall(SYS_openat, AT_FDCWD, path, kFlags, 0600);
    if (fd < 0) return nullptr;
    int error = reserve(static_cast<int>(fd), size);
    void* mapped = MAP_FAILED;
    if (error == 0) {
        mapped = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int>(fd), 0);
        if (mapped == MAP_FAILED) error = errno;
    }
    syscall(SYS_close, static_cast<int>(fd));
    if (error != 0) {
        // The file is the one this call made: a ring that could not be is no file.
        syscall(SYS_unlinkat, AT_FDCWD, path, 0);
        errno = error;
        return nullptr;
    }
    RingHeader* ring = static_cast<RingHeader*>(mapped);
    memcpy(ring->magic, kRingMagic, sizeof ring->magic);
    ring->layout = kRingLayout;
    ring->headerSize = kRingHeaderSize;
    ring->slotSize = sizeof(RingSlot);
    ring->slots = slots;
    ring->startMicros = startMicros;
    ring->process = static_cast<uint32_t>(syscall(SYS_getpid));
    memcpy(ring->headerLine, headerLine, headerLength);
    __atomic_store_n(&ring->headerLength, static_cast<uint32_t>(headerLength), __ATOMIC_RELEASE);
    return ring;
}

void unmapRing(RingHeader* ring) {
    if (ring != nullptr) munmap(ring, static_cast<size_t>(ringFileSize(ring->slots)));
}

uint64_t claimInRing(RingHeader* ring) { return __atomic_fetch_add(&ring->claimed, 1, __ATOMIC_RELAXED); }

void storeInRing(RingHeader* ring, uint64_t number, const Exchange& e) {
    RingSlot& slot = slotsOf(ring)[number % ring->slots];
    uint64_t held = __atomic_load_n(&slot.begin, __ATOMIC_RELAXED);
    // Another thread inside the slot, or one that came round past this one.
    if ((held & 1) != 0 || (held != 0 && ringSlotNumber(held) > number)) return;
    if (!__atomic_compare_exchange_n(&slot.begin, &held, ringSlotBusy(number), false, __ATOMIC_ACQUIRE,
                                     __ATOMIC_RELAXED)) {
        return;
    }
    slot.began = e.began;
    slot.duration = e.duration;
    slot.thread = e.thread;
    slot.code = e.code;
    slot.argument = e.argument;
    slot.result = e.result;
    slot.error = e.error;
    slot.kind = static_cast<uint8_t>(e.kind);
    slot.node = static_cast<uint8_t>(e.node);
    slot.length = static_cast<uint16_t>(e.length);
    if (e.length > 0) {
        memcpy(slot.in, e.in, e.length);
        memcpy(slot.out, e.out, e.length);
    }
    __atomic_store_n(&slot.end, ringSlotWhole(number), __ATOMIC_RELEASE);
    __atomic_store_n(&slot.begin, ringSlotWhole(number), __ATOMIC_RELEASE);
}

Exchange exchangeInSlot(const RingSlot& slot) {
    return Exchange{static_cast<RingKind>(slot.kind), static_cast<HubNode>(slot.node), slot.argument, slot.code,
                    slot.result, slot.error, slot.began, slot.duration, static_cast<long>(slot.thread),
                    slot.length, slot.in, slot.out};
}

bool loadFromRing(const RingHeader* ring, uint64_t number, RingSlot* copy, Exchange* exchange) {
    const RingSlot& slot = slotsOf(ring)[number % ring->slots];
    uint64_t whole = ringSlotWhole(number);
    if (__atomic_load_n(&slot.begin, __ATOMIC_ACQUIRE) != whole) return false;
    memcpy(copy, &slot, sizeof *copy);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if (__atomic_load_n(&slot.end, __ATOMIC_RELAXED) != whole || __atomic_load_n(&slot.begin, __ATOMIC_RELAXED) != whole) {
        return false;
    }
    *exchange = exchangeInSlot(*copy);
    return true;
}

}  // namespace trace
