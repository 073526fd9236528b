// libFuzzer entry: any bytes are either a flight recorder's ring file, read
// as one header line and a line for each exchange it kept, or a clear
// reason why not; never a crash, a leak or undefined behaviour. What a ring
// reads as is a trace, or bad input a reader names by line.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "trace/read/ring_file.h"
#include "trace/read/trace_reader.h"

// libFuzzer calls it; no header of libFuzzer's declares it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Aligned as a mapped file is: the guard words are read as words.
    std::vector<uint64_t> words((size + 7) / 8);
    if (size > 0) memcpy(words.data(), data, size);
    std::ostringstream out;
    trace::RingContents contents;
    std::string error;
    if (!trace::readRing(reinterpret_cast<const unsigned char*>(words.data()), size, out, contents, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    std::string text = out.str();
    if (contents.kept > contents.slots || contents.kept > contents.numbered ||
        static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')) != contents.kept + 1) {
        std::abort();
    }
    trace::ReadResult result = trace::readTraceText(text.data(), text.size());
    if (!result.ok && result.error.rfind("line ", 0) != 0) std::abort();
    if (result.ok && result.trace.events.size() != contents.kept) std::abort();
    return 0;
}
