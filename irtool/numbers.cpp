/*
 * Reads unsigned numbers strictly and formats numbers, bytes and quoted text for messages.
 * parseNumber does the reading for both bases, and parseSequence narrows what it accepts to
 * decimal digits from 1 up. A text is taken whole or refused: one stray character gives nullopt.
 */
#include "numbers.h"

#include <stdio.h>

namespace ambrix_ir {

namespace {

int digitValue(char c, int base) {
    // 99 lies above both bases, so one comparison refuses strays as well as hex letters in a
    // decimal number, where 'a' is 10.
    int value = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f'   ? c - 'a' + 10
              : c >= 'A' && c <= 'F'   ? c - 'A' + 10
                                       : 99;
    return value < base ? value : -1;
}

}  // namespace

std::optional<int64_t> parseNumber(std::string_view text) {
    int base = 10;
    // A bare "0x" is too short to count as a prefix; it is read as decimal and refused at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    constexpr uint64_t kLimit = INT64_MAX;
    uint64_t value = 0;
    for (char c : text) {
        int digit = digitValue(c, base);
        if (digit < 0) return std::nullopt;
        // Tested before multiplying, so value never overflows. With value 922337203685477580 in
        // base 10, a last digit 7 just fits (2^63 - 1) and 8 is refused.
        if (value > (kLimit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
            return std::nullopt;
        }
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return static_cast<int64_t>(value);
}

std::optional<uint64_t> parseSequence(std::string_view text) {
    // Keeps out the 0x form that parseNumber would take. Empty text passes this test and is
    // refused by parseNumber.
    if (text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::optional<int64_t> number = parseNumber(text);
    if (!number || *number < 1) return std::nullopt;
    return static_cast<uint64_t>(*number);
}

std::string hex(uint64_t value, size_t width) {
    char text[24];
    snprintf(text, sizeof(text), "0x%0*llx", static_cast<int>(2 * width),
             static_cast<unsigned long long>(value));
    return text;
}

std::string hexBytes(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xf];
    }
    return text;
}

std::string quotedText(std::string_view text, size_t limit) {
    std::string out = "\"";
    size_t shown = 0;
    for (char c : text) {
        // The limit counts characters of the input, so an escape such as \x0a counts as one. The
        // dots appear only when a further character was left out.
        if (shown == limit) {
            out += "...";
            break;
        }
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '"' && c != '\\') {
            out += c;
        } else {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\x%02x", u);
            out += escaped;
        }
        ++shown;
    }
    return out + "\"";
}

}  // namespace ambrix_ir
