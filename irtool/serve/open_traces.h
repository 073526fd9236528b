// The traces the page opened: each session file's bytes as they were when
// it was opened, and its index. A file replaced or deleted afterwards
// leaves an open trace as it was.
#pragma once

#include <stddef.h>

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "file_store.h"
#include "trace/read/trace_index.h"

namespace ambrix_ir::serve {

struct OpenTrace {
    int id = 0;
    std::string name;
    FileBytes text;
    std::unique_ptr<trace::TraceIndex> index;
};

class OpenTraces {
public:
    // The most held at once; opening one more lets the oldest go.
    static constexpr size_t kMostOpen = 8;

    // The trace in `text`, as session file `name`: the one already open
    // (or being indexed) when it is these very bytes, else indexed anew.
    // Bad input for a trace that does not read, in the reader's words
    // after the name.
    std::shared_ptr<const OpenTrace> open(const std::string& name, FileBytes text);
    // ApiError 404 when `id` is not open (any more).
    std::shared_ptr<const OpenTrace> find(int id) const;

private:
    using Opened = std::shared_future<std::shared_ptr<const OpenTrace>>;
    struct Indexing {
        std::string name;
        FileBytes text;
        Opened opened;
    };
    std::shared_ptr<const OpenTrace> index(const std::string& name, FileBytes text);

    mutable std::mutex mutex_;
    int last_ = 0;
    std::map<int, std::shared_ptr<const OpenTrace>> open_;
    std::vector<Indexing> indexing_;
};

}  // namespace ambrix_ir::serve
