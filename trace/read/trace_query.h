// Which exchanges of an indexed trace answer a question: by node, request,
// result, errno and member changed, all of them at once. Answered from the
// index's columns, so a question of a million exchanges takes one pass over
// them; only a question of a member reads lines, those of the block writes
// and the reads they are compared with.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "trace/read/trace_index.h"

namespace trace {

// What is asked; what is left unset asks nothing.
struct TraceFilter {
    enum class Result { Any, Ok, Failed, Exactly };
    std::optional<HubNode> node;
    // As the list names it: the request's name, or "access", "open".
    std::optional<std::string> request;
    Result result = Result::Any;  // Ok: every call but a failed one (-1)
    int resultValue = 0;          // for Exactly
    std::optional<int> error;     // a failed call's errno
    // A block write that changed it (or, failed, would have).
    std::optional<std::string> member;
};

class TraceQuery {
public:
    TraceQuery(const TraceIndex& index, const TraceFilter& filter);

    bool matches(size_t i) const;
    // The first match at or after event `from`, SIZE_MAX for none.
    size_t next(size_t from) const;
    // The last match before event `before`, SIZE_MAX for none.
    size_t previous(size_t before) const;
    // How many match before event `i`: its place among the matches.
    size_t rankOf(size_t i) const;

    // The matches from the `from`th (from 0), at most `count` of them, and
    // how many match in all.
    struct Page {
        size_t total = 0;
        std::vector<size_t> events;
    };
    Page page(size_t from, size_t count) const;

private:
    const TraceIndex& index_;
    TraceFilter filter_;
    // Whether each of the index's kinds of exchange answers.
    std::vector<bool> kindAnswers_;
    // With a member asked: the events that changed it.
    std::vector<bool> changed_;
};

}  // namespace trace
