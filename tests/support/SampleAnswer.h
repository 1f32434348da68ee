#pragma once

// A long Markdown answer as a model writes one, for fixtures and benchmarks: sections with a heading, three
// paragraphs citing numbered sources, a list and a code block each, until it holds at least `bytes` bytes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvan::testing {

inline std::string sampleAnswerMarkdown(std::int64_t seed, std::size_t bytes, int sources) {
    std::string out;
    for (int section = 0; out.size() < bytes; ++section) {
        out += "## Part " + std::to_string(section + 1) + " of answer " + std::to_string(seed) + "\n\n";
        for (int p = 0; p < 3; ++p) {
            out += "The **quarterly figures** moved by " + std::to_string((seed + section + p) % 9 + 1) +
                   " percent in the northern region, while costs held steady [" +
                   std::to_string((section + p) % sources + 1) +
                   "]. Analysts expect the trend to continue into the next year, with `margin` pressure easing as "
                   "supply contracts renew and the *spring* campaign lands [" +
                   std::to_string((section * 3 + p) % sources + 1) + "].\n\n";
        }
        out += "- First point about revenue\n- Second point about costs [2]\n- Third point about the outlook\n\n";
        out += "```python\ndef total(rows):\n    return sum(row.amount for row in rows)\n```\n\n";
    }
    return out;
}

}  // namespace orvan::testing
