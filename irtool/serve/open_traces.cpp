#include "open_traces.h"

#include <utility>

#include "workbench.h"

namespace ambrix_ir::serve {

std::shared_ptr<const OpenTrace> OpenTraces::open(const std::string& name, std::shared_ptr<const std::string> text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [id, trace] : open_) {
            if (trace->name == name && trace->text == text) return trace;
        }
    }
    // Indexed outside the lock: a long trace takes seconds, and the others
    // stay readable meanwhile.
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
    return found->second;
}

}  // namespace ambrix_ir::serve
