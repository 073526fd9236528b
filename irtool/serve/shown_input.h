// What a message shows of a caller's input: never the whole of a long one,
// and no byte that would cut or garble the message on its way out.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace ambrix_ir::serve {

// The most bytes of an input a message quotes.
constexpr size_t kMostShown = 100;

// `text` as it is when it is printable and at most kMostShown bytes; else
// each control byte as \xNN (a NUL too, which would end the message where
// it is read as a C string) and the first kMostShown bytes of a longer one
// followed by "... (N bytes)".
std::string shownInput(std::string_view text);

}  // namespace ambrix_ir::serve
