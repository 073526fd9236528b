/*
 * Converts between the text of a state file and a SavedState, and compares two such states.
 * parseSimState walks the text line by line: a Cursor bounds the line, nextWord takes words off
 * its front, and the keyword decides how the rest is read. The format line has to come first;
 * node, block and register lines may then stand in whatever order. A failure goes through Refusal,
 * whose false result passes straight back to the caller and ends the parse. formatSimState writes
 * the same layout through Writer.
 */
#include "state_file.h"

#include <stdio.h>
#include <string.h>

namespace ambrix_sim {
namespace {

// The refusals in parseSimState spell out "ambrix-sim-state 1" in full, so a change of this word
// or of kStateFormat has to be made in those texts too.
constexpr char kMagic[] = "ambrix-sim-state";
constexpr int kStateFormat = 1;

// The unread part of one line: p moves forward as words are taken, and end is just past the last
// character. The text need not be NUL-terminated, so nothing may read at end.
struct Cursor {
    const char* p;
    const char* end;
};

// The next word of the line, or an empty one at its end.
bool nextWord(Cursor& line, const char** word, size_t* length) {
    while (line.p < line.end && (*line.p == ' ' || *line.p == '\t')) ++line.p;
    const char* start = line.p;
    while (line.p < line.end && *line.p != ' ' && *line.p != '\t') ++line.p;
    *word = start;
    *length = static_cast<size_t>(line.p - start);
    // At the line's end *word is the end pointer and *length is 0, so a caller checks the length
    // before it looks at a character.
    return *length > 0;
}

// Comparing the lengths first keeps memcmp inside the word and makes "nodes" differ from "node".
bool wordIs(const char* word, size_t length, const char* text) {
    return strlen(text) == length && memcmp(word, text, length) == 0;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes exactly two digits, in either case: "4f" gives 4 * 16 + 15 = 79, while "f" is refused.
// *value is left alone on failure.
bool parseByte(const char* word, size_t length, uint8_t* value) {
    if (length != 2 || hexDigit(word[0]) < 0 || hexDigit(word[1]) < 0) return false;
    *value = static_cast<uint8_t>(hexDigit(word[0]) * 16 + hexDigit(word[1]));
    return true;
}

bool parseDecimal(const char* word, size_t length, int* value) {
    if (length == 0) return false;
    size_t i = word[0] == '-' ? 1 : 0;
    // A lone "-" has a length equal to i and is refused. Ten digits are enough for every 32-bit
    // int and too few to overflow long long, so the range test below sees the true value.
    // "00000000001" is refused for its eleven digits.
    if (length == i || length - i > 10) return false;
    long long number = 0;
    for (; i < length; ++i) {
        if (word[i] < '0' || word[i] > '9') return false;
        number = number * 10 + (word[i] - '0');
    }
    if (word[0] == '-') number = -number;
    if (number < INT32_MIN || number > INT32_MAX) return false;
    *value = static_cast<int>(number);
    return true;
}

// The nodes go by their short names, "stm401" for /dev/stm401.
int nodeNamed(const char* word, size_t length) {
    HubNode node = HubNode::Stm401;
    return nodeOfName(word, length, &node) ? static_cast<int>(node) : -1;
}

// Formats the reason into the caller's buffer and returns false, so that a parser can refuse and
// leave in one statement. With a capacity of 0 the buffer is not touched.
class Refusal {
public:
    Refusal(char* out, size_t capacity) : out_(out), capacity_(capacity) {}
    bool operator()(int line, const char* what, const char* word = nullptr, size_t length = 0) {
        // The word is a slice of the file without a terminator, so this precision bounds the read
        // as well as the output. A word of 50 characters shows its first 40 and "...".
        int shown = length > 40 ? 40 : static_cast<int>(length);
        if (capacity_ > 0) {
            if (word != nullptr) {
                snprintf(out_, capacity_, "line %d: %s \"%.*s%s\"", line, what, shown, word,
                         length > 40 ? "..." : "");
            } else {
                snprintf(out_, capacity_, "line %d: %s", line, what);
            }
        }
        return false;
    }

private:
    char* out_;
    size_t capacity_;
};

// Parses one line after its keyword; `line` is its number for messages.
bool parseNodeLine(Cursor& words, int number, SavedState* state, bool (&seen)[kHubNodeCount],
                   Refusal& refuse) {
    const char* word;
    size_t length;
    nextWord(words, &word, &length);
    int node = nodeNamed(word, length);
    if (node < 0) return refuse(number, "names no node (stm401, kovish, stml0xx):", word, length);
    if (seen[node]) return refuse(number, "a second node line for", word, length);
    seen[node] = true;
    SavedNode& saved = state->nodes[node];
    // A missing word arrives with length 0 and fails the comparison after it, so the result of
    // nextWord needs no test of its own.
    nextWord(words, &word, &length);
    if (wordIs(word, length, "present")) saved.present = true;
    else if (wordIs(word, length, "absent")) saved.present = false;
    else return refuse(number, "expects present or absent, not", word, length);
    nextWord(words, &word, &length);
    if (!wordIs(word, length, "firmware")) return refuse(number, "expects firmware, not", word, length);
    nextWord(words, &word, &length);
    if (!parseDecimal(word, length, &saved.firmware_version)) {
        return refuse(number, "expects a firmware version (a decimal int), not", word, length);
    }
    if (nextWord(words, &word, &length)) {
        if (!wordIs(word, length, "bootloader")) return refuse(number, "expects bootloader or the line's end, not", word, length);
        // Without the word the flag keeps the false that the memset in parseSimState gave it.
        saved.bootloader = true;
    }
    return true;
}

bool parseBytes(Cursor& words, int number, uint8_t* out, int capacity, int* count, Refusal& refuse) {
    const char* word;
    size_t length;
    *count = 0;
    while (nextWord(words, &word, &length)) {
        // The test comes before the write: with a capacity of 255, the 256th word is refused and
        // nothing is stored past the array. Too few bytes are no error here; the caller judges
        // *count.
        if (*count == capacity) return refuse(number, "has more bytes than it holds, from", word, length);
        if (!parseByte(word, length, &out[*count])) return refuse(number, "expects a byte as two hex digits, not", word, length);
        ++*count;
    }
    return true;
}

}  // namespace

bool parseSimState(const char* text, size_t size, SavedState* state, char* why, size_t whyCapacity) {
    Refusal refuse(why, whyCapacity);
    // Clearing first gives registers without a line the length 0. Lines are parsed straight into
    // *state, so after a failure it holds a partial result and is not to be used.
    memset(state, 0, sizeof *state);
    if (size > kMaxStateFile) return refuse(0, "the file is longer than a state file can be");
    bool sawMagic = false;
    bool seenNode[kHubNodeCount] = {};
    bool seenBlock[kHubNodeCount] = {};
    bool seenRegister[kRegisterSlotCount] = {};
    const char* p = text;
    const char* end = text + size;
    int number = 0;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (lineEnd == nullptr) lineEnd = end;
        ++number;
        Cursor words{p, lineEnd};
        // Moved on before the line is parsed, since blank and comment lines leave the loop body
        // through continue.
        p = lineEnd < end ? lineEnd + 1 : end;
        // Accepts CRLF line ends: otherwise a last word such as "33" would carry the '\r' and be
        // refused.
        if (words.end > words.p && words.end[-1] == '\r') --words.end;
        if (memchr(words.p, '\0', static_cast<size_t>(words.end - words.p)) != nullptr) {
            return refuse(number, "holds a NUL byte");
        }
        const char* word;
        size_t length;
        // Blank and comment lines may come even before the format line. They are still counted in
        // number, so messages give the line an editor shows.
        if (!nextWord(words, &word, &length) || word[0] == '#') continue;
        if (!sawMagic) {
            int format = 0;
            const char* formatWord;
            size_t formatLength;
            nextWord(words, &formatWord, &formatLength);
            if (!wordIs(word, length, kMagic) || !parseDecimal(formatWord, formatLength, &format)) {
                return refuse(number, "is not \"ambrix-sim-state 1\": a simulated hub's state file starts with it; found", word, length);
            }
            if (format != kStateFormat) return refuse(number, "a state file format this hub does not read:", formatWord, formatLength);
            sawMagic = true;
        } else if (wordIs(word, length, "node")) {
            if (!parseNodeLine(words, number, state, seenNode, refuse)) return false;
        } else if (wordIs(word, length, "block")) {
            nextWord(words, &word, &length);
            int node = nodeNamed(word, length);
            if (node < 0) return refuse(number, "names no node (stm401, kovish, stml0xx):", word, length);
            if (seenBlock[node]) return refuse(number, "a second block line for", word, length);
            seenBlock[node] = true;
            int count = 0;
            if (!parseBytes(words, number, state->nodes[node].block, AMBRIX_SIM_BLOCK_SIZE, &count, refuse)) return false;
            if (count != AMBRIX_SIM_BLOCK_SIZE) return refuse(number, "a block is 255 bytes; this one is shorter");
        } else if (wordIs(word, length, "register")) {
            nextWord(words, &word, &length);
            int node = nodeNamed(word, length);
            if (node < 0) return refuse(number, "names no node (stm401, kovish, stml0xx):", word, length);
            const char* regWord;
            size_t regLength;
            nextWord(words, &regWord, &regLength);
            uint8_t reg = 0;
            // The length test guards the character reads, and parseByte has to fill reg before
            // registerSlot uses it. "0x50" gives reg 80; "0X50" and "50" are refused.
            int slot = regLength == 4 && regWord[0] == '0' && regWord[1] == 'x' && parseByte(regWord + 2, 2, &reg)
                           ? registerSlot(node, reg)
                           : -1;
            if (slot < 0) return refuse(number, "names no register of its node (0x and two hex digits):", regWord, regLength);
            if (seenRegister[slot]) return refuse(number, "a second line for register", regWord, regLength);
            seenRegister[slot] = true;
            int count = 0;
            RegisterContent& content = state->registers[slot];
            if (!parseBytes(words, number, content.bytes, registerCapacity(node, reg), &count, refuse)) return false;
            content.length = static_cast<uint8_t>(count);
        } else {
            return refuse(number, "starts with none of node, block, register:", word, length);
        }
    }
    if (!sawMagic) return refuse(number, "the file is empty: it starts with \"ambrix-sim-state 1\"");
    // Registers are not checked here, as one without a line is simply empty. When both lines of a
    // node are missing, the message names the node line.
    for (int n = 0; n < kHubNodeCount; ++n) {
        if (!seenNode[n] || !seenBlock[n]) {
            char what[64];
            snprintf(what, sizeof what, "no %s line for %s", seenNode[n] ? "block" : "node", nodeName(hubNode(n)));
            return refuse(number, what);
        }
    }
    return true;
}

namespace {

// Text into a fixed buffer; what does not fit is dropped.
class Writer {
public:
    Writer(char* out, size_t capacity) : out_(out), capacity_(capacity) {}
    Writer& text(const char* text) {
        for (; *text != '\0'; ++text) put(*text);
        return *this;
    }
    Writer& number(int value) {
        char digits[16];
        snprintf(digits, sizeof digits, "%d", value);
        return text(digits);
    }
    Writer& byte(unsigned value) {
        const char hex[] = "0123456789abcdef";
        put(hex[(value >> 4) & 15]);
        put(hex[value & 15]);
        return *this;
    }
    size_t used() const { return used_; }

private:
    // Once the buffer is full used_ stays at capacity_, so a text that was cut gives used() equal
    // to the capacity.
    void put(char c) {
        if (used_ < capacity_) out_[used_++] = c;
    }
    char* out_;
    size_t capacity_;
    size_t used_ = 0;
};

}  // namespace

// Writes no terminating NUL; the returned length is the only mark of the end. Nodes and registers
// go out in ascending order, so equal states give equal text.
size_t formatSimState(const SavedState& state, char* out, size_t capacity) {
    Writer writer(out, capacity);
    writer.text(kMagic).text(" ").number(kStateFormat).text("\n");
    for (int n = 0; n < kHubNodeCount; ++n) {
        const SavedNode& node = state.nodes[n];
        writer.text("node ").text(nodeName(hubNode(n))).text(node.present ? " present" : " absent");
        writer.text(" firmware ").number(node.firmware_version).text(node.bootloader ? " bootloader\n" : "\n");
        writer.text("block ").text(nodeName(hubNode(n)));
        for (uint8_t value : node.block) writer.text(" ").byte(value);
        writer.text("\n");
    }
    for (int n = 0; n < kHubNodeCount; ++n) {
        // A line needs the register's number, and registerSlot maps only from number to slot, so
        // the loop tries all 256 numbers and skips those without a slot. Empty registers are left
        // out and read back with length 0.
        for (int reg = 0; reg < 256; ++reg) {
            int slot = registerSlot(n, reg);
            if (slot < 0 || state.registers[slot].length == 0) continue;
            writer.text("register ").text(nodeName(hubNode(n))).text(" 0x").byte(static_cast<unsigned>(reg));
            for (int i = 0; i < state.registers[slot].length; ++i) writer.text(" ").byte(state.registers[slot].bytes[i]);
            writer.text("\n");
        }
    }
    return writer.used();
}

bool sameSimState(const SavedState& a, const SavedState& b) {
    for (int node = 0; node < kHubNodeCount; ++node) {
        const SavedNode& x = a.nodes[node];
        const SavedNode& y = b.nodes[node];
        if (x.present != y.present || x.bootloader != y.bootloader || x.firmware_version != y.firmware_version ||
            memcmp(x.block, y.block, sizeof x.block) != 0) {
            return false;
        }
    }
    for (int slot = 0; slot < kRegisterSlotCount; ++slot) {
        const RegisterContent& x = a.registers[slot];
        const RegisterContent& y = b.registers[slot];
        // The whole array is compared, bytes past the length included; parseSimState leaves those
        // zero.
        if (x.length != y.length || memcmp(x.bytes, y.bytes, sizeof x.bytes) != 0) return false;
    }
    return true;
}

}  // namespace ambrix_sim
