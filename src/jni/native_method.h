// Rows of the native method tables, checked at compile time: a row whose JNI
// descriptor does not fit the C++ parameter list of its function does not
// build, instead of failing at load.
#pragma once

#include <jni.h>

namespace native_method {

// The first character a value of this C++ type has in a descriptor; 'L'
// stands for any object type.
template <typename T> struct Code;
template <> struct Code<void> { static constexpr char value = 'V'; };
template <> struct Code<jint> { static constexpr char value = 'I'; };
template <> struct Code<jboolean> { static constexpr char value = 'Z'; };
template <> struct Code<jobject> { static constexpr char value = 'L'; };
template <> struct Code<jshortArray> { static constexpr char value = '['; };

// Skips one type of a descriptor; returns the index after it.
constexpr int skipType(const char* d, int i) {
    while (d[i] == '[') {
        ++i;
    }
    if (d[i] != 'L') {
        return i + 1;
    }
    while (d[i] != ';' && d[i] != '\0') {
        ++i;
    }
    return d[i] == ';' ? i + 1 : -1;
}

template <typename F> struct Matches;

template <typename R, typename... Args>
struct Matches<R(JNIEnv*, jclass, Args...)> {
    static constexpr bool check(const char* d) {
        if (d[0] != '(') {
            return false;
        }
        int i = 1;
        const char codes[] = {Code<Args>::value..., ')'};
        for (char code : codes) {
            if (code == ')') {
                break;
            }
            if (d[i] != code || (code == '[' && d[i + 1] != 'S')) {
                return false;
            }
            i = skipType(d, i);
            if (i < 0) {
                return false;
            }
        }
        if (d[i] != ')') {
            return false;
        }
        ++i;
        int end = skipType(d, i);
        return d[i] == Code<R>::value && end > 0 && d[end] == '\0';
    }
};

// The check rides on the descriptor, a constant, so that each row stays
// static data (read-only after relocation) instead of being filled by a
// constructor at load.
template <bool matches>
constexpr const char* checked(const char* descriptor) {
    static_assert(matches, "JNI descriptor does not fit the native's parameters");
    return descriptor;
}

}  // namespace native_method

// A table row named after the native function it points to.
#define NATIVE_METHOD(function, descriptor)                                                    \
    JNINativeMethod {                                                                          \
        const_cast<char*>(#function),                                                          \
            const_cast<char*>(native_method::checked<                                          \
                              native_method::Matches<decltype(function)>::check(descriptor)>(  \
                descriptor)),                                                                  \
            reinterpret_cast<void*>(function)                                                  \
    }
