#include "serve/mapped_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

#include "errors.h"

namespace ambrix_ir::serve {

namespace {

// The mappings the fault handler may mend, in slots it reads without a
// lock: a slot's size is 0 while it is free or being filled.
struct Slot {
    std::atomic<uintptr_t> base{0};
    std::atomic<size_t> size{0};
    std::atomic<bool> cut{false};
    std::string path;  // written before size, read outside the handler only
};
constexpr size_t kSlots = 64;
Slot gSlots[kSlots];
std::mutex gSlotsLock;
std::atomic<unsigned> gCuts{0};
size_t gPageSize = 4096;
struct sigaction gPrevious;

// A read past the end of a cut mapped file: the rest of the mapping from
// the faulting page on becomes zero pages, and the read goes on. A fault
// anywhere else takes the action there was before.
void onBusError(int signal, siginfo_t* info, void* context) {
    auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& slot : gSlots) {
        uintptr_t base = slot.base.load();
        size_t size = slot.size.load();
        if (size == 0 || address < base || address >= base + size) continue;
        uintptr_t page = address & ~(uintptr_t(gPageSize) - 1);
        void* zeros = mmap(reinterpret_cast<void*>(page), base + size - page, PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED) break;
        if (!slot.cut.exchange(true)) ++gCuts;
        return;
    }
    sigaction(SIGBUS, &gPrevious, nullptr);
    if (!(gPrevious.sa_flags & SA_SIGINFO) && gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        gPrevious.sa_handler(signal);
    } else if (gPrevious.sa_flags & SA_SIGINFO) {
        gPrevious.sa_sigaction(signal, info, context);
    }
    // With the default action back, the read faults again and ends the process.
}

void installHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        gPageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &gPrevious);
    });
}

// A file mapped read-only, unmapped with its last pointer.
struct Mapped {
    void* base = MAP_FAILED;
    size_t size = 0;
    Slot* slot = nullptr;
    std::string_view view;
    Mapped() = default;
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    ~Mapped() {
        if (slot != nullptr) {
            std::lock_guard<std::mutex> lock(gSlotsLock);
            slot->size = 0;
        }
        if (base != MAP_FAILED) munmap(base, size);
    }
};

Slot* slotOf(const void* data) {
    auto address = reinterpret_cast<uintptr_t>(data);
    for (Slot& slot : gSlots) {
        size_t size = slot.size.load();
        if (size != 0 && address >= slot.base.load() && address < slot.base.load() + size) return &slot;
    }
    return nullptr;
}

}  // namespace

FileBytes mapFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw badInput(path + ": " + strerror(errno));
    auto mapped = std::make_shared<Mapped>();
    struct stat status;
    std::string refusal;
    if (fstat(fd, &status) != 0) {
        refusal = strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        refusal = "not a regular file";
    } else if (static_cast<uint64_t>(status.st_size) > SIZE_MAX) {
        refusal = "larger than this machine's address space";
    } else if (status.st_size > 0) {
        mapped->size = static_cast<size_t>(status.st_size);
        mapped->base = mmap(nullptr, mapped->size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped->base == MAP_FAILED) {
            refusal = strerror(errno);
        } else {
            // Read once from start to end by the index.
            madvise(mapped->base, mapped->size, MADV_SEQUENTIAL);
            mapped->view = std::string_view(static_cast<const char*>(mapped->base), mapped->size);
        }
    }
    close(fd);
    if (!refusal.empty()) throw badInput(path + ": " + refusal);
    if (mapped->size != 0) {
        installHandler();
        std::lock_guard<std::mutex> lock(gSlotsLock);
        for (Slot& slot : gSlots) {
            if (slot.size != 0) continue;
            slot.path = path;
            slot.cut = false;
            slot.base = reinterpret_cast<uintptr_t>(mapped->base);
            slot.size = mapped->size;
            mapped->slot = &slot;
            break;
        }
        if (mapped->slot == nullptr) throw badInput(path + ": more than " + std::to_string(kSlots) + " traces at once");
    }
    return FileBytes(mapped, &mapped->view);
}

bool wasCut(const FileBytes& bytes) {
    if (bytes == nullptr || bytes->empty()) return false;
    Slot* slot = slotOf(bytes->data());
    return slot != nullptr && slot->cut;
}

unsigned cutsSoFar() { return gCuts; }

std::vector<std::string> cutFiles() {
    std::lock_guard<std::mutex> lock(gSlotsLock);
    std::vector<std::string> paths;
    for (const Slot& slot : gSlots) {
        if (slot.size != 0 && slot.cut) paths.push_back(slot.path);
    }
    return paths;
}

std::string cutMessage(const std::string& name) {
    return name + ": the file was cut shorter on disk while serve read it in place; restart serve to read it again";
}

}  // namespace ambrix_ir::serve
