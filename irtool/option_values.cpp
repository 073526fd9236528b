/*
 * Builds the CLI11 validators that check option values during parsing. Each one wraps a function
 * that returns an empty string to accept the value, or the words of the refusal. The two number
 * validators also rewrite the accepted text in plain decimal, so whatever converts it next meets
 * one form only.
 */
#include "option_values.h"

#include "numbers.h"
#include "suggest.h"

namespace ambrix_ir {

namespace {

std::string rangeText(int64_t least, int64_t most) {
    // INT64_MAX stands for no upper bound, being also the largest number parseNumber returns.
    if (most == INT64_MAX) return "from " + std::to_string(least) + " up";
    return "from " + std::to_string(least) + " to " + std::to_string(most);
}

}  // namespace

CLI::Validator wholeNumber(int64_t least, int64_t most) {
    return CLI::Validator(
        [least, most](std::string& text) -> std::string {
            std::optional<int64_t> number = parseNumber(text);
            if (!number || *number < least || *number > most) {
                return quotedText(text) + " is not a whole number " + rangeText(least, most) +
                       " (decimal or 0x)";
            }
            // "0x10" goes on as "16" and "007" as "7". The change reaches the option only through
            // Option::transform; Option::check throws it away.
            text = std::to_string(*number);
            return "";
        },
        "", kWholeNumberCheck);
}

CLI::Validator sequenceNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::optional<uint64_t> seq = parseSequence(text);
            if (!seq) {
                return quotedText(text) + " is not a sequence number (decimal digits; sequence "
                                          "numbers start at 1, as trace show numbers exchanges)";
            }
            text = std::to_string(*seq);
            return "";
        },
        "", kSequenceCheck);
}

CLI::Validator oneOf(const std::vector<std::string>& choices) {
    // Two forms of the same list: "packed,aligned" goes in braces into the help, "packed, aligned"
    // into the refusal.
    std::string braces, list;
    for (const std::string& choice : choices) {
        braces += (braces.empty() ? "" : ",") + choice;
        list += (list.empty() ? "" : ", ") + choice;
    }
    // Captures copies, since the validator is called after oneOf has returned and the caller's
    // vector may be gone.
    return CLI::Validator(
        [choices, list](std::string& text) -> std::string {
            for (const std::string& choice : choices) {
                if (text == choice) return "";
            }
            return quotedText(text) + " is not one of " + list + didYouMean(text, choices);
        },
        "{" + braces + "}");
}

CLI::Validator nonEmpty() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return text.empty() ? "\"\" is empty; the option needs a value" : "";
        },
        "", "non-empty");
}

}  // namespace ambrix_ir
