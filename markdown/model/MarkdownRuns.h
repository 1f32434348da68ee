#pragma once

// The runs of a parsed answer: pieces of text in document order, each with the path of blocks that contain it
// (innermost first), its inline styles and its link or image address. Both renderers are written over these.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

enum class BlockKind {
    paragraph,
    header,
    orderedList,
    unorderedList,
    listItem,
    codeBlock,
    blockQuote,
    thematicBreak,
    table,
    tableHeaderRow,
    tableRow,
    tableCell,
};

// Whether a list item is a task, and whether it is done.
enum class TaskMark : std::uint8_t { none, open, done };

// One block on a run's path. `identity` is shared by every run of the block and by no other block of the same
// parse. `value` is the heading level, the list item's ordinal, the table's column count, the row's index or
// the cell's column index, and 0 for the other kinds.
struct BlockComponent {
    BlockKind kind = BlockKind::paragraph;
    int identity = 0;
    int value = 0;
    TaskMark task = TaskMark::none;  // list items only

    bool operator==(const BlockComponent&) const = default;
};

// The blocks around a run, innermost first. Runs of one block share one path object; null means no block.
using PresentationIntent = std::shared_ptr<const std::vector<BlockComponent>>;

// Whether two runs belong to the same block: the same kinds and identities along the whole path (two absent
// paths are equal).
bool sameIntent(const PresentationIntent& a, const PresentationIntent& b);

// Inline styles of a run, as bits.
namespace InlineBits {
inline constexpr unsigned emphasized = 1u << 0;
inline constexpr unsigned stronglyEmphasized = 1u << 1;
inline constexpr unsigned code = 1u << 2;
inline constexpr unsigned strikethrough = 1u << 5;
inline constexpr unsigned softBreak = 1u << 6;
inline constexpr unsigned lineBreak = 1u << 7;
}  // namespace InlineBits

struct MarkdownRun {
    std::string text;
    PresentationIntent intent;
    unsigned inlineBits = 0;
    std::optional<std::string> link;
    std::optional<std::string> image;  // set when the run is the alternative text of an image

    bool operator==(const MarkdownRun& other) const {
        return text == other.text && sameIntent(intent, other.intent) && inlineBits == other.inlineBits &&
               link == other.link && image == other.image;
    }
};

// Whether any component on the path has the kind.
bool hasKind(const PresentationIntent& intent, BlockKind kind);
// The innermost component of the kind, or null.
const BlockComponent* innermost(const PresentationIntent& intent, BlockKind kind);

}  // namespace orvan
