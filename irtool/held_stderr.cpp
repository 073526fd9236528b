/*
 * Swaps standard error for a pipe while a HeldStderr lives, provided it is the same terminal as
 * the given descriptor. A thread moves what arrives into held_, from which take() removes whole
 * lines under the same mutex. The destructor restores the descriptor, joins the thread and writes
 * out the rest. If nothing was swapped, saved_ stays -1 and the destructor returns at once.
 */
#include "held_stderr.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

namespace ambrix_ir {

namespace {

bool sameTerminal(int a, int b) {
    struct stat first, second;
    return isatty(a) == 1 && isatty(b) == 1 && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
           first.st_rdev == second.st_rdev;
}

void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        done += static_cast<size_t>(put);
    }
}

}  // namespace

HeldStderr::HeldStderr(int terminalFd) {
    if (!sameTerminal(terminalFd, STDERR_FILENO)) return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    // The copy is numbered 3 or higher, so it cannot land on a standard stream's number.
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    // Text buffered before the swap still belongs on the terminal, so it is flushed before dup2
    // redirects the descriptor.
    std::cerr.flush();
    fflush(stderr);
    if (saved_ < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
        if (saved_ >= 0) close(saved_);
        saved_ = -1;
        close(ends[0]);
        close(ends[1]);
        return;
    }
    close(ends[1]);
    pipe_ = ends[0];
    // The reader takes no signal: SIGINT must reach the thread that sleeps
    // to its next deadline, to end the watch.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    reader_ = std::thread([this] { drain(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

HeldStderr::~HeldStderr() {
    if (saved_ < 0) return;
    std::cerr.flush();
    fflush(stderr);
    // Standard error was the pipe's only writer: putting it back ends the reader.
    dup2(saved_, STDERR_FILENO);
    reader_.join();
    close(pipe_);
    close(saved_);
    // With the reader joined, nothing else appends to held_, so it is read without the lock.
    writeAll(STDERR_FILENO, held_);
}

void HeldStderr::drain() {
    char chunk[4096];
    for (;;) {
        ssize_t got = read(pipe_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        held_.append(chunk, static_cast<size_t>(got));
    }
}

std::string HeldStderr::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    // An unfinished last line stays held: from "a\nb", "a\n" is returned and "b" waits for its
    // newline.
    size_t end = held_.rfind('\n');
    if (end == std::string::npos) return "";
    std::string lines = held_.substr(0, end + 1);
    held_.erase(0, end + 1);
    return lines;
}

}  // namespace ambrix_ir
