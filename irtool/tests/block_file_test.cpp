// Block files: each form people have at hand, and the dumps that must be
// refused with the line or byte that is wrong.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "files/block_file.h"

using ambrix_ir::BlockFile;
using ambrix_ir::BlockFileError;
using ambrix_ir::BlockFormat;
using ambrix_ir::formatHexBlock;
using ambrix_ir::parseBlockFile;

namespace {

// Byte i holds 3 + 7i: every byte differs from its neighbours, so a
// dropped, doubled or moved byte shows.
std::string patternBytes() {
    // The cast keeps the low 8 bits: byte 37 is 3 + 259 = 262, stored as 6. As 7 is odd, no value
    // comes twice in the 255 bytes.
    std::string bytes;
    for (size_t i = 0; i < kIrConfigSize; ++i) bytes += static_cast<char>(3 + 7 * i);
    return bytes;
}

// Stops at the end of `bytes` even when `count` reaches further, so callers can ask for a full row
// at the short last one. The separator goes between pairs, not after the last.
std::string hexLine(const std::string& bytes, size_t from, size_t count, const char* separator) {
    std::string text;
    char pair[4];
    for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
        // Without the cast a byte from 0x80 up could print as a sign-extended int, and snprintf
        // would cut that to "fff".
        snprintf(pair, sizeof(pair), "%02x", static_cast<unsigned char>(bytes[i]));
        if (i != from) text += separator;
        text += pair;
    }
    return text;
}

// xxd's own layout: 8-digit offset, groups of two bytes, then the text.
std::string xxdOf(const std::string& bytes) {
    std::string text;
    for (size_t offset = 0; offset < bytes.size(); offset += 16) {
        char lead[32];
        snprintf(lead, sizeof(lead), "%08zx: ", offset);
        std::string hex;
        for (size_t i = offset; i < offset + 16 && i < bytes.size(); i += 2) {
            // The last row starts at offset 240 and holds 15 bytes, so its eighth group is a
            // single byte of two digits.
            if (i != offset) hex += ' ';
            hex += hexLine(bytes, i, i + 1 < bytes.size() ? 2 : 1, "");
        }
        // A full row is 8 groups of 4 digits and 7 spaces, 39 characters; the last has 37 and is
        // padded so that its text column lines up.
        hex.resize(39, ' ');
        text += lead + hex + "  " + std::string(16, '.') + "\n";
    }
    return text;
}

// The length is passed because a block may hold zero bytes, which would end a C string early.
std::string bytesOf(const BlockFile& file) {
    return std::string(reinterpret_cast<const char*>(blockBytes(&file.block)), kIrConfigSize);
}

// Catches BlockFileError alone: an exception of another type leaves here and fails the test.
// "(accepted)" matches none of the expected messages, so input taken by mistake fails too.
std::string errorOf(const std::string& contents) {
    try {
        parseBlockFile(contents);
    } catch (const BlockFileError& error) {
        return error.what();
    }
    return "(accepted)";
}

}  // namespace

TEST(BlockFile, EveryFormReadsTheSameBytesAndIsNamed) {
    const std::string bytes = patternBytes();
    std::string plain, plain0x, xxdPlain;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Byte 254 is followed by spaces and a tab, so this form also ends without a newline.
        plain += hexLine(bytes, i, 1, "") + (i % 16 == 15 ? "\n" : "  \t");
        plain0x += "0x" + hexLine(bytes, i, 1, "") + ", ";
    }
    // 255 bytes make eight lines of 30 and one of 15.
    for (size_t i = 0; i < bytes.size(); i += 30) xxdPlain += hexLine(bytes, i, 30, "") + "\r\n";
    std::string xxdBytes;  // xxd -g1 -c 8 -u
    for (size_t offset = 0; offset < bytes.size(); offset += 8) {
        char lead[32];
        snprintf(lead, sizeof(lead), "%08zX: ", offset);
        std::string hex = hexLine(bytes, offset, 8, " ");
        for (char& c : hex) c = static_cast<char>(toupper(c));
        // 8 pairs and 7 spaces are 23 characters; the row at offset 248 has 7 bytes, 20
        // characters, and is padded.
        hex.resize(23, ' ');
        xxdBytes += lead + hex + "  ab  cd ef\n";  // a text column with spaces and hex letters
    }
    struct Case {
        const char* name;
        std::string contents;
        BlockFormat format;
    } cases[] = {
        {"raw", bytes, BlockFormat::Raw},
        {"plain hex, one byte a token", plain, BlockFormat::PlainHex},
        {"plain hex, 0x and commas", plain0x, BlockFormat::PlainHex},
        {"xxd -p, CRLF lines", xxdPlain, BlockFormat::PlainHex},
        {"xxd", xxdOf(bytes), BlockFormat::Xxd},
        {"xxd -g1 -c8 -u", xxdBytes, BlockFormat::Xxd},
        {"the tool's own hex", formatHexBlock(parseBlockFile(bytes).block), BlockFormat::ToolHex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockFile file = parseBlockFile(c.contents);
        EXPECT_EQ(file.format, c.format);
        EXPECT_EQ(bytesOf(file), bytes);
    }
}

// The star stands for the 13 zero rows from 0x20 to 0xe0: 32 bytes before it, 208 for it and 15 in
// the row at 0xf0 make 255, the closing 0xff.
TEST(BlockFile, HexdumpRepeatsLinesForItsStarAndChecksTheFinalOffset) {
    // A block of zeros but byte 1 and byte 250, as hexdump -C prints it.
    const std::string dump =
        "00000000  00 07 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n"
        "00000010  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n"
        "*\n"
        "000000f0  00 00 00 00 00 00 00 00  00 00 5a 00 00 00 00     |..........Z....|\n"
        "000000ff\n";
    BlockFile file = parseBlockFile(dump);
    EXPECT_EQ(file.format, BlockFormat::HexdumpC);
    std::string expected(kIrConfigSize, '\0');
    expected[1] = 7;
    expected[250] = 0x5a;
    EXPECT_EQ(bytesOf(file), expected);

    // Each case spoils the good dump in one place. Cutting 9 characters drops the final "000000ff"
    // line. From 0x20 to 0xf8 are 216 bytes, 13 and a half rows, which no star can stand for.
    struct Case {
        const char* name;
        std::string contents;
        const char* error;
    } cases[] = {
        {"final offset one short", dump.substr(0, dump.size() - 9) + "000000fe\n",
         "line 5: offset 0xfe, expected 0xff"},
        {"star that does not fit the next offset",
         dump.substr(0, dump.find("000000f0")) + "000000f8  00\n",
         "line 4: offset 0x000000f8 does not follow from the \"*\""},
        {"star at the end", dump.substr(0, dump.find("000000f0")), "ends in \"*\""},
        {"text after the final offset", dump + "00000100  00 |.|\n", "line 6: text after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(errorOf(c.contents).find(c.error), std::string::npos) << errorOf(c.contents);
    }
}

TEST(BlockFile, RefusesWhatIsNotExactlyOneBlock) {
    const std::string bytes = patternBytes();
    std::string xxd = xxdOf(bytes);
    std::string missingLine = xxd;
    missingLine.erase(xxd.find("00000020:"), xxd.find("00000030:") - xxd.find("00000020:"));
    // Wrong lengths are tried one byte to each side of 255 for raw and plain hex. The NUL follows
    // six characters, hence byte 6; both dumps cut before their last row keep 15 rows of 16, 240
    // bytes.
    struct Case {
        const char* name;
        std::string contents;
        const char* error;
    } cases[] = {
        {"empty", "", "empty file"},
        {"254 raw bytes", bytes.substr(0, 254), "254 bytes that are not text (byte 0 is 0x03)"},
        {"256 raw bytes", bytes + "x", "256 bytes that are not text"},
        {"text with a NUL", std::string("00 01\n") + '\0', "byte 6 is 0x00"},
        {"plain hex one byte short", hexLine(bytes, 0, 254, " "), "plain hex holds 254 bytes"},
        {"plain hex one byte over", hexLine(bytes, 0, 255, " ") + " 00",
         "plain hex holds 256 bytes, a block has 255"},
        {"odd digits", "0" + hexLine(bytes, 0, 255, ""), "line 1:"},
        {"0x with three digits", "0x123 " + hexLine(bytes, 0, 254, " "), "line 1: \"0x123\""},
        {"a word", "ff ff zz", "line 1: \"zz\" is not hex bytes"},
        {"xxd missing a line", missingLine, "line 3: offset 0x30, expected 0x20"},
        {"xxd cut short", xxd.substr(0, xxd.rfind("000000f0")), "xxd output holds 240 bytes"},
        {"own hex without its last line",
         formatHexBlock(parseBlockFile(bytes).block).substr(
             0, formatHexBlock(parseBlockFile(bytes).block).rfind("240:")),
         "ambrix-ir hex holds 240 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Looks for a part of the message, so its wording around that part may change; a failure
        // prints the whole message.
        EXPECT_NE(errorOf(c.contents).find(c.error), std::string::npos) << errorOf(c.contents);
    }
}
