/*
 * Reads one event line by matching it piece by piece against a single fixed layout: the same keys
 * in the same order, with no spaces between them. A cursor moves forward through the text, and the
 * first piece that doesn't fit ends the attempt with false, which says only that the line isn't in
 * this exact form. The event is filled in along the way, so after false it holds a mix of new and
 * old values. The node is read before the rest of an ioctl because the request's name and buffer
 * length are looked up by it.
 */
#include "trace/read/written_line.h"

#include <limits.h>
#include <string.h>

#include "core/hub/request_buffer.h"
#include "trace/write/trace_format.h"

namespace trace {
namespace {

// A hex digit's value, or 0xff.
struct HexValues {
    // Indexed by an unsigned char, so every byte has an entry. Valid digits stay below 0x10, which
    // lets a caller spot 0xff by its high four bits.
    uint8_t of[256];
    constexpr HexValues() : of() {
        for (int c = 0; c < 256; ++c) of[c] = 0xff;
        for (int c = '0'; c <= '9'; ++c) of[c] = static_cast<uint8_t>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c) of[c] = static_cast<uint8_t>(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c) of[c] = static_cast<uint8_t>(c - 'A' + 10);
    }
};
constexpr HexValues kHex;

// More digits than this are left to the JSON reading: 18 digits never
// pass INT64_MAX.
constexpr size_t kMostDigits = 18;

struct Cursor {
    const char* at;
    const char* end;

    template <size_t N>
    bool literal(const char (&text)[N]) {
        // N counts the terminating NUL. On a mismatch `at` stays put, which is what allows an
        // optional key or another alternative to be tried at the same place.
        constexpr size_t length = N - 1;
        if (static_cast<size_t>(end - at) < length || memcmp(at, text, length) != 0) return false;
        at += length;
        return true;
    }

    // Digits as JSON writes an integer: no leading zero but in "0".
    bool digits(uint64_t& value) {
        const char* begin = at;
        value = 0;
        while (at < end && *at >= '0' && *at <= '9' && static_cast<size_t>(at - begin) < kMostDigits) {
            value = value * 10 + static_cast<uint64_t>(*at - '0');
            ++at;
        }
        size_t count = static_cast<size_t>(at - begin);
        if (count == 0 || (count > 1 && *begin == '0')) return false;
        // The loop also stops after kMostDigits, so a 19th digit is still waiting here and the
        // number is refused rather than cut short.
        return at == end || *at < '0' || *at > '9';
    }

    bool number(uint64_t& value, uint64_t low, uint64_t high) {
        return digits(value) && value >= low && value <= high;
    }

    // An integer within int32_t; "-0" is left to the JSON reading.
    bool int32(long long& value) {
        bool negative = at < end && *at == '-';
        if (negative) ++at;
        uint64_t magnitude = 0;
        if (!digits(magnitude) || (negative && magnitude == 0)) return false;
        // The negative side reaches one further: -2147483648 passes, 2147483648 doesn't.
        if (magnitude > (negative ? uint64_t(1) << 31 : uint64_t(INT32_MAX))) return false;
        value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
        return true;
    }

    // A string's text up to its closing quote, the opening one read
    // already. An escape is the JSON reading's to undo.
    bool rest(const char*& text, size_t& length) {
        // An escaped quote ends the search too early, but its backslash then lies inside the text
        // found and the check below refuses it.
        const char* quote = static_cast<const char*>(memchr(at, '"', static_cast<size_t>(end - at)));
        if (quote == nullptr) return false;
        text = at;
        length = static_cast<size_t>(quote - at);
        if (memchr(text, '\\', length) != nullptr) return false;
        at = quote + 1;
        return true;
    }

    // Hex digits up to the closing quote, into `bytes`.
    bool hex(std::vector<uint8_t>& bytes) {
        const char* text = nullptr;
        size_t length = 0;
        if (!rest(text, length) || length % 2 != 0) return false;
        bytes.resize(length / 2);
        uint8_t bad = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            uint8_t high = kHex.of[static_cast<unsigned char>(text[2 * i])];
            uint8_t low = kHex.of[static_cast<unsigned char>(text[2 * i + 1])];
            // Collects the high bits of all digits so that one test after the loop covers the
            // whole string. "1f" gives 1 and 15, leaves `bad` at 0x0f and stores 31; a single
            // non-digit turns `bad` into 0xff.
            bad |= static_cast<uint8_t>(high | low);
            bytes[i] = static_cast<uint8_t>(high << 4 | low);
        }
        return (bad & 0xf0) == 0;
    }
};

bool same(const char* text, size_t length, const char* want) {
    return strlen(want) == length && memcmp(text, want, length) == 0;
}

bool node(Cursor& line, HubNode& node) {
    const char* text = nullptr;
    size_t length = 0;
    if (!line.rest(text, length)) return false;
    for (int n = 0; n < kHubNodeCount; ++n) {
        if (same(text, length, nodePath(static_cast<HubNode>(n)))) {
            node = static_cast<HubNode>(n);
            return true;
        }
    }
    return false;
}

bool ioctl(Cursor& line, TraceEvent& event) {
    const char* text = nullptr;
    size_t length = 0;
    // Eight digits at most, so the code fits in 32 bits.
    if (!line.literal("\"code\":\"") || !line.rest(text, length) || length == 0 || length > 8) return false;
    event.code = 0;
    for (size_t i = 0; i < length; ++i) {
        uint8_t digit = kHex.of[static_cast<unsigned char>(text[i])];
        if (digit > 0xf) return false;
        event.code = event.code << 4 | digit;
    }
    // The name must be the one this node and code give, so both have to be set by now.
    const char* expected = requestName(event.node, event.code);
    if (!line.literal(",\"name\":\"") || !line.rest(text, length) || !same(text, length, expected)) return false;
    event.name.assign(text, length);
    if (!line.literal(",\"in\":\"") || !line.hex(event.in)) return false;
    const hub_request::Row* row = hub_request::find(event.node, event.code);
    bool frame = row != nullptr &&
                 (row->request == hub_request::Request::RegRead || row->request == hub_request::Request::RegWrite);
    // requestBufferLength gets a pointer without a size, so for these two requests a whole frame
    // header must be present before it is called.
    if (frame && !event.in.empty() && event.in.size() < kFrameHeaderSize) return false;
    size_t wanted = event.in.empty() ? 0 : requestBufferLength(event.node, event.code, event.in.data());
    if (event.in.size() != wanted || !line.literal(",\"out\":\"")) return false;
    // Tried before the hex digits; "u" isn't one, so the two forms can't be confused. `out` is
    // still filled, with a copy of `in`.
    if (line.literal("unchanged\"")) {
        event.unchanged = true;
        event.out = event.in;
        return true;
    }
    event.unchanged = false;
    return line.hex(event.out) && event.out.size() == event.in.size();
}

// The call's argument by its names: an access's mode or an open's flags.
template <size_t N>
bool names(Cursor& line, const char (&key)[N], bool (*parse)(const char*, size_t, int*), int* value) {
    // `key` has to include the value's opening quote, since rest() starts just after it.
    const char* text = nullptr;
    size_t length = 0;
    return line.literal(key) && line.rest(text, length) && parse(text, length, value);
}

}  // namespace

bool readWrittenEvent(const char* text, size_t length, uint64_t expectedSeq, int version, TraceEvent& event) {
    Cursor line{text, text + length};
    uint64_t number = 0;
    long long value = 0;
    if (!line.literal("{\"seq\":") || !line.number(number, 1, INT64_MAX) || number != expectedSeq) return false;
    event.seq = number;
    event.dropped = 0;
    // An absent key is fine, but once it matches, its value must be valid: a written 0 is refused.
    if (line.literal(",\"dropped\":") && !line.number(event.dropped, 1, INT64_MAX)) return false;
    if (!line.literal(",\"t_us\":") || !line.number(event.micros, 0, INT64_MAX)) return false;
    event.durMicros = 0;
    if (line.literal(",\"dur_us\":") && (version < 2 || !line.number(event.durMicros, 0, INT64_MAX))) return false;
    event.process = 0;
    // From version 3 the pid is required. In an older trace a pid key fails the match for "tid"
    // below.
    if (version >= 3) {
        if (!line.literal(",\"pid\":") || !line.int32(value) || value < 1) return false;
        event.process = static_cast<long>(value);
    }
    if (!line.literal(",\"tid\":") || !line.int32(value)) return false;
    event.thread = static_cast<long>(value);
    // The caller's event may hold an earlier line's values, and each op sets only its own fields,
    // so the others are cleared first.
    event.hasHold = false;
    event.holdMicros = 0;
    event.mode = 0;
    event.flags = 0;
    event.code = 0;
    event.name.clear();
    event.in.clear();
    event.out.clear();
    event.unchanged = false;
    bool read = false;
    if (line.literal(",\"op\":\"access\",\"node\":\"")) {
        event.op = Op::Access;
        read = node(line, event.node) && names(line, ",\"mode\":\"", parseAccessMode, &event.mode);
    } else if (line.literal(",\"op\":\"open\",\"node\":\"")) {
        event.op = Op::Open;
        read = node(line, event.node) && names(line, ",\"flags\":\"", parseOpenFlags, &event.flags);
    } else if (line.literal(",\"op\":\"ioctl\",\"node\":\"")) {
        event.op = Op::Ioctl;
        read = node(line, event.node) && line.literal(",") && ioctl(line, event);
    }
    // An unknown op matches none of the branches and leaves `read` false.
    if (!read || !line.literal(",\"result\":") || !line.int32(value)) return false;
    event.result = static_cast<int>(value);
    event.error = 0;
    // An errno belongs to a result of -1 alone; after any other result it fails the match for the
    // closing brace.
    if (event.result == -1) {
        const char* name = nullptr;
        size_t nameLength = 0;
        if (!line.literal(",\"errno\":\"") || !line.rest(name, nameLength)) return false;
        event.error = errnoFromName(name, nameLength);
        if (event.error < 0) return false;
    }
    // Nothing may follow the brace, not even a space or a line break.
    return line.literal("}") && line.at == line.end;
}

}  // namespace trace
