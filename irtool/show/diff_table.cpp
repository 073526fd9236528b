/*
 * Compares any number of inputs member by member and prints the members on which they disagree.
 * Each input is loaded into values indexed by header field and by tuning value, so inputs of
 * different layouts line up by member and not by byte offset. The rows are built once, in that
 * order, and then written as JSON or as a text table. A difference ends the call with a ToolError,
 * but only after the output is written.
 */
#include "show/diff_table.h"

#include <algorithm>
#include <ostream>

#include <nlohmann/json.hpp>

#include "errors.h"
#include "files/member_values.h"
#include "names.h"
#include "numbers.h"

namespace ambrix_ir {

namespace {

struct Row {
    std::string name;
    std::vector<std::optional<int64_t>> values;  // one per input; nullopt: not given
    bool hexValues;
};

std::string cell(const Row& row, size_t input) {
    const std::optional<int64_t>& value = row.values[input];
    if (!value) return "-";
    // Header words are shown at four bytes, whatever their own width.
    return row.hexValues ? hex(static_cast<uint64_t>(*value), 4) : std::to_string(*value);
}

// Two inputs that both give the member and disagree; one that leaves it
// out says nothing about it.
bool differs(const Row& row) {
    std::optional<int64_t> seen;
    for (const std::optional<int64_t>& value : row.values) {
        if (!value) continue;
        if (seen && *seen != *value) return true;
        // Comparing with the last value seen is enough, since the earlier ones were equal to it:
        // 5, none, 5 is no difference, while 5, none, 6 is one.
        seen = value;
    }
    return false;
}

}  // namespace

void diffTable(const std::vector<std::string>& inputs, const LayoutOptions& options, bool json,
               ToolIo& io) {
    // Standard input can be read through only once, so this is refused before any input is loaded.
    if (std::count(inputs.begin(), inputs.end(), "-") > 1) {
        throw badInput("only one input can be standard input");
    }
    std::vector<MemberValues> read;
    read.reserve(inputs.size());
    for (const std::string& input : inputs) read.push_back(loadMemberValues(input, options, io));

    std::vector<Row> rows;
    for (size_t h = 0; h < kHeaderFieldCount; ++h) {
        Row row{kHeaderFields[h].name, {}, kHeaderFields[h].width > 1};
        for (const MemberValues& values : read) {
            row.values.push_back(values.header[h] ? std::optional<int64_t>(*values.header[h])
                                                  : std::nullopt);
        }
        if (differs(row)) rows.push_back(row);
    }
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        Row row{memberName(i), {}, false};
        for (const MemberValues& values : read) row.values.push_back(values.values[i]);
        if (differs(row)) rows.push_back(row);
    }

    auto layoutText = [](const MemberValues& values) {
        if (values.isTuning) return "version " + std::to_string(values.version) + ", by member";
        return values.layout ? layoutLabel(values.version, *values.layout)
                             : "version " + std::to_string(values.version) + ", unknown tuning area";
    };
    if (json) {
        nlohmann::ordered_json report;
        nlohmann::ordered_json& columns = report["inputs"] = nlohmann::ordered_json::array();
        for (const MemberValues& values : read) {
            columns.push_back({{"input", values.name}, {"read", values.label},
                               {"layout", layoutText(values)}});
        }
        // columns is not used past this point: ordered_json keeps its members in a vector, so
        // adding a key can move the ones before it.
        nlohmann::ordered_json& list = report["rows"] = nlohmann::ordered_json::array();
        for (const Row& row : rows) {
            nlohmann::ordered_json cells = nlohmann::ordered_json::array();
            for (const std::optional<int64_t>& value : row.values) {
                // null for a member the input does not give; numbers stay decimal even where the
                // table shows hex.
                cells.push_back(value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json());
            }
            list.push_back({{"member", row.name}, {"values", cells}});
        }
        io.out << report.dump(2) << "\n";
    } else {
        Style style{io.colour};
        for (const MemberValues& values : read) {
            io.out << style.bold(values.label) << ", " << layoutText(values) << "\n";
        }
        if (!rows.empty()) {
            // widths[0] is the member column, at least 6 for its heading; input c has widths[c +
            // 1].
            std::vector<size_t> widths{6};
            for (const Row& row : rows) widths[0] = std::max(widths[0], row.name.size());
            for (size_t c = 0; c < read.size(); ++c) {
                size_t width = read[c].name.size();
                for (const Row& row : rows) width = std::max(width, cell(row, c).size());
                widths.push_back(width);
            }
            auto line = [&](const std::string& first, auto&& column) {
                // No text is longer than its column's width, or this unsigned subtraction would
                // wrap.
                std::string text = first + std::string(widths[0] - first.size() + 2, ' ');
                for (size_t c = 0; c < read.size(); ++c) {
                    std::string value = column(c);
                    // The last column gets no trailing spaces.
                    text += value + (c + 1 < read.size() ? std::string(widths[c + 1] - value.size() + 2, ' ') : "");
                }
                return text;
            };
            io.out << style.bold(line("member", [&](size_t c) { return read[c].name; })) << "\n";
            for (const Row& row : rows) {
                io.out << line(row.name, [&](size_t c) { return cell(row, c); }) << "\n";
            }
        } else if (io.outIsTerminal) {
            // Off a terminal the lines naming the inputs stand alone.
            io.out << "no member differs\n";
        }
    }
    if (!rows.empty()) throw ToolError(kExitDiffer, "");
}

}  // namespace ambrix_ir
