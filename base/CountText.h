#pragma once

// Counts in words: the number, a space and the noun, which takes an "s" unless the count is exactly 1.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan {

// The noun as the count takes it: "part" for 1, "parts" for any other count.
inline std::string countNoun(std::int64_t count, std::string_view noun) {
    std::string out(noun);
    if (count != 1) out += 's';
    return out;
}

// "1 passage", "0 passages", "12 passages".
inline std::string countText(std::int64_t count, std::string_view noun) {
    return std::to_string(count) + ' ' + countNoun(count, noun);
}

}  // namespace orvan
