/*
 * Answers HTTP connections on a pool of threads that grows on demand. The constructor hands the
 * library a factory for that pool; a connection's job reaches process_and_close_socket, which
 * reads and writes its requests one after another through a ConnectionStream. A thread-local
 * record points at that stream, so the static methods find the right connection when a handler
 * calls them on the same thread. The record also carries a handler's wish to close back to the
 * loop.
 */
#include "serve/guarded_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace ambrix_ir::serve {

namespace {

// Workers started as connections need them, up to `most`, and kept until
// the server stops. A worker the system cannot start (a 32-bit address
// space full of stacks) leaves the connection to the ones there are.
class ConnectionWorkers final : public httplib::TaskQueue {
public:
    explicit ConnectionWorkers(size_t most) : most_(most) {}

    void enqueue(std::function<void()> job) override {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        // The new job is already in jobs_, and a worker that was notified but has not woken still
        // counts as idle, so idle workers are compared with queued jobs: 2 idle and 2 queued start
        // no thread, 2 idle and 3 queued start one.
        if (idle_ >= jobs_.size() || threads_.size() >= most_) {
            wake_.notify_one();
            return;
        }
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            if (threads_.empty()) throw;
            wake_.notify_one();
        }
    }

    void shutdown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        // Joined without the mutex, which the workers need to leave their wait.
        for (std::thread& thread : threads_) thread.join();
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return !jobs_.empty() || ending_; });
            --idle_;
            // Ending stops a worker once the queue is empty, so jobs queued before shutdown still
            // run.
            if (jobs_.empty()) return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    size_t most_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool ending_ = false;
};

struct Answering {
    ConnectionStream* stream = nullptr;
    bool close = false;
};

// The request the worker on this thread answers.
thread_local Answering tAnswering;

}  // namespace

GuardedServer::GuardedServer(const ConnectionLimits& limits) : limits_(limits) {
    new_task_queue = [] { return new ConnectionWorkers(kMostWorkers); };
    // What the answers' Keep-Alive header says.
    set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count());
}

void GuardedServer::deepenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

void GuardedServer::limitBody(uint64_t bytes) {
    if (tAnswering.stream != nullptr) tAnswering.stream->limitBody(bytes);
}

void GuardedServer::closeAfterAnswer() { tAnswering.close = true; }

ReadFault GuardedServer::readFault() {
    return tAnswering.stream == nullptr ? ReadFault::None : tAnswering.stream->fault();
}

uint64_t GuardedServer::bodyLimit() { return tAnswering.stream == nullptr ? 0 : tAnswering.stream->bodyLimit(); }

bool GuardedServer::process_and_close_socket(socket_t sock) {
    ConnectionStream stream(sock, svr_sock_, limits_);
    tAnswering = {&stream, false};
    bool answered = true;
    for (size_t left = keep_alive_max_count_; left > 0 && stream.nextRequest(left == keep_alive_max_count_); --left) {
        bool closed = false;
        tAnswering.close = false;
        answered = process_request(stream, left == 1, closed, nullptr);
        // Unread body bytes would be taken for the next request's line, so such a connection
        // cannot be kept.
        bool bodyLeft = tAnswering.close || stream.fault() != ReadFault::None;
        if (answered && bodyLeft) stream.drain(limits_.drain, limits_.drainBytes);
        if (!answered || closed || bodyLeft) break;
    }
    // Cleared before the stream goes out of scope, as the thread lives on for other connections.
    tAnswering = {};
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return answered;
}

}  // namespace ambrix_ir::serve
