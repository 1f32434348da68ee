/*
 * Drives the parser through its public functions alone: Markdown text goes into parse(), and the
 * assertions read the blocks, runs and block paths of the tree that comes back. A run's path lists
 * its blocks from the innermost outwards, so index 0 is the paragraph or cell holding the text and
 * later indices are its containers. Two tests also pass an earlier tree, to check both that
 * unchanged blocks are the same objects and that reading on gives what a fresh parse gives. That
 * earlier tree goes in as a raw pointer, so its owner has to live through the call.
 */
#include "markdown/model/MarkdownTree.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace orvan {
namespace {

// Reduces a run's path to its block kinds, innermost first. A run without a path gives an empty
// list, so a comparison fails instead of dereferencing null.
std::vector<BlockKind> kindsOf(const MarkdownRun& run) {
    std::vector<BlockKind> kinds;
    if (run.intent) {
        for (const BlockComponent& c : *run.intent) kinds.push_back(c.kind);
    }
    return kinds;
}

TEST(MarkdownParser, EmptyTextGivesEmptyTree) { EXPECT_TRUE(MarkdownParser::parse("")->empty()); }

TEST(MarkdownParser, RunsCarryBlockPathsInlineBitsAndAddresses) {
    const auto tree = MarkdownParser::parse(
        "# Title\n\nSome *em* **strong** `code` ~~gone~~ [web](https://a.example)"
        " ![alt](https://img.example/x.png)\n");
    ASSERT_EQ(tree->blocks.size(), 2u);
    EXPECT_EQ(tree->blocks[0]->kind, BlockKind::header);
    const auto& heading = tree->blocks[0]->runs;
    ASSERT_EQ(heading.size(), 1u);
    EXPECT_EQ(heading[0].text, "Title");
    // A top-level heading's path starts with the heading itself, whose value is its level: one "#"
    // gives 1.
    EXPECT_EQ(heading[0].intent->front().value, 1);

    const auto& runs = tree->blocks[1]->runs;
    // Looks a run up by its whole text. A fatal assertion cannot be used in a lambda that returns
    // a value, so a miss is recorded and the first run is returned to let the remaining checks go
    // on.
    auto find = [&](std::string_view text) -> const MarkdownRun& {
        for (const MarkdownRun& r : runs) {
            if (r.text == text) return r;
        }
        ADD_FAILURE() << "no run " << text;
        return runs.front();
    };
    // These compare the whole bit set, so a run that picked up a neighbour's style as well would
    // fail.
    EXPECT_EQ(find("em").inlineBits, InlineBits::emphasized);
    EXPECT_EQ(find("strong").inlineBits, InlineBits::stronglyEmphasized);
    EXPECT_EQ(find("code").inlineBits, InlineBits::code);
    EXPECT_EQ(find("gone").inlineBits, InlineBits::strikethrough);
    EXPECT_EQ(find("web").link, "https://a.example");
    EXPECT_EQ(find("alt").image, "https://img.example/x.png");
    // All runs of the paragraph share its path; the heading's is another block.
    for (const MarkdownRun& r : runs) EXPECT_TRUE(sameIntent(r.intent, runs.front().intent));
    EXPECT_FALSE(sameIntent(runs.front().intent, heading.front().intent));
}

TEST(MarkdownParser, ListsQuotesTasksAndTables) {
    const auto tree = MarkdownParser::parse(
        "3. three\n4. four\n   - inner\n\n> quoted\n\n- [ ] open\n- [x] done\n\n| a | b |\n|---|---|\n| 1 |  |\n");
    // In text order the runs are: 0 three, 1 four, 2 inner, 3 quoted, 4 open, 5 done, 6 and 7 the
    // header cells, 8 and 9 the body cells.
    const auto runs = tree->runs();
    // Guards the indices up to 7 used below; the exact count is asserted before runs[9] is read.
    ASSERT_GE(runs.size(), 8u);
    EXPECT_EQ(kindsOf(runs[0]), (std::vector{BlockKind::paragraph, BlockKind::listItem, BlockKind::orderedList}));
    EXPECT_EQ((*runs[0].intent)[1].value, 3);  // the list's start number is honoured
    EXPECT_EQ((*runs[1].intent)[1].value, 4);
    EXPECT_EQ(kindsOf(runs[2]), (std::vector{BlockKind::paragraph, BlockKind::listItem, BlockKind::unorderedList,
                                             BlockKind::listItem, BlockKind::orderedList}));
    EXPECT_EQ(kindsOf(runs[3]), (std::vector{BlockKind::paragraph, BlockKind::blockQuote}));
    EXPECT_EQ(runs[4].text, "open");
    // Index 1 is the list item around the paragraph; the task mark sits there, and "[ ] " is no
    // longer part of the text.
    EXPECT_EQ((*runs[4].intent)[1].task, TaskMark::open);
    EXPECT_EQ((*runs[5].intent)[1].task, TaskMark::done);
    // Table: header row, then a body row whose empty cell still has a run.
    EXPECT_EQ(kindsOf(runs[6]), (std::vector{BlockKind::tableCell, BlockKind::tableHeaderRow, BlockKind::table}));
    // A table's value is its number of columns.
    EXPECT_EQ((*runs[6].intent)[2].value, 2);
    EXPECT_EQ((*runs[7].intent)[0].value, 1);  // column index
    ASSERT_EQ(runs.size(), 10u);
    EXPECT_EQ(runs[9].text, "");
    EXPECT_EQ(kindsOf(runs[9]).at(1), BlockKind::tableRow);
}

TEST(MarkdownParser, CodeBlocksKeepTheirTextAndLanguage) {
    const auto tree = MarkdownParser::parse("```python extra\nprint(1)\n\nx = 2\n```\n\n```\nbare\n```\n");
    ASSERT_EQ(tree->blocks.size(), 2u);
    const MarkdownBlock& first = *tree->blocks[0];
    ASSERT_EQ(first.runs.size(), 1u);
    // The blank line inside the fence and the newline before the closing fence both belong to the
    // text.
    EXPECT_EQ(first.runs[0].text, "print(1)\n\nx = 2\n");
    EXPECT_EQ(first.language(first.identity), "python");
    EXPECT_EQ(tree->blocks[1]->language(tree->blocks[1]->identity), std::nullopt);
}

TEST(MarkdownParser, IdentitiesAreUniqueWithinAParse) {
    const auto tree = MarkdownParser::parse("- a\n- b\n\n> c\n> \n> d\n");
    std::map<int, BlockKind> kindOf;
    for (const MarkdownRun& run : tree->runs()) {
        for (const BlockComponent& c : *run.intent) {
            // emplace keeps the first kind seen for an identity, so a later block of another kind
            // under it shows up here. Two blocks of the same kind sharing an identity would pass
            // this check but lower the count below.
            auto [it, fresh] = kindOf.emplace(c.identity, c.kind);
            EXPECT_EQ(it->second, c.kind) << "identity " << c.identity << " names two blocks";
        }
    }
    EXPECT_EQ(kindOf.size(), 8u);  // list, two items and their paragraphs, the quote and its two paragraphs
}

TEST(MarkdownParser, UnchangedBlocksAreTakenOverFromThePreviousTree) {
    const auto first = MarkdownParser::parse("# A\n\nfirst para\n\nsecond");
    const auto second = MarkdownParser::parse("# A\n\nfirst para\n\nsecond grows", first.get());
    ASSERT_EQ(second->blocks.size(), 3u);
    // Comparing the shared pointers compares addresses: the block must be the very same object,
    // not an equal copy.
    EXPECT_EQ(second->blocks[0], first->blocks[0]);
    EXPECT_EQ(second->blocks[1], first->blocks[1]);
    EXPECT_NE(second->blocks[2], first->blocks[2]);
    EXPECT_EQ(second->blocks[2]->runs.back().text, "second grows");
}

// A text parsed as it streams in, each prefix against the tree of the one before, reads the same as the whole
// prefix parsed afresh: same blocks, same identities, earlier blocks taken over.
TEST(MarkdownParser, StreamedPrefixesReadLikeAFreshParse) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Later bytes can change how earlier ones read: "Setext title" is a paragraph until dashes
    // arrive below it, and "| a | b |" is paragraph text until its delimiter row does.
    const Case cases[] = {
        {"mixed blocks",
         "## Part 1\n\nThe **figures** moved [1]. Costs held *steady* [2].\n\n- first\n- second [3]\n\n"
         "```python\ndef f():\n\n    return 1\n```\n\nSetext title\n---\n\n> quoted\nlazy line\n\n"
         "3. three\n4. four\n   - inner\n\n        indented code\n\n***\n\n<div>\nhtml\n</div>\n\n"
         "- [ ] open\n- [x] done\n\nlast words"},
        {"table after a paragraph line", "Intro line\nAlso intro\n| a | b |\n|---|---|\n| 1 | 2 |\n\nAfter.\n"},
        {"list that goes on after a blank line", "- a\n\n  still a\n- b\n\npara\n\n- c\n"},
        {"definition that comes last", "See [the site][s] and [x].\n\nMore text.\n\n[s]: https://a.example\n"},
        {"carriage returns", "# T\r\n\r\nfirst\r\n\r\n- item\r\n\r\nlast\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<const MarkdownTree> streamed;
        // Going byte by byte cuts the text inside fences, markers and CR LF pairs too.
        for (std::size_t end = 1; end <= c.text.size(); ++end) {
            const std::string_view prefix(c.text.data(), end);
            // In the first round streamed is null, so this is a parse without a previous tree.
            auto next = MarkdownParser::parse(prefix, streamed.get());
            const auto fresh = MarkdownParser::parse(prefix);
            ASSERT_TRUE(*next == *fresh) << "after " << end << " bytes: " << prefix;
            // (A link definition coming last changes the links before it.)
            if (streamed && c.text.find("]:") == std::string::npos && next->blocks.size() >= streamed->blocks.size()) {
                // The last earlier block is left out because new bytes may still extend it.
                // Writing i + 1 < size() also keeps an empty tree from wrapping around, as size()
                // - 1 would.
                for (std::size_t i = 0; i + 1 < streamed->blocks.size(); ++i) {
                    EXPECT_EQ(next->blocks[i], streamed->blocks[i]) << "block " << i << " after " << end << " bytes";
                }
            }
            streamed = std::move(next);
        }
    }
    // A tree of some other text is no starting point.
    const auto other = MarkdownParser::parse("# Other\n\nwords\n\nmore");
    // Both texts have 16 bytes before "more", and the "words" blocks match, so offsets alone would
    // not tell them apart; the differing heading must.
    const auto text = MarkdownParser::parse("# Title\n\nwords\n\nmore and more", other.get());
    EXPECT_TRUE(*text == *MarkdownParser::parse("# Title\n\nwords\n\nmore and more"));
}

TEST(MarkdownParser, BadInputParsesWithoutHarm) {
    struct Case {
        const char* name;
        std::string text;
    };
    std::string deepQuote(10'000, '>');
    deepQuote += " deep";
    std::string deepList;
    // Item i is indented by 2 * i spaces, which puts each item inside the one before: 2,000 levels
    // in about 4 MB of text.
    for (int i = 0; i < 2'000; ++i) deepList += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- x\n";
    std::string wideTable = "|";
    std::string rule = "|";
    std::string row = "|";
    // Header, delimiter row and body row grow together, since a delimiter row with another number
    // of cells than the header makes no table.
    for (int i = 0; i < 1'000; ++i) {
        wideTable += " h" + std::to_string(i) + " |";
        rule += "---|";
        row += " " + std::to_string(i) + " |";
    }
    wideTable += "\n" + rule + "\n" + row + "\n";
    // The NUL case passes its length, as a string built from the bare literal would end after "a".
    // The UTF-8 case holds bytes that never occur, a lead byte without its continuation, and an
    // encoded surrogate.
    const Case cases[] = {
        {"deep quote", deepQuote},
        {"deep list", deepList},
        {"deep emphasis", std::string(10'000, '*') + "x" + std::string(10'000, '*')},
        {"unclosed fence", "```js\nlet a = 1;\n\n# not a heading"},
        {"wide table", wideTable},
        {"invalid UTF-8", std::string("bad \xff\xfe bytes \xc3 and \xed\xa0\x80 end")},
        {"NUL bytes", std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tree = MarkdownParser::parse(c.text);
        EXPECT_FALSE(tree->empty());
        for (const MarkdownRun& run : tree->runs()) {
            // The bound is 32 + 8 = 40 components, a little above maximumDepth; without a depth
            // limit the 10,000 quotes would give a path of over 10,000.
            if (run.intent) EXPECT_LE(run.intent->size(), std::size_t{MarkdownParser::maximumDepth + 8});
        }
    }
    // Invalid bytes become U+FFFD.
    const auto bad = MarkdownParser::parse("bad \xff end");
    EXPECT_EQ(bad->runs().front().text, "bad \xEF\xBF\xBD end");
    // The fence runs to the end of the text.
    const auto open = MarkdownParser::parse("```js\nlet a = 1;\n\n# not a heading");
    ASSERT_EQ(open->blocks.size(), 1u);
    EXPECT_EQ(open->blocks[0]->kind, BlockKind::codeBlock);
    // The wide table keeps every column.
    const auto wide = MarkdownParser::parse(wideTable);
    // The last component of the path is the outermost block, here the table, so its value is the
    // column count.
    EXPECT_EQ(wide->runs().front().intent->back().value, 1'000);
}

}  // namespace
}  // namespace orvan
