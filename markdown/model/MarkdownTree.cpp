/*
 * Parses Markdown with cmark-gfm into top-level blocks of styled runs, and makes parsing a growing
 * text cheap. parse first decides whether the text still begins with the closed blocks of the
 * previous tree; if so it feeds cmark only the rest and numbers on from there. RunProducer then
 * walks the node tree, keeping the open path, styles and addresses as state that each emitted run
 * copies. Blocks equal to the previous tree's at the same place are replaced by the old objects,
 * and the new tree records where the next parse may resume.
 */
#include "markdown/model/MarkdownTree.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

namespace orvan {

// Equal pointers settle the common case of runs sharing a path object, and also two absent paths.
// Otherwise whole components are compared, so value and task count too.
bool sameIntent(const PresentationIntent& a, const PresentationIntent& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

bool hasKind(const PresentationIntent& intent, BlockKind kind) { return innermost(intent, kind) != nullptr; }

// The path runs from the innermost block outwards, so the first match is the innermost. The
// pointer leads into the path's vector and is valid only while that path lives.
const BlockComponent* innermost(const PresentationIntent& intent, BlockKind kind) {
    if (!intent) return nullptr;
    for (const BlockComponent& c : *intent) {
        if (c.kind == kind) return &c;
    }
    return nullptr;
}

// Code blocks whose fence names no language have no entry, which gives nullopt. The list holds
// only this block's code blocks, so a linear search will do.
std::optional<std::string> MarkdownBlock::language(int codeBlockIdentity) const {
    for (const auto& [identity, name] : languages) {
        if (identity == codeBlockIdentity) return name;
    }
    return std::nullopt;
}

std::vector<MarkdownRun> MarkdownTree::runs() const {
    std::vector<MarkdownRun> all;
    for (const auto& block : blocks) all.insert(all.end(), block->runs.begin(), block->runs.end());
    return all;
}

// Blocks taken over from an earlier tree are the same object and pass on the pointer alone;
// content is compared only for the others. The resume point is not part of equality.
bool MarkdownTree::operator==(const MarkdownTree& other) const {
    if (blocks.size() != other.blocks.size()) return false;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i] != other.blocks[i] && !blocks[i]->sameContent(*other.blocks[i])) return false;
    }
    return true;
}

namespace {

// Looked up by name in parse, which skips a name the library does not know. Tables, strikethrough
// and task items are recognised in enter by their type names; autolinks arrive as ordinary link
// nodes.
const char* const extensionNames[] = {"table", "strikethrough", "autolink", "tasklist", "tagfilter"};

// A running 64-bit hash in the manner of FNV-1a: xor a byte, then multiply, with unsigned
// wrap-around. The order of the added fields matters.
class Digest {
public:
    void add(std::string_view bytes) {
        for (unsigned char c : bytes) value_ = (value_ ^ c) * 1099511628211ull;
        // The byte 0xff never occurs in valid UTF-8, so "ab" followed by "c" hashes differently
        // from "a" followed by "bc".
        value_ = (value_ ^ 0xff) * 1099511628211ull;  // separates neighbouring fields
    }
    void add(long long number) { add(std::string_view(reinterpret_cast<const char*>(&number), sizeof number)); }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 14695981039346656037ull;
};

// Identities go in as well as text, so a block with the same words but other numbering gets
// another digest. A field added to runs or components has to be added here too, or a change in it
// leaves the digest as it was.
std::uint64_t digestOf(const MarkdownBlock& block) {
    Digest d;
    d.add(static_cast<long long>(block.kind));
    d.add(static_cast<long long>(block.identity));
    for (const auto& [identity, name] : block.languages) {
        d.add(static_cast<long long>(identity));
        d.add(name);
    }
    for (const MarkdownRun& run : block.runs) {
        d.add(run.text);
        d.add(static_cast<long long>(run.inlineBits));
        // An absent address is hashed as the byte 1, which keeps it apart from a link whose
        // address is empty.
        d.add(run.link.value_or("\x01"));
        d.add(run.image.value_or("\x01"));
        if (run.intent) {
            for (const BlockComponent& c : *run.intent) {
                // The kind takes the low eight bits and the task mark those above: a finished list
                // item is 4 | (2 << 8) = 516.
                d.add(static_cast<long long>(c.kind) | (static_cast<long long>(c.task) << 8));
                d.add(static_cast<long long>(c.identity));
                d.add(static_cast<long long>(c.value));
            }
        }
    }
    return d.value();
}

// Nodes of the extensions are told apart by this name. A null name becomes an empty view, which
// matches none of them.
std::string_view typeString(cmark_node* node) {
    const char* s = cmark_node_get_type_string(node);
    return s ? std::string_view(s) : std::string_view();
}

// Walks the parser's node tree once, without recursion, and writes the runs of each top-level block.
class RunProducer {
public:
    // `firstIdentity`: the identity the first block takes (a parse that reads on from a block of an earlier one
    // numbers on from there).
    RunProducer(cmark_node* document, int firstIdentity) : document_(document), nextIdentity_(firstIdentity) {}

    // The lines (from 1) each top-level block starts and ends on, as the parser tells them (0 where it does not:
    // the paragraph left before a table that took its header row from the paragraph's last line).
    const std::vector<std::pair<int, int>>& lines() const { return lines_; }

    // Calls enter on the way down and leave once a node's children are done, so the two always
    // pair up, also for nodes whose children are skipped. The document node itself is neither
    // entered nor left. The blocks are moved out at the end, so this can be called once per
    // producer.
    std::vector<std::shared_ptr<MarkdownBlock>> produce() {
        cmark_node* node = cmark_node_first_child(document_);
        while (node != nullptr) {
            const bool descend = enter(node);
            cmark_node* child = descend ? cmark_node_first_child(node) : nullptr;
            if (child != nullptr) {
                node = child;
                continue;
            }
            // Leaves the node and then each ancestor that has no further sibling, until a sibling
            // is found or the document is reached, which ends the walk.
            while (node != nullptr) {
                leave(node);
                if (cmark_node* next = cmark_node_next(node)) {
                    node = next;
                    break;
                }
                node = cmark_node_parent(node);
                if (node == document_) node = nullptr;
            }
        }
        return std::move(blocks_);
    }

private:
    // One per open node. bits, link and image hold the values from before the node, which leave
    // puts back; pushed tells whether the node added a path component to remove; emitted tells
    // whether the node or anything under it wrote a run.
    struct Entry {
        bool pushed = false;
        bool emitted = false;
        unsigned bits = 0;
        std::optional<std::string> link;
        std::optional<std::string> image;
        // How many of the node's children were entered so far: a list item's place in its list, a cell's
        // column in its row, counted as the walk goes rather than by walking back over earlier siblings.
        int children = 0;
    };

    // Returns whether the node's children are to be walked.
    bool enter(cmark_node* node) {
        if (cmark_node_parent(node) == document_) {
            lines_.emplace_back(cmark_node_get_start_line(node), cmark_node_get_end_line(node));
            blocks_.push_back(std::make_shared<MarkdownBlock>());
            current_ = blocks_.back().get();
            current_->identity = nextIdentity_;  // the identity its own component gets below
        }
        // Read before this node's own entry is pushed, while the back of the stack is still the
        // parent. Top-level nodes have no parent entry and get 0.
        const int index = entries_.empty() ? 0 : entries_.back().children++;
        // Saved before the switch below changes the styles and addresses for the node's children.
        entries_.push_back(Entry{false, false, bits_, link_, image_});
        Entry& entry = entries_.back();
        const cmark_node_type type = cmark_node_get_type(node);
        switch (type) {
            case CMARK_NODE_BLOCK_QUOTE: entry.pushed = pushContainer(BlockKind::blockQuote, 0); return true;
            case CMARK_NODE_LIST: {
                const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
                entry.pushed = pushContainer(ordered ? BlockKind::orderedList : BlockKind::unorderedList, 0);
                return true;
            }
            case CMARK_NODE_ITEM: {
                cmark_node* list = cmark_node_parent(node);
                int ordinal = 1;
                if (list != nullptr && cmark_node_get_list_type(list) == CMARK_ORDERED_LIST) {
                    ordinal = cmark_node_get_list_start(list);
                }
                // In an ordered list that starts at 3, the third item has index 2 and gets ordinal
                // 5. Items of unordered lists count from 1.
                ordinal += index;
                TaskMark task = TaskMark::none;
                // A task item has the same node type as any other item and differs only in its
                // type name.
                if (typeString(node) == "tasklist") {
                    task = cmark_gfm_extensions_get_tasklist_item_checked(node) ? TaskMark::done : TaskMark::open;
                }
                entry.pushed = pushContainer(BlockKind::listItem, ordinal, task);
                return true;
            }
            case CMARK_NODE_CODE_BLOCK: {
                push(BlockKind::codeBlock, 0);
                entry.pushed = true;
                const char* literal = cmark_node_get_literal(node);
                std::string text = literal ? literal : "";
                const char* info = cmark_node_get_fence_info(node);
                std::string_view word = info ? std::string_view(info) : std::string_view();
                while (!word.empty() && (word.front() == ' ' || word.front() == '\t')) word.remove_prefix(1);
                // Only the first word of the fence's info names the language: "cpp title=x" gives
                // "cpp". An info of blanks only records nothing.
                word = word.substr(0, word.find_first_of(" \t"));
                if (!word.empty() && current_ != nullptr) {
                    // The back of the path is the code block just pushed, so the language is filed
                    // under the identity its run carries.
                    current_->languages.emplace_back(path_.back().identity, std::string(word));
                }
                emit(std::move(text), 0);
                return false;
            }
            case CMARK_NODE_HTML_BLOCK: {
                // Shown as the text it is, never interpreted.
                push(BlockKind::paragraph, 0);
                entry.pushed = true;
                const char* literal = cmark_node_get_literal(node);
                std::string text = literal ? literal : "";
                while (!text.empty() && text.back() == '\n') text.pop_back();
                emitSplitLines(text);
                return false;
            }
            case CMARK_NODE_PARAGRAPH:
                push(BlockKind::paragraph, 0);
                entry.pushed = true;
                return true;
            case CMARK_NODE_HEADING:
                push(BlockKind::header, cmark_node_get_heading_level(node));
                entry.pushed = true;
                return true;
            case CMARK_NODE_THEMATIC_BREAK:
                push(BlockKind::thematicBreak, 0);
                entry.pushed = true;
                // The empty run gives the rule a place among the runs, with its path.
                emit(std::string(), 0);
                return false;
            case CMARK_NODE_TEXT:
            case CMARK_NODE_HTML_INLINE: {
                const char* literal = cmark_node_get_literal(node);
                emit(literal ? literal : "", bits_);
                return false;
            }
            case CMARK_NODE_CODE: {
                const char* literal = cmark_node_get_literal(node);
                emit(literal ? literal : "", bits_ | InlineBits::code);
                return false;
            }
            case CMARK_NODE_SOFTBREAK: emit("\n", bits_ | InlineBits::softBreak); return false;
            case CMARK_NODE_LINEBREAK: emit("\n", bits_ | InlineBits::lineBreak); return false;
            case CMARK_NODE_EMPH: bits_ |= InlineBits::emphasized; return true;
            case CMARK_NODE_STRONG: bits_ |= InlineBits::stronglyEmphasized; return true;
            case CMARK_NODE_LINK: {
                const char* url = cmark_node_get_url(node);
                // A link without an address is stored as an empty string, not as nullopt, so its
                // runs still count as a link.
                link_ = url ? url : "";
                return true;
            }
            case CMARK_NODE_IMAGE: {
                const char* url = cmark_node_get_url(node);
                image_ = url ? url : "";
                return true;
            }
            default: break;
        }
        const std::string_view name = typeString(node);
        if (name == "table") {
            push(BlockKind::table, static_cast<int>(cmark_gfm_extensions_get_table_columns(node)));
            entry.pushed = true;
            // The header row takes index 0 and body rows follow from 1. One counter is enough, as
            // a GFM table cell holds only inline content and so no second table.
            rowIndex_ = 0;
        } else if (name == "table_header" || name == "table_row") {
            push(name == "table_header" ? BlockKind::tableHeaderRow : BlockKind::tableRow, rowIndex_++);
            entry.pushed = true;
        } else if (name == "table_cell") {
            push(BlockKind::tableCell, index);
            entry.pushed = true;
        } else if (name == "strikethrough") {
            bits_ |= InlineBits::strikethrough;
        }
        // A node of a kind not handled above adds no component; its children are walked as part of
        // the block around it.
        return true;
    }

    // Undoes what enter did, in a fixed order: runs for empty nodes are written first, while the
    // node's path and image still hold, and only then are the path and styles put back. The entry
    // is already off the stack, so such a run marks the parent as having written something.
    void leave(cmark_node* node) {
        Entry entry = std::move(entries_.back());
        entries_.pop_back();
        // True only for the node that set the image: anything inside it has the address in its
        // saved entry.
        if (image_ && !entry.image && !entry.emitted) emit(std::string(), bits_);  // an image without text
        if (entry.pushed) {
            // A list item or table cell with nothing in it still shows (its marker, its place in the row).
            const BlockKind kind = path_.back().kind;
            if (!entry.emitted && (kind == BlockKind::listItem || kind == BlockKind::tableCell)) {
                emit(std::string(), 0);
            }
            path_.pop_back();
            intent_.reset();
        }
        bits_ = entry.bits;
        link_ = std::move(entry.link);
        image_ = std::move(entry.image);
        // Passed upwards so that an item holding only a nested list is not taken for an empty one.
        if (!entries_.empty() && entry.emitted) entries_.back().emitted = true;
        if (cmark_node_parent(node) == document_ && current_ != nullptr) {
            if (!path_.empty()) path_.clear();
            // Taken only now, when the block's runs and languages are complete. With no current
            // block, emit ignores what it is given until the next top-level node.
            current_->digest = digestOf(*current_);
            current_ = nullptr;
        }
    }

    // Identities are handed out in document order and never reused within a parse. The first
    // component pushed for a top-level node also gives the block its kind. The cached path is
    // dropped because it no longer matches.
    void push(BlockKind kind, int value, TaskMark task = TaskMark::none) {
        path_.push_back(BlockComponent{kind, nextIdentity_++, value, task});
        if (path_.size() == 1 && current_ != nullptr) current_->kind = kind;
        intent_.reset();
    }

    // Containers deeper than the limit are read as part of the container at the limit.
    bool pushContainer(BlockKind kind, int value, TaskMark task = TaskMark::none) {
        // False tells the caller not to mark the entry as pushed, since leave would otherwise
        // remove a component that belongs to an outer node.
        if (containers() >= MarkdownParser::maximumDepth) return false;
        push(kind, value, task);
        return true;
    }

    // A list and its item count as two, so a list inside a list item reaches four. Paragraphs,
    // tables and code blocks do not count.
    int containers() const {
        int n = 0;
        for (const BlockComponent& c : path_) {
            if (c.kind == BlockKind::blockQuote || c.kind == BlockKind::orderedList ||
                c.kind == BlockKind::unorderedList || c.kind == BlockKind::listItem) {
                ++n;
            }
        }
        return n;
    }

    // Builds the reversed path at the first run that needs it and hands the same object to later
    // runs until a push or leave resets it. That sharing lets emit compare paths by pointer. The
    // result is null when no block is open.
    const PresentationIntent& intent() {
        if (!intent_ && !path_.empty()) {
            intent_ = std::make_shared<const std::vector<BlockComponent>>(path_.rbegin(), path_.rend());
        }
        return intent_;
    }

    // Writes each line feed as a hard break of its own: "a\n\nb" becomes the runs "a", break,
    // empty, break, "b". An empty text still writes one empty run.
    void emitSplitLines(const std::string& text) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find('\n', start);
            emit(text.substr(start, end == std::string::npos ? std::string::npos : end - start), 0);
            if (end == std::string::npos) break;
            emit("\n", InlineBits::lineBreak);
            start = end + 1;
        }
    }

    // Appends to the last run when path, styles and addresses are all the same, so text that cmark
    // splits over several nodes becomes one run. Breaks are never merged, so each stays a run of
    // its own.
    void emit(std::string text, unsigned bits) {
        if (current_ == nullptr) return;
        if (!entries_.empty()) entries_.back().emitted = true;
        std::vector<MarkdownRun>& runs = current_->runs;
        const PresentationIntent& path = intent();
        constexpr unsigned breaks = InlineBits::softBreak | InlineBits::lineBreak;
        if (!runs.empty()) {
            MarkdownRun& last = runs.back();
            if (last.intent == path && last.inlineBits == bits && (bits & breaks) == 0 && last.link == link_ &&
                last.image == image_) {
                last.text += text;
                return;
            }
        }
        runs.push_back(MarkdownRun{std::move(text), path, bits, link_, image_});
    }

    cmark_node* document_;
    std::vector<std::shared_ptr<MarkdownBlock>> blocks_;
    // Points into a block owned by blocks_. The block lives on the heap, so growth of that vector
    // does not move it. Null between top-level nodes.
    MarkdownBlock* current_ = nullptr;
    std::vector<Entry> entries_;
    std::vector<BlockComponent> path_;  // outermost first
    PresentationIntent intent_;         // path_ innermost first, made when a run needs it
    int nextIdentity_ = 1;
    std::vector<std::pair<int, int>> lines_;
    int rowIndex_ = 0;
    unsigned bits_ = 0;
    std::optional<std::string> link_;
    std::optional<std::string> image_;
};

// A link reference definition anywhere changes the links before it, and a carriage return ends lines in ways
// counted here by line feeds only: a text that may hold either is never read on from a block of an earlier one.
bool readsWhole(std::string_view text) {
    // The test is deliberately wide: "]:" in prose or code matches too, which costs a whole parse
    // but never gives a wrong tree.
    return text.find("]:") != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

// Where line `line` (from 1) begins in `text`.
std::size_t lineStart(std::string_view text, int line) {
    std::size_t at = 0;
    for (int n = 1; n < line && at < text.size(); ++n) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) return text.size();
        at = end + 1;
    }
    return at;
}

}  // namespace

namespace MarkdownParser {

void registerExtensions() {
    // Parses may run on several pool threads at once; the flag lets one of them register while the
    // others wait.
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

std::shared_ptr<const MarkdownTree> parse(std::string_view text, const MarkdownTree* previous) {
    registerExtensions();
    auto tree = std::make_shared<MarkdownTree>();
    if (text.empty()) return tree;
    const std::hash<std::string_view> hash;
    // Blocks before the earlier text's last one were closed when it began: what follows cannot change them. A
    // text that still begins with them is read on from the start of that last block.
    std::size_t from = 0;
    std::size_t kept = 0;
    int identity = 1;
    // The size test has to come before the substr calls, which throw when the offset lies past the
    // end. Only the tail is searched for what forces a whole parse, since the head was searched
    // before its resume point was recorded. The head is compared by hash because the tree does not
    // keep its text.
    if (previous != nullptr && previous->resumeBlock > 0 && previous->resumeBlock < previous->blocks.size() &&
        previous->resumeAt < text.size() && !readsWhole(text.substr(previous->resumeAt)) &&
        hash(text.substr(0, previous->resumeAt)) == previous->headHash) {
        from = previous->resumeAt;
        kept = previous->resumeBlock;
        // The block read again takes the number it had before, so identities come out the same as
        // in a whole parse and unchanged blocks can be recognised below.
        identity = previous->blocks[kept]->identity;
    }
    const std::string_view rest = text.substr(from);

    // Invalid UTF-8 is replaced with U+FFFD by cmark. Parser and document are freed in this
    // function; the runs hold copies of their strings, so nothing in the tree refers to the nodes.
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_VALIDATE_UTF8);
    for (const char* name : extensionNames) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser, extension);
        }
    }
    cmark_parser_feed(parser, rest.data(), rest.size());
    cmark_node* document = cmark_parser_finish(parser);
    std::vector<std::shared_ptr<MarkdownBlock>> blocks;
    std::vector<std::pair<int, int>> lines;
    if (document != nullptr) {
        RunProducer producer(document, identity);
        blocks = producer.produce();
        lines = producer.lines();
        cmark_node_free(document);
    }
    cmark_parser_free(parser);

    tree->blocks.reserve(kept + blocks.size());
    if (kept > 0) {
        tree->blocks.insert(tree->blocks.end(), previous->blocks.begin(),
                            previous->blocks.begin() + static_cast<std::ptrdiff_t>(kept));
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::size_t at = kept + i;
        // Reusing the old object keeps pointers stable for unchanged blocks, so comparing two
        // trees is mostly a comparison of pointers. Blocks are matched by position only.
        if (previous != nullptr && at < previous->blocks.size() && previous->blocks[at]->sameContent(*blocks[i])) {
            tree->blocks.push_back(previous->blocks[at]);
        } else {
            tree->blocks.push_back(std::move(blocks[i]));
        }
    }
    // The next parse reads on from the last block that starts on a whole line (a line still being written may
    // yet turn out to go on the block before, as "| " becomes a table's row "| 1"), below where the block
    // before it ends.
    if (lines.size() == blocks.size() && !readsWhole(from > 0 ? rest : text)) {
        const auto whole = static_cast<int>(std::count(rest.begin(), rest.end(), '\n'));
        // Looks at the last two blocks only, the last one first.
        for (std::size_t i = lines.size(); i-- > 0 && i + 2 >= lines.size();) {
            const int start = lines[i].first;
            // Resuming at the very first block would be a whole parse anyway, and a start below 1
            // means cmark gave no line.
            if (kept + i == 0 || start < 1 || start > whole) continue;
            // When i is 0 the block before is a kept one, whose end was checked when the earlier
            // resume point was recorded.
            if (i > 0 && (lines[i - 1].first < 1 || lines[i - 1].second >= start)) continue;
            tree->resumeBlock = kept + i;
            tree->resumeAt = from + lineStart(rest, start);
            tree->headHash = hash(text.substr(0, tree->resumeAt));
            break;
        }
    }
    return tree;
}

}  // namespace MarkdownParser

}  // namespace orvan
