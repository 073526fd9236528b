/*
 * Builds whole trace lines, the header and the three kinds of event, in a buffer the caller
 * provides, which must hold kMaxLineLength bytes. Each formatter moves a Line cursor over that
 * buffer. Events share begin() for the common fields and outcome() for the result, with their own
 * fields between; the closing brace and then end() come last. The lines are not NUL-terminated:
 * the returned length is what tells the caller how much to write.
 */
#include "trace/write/trace_line.h"

#include "trace/write/trace_format.h"

#ifndef AMBRIX_TOOL_VERSION
#error "AMBRIX_TOOL_VERSION must name the project's version"
#endif

namespace trace {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// A cursor that cannot run past kMaxLineLength - 1 (room for the newline).
struct Line {
    char* text;
    // Both the next position to write and the length so far.
    size_t at;

    void put(char c) {
        // Characters past the limit are dropped. The last one can land at index 1534, which leaves
        // index 1535 for the newline that end() stores without a check.
        if (at < kMaxLineLength - 1) text[at++] = c;
    }
    void put(const char* s) {
        while (*s != '\0') put(*s++);
    }
    // Escapes nothing, so it is for text known to hold no quote, backslash or control character:
    // keys, table names and fixed words.
    void quoted(const char* s) {
        put('"');
        put(s);
        put('"');
    }
    void unsignedNumber(uint64_t value) {
        // The largest 64-bit value has 20 digits, so 24 are enough.
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) put(digits[--n]);
    }
    void number(long long value) {
        if (value < 0) {
            put('-');
            // Negating the smallest long long would overflow, so one is added before the negation
            // and again after it, in unsigned arithmetic: -5 becomes -4, 4, then 5.
            unsignedNumber(static_cast<uint64_t>(-(value + 1)) + 1);
        } else {
            unsignedNumber(static_cast<uint64_t>(value));
        }
    }
    void hex(const uint8_t* bytes, size_t length) {
        put('"');
        for (size_t i = 0; i < length; ++i) {
            put(kHexDigits[bytes[i] >> 4]);
            put(kHexDigits[bytes[i] & 0xf]);
        }
        put('"');
    }
    // Eight hex digits, quoted.
    void hex32(uint32_t value) {
        put('"');
        // Starts at the top digit and keeps leading zeros, so 0x1f is written "0000001f".
        for (int shift = 28; shift >= 0; shift -= 4) put(kHexDigits[(value >> shift) & 0xf]);
        put('"');
    }
    // A JSON string of text from elsewhere (a process's name, a kernel's
    // release): every byte outside printable ASCII escaped.
    void escaped(const char* s) {
        put('"');
        for (; *s != '\0'; ++s) {
            // Where char is signed, a byte from 0x80 up would be negative and c >> 4 no index into
            // the digits; the cast prevents that.
            unsigned char c = static_cast<unsigned char>(*s);
            if (c == '"' || c == '\\') {
                put('\\');
                put(static_cast<char>(c));
            } else if (c < 0x20 || c > 0x7e) {
                put("\\u00");
                put(kHexDigits[c >> 4]);
                put(kHexDigits[c & 0xf]);
            } else {
                put(static_cast<char>(c));
            }
        }
        put('"');
    }
    // Writes the comma in front of the key, so it cannot begin an object. The first key of a line
    // is therefore spelled out by hand.
    void key(const char* name) {
        put(",\"");
        put(name);
        put("\":");
    }
    size_t end() {
        text[at++] = '\n';
        return at;
    }
};

// Writes the fields that all events share and leaves the object open. The returned cursor stands
// after the node, ready for the next key().
Line begin(char* out, const Stamp& stamp, const char* op, HubNode node) {
    Line line{out, 0};
    line.put("{\"seq\":");
    line.unsignedNumber(stamp.seq);
    if (stamp.dropped != 0) {
        line.key("dropped");
        line.unsignedNumber(stamp.dropped);
    }
    line.key("t_us");
    line.unsignedNumber(stamp.micros);
    line.key("dur_us");
    line.unsignedNumber(stamp.durMicros);
    line.key("pid");
    line.number(stamp.process);
    line.key("tid");
    line.number(stamp.thread);
    line.key("op");
    line.quoted(op);
    line.key("node");
    line.quoted(nodePath(node));
    return line;
}

void outcome(Line& line, int result, int error) {
    line.key("result");
    line.number(result);
    // For other results `error` is ignored and the field left out.
    if (result != -1) return;
    line.key("errno");
    const char* name = errnoName(error);
    if (name != nullptr) {
        line.quoted(name);
    } else {
        // A number without a name is still quoted, so "errno" is a string in either case and
        // errnoFromName() can read both forms.
        line.put('"');
        line.number(error);
        line.put('"');
    }
}

// An existence test or an open: the call's argument by its names, then
// the outcome.
size_t namedEvent(char* out, const Stamp& stamp, const char* op, HubNode node, const char* key,
                  const char* names, int result, int error) {
    Line line = begin(out, stamp, op, node);
    line.key(key);
    line.quoted(names);
    outcome(line, result, error);
    line.put('}');
    return line.end();
}

bool sameBytes(const uint8_t* a, const uint8_t* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

size_t formatUtc(char* out, uint64_t micros) {
    uint64_t seconds = micros / 1000000;
    uint64_t days = seconds / 86400;
    uint64_t inDay = seconds % 86400;
    // Civil date from days since 1970-01-01, in 400-year eras from 0000-03-01.
    uint64_t z = days + 719468;
    // An era is 400 years, 146097 days. For 2026-12-24, 20811 days after 1970, z is 740279, the
    // era 5 and the day of the era 9794.
    uint64_t era = z / 146097;
    uint64_t dayOfEra = z - era * 146097;
    // The three terms take out the leap days, so that dividing by 365 gives the year: (9794 - 6) /
    // 365 is 26.
    uint64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Years here start in March, which puts the leap day at the very end. Month lengths from March
    // on repeat every five months, or 153 days: day 298 of the year gives mp 9 and day 24.
    uint64_t mp = (5 * dayOfYear + 2) / 153;
    uint64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // mp counts from March as 0, so 9 is December, while 10 and 11 are January and February. Those
    // two belong to the next calendar year, hence the 1 added below.
    uint64_t month = mp < 10 ? mp + 3 : mp - 9;
    uint64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    uint64_t fields[] = {year % 10000, month, day, inDay / 3600, inDay / 60 % 60, inDay % 60, micros % 1000000};
    const int widths[] = {4, 2, 2, 2, 2, 2, 6};
    // The character that follows each field in turn. With 20 digits, these 7 and the NUL, 28 bytes
    // are written.
    const char after[] = "--T::.Z";
    size_t at = 0;
    for (int f = 0; f < 7; ++f) {
        // Fixed width, highest digit first, so month 3 comes out as "03".
        for (int d = widths[f] - 1; d >= 0; --d) {
            uint64_t value = fields[f];
            for (int k = 0; k < d; ++k) value /= 10;
            out[at++] = static_cast<char>('0' + value % 10);
        }
        out[at++] = after[f];
    }
    out[at] = '\0';
    return at;
}

size_t formatHeader(char* out, const char* source, unsigned presentNodes, const Origin& origin) {
    Line line{out, 0};
    line.put("{\"format\":");
    line.quoted(kFormatName);
    line.key("version");
    line.number(kFormatVersion);
    line.key("tool");
    line.quoted(AMBRIX_TOOL_VERSION);
    line.key("arch");
    line.quoted(architecture());
    line.key("source");
    line.quoted(source);
    line.key("nodes");
    line.put('[');
    bool first = true;
    for (int n = 0; n < kHubNodeCount; ++n) {
        // With no bit set the result is an empty array.
        if ((presentNodes & (1u << n)) == 0) continue;
        if (!first) line.put(',');
        line.quoted(nodePath(static_cast<HubNode>(n)));
        first = false;
    }
    line.put(']');
    line.key("tables");
    line.hex32(kTableFingerprint);
    line.key("clock");
    line.escaped(origin.clock);
    line.key("clock_start_us");
    line.unsignedNumber(origin.clockStartMicros);
    line.key("boottime_us");
    line.unsignedNumber(origin.boottimeStartMicros);
    line.key("start_utc");
    line.escaped(origin.startUtc);
    line.key("kernel");
    line.escaped(origin.kernel);
    line.key("process");
    line.escaped(origin.process);
    // Reads the first character, so an absent value must be an empty string, not a null pointer.
    // The same holds for `bootId`.
    if (origin.buildFingerprint[0] != '\0') {
        line.key("build_fingerprint");
        line.escaped(origin.buildFingerprint);
    }
    line.key("pid");
    line.number(origin.processId);
    if (origin.bootId[0] != '\0') {
        line.key("boot_id");
        line.escaped(origin.bootId);
    }
    line.put('}');
    return line.end();
}

size_t formatAccess(char* out, const Stamp& stamp, HubNode node, int mode, int result, int error) {
    char names[128];
    formatAccessMode(mode, names, sizeof names);
    return namedEvent(out, stamp, "access", node, "mode", names, result, error);
}

size_t formatOpen(char* out, const Stamp& stamp, HubNode node, int flags, int result, int error) {
    char names[128];
    formatOpenFlags(flags, names, sizeof names);
    return namedEvent(out, stamp, "open", node, "flags", names, result, error);
}

size_t formatIoctl(char* text, const Stamp& stamp, HubNode node, uint32_t code, const uint8_t* in,
                   const uint8_t* out, size_t length, int result, int error) {
    // Two 255-byte buffers in hex take 1020 characters, which leaves 516 of the line for
    // everything else.
    Line line = begin(text, stamp, "ioctl", node);
    line.key("code");
    line.hex32(code);
    line.key("name");
    line.quoted(requestName(node, code));
    line.key("in");
    line.hex(in, length);
    line.key("out");
    // The marker cannot be mistaken for data, because 'u' is no hex digit. A buffer of length 0
    // also counts as unchanged.
    if (sameBytes(in, out, length)) {
        line.quoted(kUnchanged);
    } else {
        line.hex(out, length);
    }
    outcome(line, result, error);
    line.put('}');
    return line.end();
}

}  // namespace trace
