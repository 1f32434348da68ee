#pragma once

// JSON string literals without a JSON document, for readers and writers of a fixed JSON layout and for string
// bodies that are still arriving: which bytes a string holds as they are, and decoding a body piece by piece.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvan {

// The length of the leading run of `text` that a JSON string holds as it is: no control character (below
// U+0020), quote or backslash. Reads eight bytes at a time.
std::size_t jsonPlainRun(std::string_view text);

// Where decoding a string body stopped.
enum class JsonStringStop {
    quote,    // at the closing quote
    end,      // at the end of the text, everything before it decoded
    partial,  // at an escape that the end of the text cuts short (the rest may still arrive)
    invalid,  // at a unit that never decodes: a control character, an unknown escape, a bad \u escape or an
              // unpaired surrogate
};

// Decodes the body of a JSON string literal from text[at] on (just after its opening quote, or where an earlier
// call stopped) and appends what it decodes to `out`. `at` is left where decoding stopped: at the closing quote,
// at the end of the text, or at the first byte of the unit that is cut short or does not decode (for a surrogate
// pair, its first escape). Bytes other than controls, quotes and backslashes are copied as they are: UTF-8 is
// not checked here.
JsonStringStop decodeJsonString(std::string_view text, std::size_t& at, std::string& out);

}  // namespace orvan
