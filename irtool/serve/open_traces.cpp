/*
 * Keeps indexed traces by id and makes sure that callers asking at the same time for the same
 * bytes share one indexing. open() looks among the open traces, then among those under way, and
 * otherwise announces its own work through a future before it indexes. One mutex guards both lists
 * but is not held while an index is built.
 */
#include "serve/open_traces.h"

#include <exception>
#include <utility>

#include "serve/mapped_file.h"
#include "serve/workbench.h"

namespace ambrix_ir::serve {

std::shared_ptr<const OpenTrace> OpenTraces::open(const std::string& name, FileBytes text) {
    std::promise<std::shared_ptr<const OpenTrace>> mine;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (const auto& [id, trace] : open_) {
            // The bytes are compared as pointers, not by content: an equal text stored anew is
            // indexed anew.
            if (trace->name == name && trace->text == text) return trace;
        }
        // A second caller of the same bytes waits for the index under way
        // instead of making another: a long trace takes seconds.
        for (const Indexing& pending : indexing_) {
            if (pending.name == name && pending.text == text) {
                Opened opened = pending.opened;
                // The future is copied first, as the list may change once unlocked. Waiting with
                // the lock held would block the indexing thread, which needs it to finish. get()
                // also rethrows that thread's failure.
                lock.unlock();
                return opened.get();
            }
        }
        indexing_.push_back({name, text, mine.get_future().share()});
    }
    std::shared_ptr<const OpenTrace> trace;
    std::exception_ptr failure;
    try {
        trace = index(name, text);
        mine.set_value(trace);
    } catch (...) {
        failure = std::current_exception();
        mine.set_exception(failure);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A finished trace is in open_ before its pending entry goes, so no caller slips between
        // the two. After a failure neither is left, and the next caller tries again.
        for (auto at = indexing_.begin(); at != indexing_.end(); ++at) {
            if (at->name == name && at->text == text) {
                indexing_.erase(at);
                break;
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
    return trace;
}

// Indexed outside the lock, so that the others stay readable meanwhile.
std::shared_ptr<const OpenTrace> OpenTraces::index(const std::string& name, FileBytes text) {
    auto trace = std::make_shared<OpenTrace>();
    std::string error;
    trace->index = trace::TraceIndex::build(text->data(), text->size(), error);
    if (trace->index == nullptr) throw badRequest(name + ": " + error);
    trace->name = name;
    trace->text = std::move(text);
    std::lock_guard<std::mutex> lock(mutex_);
    trace->id = ++last_;
    open_[trace->id] = trace;
    while (open_.size() > kMostOpen) open_.erase(open_.begin());
    return trace;
}

std::shared_ptr<const OpenTrace> OpenTraces::find(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = open_.find(id);
    if (found == open_.end()) {
        throw ApiError{404, "trace " + std::to_string(id) + " is not open: open it again (POST /api/traces/open)"};
    }
    if (wasCut(found->second->text)) throw ApiError{409, cutMessage(found->second->name)};
    // The shared pointer keeps the trace alive for its user even if a later open() drops it from
    // the map.
    return found->second;
}

}  // namespace ambrix_ir::serve
