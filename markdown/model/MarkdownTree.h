#pragma once

// The parsed content of an answer: its top-level blocks in order, each with its runs. Immutable once made, so
// a tree parsed on a pool thread is handed to the main thread as it is.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "markdown/model/MarkdownRuns.h"

namespace orvan {

struct MarkdownBlock {
    BlockKind kind = BlockKind::paragraph;
    int identity = 0;
    std::vector<MarkdownRun> runs;
    // The language of each fenced code block in this block that names one (the first word of the fence's
    // info string), by the code block's identity.
    std::vector<std::pair<int, std::string>> languages;
    std::uint64_t digest = 0;  // of everything above; equal blocks have equal digests

    std::optional<std::string> language(int codeBlockIdentity) const;
    bool sameContent(const MarkdownBlock& other) const {
        return kind == other.kind && identity == other.identity && digest == other.digest &&
               languages == other.languages && runs == other.runs;
    }
};

struct MarkdownTree {
    std::vector<std::shared_ptr<const MarkdownBlock>> blocks;
    // A block a later parse may read on from (0: none; the text may hold a link reference definition or a
    // carriage return), where it starts in the text, and a hash of the text before it. A later text that
    // begins with those same bytes takes the blocks before it over and is read from there.
    std::size_t resumeBlock = 0;
    std::size_t resumeAt = 0;
    std::size_t headHash = 0;

    bool empty() const { return blocks.empty(); }
    // Every run of the answer in text order.
    std::vector<MarkdownRun> runs() const;
    bool operator==(const MarkdownTree& other) const;
};

namespace MarkdownParser {

// Registers the parser's extensions (tables, strikethrough, autolinks, task lists, tag filter). Safe to call
// from any thread and more than once; the app calls it once at start-up, and parse() makes sure of it too.
void registerExtensions();

// Parses Markdown (any bytes: invalid UTF-8 is replaced) into a tree. Never fails; the empty text gives an
// empty tree. Blocks nested deeper than `maximumDepth` are read as part of the block at that depth.
// `previous`, when given, is the tree of an earlier text: a top-level block whose content is unchanged is
// taken over from it (the same object), so a view can tell by identity which blocks it must redraw. When `text`
// goes on from the text `previous` was parsed from, only its last block and what follows are read again.
std::shared_ptr<const MarkdownTree> parse(std::string_view text, const MarkdownTree* previous = nullptr);

inline constexpr int maximumDepth = 32;

}  // namespace MarkdownParser

}  // namespace orvan
