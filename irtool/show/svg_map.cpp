/*
 * Draws a block's layout as an SVG grid of 16 bytes to a row: alone, with one block's values, or
 * with the changes between two. The three public functions hand different blocks to render, which
 * has fieldBoxes draw each field from blockFields and then stacks the legend below. Paint, label
 * and tooltip come from the field's kind and index, so the legend must number members just as
 * shortLabel does. Heading and body are built as separate strings, because the body moves down by
 * the height of the `about` lines.
 */
#include "show/svg_map.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "show/block_fields.h"
#include "names.h"
#include "numbers.h"
#include "show/xml_text.h"

namespace ambrix_ir {

namespace {

constexpr int kColumns = 16;
constexpr int kCellWidth = 52;
constexpr int kCellHeight = 34;
constexpr int kGridLeft = 56;
constexpr int kGridTop = 72;
constexpr int kGridWidth = kColumns * kCellWidth;
// Sixteen rows as well: 16 * 16 cells hold the 255 bytes with one to spare.
constexpr int kGridHeight = kColumns * kCellHeight;
constexpr int kWidth = kGridLeft + kGridWidth + 24;
constexpr int kLegendRow = 17;

struct Paint {
    // A colour, or a reference to one of the patterns render defines; the ids must match those in
    // its defs.
    const char* fill;
    const char* text;
    // Null for the channels, whose legend text render makes from the channel's name.
    const char* legend;
};
// One per LED channel in block order, then the globals and the header.
constexpr Paint kChannelPaint[kChannelCount] = {
    {"#3b6fb6", "#ffffff", nullptr},
    {"#d9661f", "#ffffff", nullptr},
    {"#3a9a4a", "#ffffff", nullptr},
    {"#8e5bb5", "#ffffff", nullptr},
};
constexpr Paint kGlobalPaint = {"#e8c33a", "#000000", "global members"};
constexpr Paint kHeaderPaint = {"#6b6b6b", "#ffffff", "header"};
constexpr Paint kGapPaint = {"url(#gap)", "#b01c1c", "gap byte (kept as read)"};
constexpr Paint kUntouchedPaint = {"url(#untouched)", "#777777",
                                   "untouched by uploads"};

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// NOLINTNEXTLINE(cert-dcl50-cpp): printf's own form, so the compiler checks each format
std::string format(const char* pattern, ...) {
    // Anything past 511 characters is cut off without an error, so text of open length, such as
    // the lines in `about`, is joined on outside this call.
    char text[512];
    va_list arguments;
    va_start(arguments, pattern);
    vsnprintf(text, sizeof(text), pattern, arguments);
    va_end(arguments);
    return text;
}

const Paint& paintOf(const Field& field) {
    switch (field.kind) {
        case FieldKind::Header: return kHeaderPaint;
        case FieldKind::Gap: return kGapPaint;
        case FieldKind::Untouched:
        case FieldKind::UnknownArea: return kUntouchedPaint;
        case FieldKind::Member: break;
    }
    // Value indexes run through the channels first, kLedMemberCount to each, and then the globals.
    // Division therefore gives the channel, and the remainder, in shortLabel, the member within
    // it.
    size_t ledValues = kChannelCount * kLedMemberCount;
    return field.index < ledValues ? kChannelPaint[field.index / kLedMemberCount] : kGlobalPaint;
}

// Short labels: LED members by their number in the channel (the same in
// every channel, told apart by colour), globals as g1..., header fields as
// h1...; the legend spells them out.
std::string shortLabel(const Field& field) {
    size_t ledValues = kChannelCount * kLedMemberCount;
    switch (field.kind) {
        case FieldKind::Header: return "h" + std::to_string(field.index + 1);
        case FieldKind::Gap: return "gap";
        case FieldKind::Member:
            return field.index < ledValues ? std::to_string(field.index % kLedMemberCount + 1)
                                           : "g" + std::to_string(field.index - ledValues + 1);
        case FieldKind::Untouched:
        case FieldKind::UnknownArea: break;
    }
    // An empty label makes fieldBoxes draw no text for an untouched run.
    return "";
}

std::string tooltip(const Field& field) {
    std::string bytes = field.width == 1 ? "byte " : "bytes ";
    bytes += byteRange(field.offset, field.width);
    switch (field.kind) {
        case FieldKind::Gap: return "gap byte " + std::to_string(field.offset) +
                                    ": skipped by the layout, goes back to the hub as read";
        case FieldKind::Untouched:
        case FieldKind::UnknownArea:
            return "untouched " + bytes + ": no upload writes them";
        case FieldKind::Header:
        case FieldKind::Member: break;
    }
    return field.name() + ": " + bytes + ", " + std::to_string(field.width) +
           (field.width == 1 ? " byte" : " bytes");
}

// What a box shows besides its label: its value, or for a diff its old and
// new value and whether they differ.
struct Shown {
    std::string value;  // "" for none
    bool changed = false;
    bool dimmed = false;  // a diff's unchanged field
};

std::string valueText(const Field& field, const stm401_ir_config& block) {
    if (field.kind == FieldKind::Header || field.kind == FieldKind::Member) {
        uint32_t value = field.value(block);
        return field.kind == FieldKind::Header && field.width > 1 ? hex(value, field.width)
                                                                  : std::to_string(value);
    }
    // An empty string means the field has no value of its own; render then has to compare the
    // bytes to see a change.
    return "";
}

// Bytes outside a field differ or not as a run.
bool bytesDiffer(const Field& field, const stm401_ir_config& a, const stm401_ir_config& b) {
    const uint8_t* x = blockBytes(&a);
    const uint8_t* y = blockBytes(&b);
    for (size_t i = field.offset; i < field.offset + field.width; ++i) {
        if (x[i] != y[i]) return true;
    }
    return false;
}

// Offset 18 is column 2 of row 1: x = 56 + 2 * 52 = 160 and, in cellY, y = 72 + 34 = 106.
int cellX(size_t offset) { return kGridLeft + static_cast<int>(offset % kColumns) * kCellWidth; }
int cellY(size_t offset) { return kGridTop + static_cast<int>(offset / kColumns) * kCellHeight; }

// A box's border without the sides on which its field goes on.
std::string outline(int x, int y, int w, bool openLeft, bool openRight) {
    int right = x + w, bottom = y + kCellHeight;
    if (!openLeft && !openRight) return format("M%d,%d H%d V%d H%d Z", x, y, right, bottom, x);
    // Goes on to the right: drawn from the top right corner round the left side and back, so that
    // the right side stays bare.
    if (!openLeft) return format("M%d,%d H%d V%d H%d", right, y, x, bottom, right);
    // Goes on from the left: the same path mirrored.
    if (!openRight) return format("M%d,%d H%d V%d H%d", x, y, right, bottom, x);
    // A middle part has just its top and bottom lines.
    return format("M%d,%d H%d M%d,%d H%d", x, y, right, x, bottom, right);
}

// A field as one box per grid row it covers. A box that goes on in the
// next row is left open on that side, so the parts read as one field.
std::string fieldBoxes(const Field& field, const Shown& shown) {
    const Paint& paint = paintOf(field);
    std::string title = tooltip(field);
    if (!shown.value.empty()) title += " = " + shown.value;
    std::string svg = format("<g%s>\n<title>", shown.dimmed ? " opacity=\"0.45\"" : "") +
                      xmlEscaped(title) + "</title>\n";
    std::string label = shortLabel(field);
    size_t offset = field.offset;
    size_t end = field.offset + field.width;
    // A first pass finds the part with the most cells, where the value will stand. On a tie the
    // first one keeps it: a four-byte field at offset 30 has parts 30-31 and 32-33, and its value
    // goes into 30-31.
    size_t widestStart = offset, widest = 0;
    for (size_t at = offset; at < end;) {
        // For offset 30, (30 / 16 + 1) * 16 = 32 is the start of the next row; a field that ends
        // sooner ends the part.
        size_t partEnd = std::min(end, (at / kColumns + 1) * kColumns);
        if (partEnd - at > widest) {
            widest = partEnd - at;
            widestStart = at;
        }
        at = partEnd;
    }
    std::string border = shown.changed ? "#d00000" : "#222222";
    const char* strokeWidth = shown.changed ? "3.5" : "1.5";
    while (offset < end) {
        size_t rowEnd = (offset / kColumns + 1) * kColumns;
        size_t partEnd = end < rowEnd ? end : rowEnd;
        int x = cellX(offset), y = cellY(offset);
        int w = static_cast<int>(partEnd - offset) * kCellWidth;
        // With offset 30 and width 4 the first part is open on the right, the second on the left.
        bool openLeft = offset != field.offset, openRight = partEnd != end;
        svg += format("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"/>\n", x, y,
                      w, kCellHeight, paint.fill);
        // The border is a path of its own over the filled rectangle, because a rectangle's stroke
        // would close all four sides.
        svg += format("<path d=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"%s\"/>\n",
                      outline(x, y, w, openLeft, openRight).c_str(), border.c_str(), strokeWidth);
        // The label stands in every part, so that the part after a row's
        // end still says whose it is; the value once, in the widest.
        bool widestPart = offset == widestStart;
        // With a value, the label moves to the top of the box at y + 11 and the value stands below
        // it at y + 27; without one the label is centred.
        if (!shown.value.empty()) {
            if (!label.empty()) {
                svg += format("<text x=\"%d\" y=\"%d\" fill=\"%s\" text-anchor=\"middle\" "
                              "font-size=\"9\">%s</text>\n",
                              x + w / 2, y + 11, paint.text, label.c_str());
            }
            if (widestPart) {
                // Font size to fit the box: about 0.6 em a character.
                int size =
                    static_cast<int>((w - 6) / (0.6 * static_cast<double>(shown.value.size())));
                // Kept between 6 and 12. A one-byte box has 52 - 6 = 46 to fill: "255" would come
                // to 25 and gets 12. "10 → 200" counts as 10, since the arrow is three bytes in
                // UTF-8, and gets 7.
                size = std::max(6, std::min(12, size));
                if (shown.changed) {
                    // The new value on a dark band, legible on every channel's colour.
                    svg += format("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"14\" "
                                  "fill=\"#a00000\"/>\n", x + 3, y + 17, w - 6);
                }
                svg += format("<text x=\"%d\" y=\"%d\" fill=\"%s\" text-anchor=\"middle\" "
                              "font-size=\"%d\" font-weight=\"%s\">%s</text>\n",
                              x + w / 2, y + 27, shown.changed ? "#ffffff" : paint.text, size,
                              shown.changed ? "bold" : "normal", xmlEscaped(shown.value).c_str());
            }
        } else if (!label.empty()) {
            svg += format("<text x=\"%d\" y=\"%d\" fill=\"%s\" text-anchor=\"middle\" "
                          "dominant-baseline=\"central\"%s>%s</text>\n",
                          x + w / 2, y + kCellHeight / 2, paint.text,
                          field.kind == FieldKind::Gap ? " font-size=\"10\"" : "", label.c_str());
        }
        offset = partEnd;
    }
    return svg + "</g>\n";
}

std::string legendSwatch(int x, int y, const Paint& paint, const std::string& text) {
    // y is the text's baseline, and the swatch reaches from 11 above it to 3 below. The text goes
    // in as it stands, so it must hold no XML markup characters.
    return format("<rect x=\"%d\" y=\"%d\" width=\"22\" height=\"14\" fill=\"%s\" "
                  "stroke=\"#222222\"/>\n<text x=\"%d\" y=\"%d\">%s</text>\n",
                  x, y - 11, paint.fill, x + 30, y, text.c_str());
}

// Names in columns under a heading; returns the y below them.
int legendList(std::string& svg, int y, const std::string& heading,
               const std::vector<std::string>& names, int columns, int columnWidth) {
    svg += format("<text x=\"%d\" y=\"%d\" font-weight=\"bold\">%s</text>\n", kGridLeft, y,
                  heading.c_str());
    y += kLegendRow + 2;
    // Rounded up, and filled column by column: 7 names in 3 columns take 3 rows, and the fifth
    // lands in column 1, row 1, counted from 0. With no names rows is 0, but the loop that divides
    // by it does not run.
    int rows = (static_cast<int>(names.size()) + columns - 1) / columns;
    for (size_t i = 0; i < names.size(); ++i) {
        int column = static_cast<int>(i) / rows, row = static_cast<int>(i) % rows;
        svg += format("<text x=\"%d\" y=\"%d\">%s</text>\n", kGridLeft + column * columnWidth,
                      y + row * kLegendRow, names[i].c_str());
    }
    return y + rows * kLegendRow + 12;
}

// The map; with `after`, each field's value, and with `before` too, the
// fields that differ marked with old -> new.
std::string render(int version, TuningLayout layout, const stm401_ir_config* before,
                   const stm401_ir_config* after, const std::vector<std::string>& about) {
    std::vector<Field> fields = blockFields(layout);
    std::string body;

    // `before` must come with `after`, which the loop over the fields reads through whenever
    // `before` is set.
    std::string title = std::string(before != nullptr ? "Changes to the" : after != nullptr ? "Values of the" : "The") +
                        " IR configuration block, " + layoutLabel(version, layout);
    std::string subtitle = before != nullptr
        ? "changed fields outlined in red, old \u2192 new; hover over a box for its field"
        : "255 bytes, 16 to a row; hover over a box for its field";
    body += format("<text x=\"%d\" y=\"28\" font-size=\"17\" font-weight=\"bold\">%s</text>\n",
                   kGridLeft, title.c_str());
    body += format("<text x=\"%d\" y=\"48\" fill=\"#555555\">%s</text>\n", kGridLeft,
                   subtitle.c_str());
    // What it was drawn from, under the title; the grid and the rest below.
    std::string heading = body;
    // From here on body is drawn as though `about` were empty; the translate at the end moves it
    // below those lines.
    body.clear();
    int aboutY = 48;
    for (const std::string& line : about) {
        aboutY += kLegendRow + 1;
        heading += format("<text x=\"%d\" y=\"%d\" fill=\"#333333\">", kGridLeft, aboutY) +
                  xmlEscaped(line) + "</text>\n";
    }
    // Each line takes 18, and 6 more part them from the grid: two lines give 36 + 6 = 42, none
    // gives 0.
    const int shift = aboutY - 48 + (about.empty() ? 0 : 6);
    for (int column = 0; column < kColumns; ++column) {
        body += format("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" fill=\"#555555\">+%d</text>\n",
                       kGridLeft + column * kCellWidth + kCellWidth / 2, kGridTop - 8, column);
    }
    for (int row = 0; row < kColumns; ++row) {
        body += format("<text x=\"%d\" y=\"%d\" text-anchor=\"end\" dominant-baseline=\"central\" "
                       "fill=\"#555555\">%d</text>\n",
                       kGridLeft - 8, kGridTop + row * kCellHeight + kCellHeight / 2,
                       row * kColumns);
    }
    // The cell after the last byte: a block has 255 of them.
    body += format("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" "
                   "stroke=\"#bbbbbb\" stroke-dasharray=\"4 3\"/>\n",
                   cellX(kIrConfigSize), cellY(kIrConfigSize), kCellWidth, kCellHeight);
    size_t changedCount = 0;
    for (const Field& field : fields) {
        Shown shown;
        if (after != nullptr) shown.value = valueText(field, *after);
        if (before != nullptr) {
            std::string old = valueText(field, *before);
            // Gap and untouched fields have an empty value in both blocks, so only their bytes can
            // tell.
            shown.changed = old != shown.value || bytesDiffer(field, *before, *after);
            shown.dimmed = !shown.changed;
            // A changed field without a value keeps an empty text and shows its change by the red
            // outline alone.
            if (shown.changed && !old.empty()) shown.value = old + " \u2192 " + shown.value;
            changedCount += shown.changed ? 1u : 0u;
        }
        body += fieldBoxes(field, shown);
    }
    // Added after the loop, which does the counting; it stands on the subtitle's line, ending at
    // the grid's right edge.
    if (before != nullptr) {
        heading += format("<text x=\"%d\" y=\"48\" fill=\"#a00000\" text-anchor=\"end\">%zu field%s "
                         "changed</text>\n",
                         kGridLeft + kGridWidth, changedCount, changedCount == 1 ? "" : "s");
    }

    int y = kGridTop + kGridHeight + 34;
    // A quarter of the grid, 208, for each swatch; the second row has exactly four.
    const int swatchColumn = kGridWidth / 4;
    for (size_t c = 0; c < kChannelCount; ++c) {
        body += legendSwatch(kGridLeft + static_cast<int>(c) * swatchColumn, y, kChannelPaint[c],
                             std::string("LED channel ") + kChannelMembers[c]);
    }
    y += kLegendRow + 6;
    const Paint* others[] = {&kGlobalPaint, &kHeaderPaint, &kGapPaint, &kUntouchedPaint};
    for (size_t i = 0; i < std::size(others); ++i) {
        body += legendSwatch(kGridLeft + static_cast<int>(i) * swatchColumn, y, *others[i],
                             others[i]->legend);
    }
    y += kLegendRow + 16;

    std::vector<std::string> led, globals, header;
    for (size_t m = 0; m < kLedMemberCount; ++m) {
        // The position in the table is the number shortLabel writes in the boxes, so these lists
        // must keep table order.
        led.push_back(std::to_string(m + 1) + "  " + kLedMembers[m].javaName + " (" +
                      std::to_string(kLedMembers[m].width) + ")");
    }
    for (size_t g = 0; g < kGlobalMemberCount; ++g) {
        globals.push_back("g" + std::to_string(g + 1) + "  " + kGlobalMembers[g].javaName + " (" +
                          std::to_string(kGlobalMembers[g].width) + ")");
    }
    for (size_t h = 0; h < std::size(kHeaderFields); ++h) {
        header.push_back("h" + std::to_string(h + 1) + "  " + kHeaderFields[h].name + " (" +
                         std::to_string(kHeaderFields[h].width) + ")");
    }
    // Each call returns where the next heading starts, so the order of the three calls is their
    // order on the page.
    y = legendList(body, y, "LED channel members, numbered alike in every channel (width in bytes)",
                   led, 2, kGridWidth / 2);
    y = legendList(body, y, "global members", globals, 3, kGridWidth / 3);
    y = legendList(body, y, "header", header, 4, kGridWidth / 4);

    // The body moves down by shift, so the image must grow by as much or the end of the legend
    // would be cut off.
    y += shift;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                  "viewBox=\"0 0 %d %d\" font-family=\"DejaVu Sans, Verdana, sans-serif\" "
                  "font-size=\"12\">\n",
                  kWidth, y, kWidth, y);
    // The title and the `about` lines are repeated as one escaped description, which is not drawn.
    std::string description = title;
    for (const std::string& line : about) description += "\n" + line;
    svg += "<desc>" + xmlEscaped(description) + "</desc>\n";
    // The fills url(#gap) and url(#untouched) look these ids up; without them those boxes would
    // lose their hatching.
    svg += "<defs>\n"
           "<pattern id=\"gap\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
           "patternTransform=\"rotate(45)\"><rect width=\"8\" height=\"8\" fill=\"#ffffff\"/>"
           "<rect width=\"3\" height=\"8\" fill=\"#e8a0a0\"/></pattern>\n"
           "<pattern id=\"untouched\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
           "patternTransform=\"rotate(-45)\"><rect width=\"8\" height=\"8\" fill=\"#f2f2f2\"/>"
           "<rect width=\"2\" height=\"8\" fill=\"#d4d4d4\"/></pattern>\n"
           "</defs>\n";
    // Comes before all else that is drawn, since SVG paints in document order and a later
    // background would cover the map.
    svg += format("<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n", kWidth, y);
    return svg + heading + format("<g transform=\"translate(0 %d)\">\n", shift) + body +
           "</g>\n</svg>\n";
}

}  // namespace

std::string svgMap(int version, TuningLayout layout, const std::vector<std::string>& about) {
    // With no block to read, the version has to be passed in and the boxes hold labels only.
    return render(version, layout, nullptr, nullptr, about);
}

std::string svgValueMap(const stm401_ir_config& block, TuningLayout layout,
                        const std::vector<std::string>& about) {
    return render(block.config_version, layout, nullptr, &block, about);
}

std::string svgDiffMap(const stm401_ir_config& before, const stm401_ir_config& after,
                       TuningLayout layout, const std::vector<std::string>& about) {
    // Both blocks are read in the one layout, and the title names the version of `after`.
    return render(after.config_version, layout, &before, &after, about);
}

}  // namespace ambrix_ir
