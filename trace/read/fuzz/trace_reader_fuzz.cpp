// libFuzzer entry: any bytes are either a trace or a clear error naming a
// line; never a crash, a leak or undefined behaviour. A trace that reads is
// shown and compared with itself, which must agree.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <sstream>

#include "trace/read/trace_reader.h"
#include "trace/read/trace_view.h"

// libFuzzer calls it; no header of libFuzzer's declares it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    trace::ReadResult result = trace::readTraceText(reinterpret_cast<const char*>(data), size);
    if (!result.ok) {
        if (result.error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    std::ostringstream out;
    trace::showTrace(result.trace, false, out);
    trace::showTrace(result.trace, true, out);
    if (trace::diffTraces(result.trace, result.trace, false, false, out) != kExitOk) std::abort();
    return 0;
}
