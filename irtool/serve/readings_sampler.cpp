/*
 * Runs one thread that takes a sample when it gets the hub's lock, stamps it with the bus log's
 * clock and adds it to the workbench's readings. Between rounds it sleeps in waitFor, which the
 * destructor cuts short.
 */
#include "serve/readings_sampler.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "serve/workbench.h"

namespace ambrix_ir::serve {

// run starts at once and uses the mutex, condition and flag, so thread_ must stay the last member
// declared.
ReadingsSampler::ReadingsSampler(Workbench& workbench)
    : workbench_(workbench), thread_([this] { run(); }) {}

ReadingsSampler::~ReadingsSampler() {
    {
        // Set under the mutex, or the thread could miss the wake between testing stopping_ and
        // going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool ReadingsSampler::waitFor(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void ReadingsSampler::run() {
    constexpr int kRetryMs = 50;
    constexpr int kSlowHubShare = 10;  // waits ten times what a slow sample took
    for (;;) {
        // Only tries the lock, so the thread never blocks on the hub and still notices a stop.
        std::unique_lock<std::mutex> hub(workbench_.hubLock(), std::try_to_lock);
        if (!hub.owns_lock()) {
            if (!waitFor(kRetryMs)) return;
            continue;
        }
        ReadingsSample sample;
        double started = workbench_.hubLog().sinceStartMs();
        {
            HubLog::PollScope polling;
            sample.tMs = started;
            sample.readings = readDiagnostics(detectHubKind());
        }
        // Released before the pause; otherwise the hub would stay held while the thread sleeps.
        hub.unlock();
        double took = workbench_.hubLog().sinceStartMs() - started;
        workbench_.readings().add(std::move(sample));
        // A sample of 50 ms waits max(950, 500) = 950 ms; one of 200 ms waits max(800, 2000) =
        // 2000 ms.
        int pause = std::max(kSampleIntervalMs - static_cast<int>(took), static_cast<int>(took) * kSlowHubShare);
        if (!waitFor(pause)) return;
    }
}

}  // namespace ambrix_ir::serve
