// Numbers as people type them (decimal or 0x hex) and as the tool shows them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

namespace ambrix_ir {

// A decimal or 0x-prefixed hexadecimal number without sign; nullopt when
// `text` is anything else or exceeds 2^63 - 1.
std::optional<int64_t> parseNumber(std::string_view text);

// A sequence number as trace show writes it (#8): decimal digits, from 1.
// nullopt for anything else: a sign, a space, 0x, 0 or more than 2^63 - 1.
std::optional<uint64_t> parseSequence(std::string_view text);

// "0x2c", "0x0102": two hex digits per byte of `width`.
std::string hex(uint64_t value, size_t width);

// Bytes as "ff 07 00", two hex digits each.
std::string hexBytes(const uint8_t* bytes, size_t count);

// Text safe to quote in a message: printable ASCII kept, anything else as
// \xNN, cut to `limit` characters with "..." after.
std::string quotedText(std::string_view text, size_t limit = 40);

}  // namespace ambrix_ir
