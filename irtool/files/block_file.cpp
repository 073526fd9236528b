/*
 * Turns the contents of a file into a configuration block, and a block back into the tool's own
 * hex text. parseBlockFile takes contents of exactly a block's size as raw bytes, refuses other
 * contents that are not text, and lets textFormat choose a reader from the first line that is not
 * blank. The text readers put their bytes into a Bytes collector, whose finish() demands exactly
 * one block; forms with offsets also have each offset checked against the bytes collected so far.
 * formatHexBlock writes what readToolHex reads, title line included. Bad input ends in a
 * BlockFileError.
 */
#include "files/block_file.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "names.h"
#include "numbers.h"

namespace ambrix_ir {

namespace {

// Both the writer and textFormat use this title. If it changes, files written with the old one are
// taken for plain hex and refused at the "#".
constexpr char kToolHexTitle[] = "# ambrix-ir block";
constexpr size_t kBytesPerLine = 16;

// ASCII only: bytes from 0x80 up are refused, and so is UTF-8 beyond ASCII. The parameter is
// unsigned so that such bytes do not turn negative and slip past the comparisons.
bool isTextByte(unsigned char c) {
    return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
           c == '\f';
}

// The newline is left out because splitLines has already cut there and dropped a carriage return
// before it.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An empty text does not count as hex, so an xxd line that begins with its colon is refused for
// want of an offset.
bool allHex(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (hexDigit(c) < 0) return false;
    }
    return true;
}

// The text is a view into the contents given to parseBlockFile, so a Line must not outlive them.
// Numbers start at 1, as editors count.
struct Line {
    size_t number;
    std::string_view text;
};

// Blank lines are kept, so that the numbers in messages match the file. A newline at the very end
// adds no line: "a\nb\n" gives two.
std::vector<Line> splitLines(std::string_view contents) {
    std::vector<Line> lines;
    size_t number = 1;
    while (!contents.empty()) {
        size_t end = contents.find('\n');
        // Without a newline, end is npos and substr takes all that is left.
        std::string_view text = contents.substr(0, end);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        lines.push_back({number++, text});
        if (end == std::string_view::npos) break;
        contents.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

[[noreturn]] void fail(const Line& line, const std::string& what) {
    throw BlockFileError("line " + std::to_string(line.number) + ": " + what);
}

// Collects the bytes of a dump, never many more than a block holds: a dump
// that runs past it is refused as soon as that shows.
class Bytes {
public:
    explicit Bytes(BlockFormat format) : format_(format) {}

    size_t count() const { return bytes_.size(); }
    const std::vector<uint8_t>& all() const { return bytes_; }

    void add(uint8_t byte) {
        // The test lets one byte too many in: with 255 bytes to a block the 256th is stored and
        // the 257th throws. A dump one byte too long thus reaches finish(), which can give its
        // exact count, while a far longer one stops here.
        if (bytes_.size() > kIrConfigSize) {
            throw BlockFileError(std::string(formatName(format_)) + " holds more than " +
                                 std::to_string(kIrConfigSize) + " bytes, a block has " +
                                 std::to_string(kIrConfigSize));
        }
        bytes_.push_back(byte);
    }

    // Even-length runs of hex digits, two per byte.
    void addPairs(const Line& line, std::string_view token) {
        // The length is tested first, so the loop below can read two digits at a time without
        // running past the end.
        if (token.size() % 2 != 0 || !allHex(token)) {
            fail(line, quotedText(token) + " is not hex bytes (two hex digits each)");
        }
        for (size_t i = 0; i < token.size(); i += 2) {
            // "1f3a" adds 0x1f and then 0x3a.
            add(static_cast<uint8_t>(hexDigit(token[i]) << 4 | hexDigit(token[i + 1])));
        }
    }

    // The size is checked before the copy, so memcpy reads exactly what was collected. Only the
    // block and its format are set; layout and hub are left for readRemembered.
    BlockFile finish() const {
        if (bytes_.size() != kIrConfigSize) {
            throw BlockFileError(std::string(formatName(format_)) + " holds " +
                                 std::to_string(bytes_.size()) + " bytes, a block has " +
                                 std::to_string(kIrConfigSize));
        }
        BlockFile file;
        memcpy(blockBytes(&file.block), bytes_.data(), kIrConfigSize);
        file.format = format_;
        return file;
    }

private:
    BlockFormat format_;
    std::vector<uint8_t> bytes_;
};

// A line offset in hex (xxd, hexdump) or decimal (the tool's own form),
// which must be where the bytes read so far end.
size_t lineOffset(const Line& line, std::string_view digits, int base) {
    // Hex offsets come without a prefix in dumps, so one is put before them for parseNumber. Empty
    // digits are refused by a test of their own, since the prefix alone would stand in for them.
    std::optional<int64_t> value =
        base == 16 ? parseNumber("0x" + std::string(digits)) : parseNumber(digits);
    if (!value || digits.empty()) fail(line, quotedText(digits) + " is not an offset");
    return static_cast<size_t>(*value);
}

// A mismatch shows a line lost, doubled or out of order, which the byte values alone could not
// tell. After one line of 16 bytes the next must say 0x10; a line with 0x20 there fails with
// "offset 0x20, expected 0x10".
void expectOffset(const Line& line, size_t offset, const Bytes& bytes, int base) {
    if (offset == bytes.count()) return;
    char text[80];
    if (base == 16) {
        snprintf(text, sizeof(text), "offset 0x%zx, expected 0x%zx after the lines before it",
                 offset, bytes.count());
    } else {
        snprintf(text, sizeof(text), "offset %zu, expected %zu after the lines before it", offset,
                 bytes.count());
    }
    fail(line, text);
}

// Takes tokens parted by blanks or commas, so both a C array's "0x1f, 0x3" and a bare run such as
// "1f3a" are read. There are no offsets to check here, so only the final count can show a lost
// line.
BlockFile readPlainHex(const std::vector<Line>& lines) {
    Bytes bytes(BlockFormat::PlainHex);
    for (const Line& line : lines) {
        std::string_view rest = line.text;
        while (!rest.empty()) {
            size_t start = 0;
            while (start < rest.size() && (isSpace(rest[start]) || rest[start] == ',')) ++start;
            size_t end = start;
            while (end < rest.size() && !isSpace(rest[end]) && rest[end] != ',') ++end;
            std::string_view token = rest.substr(start, end - start);
            rest.remove_prefix(end);
            // Separators at the end of a line leave an empty token, which is not a mistake.
            if (token.empty()) continue;
            // Needs a digit after the prefix: a bare "0x" goes on to addPairs, which refuses it
            // because x is no hex digit.
            if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
                std::string_view digits = token.substr(2);
                if (digits.size() > 2 || !allHex(digits)) {
                    fail(line, quotedText(token) + " is not a byte (0x and one or two hex digits)");
                }
                int value = 0;
                // One digit is enough after 0x: "0xa" gives 10, and "0x1f" gives 1 << 4 | 15 = 31.
                for (char c : digits) value = value << 4 | hexDigit(c);
                bytes.add(static_cast<uint8_t>(value));
                continue;
            }
            bytes.addPairs(line, token);
        }
    }
    return bytes.finish();
}

BlockFile readXxd(const std::vector<Line>& lines) {
    Bytes bytes(BlockFormat::Xxd);
    for (const Line& line : lines) {
        if (trimmed(line.text).empty()) continue;
        size_t colon = line.text.find(':');
        if (colon == std::string_view::npos || !allHex(line.text.substr(0, colon))) {
            fail(line, "not an xxd line (OFFSET: HEX  TEXT)");
        }
        expectOffset(line, lineOffset(line, line.text.substr(0, colon), 16), bytes, 16);
        std::string_view rest = line.text.substr(colon + 1);
        if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        // Two spaces end the hex columns; the text column follows.
        rest = rest.substr(0, rest.find("  "));
        // The text column is gone by now, so letters in it that look like hex cannot be read as
        // bytes. Groups can have any even number of digits, and empty ones are passed over.
        while (!rest.empty()) {
            size_t end = rest.find(' ');
            std::string_view group = rest.substr(0, end);
            if (!group.empty()) bytes.addPairs(line, group);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
    }
    return bytes.finish();
}

// hexdump -C leaves out lines equal to the one before and prints a single "*" for them. How many
// were left out is known only from the next offset, so the copies are added when the line after
// the "*" is read.
BlockFile readHexdumpC(const std::vector<Line>& lines) {
    Bytes bytes(BlockFormat::HexdumpC);
    std::vector<uint8_t> previous;
    bool repeat = false;  // a "*" stands for copies of the previous line
    bool ended = false;   // the final line holds the offset alone
    for (const Line& line : lines) {
        std::string_view text = trimmed(line.text);
        if (text.empty()) continue;
        if (ended) fail(line, "text after the final offset line");
        if (text == "*") {
            // Refuses a "*" before any line of bytes and a second one in a row. This also makes
            // sure previous is not empty when its size is used as a divisor below.
            if (previous.empty() || repeat) fail(line, "\"*\" without a line to repeat");
            repeat = true;
            continue;
        }
        size_t end = text.find(' ');
        std::string_view digits = text.substr(0, end);
        if (!allHex(digits)) fail(line, "not a hexdump -C line (OFFSET  HEX  |TEXT|)");
        size_t offset = lineOffset(line, digits, 16);
        if (repeat) {
            // With 32 bytes read, lines of 16 and a next offset of 0x60, 96 - 32 = 64 bytes are
            // missing, which is four whole copies. An offset that leaves part of a line over is
            // refused, and the first test keeps the unsigned subtraction from wrapping.
            if (offset < bytes.count() || (offset - bytes.count()) % previous.size() != 0) {
                fail(line, "offset " + hex(offset, 4) + " does not follow from the \"*\" before it");
            }
            // add() throws once the block is overrun, so a huge offset cannot keep this loop
            // going.
            while (bytes.count() < offset) {
                for (uint8_t byte : previous) bytes.add(byte);
            }
            repeat = false;
        }
        expectOffset(line, offset, bytes, 16);
        std::string_view rest = end == std::string_view::npos ? "" : text.substr(end);
        // The bar opens the text column, which is cut off before any token is read.
        rest = rest.substr(0, rest.find('|'));
        previous.clear();
        while (!rest.empty()) {
            size_t start = 0;
            while (start < rest.size() && rest[start] == ' ') ++start;
            size_t stop = rest.find(' ', start);
            std::string_view token = rest.substr(start, stop - start);
            rest.remove_prefix(stop == std::string_view::npos ? rest.size() : stop);
            if (token.empty()) continue;
            if (token.size() != 2) fail(line, quotedText(token) + " is not a hex byte");
            bytes.addPairs(line, token);
            previous.push_back(bytes.all().back());
        }
        // A line with an offset and no bytes is the closing one that gives the total length,
        // 000000ff for 255 bytes. After it only blank lines are accepted.
        ended = previous.empty();
    }
    // Without an offset after the "*" the number of copies cannot be known, so this is told apart
    // from a plain wrong count.
    if (repeat) throw BlockFileError("hexdump -C output ends in \"*\" without the final offset");
    return bytes.finish();
}

// "; version 7, aligned layout, hub kovish" at the end of the title line:
// what the block's byte 1 cannot say, checked against what it does.
void readRemembered(const Line& line, BlockFile& file) {
    // Everything before the first "; " is the fixed title. A title without it remembers nothing,
    // and the file's layout and hub stay as they were.
    size_t start = line.text.find("; ");
    if (start == std::string_view::npos) return;
    std::string_view rest = trimmed(line.text.substr(start + 2));
    std::optional<int> version;
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view item = trimmed(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        // The words split at the first space: "version 7" gives "version" and "7", while "aligned
        // layout" has its keyword second.
        size_t space = item.find(' ');
        std::string_view first = item.substr(0, space);
        std::string_view second = space == std::string_view::npos ? "" : item.substr(space + 1);
        // At most three digits are let through, so stoi can neither overflow nor meet a sign.
        if (first == "version" && !second.empty() && second.size() <= 3 &&
            second.find_first_not_of("0123456789") == std::string_view::npos) {
            version = std::stoi(std::string(second));
        } else if (second == "layout" && layoutNamed(first)) {
            file.layout = layoutNamed(first);
        } else if (first == "hub" && hubKindNamed(second) != HubKind::None) {
            file.hub = hubKindNamed(second);
        } else {
            fail(line, quotedText(item) + " is not \"version N\", \"packed layout\", \"aligned "
                       "layout\", \"hub stm401\" or \"hub kovish\"");
        }
    }
    int byteVersion = file.block.config_version;
    if (version && *version != byteVersion) {
        fail(line, "says version " + std::to_string(*version) + ", but byte 1 is " +
                       std::to_string(byteVersion));
    }
    // For a known version the hub settles the layout. A layout named beside it must agree, and a
    // title that names only the hub gets the layout filled in.
    if (file.hub != HubKind::None && isKnownVersion(byteVersion)) {
        TuningLayout hubs = layoutFor(byteVersion, file.hub);
        if (file.layout && *file.layout != hubs) {
            fail(line, std::string("says the ") + layoutName(*file.layout) + " layout, but a version " +
                           std::to_string(byteVersion) + " block of " + hubName(file.hub) +
                           " has the " + layoutName(hubs) + " layout");
        }
        file.layout = hubs;
    }
    // Also covers titles that name a layout without a hub, which the check above passes over:
    // "version 3, aligned layout" is refused here.
    if (file.layout && byteVersion != 7 && *file.layout != TuningLayout::Packed) {
        fail(line, "says the aligned layout, which only version 7 has");
    }
}

BlockFile readToolHex(const std::vector<Line>& lines) {
    Bytes bytes(BlockFormat::ToolHex);
    const Line* title = nullptr;
    for (const Line& line : lines) {
        std::string_view text = trimmed(line.text);
        if (text.empty() || text.front() == '#') {
            // Only the first "#" line can be the title; later ones are plain comments. The pointer
            // stays good because the vector is not changed while it is in use.
            if (title == nullptr && !text.empty()) title = &line;
            continue;
        }
        size_t colon = text.find(':');
        if (colon == std::string_view::npos) fail(line, "not a line of hex (NNN: hh hh ...)");
        expectOffset(line, lineOffset(line, text.substr(0, colon), 10), bytes, 10);
        std::string_view rest = text.substr(colon + 1);
        while (!rest.empty()) {
            size_t start = 0;
            while (start < rest.size() && isSpace(rest[start])) ++start;
            size_t stop = start;
            while (stop < rest.size() && !isSpace(rest[stop])) ++stop;
            std::string_view token = rest.substr(start, stop - start);
            rest.remove_prefix(stop);
            if (token.empty()) continue;
            // Stricter than the xxd reader: bytes stand singly in this form, so "0107" is refused
            // although it would make two.
            if (token.size() != 2) fail(line, quotedText(token) + " is not a hex byte");
            bytes.addPairs(line, token);
        }
    }
    BlockFile file = bytes.finish();
    // Comes after finish(), because the title is checked against the version byte of the complete
    // block.
    if (title != nullptr) readRemembered(*title, file);
    return file;
}

// The form of a text dump, from its first line that is not blank.
BlockFormat textFormat(const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        std::string_view text = line.text;
        if (trimmed(text).empty()) continue;
        // The line is compared untrimmed, so the title counts only from the first column.
        if (text.substr(0, strlen(kToolHexTitle)) == kToolHexTitle) return BlockFormat::ToolHex;
        // Eight hex digits can open a plain dump as well, so the two characters after them decide.
        // In "01070203 0405" a single space and a digit follow, and it stays plain hex.
        if (text.size() > 10 && allHex(text.substr(0, 8))) {
            if (text.substr(8, 2) == ": ") return BlockFormat::Xxd;
            if (text.substr(8, 2) == "  " && text.find('|') != std::string_view::npos) {
                return BlockFormat::HexdumpC;
            }
        }
        // Only the first line that is not blank is judged; a later line that does not fit is left
        // to the chosen reader to refuse by its number.
        break;
    }
    return BlockFormat::PlainHex;
}

}  // namespace

const char* formatName(BlockFormat format) {
    switch (format) {
        case BlockFormat::Raw: return "255 raw bytes";
        case BlockFormat::PlainHex: return "plain hex";
        case BlockFormat::Xxd: return "xxd output";
        case BlockFormat::HexdumpC: return "hexdump -C output";
        case BlockFormat::ToolHex: return "ambrix-ir hex";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new format is not handled above.
    return "?";
}

BlockFile parseBlockFile(std::string_view contents) {
    if (contents.empty()) {
        throw BlockFileError("empty file, expected a block (255 raw bytes or a hex dump)");
    }
    // The size alone decides, before the contents are looked at, since raw bytes may happen to be
    // printable. A dump that spells out all 255 bytes needs at least 510 digits, so it is not
    // mistaken for a raw block.
    if (contents.size() == kIrConfigSize) {
        BlockFile file;
        memcpy(blockBytes(&file.block), contents.data(), kIrConfigSize);
        file.format = BlockFormat::Raw;
        return file;
    }
    // Names the first byte that is not text, which helps to tell a raw block of the wrong length
    // from a damaged dump.
    for (size_t i = 0; i < contents.size(); ++i) {
        if (!isTextByte(static_cast<unsigned char>(contents[i]))) {
            throw BlockFileError(std::to_string(contents.size()) +
                                 " bytes that are not text (byte " + std::to_string(i) + " is " +
                                 hex(static_cast<unsigned char>(contents[i]), 1) +
                                 "): a raw block has exactly 255 bytes");
        }
    }
    std::vector<Line> lines = splitLines(contents);
    switch (textFormat(lines)) {
        case BlockFormat::ToolHex: return readToolHex(lines);
        case BlockFormat::Xxd: return readXxd(lines);
        case BlockFormat::HexdumpC: return readHexdumpC(lines);
        case BlockFormat::PlainHex:
        case BlockFormat::Raw: break;
    }
    return readPlainHex(lines);
}

std::string formatHexBlock(const stm401_ir_config& block, HubKind hub,
                           std::optional<TuningLayout> layout) {
    const uint8_t* bytes = blockBytes(&block);
    std::string text = std::string(kToolHexTitle) + ": 255 bytes, offsets in decimal";
    // Version, layout and hub go into the title only when the layout is known, and a hub without
    // one is left out. The words and the "; " before them must stay as readRemembered expects
    // them: "; version 7, aligned layout, hub kovish".
    if (layout) {
        text += "; version " + std::to_string(block.config_version) + ", " + layoutName(*layout) +
                " layout";
        if (hub != HubKind::None) text += ", hub " + hubName(hub);
    }
    text += "\n";
    for (size_t offset = 0; offset < kIrConfigSize; offset += kBytesPerLine) {
        char lead[8];
        snprintf(lead, sizeof(lead), "%03zu: ", offset);
        // The last line is short: 255 is 15 lines of 16 and one of 15, so offset 240 gets 15
        // bytes.
        size_t count = kIrConfigSize - offset < kBytesPerLine ? kIrConfigSize - offset : kBytesPerLine;
        text += lead + hexBytes(bytes + offset, count) + "\n";
    }
    return text;
}

}  // namespace ambrix_ir
