// writeOutput and checkWritable: outputs written as cp and the shell write
// them, a regular file replaced whole and atomically.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <utility>

#include "errors.h"
#include "io.h"

namespace ambrix_ir {

namespace {

std::string systemError(const std::string& what, int error) {
    return what + ": " + strerror(error);
}

std::string octalMode(mode_t mode) {
    char text[8];
    snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A name of an open descriptor: written through, as the shell does, never
// replaced (the descriptor would keep the old file).
bool namesDescriptor(const std::string& path) {
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
        if (path.compare(0, strlen(prefix), prefix) == 0) return true;
    }
    const char proc[] = "/proc/";
    if (path.compare(0, strlen(proc), proc) != 0) return false;
    size_t digits = path.find_first_not_of("0123456789", strlen(proc));
    return digits > strlen(proc) && path.compare(digits, 4, "/fd/") == 0;
}

enum class TargetKind { NewFile, RegularFile, InPlace };

struct Target {
    TargetKind kind;
    std::string path;  // the file itself, symlinks followed
    struct stat status;
};

// What `path` names, symlinks followed one by one so that a symlink to an
// open descriptor is seen as one, and the refusals cp would make.
Target resolve(const std::string& path) {
    // Starts as a new file and changes kind only once something is found under the name. The
    // caller's path is kept for messages, while target.path moves along the symlinks.
    Target target{TargetKind::NewFile, path, {}};
    for (int hops = 0;; ++hops) {
        // Tested at every hop and before lstat, so /dev/stdout, a symlink to /proc/self/fd/1 on
        // Linux, stops here. The path returned is the one the caller gave, and opening it follows
        // the links again.
        if (namesDescriptor(target.path)) return {TargetKind::InPlace, path, {}};
        struct stat link;
        if (lstat(target.path.c_str(), &link) != 0) {
            int error = errno;
            // Only a name that does not exist can become a new file. A missing parent folder gives
            // ENOENT too, and shows up later when the temporary file cannot be created beside the
            // target.
            if (error != ENOENT) throw badInput(systemError(path, error));
            if (hops > 0) {
                throw badInput(path + ": a symlink to " + target.path +
                               ", which does not exist; not writing through a dangling symlink");
            }
            return target;
        }
        if (!S_ISLNK(link.st_mode)) break;
        // Forty symlinks are followed and the next one is refused, which also ends a loop of
        // links.
        if (hops == 40) throw badInput(systemError(path, ELOOP));
        char text[PATH_MAX];
        // readlink writes no terminating zero, so the string is built from the length it returns.
        ssize_t length = readlink(target.path.c_str(), text, sizeof(text) - 1);
        if (length < 0) throw badInput(systemError(path, errno));
        std::string next(text, static_cast<size_t>(length));
        // A relative link counts from the folder that holds the link, not from the working
        // directory: "../c" read from /a/b/link becomes /a/b/../c.
        if (next.front() != '/') {
            size_t slash = target.path.rfind('/');
            if (slash != std::string::npos) next = target.path.substr(0, slash + 1) + next;
        }
        target.path = next;
    }
    // The mode and owner read here are what the replacement file is given later.
    if (stat(target.path.c_str(), &target.status) != 0) throw badInput(systemError(path, errno));
    if (S_ISDIR(target.status.st_mode)) throw badInput(path + ": is a directory");
    // A device or a FIFO has to be opened and written; a rename over it would put a regular file
    // in its place.
    if (!S_ISREG(target.status.st_mode)) {
        target.kind = TargetKind::InPlace;
        if (access(target.path.c_str(), W_OK) != 0) throw badInput(systemError(path, errno));
        return target;
    }
    target.kind = TargetKind::RegularFile;
    // As the shell and cp would refuse its owner: root too, whom access()
    // lets write anything.
    if ((target.status.st_mode & S_IWUSR) == 0) {
        throw badInput(path + ": read-only file (mode " + octalMode(target.status.st_mode) +
                       "); nothing written");
    }
    if (access(target.path.c_str(), W_OK) != 0) throw badInput(systemError(path, errno));
    return target;
}

// The temporary file of the one write in progress, for the signal handler.
char gTemporary[PATH_MAX + 8];
// volatile sig_atomic_t is the type a signal handler may share with the code it interrupts. While
// it is nonzero, gTemporary holds the name of a file that may be removed.
volatile sig_atomic_t gHaveTemporary;
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM};

// Calls only unlink and raise, which POSIX allows inside a signal handler. Code that allocates,
// locks or throws must not be added here.
extern "C" void removeTemporaryAndEnd(int signal) {
    if (gHaveTemporary != 0) unlink(gTemporary);
    // SA_RESETHAND put the default action back; the signal, blocked while
    // the handler runs, ends the process once it returns.
    raise(signal);
}

// A unique file beside the target, in the same folder so that the rename
// cannot cross file systems, removed again unless renamed into place.
class TemporaryFile {
public:
    TemporaryFile(const std::string& beside, const std::string& shown) {
        std::string name = beside + ".XXXXXX";
        // Equal is already too long, as the terminating zero needs a byte of its own.
        if (name.size() >= sizeof(gTemporary)) {
            throw badInput(systemError("cannot create a file beside " + shown, ENAMETOOLONG));
        }
        // The ending signals are held back until the file, its name and the handlers are all in
        // place. One that arrives meanwhile stays pending and is delivered when the old mask
        // returns, where the handler can already remove the file.
        sigset_t ending, previous;
        sigemptyset(&ending);
        for (int signal : kEndingSignals) sigaddset(&ending, signal);
        sigprocmask(SIG_BLOCK, &ending, &previous);
        memcpy(gTemporary, name.c_str(), name.size() + 1);
        // mkstemp replaces the X's within gTemporary, so path_ can be copied only afterwards. It
        // creates the file with mode 0600, which is why the writers set the final mode themselves.
        fd_ = mkstemp(gTemporary);
        // Saved at once, since the calls below may change errno before the failure is reported.
        int error = errno;
        if (fd_ >= 0) {
            path_ = gTemporary;
            gHaveTemporary = 1;
            for (size_t s = 0; s < std::size(kEndingSignals); ++s) {
                struct sigaction action = {};
                action.sa_handler = removeTemporaryAndEnd;
                action.sa_flags = static_cast<int>(SA_RESETHAND);
                sigaction(kEndingSignals[s], nullptr, &previous_[s]);
                // A signal the caller ignores (nohup) stays ignored.
                if (previous_[s].sa_handler != SIG_IGN) {
                    sigaction(kEndingSignals[s], &action, nullptr);
                }
            }
        }
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        if (fd_ < 0) throw badInput(systemError("cannot create a file beside " + shown, error));
    }

    // The handlers are given back last, so a signal that arrives before the unlink still removes
    // the file.
    ~TemporaryFile() {
        if (fd_ >= 0) close(fd_);
        if (!path_.empty()) unlink(path_.c_str());
        release();
    }

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    int closeFile() {
        int result = close(fd_);
        // Forgotten even when close fails, so that the destructor does not close the number a
        // second time, when it may already belong to another file.
        fd_ = -1;
        return result;
    }

    // Renamed into place: nothing left to remove.
    void keep() {
        // An empty path_ is what tells the destructor to leave the file alone, so path() no longer
        // names anything after this.
        path_.clear();
        release();
    }

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

private:
    void release() {
        // The destructor calls this again after keep(). The cleared flag makes the second call do
        // nothing, so signal actions set in between are not overwritten.
        if (gHaveTemporary == 0) return;
        gHaveTemporary = 0;
        for (size_t s = 0; s < std::size(kEndingSignals); ++s) {
            sigaction(kEndingSignals[s], &previous_[s], nullptr);
        }
    }

    int fd_ = -1;
    std::string path_;
    struct sigaction previous_[std::size(kEndingSignals)] = {};
};

// 0 or the error number of the first write that failed.
int writeAll(int fd, std::string_view data) {
    // write may take less than it is offered: if 4 of 10 bytes go out, the next call offers the
    // remaining 6. An interrupted call is simply repeated.
    size_t done = 0;
    while (done < data.size()) {
        ssize_t count = write(fd, data.data() + done, data.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        done += static_cast<size_t>(count);
    }
    return 0;
}

void writeInPlace(const std::string& path, std::string_view data) {
    // Without O_CREAT, a target that has vanished since it was resolved is an error and not a new
    // file. O_NOCTTY keeps a terminal opened here from becoming the controlling one.
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw badInput(systemError(path, errno));
    int error = writeAll(fd, data);
    // A failed write is the earlier cause and wins over an error from close. An interrupted close
    // does not count as a failure.
    if (close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) throw badInput(systemError(path, error));
}

// The folder's entry for a renamed file is only as durable as the folder.
void syncFolder(const std::string& file, const std::string& shown) {
    size_t slash = file.rfind('/');
    // "out.bin" gives ".", "/out.bin" gives "/" and "a/b/out.bin" gives "a/b".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw badInput(systemError(shown + ": written, but its folder " + folder, errno));
    int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    // EINVAL: a file system that has nothing to sync for a folder.
    if (error != 0 && error != EINVAL) {
        throw badInput(systemError(shown + ": written, but syncing its folder " + folder, error));
    }
}

mode_t newFileMode() {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives new
    // files mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Over a store, standard output is text (an answer's "stdout").
void checkRawToStandardOutput(const ToolIo& io) {
    if (io.files != nullptr) {
        throw badInput("standard output here is text: raw bytes are not written to it; use --hex, "
                       "or -o a file of the session");
    }
}

}  // namespace

// A regular or new file is written to a temporary beside it, given its owner and mode, synced,
// closed and renamed over the target. Standard output, a store and in-place targets leave earlier,
// as none of them can be renamed onto.
void writeOutput(const std::string& path, std::string_view data, bool binary, ToolIo& io) {
    if (path == "-") {
        if (binary && io.outIsTerminal) {
            throw badInput("standard output is a terminal: raw bytes are not written to it; "
                           "use --hex, or redirect the output");
        }
        if (binary) checkRawToStandardOutput(io);
        io.out.write(data.data(), static_cast<std::streamsize>(data.size()));
        checkOutput(io);
        return;
    }
    if (io.files != nullptr) {
        io.files->put(path, std::string(data));
        return;
    }
    Target target = resolve(path);
    if (target.kind == TargetKind::InPlace) {
        writeInPlace(target.path, data);
        return;
    }
    TemporaryFile temporary(target.path, path);
    // Holds the first error; every later step but the close is skipped once it is set. The throw
    // below then lets the destructor remove the temporary, and the old target is still untouched.
    int error = 0;
    if (target.kind == TargetKind::RegularFile) {
        // Root replacing someone's file leaves it theirs; anyone else cannot
        // give a file away and keeps it.
        int kept = fchown(temporary.fd(), target.status.st_uid, target.status.st_gid);
        (void)kept;
        // Follows fchown because a change of owner can clear the set-user-ID and set-group-ID
        // bits, which this puts back.
        if (fchmod(temporary.fd(), target.status.st_mode & 07777) != 0) error = errno;
    } else if (fchmod(temporary.fd(), newFileMode()) != 0) {
        error = errno;
    }
    if (error == 0) error = writeAll(temporary.fd(), data);
    // The data must reach the disk before the rename does, or a crash could leave the target's
    // name on an incomplete file.
    if (error == 0 && fsync(temporary.fd()) != 0) error = errno;
    if (temporary.closeFile() != 0 && error == 0) error = errno;
    if (error == 0 && rename(temporary.path().c_str(), target.path.c_str()) != 0) error = errno;
    if (error != 0) throw badInput(systemError(path, error));
    // Comes before syncFolder, which may throw: by then the temporary's name is gone and must not
    // be unlinked.
    temporary.keep();
    syncFolder(target.path, path);
}

void checkWritable(const std::string& path, const ToolIo& io) {
    if (path == "-") return;
    if (io.files != nullptr) {
        io.files->checkName(path);
        return;
    }
    Target target = resolve(path);
    if (target.kind != TargetKind::InPlace) {
        // Created and removed again at once: this proves that the folder takes a new file and that
        // the longer name fits, without touching the target.
        TemporaryFile probe(target.path, path);
    }
}

// Everything between opening an output and committing it. Members are built in the order they are
// declared, and each of the last three needs the one before it: the target decides where the
// temporary goes, its descriptor feeds the buffer, and the buffer feeds the stream. Keep that
// order.
struct OutputFile::State {
    State(const std::string& where, bool raw, ToolIo& toolIo)
        : path(where), binary(raw), io(toolIo), target(stageFor(where, toolIo)),
          temporary(target.kind == TargetKind::InPlace ? temporaryFolder() : target.path, where),
          buffer(temporary.fd()), stream(&buffer) {}

    // Standard output and the store's files are staged aside and copied.
    static Target stageFor(const std::string& where, const ToolIo& toolIo) {
        // InPlace here means that the bytes are staged in the temporary folder and copied on
        // commit; no file of this name is opened.
        if (where == "-") return {TargetKind::InPlace, where, {}};
        if (toolIo.files != nullptr) {
            toolIo.files->checkName(where);
            return {TargetKind::InPlace, where, {}};
        }
        return resolve(where);
    }
    static std::string temporaryFolder() {
        const char* folder = getenv("TMPDIR");
        // A name prefix rather than a folder: TemporaryFile appends its suffix, giving
        // /tmp/ambrix-ir.XXXXXX. An empty TMPDIR counts as unset.
        return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/ambrix-ir";
    }

    std::string path;
    bool binary;
    ToolIo& io;
    Target target;
    TemporaryFile temporary;
    DescriptorOutput buffer;
    std::ostream stream;
};

OutputFile::OutputFile(const std::string& path, bool binary, ToolIo& io)
    : state_(nullptr) {
    // Refused before State exists, so no temporary file is created for an output that cannot be
    // written.
    if (path == "-" && binary && io.outIsTerminal) {
        throw badInput("standard output is a terminal: raw bytes are not written to it; "
                       "redirect the output");
    }
    if (path == "-" && binary) checkRawToStandardOutput(io);
    state_ = new State(path, binary, io);
}

// Without a successful commit, this drops the staged file and a target that was to be replaced
// keeps its old content.
OutputFile::~OutputFile() { delete state_; }

std::ostream& OutputFile::stream() { return state_->stream; }

const std::string& OutputFile::stagedPath() const { return state_->temporary.path(); }

// Delivers the staged bytes, by copying for standard output, a store or an in-place target, and by
// renaming otherwise. After a rename the descriptor is closed and stagedPath() is empty, so the
// stream must not be used again.
void OutputFile::commit() {
    State& s = *state_;
    // Flushed before the error is read, so that a failure on the last buffered bytes is seen too.
    s.stream.flush();
    int error = s.buffer.error();
    const std::string& shown = s.path == "-" ? std::string("standard output") : s.path;
    if (error != 0) throw badInput(systemError(shown + ": staging", error));
    if (s.target.kind == TargetKind::InPlace || s.path == "-") {
        // Copied through in slices, never held whole.
        int fd = open(s.temporary.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw badInput(systemError(shown, errno));
        // A store's file is gathered whole, as the store holds it.
        bool stored = s.io.files != nullptr && s.path != "-";
        std::string gathered;
        // -1 stands for both standard output and a store; the loop tells them apart by `stored`,
        // which it must therefore test first.
        int out = s.path == "-" || stored
                      ? -1
                      : open(s.target.path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        if (s.path != "-" && !stored && out < 0) {
            error = errno;
            close(fd);
            throw badInput(systemError(shown, error));
        }
        char slice[1 << 16];
        for (;;) {
            ssize_t got = read(fd, slice, sizeof(slice));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                if (got < 0) error = errno;
                break;
            }
            std::string_view data(slice, static_cast<size_t>(got));
            if (stored) {
                gathered.append(data);
            } else if (out < 0) {
                s.io.out.write(data.data(), static_cast<std::streamsize>(data.size()));
            } else if ((error = writeAll(out, data)) != 0) {
                break;
            }
        }
        close(fd);
        if (out >= 0 && close(out) != 0 && error == 0 && errno != EINTR) error = errno;
        if (error != 0) throw badInput(systemError(shown, error));
        // Reached only when the whole file was read without error, so the store is never handed a
        // partial one.
        if (stored) s.io.files->put(s.path, std::move(gathered));
        else if (out < 0) checkOutput(s.io);
        return;
    }
    if (s.target.kind == TargetKind::RegularFile) {
        int kept = fchown(s.temporary.fd(), s.target.status.st_uid, s.target.status.st_gid);
        (void)kept;
        if (fchmod(s.temporary.fd(), s.target.status.st_mode & 07777) != 0) error = errno;
    } else if (fchmod(s.temporary.fd(), newFileMode()) != 0) {
        error = errno;
    }
    if (error == 0 && fsync(s.temporary.fd()) != 0) error = errno;
    if (s.temporary.closeFile() != 0 && error == 0) error = errno;
    if (error == 0 && rename(s.temporary.path().c_str(), s.target.path.c_str()) != 0) error = errno;
    if (error != 0) throw badInput(systemError(s.path, error));
    s.temporary.keep();
    syncFolder(s.target.path, s.path);
}

}  // namespace ambrix_ir
