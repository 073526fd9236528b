// What the JSON readers of the tool (tuning files, limits files) share:
// strict parsing, short quotes of bad values, integers in a range. Errors
// are TuningFileError, which each reader words as its own.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "files/tuning_file.h"

namespace ambrix_ir {

// nlohmann keeps the last of two equal keys without a word; a file that
// names a member twice is refused instead.
nlohmann::json parseStrictly(std::string_view text);

// The value as compact JSON, cut short; a value nested deeper than the
// stack goes is not walked whole.
std::string shown(const nlohmann::json& value);

// "an object", "a string", ...
const char* typeName(const nlohmann::json& value);

// An integer given as a JSON integer or a "0x..." string, within [low,
// high]; `where` and `range` go into the error.
int64_t integer(const nlohmann::json& value, const std::string& where, int64_t low, int64_t high,
                const char* range);

}  // namespace ambrix_ir
