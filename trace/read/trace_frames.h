// A traced register exchange as the library reads it: the register a frame
// names, a write's payload values in the frame's byte order, and a read's
// reply decoded by the core's reply rows. `trace show` and the Perfetto
// export both read frames through this.
#pragma once

#include <string>
#include <vector>

#include "core/hub/register_table.h"
#include "trace/read/trace_reader.h"

namespace trace {

struct FrameView {
    const RegisterRow* row = nullptr;  // none for anything but a known frame
    std::vector<long> values;          // write: the payload values; read: the reply decoded
    std::vector<std::string> names;    // a read's reply fields; empty for a write
};

FrameView frameOf(const TraceEvent& event);

}  // namespace trace
