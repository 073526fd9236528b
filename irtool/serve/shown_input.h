// What a message shows of a caller's input: never the whole of a long one,
// and no byte that would cut or garble the message on its way out.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace ambrix_ir::serve {

// The most bytes a message quotes of an input, as it shows them.
constexpr size_t kMostShown = 100;

// `text` with each control byte as \xNN (a NUL too, which would end the
// message where it is read as a C string), cut after kMostShown bytes so
// shown and followed by "... (N bytes)" when there is more.
std::string shownInput(std::string_view text);

}  // namespace ambrix_ir::serve
