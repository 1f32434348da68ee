#pragma once

// How the answer view lays out one top-level block: as one or more segments stacked in a column. Code blocks,
// at any depth, become code cards of their own; a rule or a paragraph that is only an image stands alone;
// everything else is text. A segment keeps the identity of the block it starts with, so a view can tell an
// updated segment from a new one.

#include <optional>
#include <string>
#include <vector>

#include "markdown/model/MarkdownTree.h"

namespace orvan {

struct MarkdownSegment {
    enum class Kind { text, code, rule, image };
    Kind kind = Kind::text;
    int identity = 0;
    std::vector<MarkdownRun> runs;        // text: the runs it shows
    std::optional<std::string> language;  // code
    std::string code;                     // code: the block's text as written
    double indent = 0;                    // leading inset: a code card inside lists and quotes
    double marginTop = 0;
    double marginBottom = 0;

    bool operator==(const MarkdownSegment&) const = default;
};

std::vector<MarkdownSegment> segmentsOf(const MarkdownBlock& block);

// The space between two segments in the column: the larger of the one's bottom and the other's top margin.
double gapBetween(const MarkdownSegment& above, const MarkdownSegment& below);

}  // namespace orvan
