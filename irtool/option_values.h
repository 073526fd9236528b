// What an option's value may be, checked as the command line is parsed and
// refused in the tool's words: the parser puts the option's name first,
// these say what was given and what the option takes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace ambrix_ir {

// The validators' names, by which a reader of the command table (its
// tests) tells what an option takes; a choice says it in its type,
// "LAYOUT:{packed,aligned}".
constexpr char kWholeNumberCheck[] = "whole number";
constexpr char kSequenceCheck[] = "sequence number";

// A whole number from `least` to `most`, decimal or 0x, without sign;
// passed on in decimal. For `Option::transform`.
CLI::Validator wholeNumber(int64_t least, int64_t most);

// A trace's sequence number (parseSequence), passed on in decimal. For
// `Option::transform`.
CLI::Validator sequenceNumber();

// One of `choices`, as typed; a near miss gets "did you mean". Its
// description, "{packed,aligned}", lists them in the help.
CLI::Validator oneOf(const std::vector<std::string>& choices);

// Anything but the empty text: what every option that takes a value has.
CLI::Validator nonEmpty();

}  // namespace ambrix_ir
