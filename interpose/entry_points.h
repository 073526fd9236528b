// The C library's entry points that a preloaded stand-in takes over, stated
// once. The simulated hub and the recorder both define their stand-ins from
// this list (stand_ins.h), so a call added here is followed by both.
//
// X(kind, name, fallback): `kind` says how the call is made and what it does
// to a descriptor; `fallback` is the plain sibling reached when this C
// library lacks `name`.
#pragma once

#define AMBRIX_ENTRY_POINTS(X)                   \
    X(Exists, access, access)                    \
    X(ExistsAt, faccessat, faccessat)            \
    X(Open, open, open)                          \
    X(Open, open64, open)                        \
    X(OpenAt, openat, openat)                    \
    X(OpenAt, openat64, openat)                  \
    X(Open2, __open_2, open)                     \
    X(Open2, __open64_2, open64)                 \
    X(OpenAt2, __openat_2, openat)               \
    X(OpenAt2, __openat64_2, openat64)           \
    X(Ioctl, ioctl, ioctl)                       \
    X(Ioctl, __ioctl_time64, ioctl)              \
    X(Close, close, close)                       \
    X(CloseRange, close_range, close_range)      \
    X(Dup, dup, dup)                             \
    X(Dup2, dup2, dup2)                          \
    X(Dup3, dup3, dup3)                          \
    X(Fcntl, fcntl, fcntl)                       \
    X(Fcntl, fcntl64, fcntl)                     \
    X(Fcntl, __fcntl_time64, fcntl64)

namespace interpose {

// NOLINTBEGIN(bugprone-reserved-identifier)
enum class Entry {
#define AMBRIX_ENTRY_ENUM(kind, name, fallback) name,
    AMBRIX_ENTRY_POINTS(AMBRIX_ENTRY_ENUM)
#undef AMBRIX_ENTRY_ENUM
        count
};
// NOLINTEND(bugprone-reserved-identifier)

}  // namespace interpose
