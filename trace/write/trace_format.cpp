/*
 * Turns errno values, access modes and open flags into text for trace lines, and that text back
 * into numbers. Both directions read the same constant tables, so a row added there is at once
 * written and read. The formatters name the bits they know, clear them from a remainder and write
 * what is left as one hex number, all through append(), which keeps within the caller's capacity.
 * The parsers collect the names for their kind of value and let parseNames() OR the parts
 * together.
 */
#include "trace/write/trace_format.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace trace {
namespace {

struct Named {
    int value;
    const char* name;
};

const Named kErrnoNames[] = {
    {EPERM, "EPERM"},     {ENOENT, "ENOENT"},       {ESRCH, "ESRCH"},     {EINTR, "EINTR"},
    {EIO, "EIO"},         {ENXIO, "ENXIO"},         {E2BIG, "E2BIG"},     {EBADF, "EBADF"},
    {EAGAIN, "EAGAIN"},   {ENOMEM, "ENOMEM"},       {EACCES, "EACCES"},   {EFAULT, "EFAULT"},
    {EBUSY, "EBUSY"},     {EEXIST, "EEXIST"},       {ENODEV, "ENODEV"},   {ENOTDIR, "ENOTDIR"},
    {EISDIR, "EISDIR"},   {EINVAL, "EINVAL"},       {ENFILE, "ENFILE"},   {EMFILE, "EMFILE"},
    {ENOTTY, "ENOTTY"},   {ENOSPC, "ENOSPC"},       {EROFS, "EROFS"},     {EPIPE, "EPIPE"},
    {ERANGE, "ERANGE"},   {ENOSYS, "ENOSYS"},       {ENODATA, "ENODATA"}, {ETIME, "ETIME"},
    {EPROTO, "EPROTO"},   {EOVERFLOW, "EOVERFLOW"}, {EMSGSIZE, "EMSGSIZE"},
    {EOPNOTSUPP, "EOPNOTSUPP"}, {ETIMEDOUT, "ETIMEDOUT"}, {ECANCELED, "ECANCELED"},
    {ENOMSG, "ENOMSG"},   {EILSEQ, "EILSEQ"},       {EREMOTEIO, "EREMOTEIO"},
};

// Access modes first: F_OK is the absence of the others.
const Named kAccessBits[] = {{R_OK, "R_OK"}, {W_OK, "W_OK"}, {X_OK, "X_OK"}};

// O_RDONLY is the absence of the other two access modes.
const Named kOpenAccess[] = {{O_RDONLY, "O_RDONLY"}, {O_WRONLY, "O_WRONLY"}, {O_RDWR, "O_RDWR"}};
// O_SYNC has no row: on Linux it includes the O_DSYNC bit, so it is written as O_DSYNC plus its
// other bit in hex, and parsing joins the two again.
const Named kOpenBits[] = {
    {O_CREAT, "O_CREAT"},       {O_EXCL, "O_EXCL"},           {O_NOCTTY, "O_NOCTTY"},
    {O_TRUNC, "O_TRUNC"},       {O_APPEND, "O_APPEND"},       {O_NONBLOCK, "O_NONBLOCK"},
    {O_DSYNC, "O_DSYNC"},       {O_DIRECTORY, "O_DIRECTORY"}, {O_NOFOLLOW, "O_NOFOLLOW"},
    {O_CLOEXEC, "O_CLOEXEC"},
#ifdef O_LARGEFILE
    {O_LARGEFILE, "O_LARGEFILE"},
#endif
};

size_t textLength(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

// `text` is a slice without a NUL, `name` ends in one. The NUL test inside the loop stops a longer
// slice from reading past the name; the one after it refuses a mere prefix, such as "EI" for
// "EIO".
bool sameText(const char* text, size_t length, const char* name) {
    size_t i = 0;
    for (; i < length; ++i) {
        if (name[i] == '\0' || name[i] != text[i]) return false;
    }
    return name[i] == '\0';
}

// Appends `text` and a NUL if they fit; returns the new length.
size_t append(char* out, size_t at, size_t capacity, const char* text) {
    size_t n = textLength(text);
    // All or nothing: a piece that does not fit leaves the text, its NUL and the length as they
    // were, so a name is never cut in half.
    if (at + n + 1 > capacity) return at;
    for (size_t i = 0; i < n; ++i) out[at + i] = text[i];
    out[at + n] = '\0';
    return at + n;
}

size_t appendHex(char* out, size_t at, size_t capacity, unsigned value) {
    char digits[16];
    size_t n = 0;
    // Digits come out lowest first and are reversed below: 0x40 yields '0', '4' and is written
    // "0x40". The loop runs once even for 0, giving "0x0".
    do {
        digits[n++] = "0123456789abcdef"[value & 0xfu];
        value >>= 4;
    } while (value != 0);
    char text[20] = {'0', 'x'};
    for (size_t i = 0; i < n; ++i) text[2 + i] = digits[n - 1 - i];
    text[2 + n] = '\0';
    return append(out, at, capacity, text);
}

// "A|B|0x40" back into bits; a hex part stands for bits without a name.
bool parseNames(const char* text, size_t length, const Named* names, size_t count, int* bits) {
    int value = 0;
    size_t start = 0;
    // `<=` lets an empty text, or the empty part after a trailing '|', enter the loop once more
    // and be refused as a part of length 0. After a proper last part `start` is length + 1, which
    // ends it.
    while (start <= length) {
        size_t end = start;
        while (end < length && text[end] != '|') ++end;
        const char* part = text + start;
        size_t partLength = end - start;
        if (partLength == 0) return false;
        bool found = false;
        // A flag is needed beside the value, because names such as F_OK and O_RDONLY are found yet
        // add no bits.
        for (size_t i = 0; i < count && !found; ++i) {
            if (sameText(part, partLength, names[i].name)) {
                value |= names[i].value;
                found = true;
            }
        }
        if (!found) {
            // At most ten characters means eight hex digits, which just fill the 32 bits of `raw`.
            // Only lowercase is taken, as appendHex() writes it.
            if (partLength < 3 || part[0] != '0' || part[1] != 'x' || partLength > 10) return false;
            unsigned raw = 0;
            for (size_t i = 2; i < partLength; ++i) {
                char c = part[i];
                unsigned digit = c >= '0' && c <= '9' ? unsigned(c - '0')
                               : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10) : 16u;
                if (digit == 16u) return false;
                raw = raw << 4 | digit;
            }
            value |= static_cast<int>(raw);
        }
        start = end + 1;
    }
    *bits = value;
    return true;
}

}  // namespace

const char* errnoName(int error) {
    for (const Named& entry : kErrnoNames) {
        if (entry.value == error) return entry.name;
    }
    return nullptr;
}

// Reads back what the trace's "errno" field holds: a name from the table, else plain decimal
// digits.
int errnoFromName(const char* name, size_t length) {
    for (const Named& entry : kErrnoNames) {
        if (sameText(name, length, entry.name)) return entry.value;
    }
    // Four digits keep the value at 9999 or less, so the sum below cannot overflow. A sign is no
    // digit, so a negative number also gives -1.
    if (length == 0 || length > 4) return -1;
    int value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        value = value * 10 + (name[i] - '0');
    }
    return value;
}

size_t formatAccessMode(int mode, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    out[0] = '\0';
    size_t at = 0;
    unsigned rest = static_cast<unsigned>(mode);
    // Each named bit leaves `rest` once written. Mode 6 becomes "R_OK|W_OK"; mode 12 becomes
    // "R_OK|0x8".
    for (const Named& bit : kAccessBits) {
        if ((rest & static_cast<unsigned>(bit.value)) == 0) continue;
        if (at > 0) at = append(out, at, capacity, "|");
        at = append(out, at, capacity, bit.name);
        rest &= ~static_cast<unsigned>(bit.value);
    }
    if (rest != 0) {
        if (at > 0) at = append(out, at, capacity, "|");
        at = appendHex(out, at, capacity, rest);
    }
    return at > 0 ? at : append(out, 0, capacity, "F_OK");
}

size_t formatOpenFlags(int flags, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    out[0] = '\0';
    unsigned rest = static_cast<unsigned>(flags);
    // The access mode is a small number, not a set of flags: O_RDONLY is 0 and could not be found
    // by testing a bit, so the field is compared as a whole.
    unsigned accessMode = rest & O_ACCMODE;
    size_t at = 0;
    for (const Named& mode : kOpenAccess) {
        if (static_cast<unsigned>(mode.value) == accessMode) at = append(out, at, capacity, mode.name);
    }
    // An access field that is none of the three, such as 3, is written in hex, so the text still
    // starts with the access mode.
    if (at == 0) at = appendHex(out, at, capacity, accessMode);
    rest &= ~static_cast<unsigned>(O_ACCMODE);
    for (const Named& bit : kOpenBits) {
        // O_LARGEFILE is 0 where files are always large.
        if (bit.value == 0 || (rest & static_cast<unsigned>(bit.value)) != static_cast<unsigned>(bit.value)) continue;
        // The '|' needs no condition here, since the access mode already stands in front.
        // O_RDWR|O_CLOEXEC gives "O_RDWR" first, then "|O_CLOEXEC".
        at = append(out, at, capacity, "|");
        at = append(out, at, capacity, bit.name);
        rest &= ~static_cast<unsigned>(bit.value);
    }
    if (rest != 0) {
        at = append(out, at, capacity, "|");
        at = appendHex(out, at, capacity, rest);
    }
    return at;
}

// Names become this machine's values, so a flag numbered differently on the recording architecture
// still reads as the same flag. A hex part is taken over bit for bit.
bool parseOpenFlags(const char* text, size_t length, int* flags) {
    Named names[sizeof kOpenAccess / sizeof kOpenAccess[0] + sizeof kOpenBits / sizeof kOpenBits[0]];
    size_t count = 0;
    for (const Named& n : kOpenAccess) names[count++] = n;
    for (const Named& n : kOpenBits) names[count++] = n;
    return parseNames(text, length, names, count, flags);
}

bool parseAccessMode(const char* text, size_t length, int* mode) {
    Named names[sizeof kAccessBits / sizeof kAccessBits[0] + 1];
    size_t count = 0;
    // F_OK is not in kAccessBits because it has no bit to test; parsing needs it as a name of its
    // own.
    names[count++] = Named{F_OK, "F_OK"};
    for (const Named& n : kAccessBits) names[count++] = n;
    return parseNames(text, length, names, count, mode);
}

}  // namespace trace
