/*
 * Turns one top-level block of a parsed answer into the column of segments a view stacks. A rule,
 * or a paragraph of nothing but images, becomes a single segment. Any other block is read in one
 * pass over its runs, which gathers text and cuts it wherever a run lies in a code block, so the
 * segments keep document order. Margins are set per segment here and collapsed into one space by
 * gapBetween.
 */
#include "markdown/model/MarkdownSegments.h"

#include <algorithm>

namespace orvan {

namespace {

constexpr double segmentListStep = 22;
constexpr double quoteInset = 15;  // the bar and the padding beside it

struct Margins {
    double top;
    double bottom;
};

Margins marginsOf(BlockKind kind) {
    switch (kind) {
        case BlockKind::header: return {14, 8};
        case BlockKind::codeBlock:
        case BlockKind::blockQuote:
        case BlockKind::table: return {4, 12};
        case BlockKind::thematicBreak: return {12, 12};
        case BlockKind::listItem: return {2, 2};
        default: return {0, 12};
    }
}

// Adds one step for each list item and each quote around the run. The list itself adds nothing, so
// a code block in an item of a quoted list is inset by 22 + 15 = 37.
double insetOf(const PresentationIntent& intent) {
    double inset = 0;
    if (!intent) return inset;
    for (const BlockComponent& c : *intent) {
        if (c.kind == BlockKind::listItem) inset += segmentListStep;
        if (c.kind == BlockKind::blockQuote) inset += quoteInset;
    }
    return inset;
}

// The check for no runs is needed because all_of holds for an empty range. One run without an
// image, even a soft break between two images, makes the paragraph ordinary text.
bool onlyImage(const MarkdownBlock& block) {
    return block.kind == BlockKind::paragraph && !block.runs.empty() &&
           std::all_of(block.runs.begin(), block.runs.end(), [](const MarkdownRun& r) { return r.image.has_value(); });
}

}  // namespace

std::vector<MarkdownSegment> segmentsOf(const MarkdownBlock& block) {
    std::vector<MarkdownSegment> segments;
    const Margins margins = marginsOf(block.kind);
    if (block.kind == BlockKind::thematicBreak) {
        segments.push_back({MarkdownSegment::Kind::rule, block.identity, {}, {}, {}, 0, margins.top, margins.bottom});
        return segments;
    }
    if (onlyImage(block)) {
        segments.push_back(
            {MarkdownSegment::Kind::image, block.identity, block.runs, {}, {}, 0, margins.top, margins.bottom});
        return segments;
    }
    MarkdownSegment text{MarkdownSegment::Kind::text, block.identity, {}, {}, {}, 0, margins.top, margins.bottom};
    for (const MarkdownRun& run : block.runs) {
        const BlockComponent* code = innermost(run.intent, BlockKind::codeBlock);
        if (code == nullptr) {
            if (text.runs.empty() && !segments.empty()) {
                // Text that goes on after a code card inside a list or quote.
                text.identity = run.intent ? run.intent->front().identity : block.identity;
                text.marginTop = 4;
            }
            text.runs.push_back(run);
            continue;
        }
        // The text gathered so far is closed before the card is added. The fresh segment has no
        // identity or top margin yet; both are set when its first run arrives, and it is dropped
        // if none does.
        if (!text.runs.empty()) {
            segments.push_back(std::move(text));
            text = MarkdownSegment{MarkdownSegment::Kind::text, 0, {}, {}, {}, 0, 0, margins.bottom};
        }
        std::string body = run.text;
        if (!segments.empty() && segments.back().kind == MarkdownSegment::Kind::code &&
            segments.back().identity == code->identity) {
            segments.back().code += body;  // the same block, split into runs
            continue;
        }
        const Margins codeMargins = marginsOf(BlockKind::codeBlock);
        segments.push_back({MarkdownSegment::Kind::code,
                            code->identity,
                            {},
                            block.language(code->identity),
                            std::move(body),
                            insetOf(run.intent),
                            codeMargins.top,
                            codeMargins.bottom});
    }
    if (!text.runs.empty()) segments.push_back(std::move(text));
    // Done after the loop, when the runs of one code block have been joined. A single line feed
    // goes, so "a\n\n" keeps its blank line as "a\n".
    for (MarkdownSegment& segment : segments) {
        // The fence's own last line feed is not part of what the card shows and copies.
        if (segment.kind == MarkdownSegment::Kind::code && segment.code.ends_with('\n')) segment.code.pop_back();
    }
    if (!segments.empty()) segments.back().marginBottom = std::max(segments.back().marginBottom, margins.bottom);
    return segments;
}

// Margins collapse instead of adding up: a paragraph (bottom 12) above a header (top 14) gives 14,
// not 26.
double gapBetween(const MarkdownSegment& above, const MarkdownSegment& below) {
    return std::max(above.marginBottom, below.marginTop);
}

}  // namespace orvan
