// map, which and where: the layouts themselves, no block needed.
#include <algorithm>
#include <iterator>
#include <ostream>

#include "show/block_fields.h"
#include "commands.h"
#include "errors.h"
#include "names.h"
#include "numbers.h"
#include "suggest.h"
#include "show/svg_map.h"

namespace ambrix_ir {

namespace {

// Shows where the fields of a tuning block lie: one layout as a table or SVG picture, the field
// that holds a given byte, or the place of a named member. The table and the byte lookup walk the
// fields blockFields gives for a layout; the member lookup filters those same fields through
// fieldsNamed. Both lookups answer once per entry of kBlockLayouts, with labels padded to a common
// width. The text is built whole before it goes to io.out, so bad input throws before any of it is
// printed.
std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string rightAligned(const std::string& text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// "version 6", "version 7 packed (stm401)", "version 7 aligned (kovish)".
std::string shortLabel(const BlockLayout& view) {
    if (view.version == kFirstKnownVersion) return "version " + std::to_string(view.version);
    return "version " + std::to_string(view.version) + " " + layoutName(view.layout) + " (" +
           hubsOfLayout(view.layout) + ")";
}

// Measures the longest label in kBlockLayouts, so the text after the label starts in the same
// column for each layout, and a longer label widens the column by itself.
size_t labelWidth() {
    size_t width = 0;
    for (const BlockLayout& view : kBlockLayouts) width = std::max(width, shortLabel(view).size());
    return width;
}

// Version 0 is a placeholder: --tuning-version is required and checked before map runs. An empty
// svg means the table alone, "-" the picture alone on standard output, and another value a file
// written besides the table.
struct MapOptions {
    int version = 0;
    LayoutOptions layout;
    std::string svg;
};

void map(const MapOptions& options, ToolIo& io) {
    TuningLayout layout =
        *chooseLayout(options.version, options.layout, "version " + std::to_string(options.version));
    if (!options.svg.empty()) {
        // No time: a layout is drawn the same whenever it is drawn.
        writeOutput(options.svg,
                    svgMap(options.version, layout,
                           {"from the tool's table of layouts: version " +
                            std::to_string(options.version) + ", the " + layoutName(layout) +
                            " layout; no block, no hub"}),
                    false, io);
        // With "-" the SVG has already gone to standard output, and a table behind it in the same
        // stream would spoil the document. With a file name the code goes on to print the table
        // too.
        if (options.svg == "-") return;
    }
    Style style{io.colour};
    std::vector<Field> fields = blockFields(layout);
    const TuningOffsets& offsets = layoutOffsets(layout);
    // offsets.end is one past the last byte of the tuning area, hence the minus 1: a start of 8
    // and an end of 200 print as "bytes 8 to 199".
    std::string text = style.bold(layoutLabel(options.version, layout) + ": tuning area bytes " +
                                  std::to_string(offsets.offset[0]) + " to " +
                                  std::to_string(offsets.end - 1)) +
                       "\n" + style.bold("offset  width  member") + "\n";
    // gaps takes one offset per Gap field, and its size is printed as the number of gap bytes, so
    // the count rests on a Gap field being one byte wide. Untouched areas are kept as ranges and
    // not counted.
    std::vector<std::string> gaps, untouched;
    size_t memberBytes = 0;
    for (const Field& field : fields) {
        std::string lead = rightAligned(std::to_string(field.offset), 6) + "  " +
                           rightAligned(std::to_string(field.width), 5) + "  ";
        switch (field.kind) {
            case FieldKind::Gap:
                gaps.push_back(std::to_string(field.offset));
                text += style.dim(lead + "/* gap */") + "\n";
                break;
            case FieldKind::Untouched:
            case FieldKind::UnknownArea: {
                std::string range = std::to_string(field.offset) + " to " +
                                    std::to_string(field.offset + field.width - 1);
                untouched.push_back(range);
                text += style.dim(lead + "/* untouched: " + range + " */") + "\n";
                break;
            }
            case FieldKind::Header:
                text += lead + field.name() + "  (header)\n";
                break;
            case FieldKind::Member:
                // Header fields are listed but not added, so the byte total in the summary covers
                // the tuning members alone.
                memberBytes += field.width;
                text += lead + field.name() + "\n";
                break;
        }
    }
    auto joined = [](const std::vector<std::string>& items) {
        std::string out;
        for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
        return out.empty() ? std::string("none") : out;
    };
    text += "\n" + std::to_string(kTuningValueCount) + " members in " +
            std::to_string(memberBytes) + " bytes; " + std::to_string(gaps.size()) +
            " gap bytes: " + joined(gaps) + "; untouched: " + joined(untouched) + "\n";
    io.out << text;
}

void which(const std::string& byteText, ToolIo& io) {
    std::optional<int64_t> parsed = parseNumber(byteText);
    if (!parsed || *parsed >= static_cast<int64_t>(kIrConfigSize)) {
        throw badInput("BYTE: " + quotedText(byteText) + " is not a byte offset (0 to 254, decimal or 0x)");
    }
    size_t offset = static_cast<size_t>(*parsed);
    std::string text = "byte " + std::to_string(offset) + " (" + hex(offset, 1) + ")\n";
    for (const BlockLayout& view : kBlockLayouts) {
        // Filled by the field that covers the byte. The scan does not stop at a match, so it
        // relies on fields not overlapping: a later match would replace the earlier answer.
        std::string what;
        for (const Field& field : blockFields(view.layout)) {
            // The range is half open: a field at 10 with width 2 covers bytes 10 and 11, and 12
            // belongs to what follows.
            if (offset < field.offset || offset >= field.offset + field.width) continue;
            switch (field.kind) {
                case FieldKind::Gap:
                    what = "gap byte: skipped by the layout, goes back to the hub as read";
                    break;
                case FieldKind::Untouched:
                case FieldKind::UnknownArea:
                    what = "untouched (" + byteRange(field.offset, field.width) +
                           "): no upload writes it";
                    break;
                case FieldKind::Header:
                case FieldKind::Member: {
                    what = field.name();
                    // The position counts from 1: byte 11 in a field at 10 with width 2 is "byte 2
                    // of 2". Little-endian makes byte 1 the least significant. A one-byte field
                    // needs neither position nor byte order.
                    if (field.width > 1) {
                        what += ", byte " + std::to_string(offset - field.offset + 1) + " of " +
                                std::to_string(field.width) + " (bytes " +
                                byteRange(field.offset, field.width) + ", little-endian)";
                    }
                    break;
                }
            }
        }
        text += "  " + padded(shortLabel(view), labelWidth()) + "  " + what + "\n";
    }
    io.out << text;
}

// The fields a member name stands for in one layout: a header field, a
// global member, a channel member (every channel's when no channel is
// given), or a whole channel.
std::vector<Field> fieldsNamed(const std::string& name, TuningLayout layout) {
    std::vector<Field> found;
    std::vector<Field> fields = blockFields(layout);
    size_t dot = name.find('.');
    std::string channelPart = dot == std::string::npos ? "" : name.substr(0, dot);
    std::string memberPart = dot == std::string::npos ? name : name.substr(dot + 1);
    int channel = findChannel(dot == std::string::npos ? name : channelPart);
    // Tried before the field loop, so a bare channel name gives one span instead of being compared
    // with field names. A dotted name goes on to the loop, where it has to equal a full field
    // name.
    if (dot == std::string::npos && channel >= 0) {
        // A whole channel: from its first member to its last, gaps inside.
        const TuningOffsets& offsets = layoutOffsets(layout);
        size_t first = channelValueIndex(static_cast<size_t>(channel), 0);
        size_t last = channelValueIndex(static_cast<size_t>(channel), kLedMemberCount - 1);
        size_t end = offsets.offset[last] + valueWidth(last);
        // end is one past the channel's last byte: with the first member at 40 and the last, of
        // width 2, at 60, end is 62 and the width 22. The entry carries the first member's index,
        // so where prints the typed name for a channel instead of asking the field.
        found.push_back({FieldKind::Member, offsets.offset[first], end - offsets.offset[first],
                         first});
        return found;
    }
    for (const Field& field : fields) {
        if (field.kind != FieldKind::Member && field.kind != FieldKind::Header) continue;
        std::string fieldName = field.name();
        bool match = fieldName == name;
        // A name without a dot is also compared with the part after a field's dot, so
        // mAmbientSelection finds that member in each channel, in the order of blockFields. Header
        // fields match by their full name alone.
        if (dot == std::string::npos && !match && field.kind == FieldKind::Member) {
            size_t fieldDot = fieldName.find('.');
            match = fieldDot != std::string::npos && fieldName.substr(fieldDot + 1) == memberPart;
        }
        if (match) found.push_back(field);
    }
    return found;
}

// Looks the name up in the packed layout first, to learn whether it exists and how many fields it
// stands for, then again in each layout. The i-th match is taken by index, so the layouts must
// give the same members in the same order.
void where(const std::string& name, ToolIo& io) {
    std::vector<Field> any = fieldsNamed(name, TuningLayout::Packed);
    if (any.empty()) {
        // Every name fieldsNamed takes.
        std::vector<std::string> known = headerFieldNames();
        for (const std::vector<std::string>& names : {channelNames(), ledMemberNames()}) {
            known.insert(known.end(), names.begin(), names.end());
        }
        for (size_t i = 0; i < kTuningValueCount; ++i) known.push_back(memberName(i));
        throw badInput("MEMBER: " + quotedText(name, 80) +
                       " is not a header field, an LED channel, a channel member (mTopRight."
                       "mAmbientSelection, or mAmbientSelection for every channel) or a global "
                       "member" +
                       didYouMean(name, known));
    }
    bool wholeChannel = findChannel(name) >= 0;
    std::string text;
    for (size_t i = 0; i < any.size(); ++i) {
        std::string title = wholeChannel ? name : any[i].name();
        // A channel's title gives no width, since its span takes in the gaps; the range printed
        // for each layout shows it. Other widths in the title come from the packed layout.
        text += title + (wholeChannel ? ", LED channel" : ": " + std::to_string(any[i].width) +
                                                            (any[i].width == 1 ? " byte" : " bytes")) +
                "\n";
        for (const BlockLayout& view : kBlockLayouts) {
            Field field = fieldsNamed(name, view.layout)[i];
            text += "  " + padded(shortLabel(view), labelWidth()) + "  " +
                    (field.width == 1 ? "byte " : "bytes ") + byteRange(field.offset, field.width) +
                    "\n";
        }
    }
    io.out << text;
}

}  // namespace

// The parser stores values through references into the option objects and runs the callbacks after
// this function has returned. The shared pointer copied into each callback keeps its object alive
// until then; io is captured by reference and has to outlive the commands.
void addLayoutCommands(Commands& commands) {
    ToolIo& io = commands.io;

    auto mapOptions = std::make_shared<MapOptions>();
    CLI::App* mapCommand = commands.add(
        "map",
        "show a layout as a table, or as a picture (--svg)",
        {kDoneStatus, kBadInputStatus},
        [mapOptions, &io] { map(*mapOptions, io); });
    mapCommand->add_option("--tuning-version", mapOptions->version, "the tuning version, 6 or 7")
        ->type_name("VERSION")
        ->required()
        ->check(oneOf({std::to_string(kFirstKnownVersion), std::to_string(kLastKnownVersion)}));
    addLayoutOptions(*mapCommand, mapOptions->layout);
    mapCommand->add_option("--svg", mapOptions->svg,
                           "also write the picture as SVG to this file (- for standard output, "
                           "instead of the table)")
        ->type_name("FILE");
    mapCommand->footer("The table gives offset, width and member, gaps as holes and untouched "
                       "ranges listed. The picture shows the 255 bytes as a 16 x 16 grid, one "
                       "colour per LED channel, one for the global members and one for the "
                       "header, gap and untouched bytes marked, each field one box with a short "
                       "label explained by the legend and its full name as tooltip.");

    auto byteText = std::make_shared<std::string>();
    CLI::App* whichCommand =
        commands.add("which", "show which field holds a byte, in every layout at once",
                     {kDoneStatus, kBadInputStatus},
                     [byteText, &io] { which(*byteText, io); });
    whichCommand->add_option("BYTE", *byteText, "byte offset, 0 to 254, decimal or 0x")
        ->type_name("")
        ->required();

    auto memberText = std::make_shared<std::string>();
    CLI::App* whereCommand = commands.add(
        "where",
        "show where a member sits, in every layout at once",
        {kDoneStatus, kBadInputStatus},
        [memberText, &io] { where(*memberText, io); });
    whereCommand
        ->add_option("MEMBER", *memberText,
                     "mTopRight.mAmbientOffsetHP, mAmbientOffsetHP (every channel's), mTopRight "
                     "(the whole channel), a global member such as mIdleCount, or a header "
                     "field")
        ->type_name("")
        ->required();
}

}  // namespace ambrix_ir
