#pragma once

// Counting the words of a text as the root locale's word enumeration finds them, without making them.

#include <cstddef>
#include <string_view>

namespace orvan::text {

// The number of words text::words(text, "") gives: plain ASCII letters, digits, spaces and punctuation are
// counted here by the same word-boundary rules, anything else through the word enumeration.
std::size_t wordCount(std::string_view text);

}  // namespace orvan::text
