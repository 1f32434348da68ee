/*
 * Runs a table of Markdown inputs through markdownPlainText and compares each result exactly, so
 * one loop covers both what is dropped and what stays.
 */
#include "chat/window/MarkdownPlainText.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(MarkdownPlainText, KeepsWhatAReaderSees) {
    // Six hashes are the most a heading may have, so the row with seven keeps them; "###" stays
    // because no space follows its hashes.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"## Title", "Title"},
        {"   # Spaced", "Spaced"},
        {"####### seven", "####### seven"},
        {"#word", "#word"},
        {"###", "###"},
        {"```swift\nlet a = 1\n```", "let a = 1"},
        {"```\n```", ""},
        {"", ""},
        {"**strong** and `code`", "strong and code"},
        {"*em* ~~gone~~ [link](https://x.example)", "em gone link"},
        {"- item one\n> quoted\n1. first", "- item one\n> quoted\n1. first"},
        {"| a | b |\n|---|---|", "| a | b |\n|---|---|"},
        {"para one\n\npara two", "para one\n\npara two"},
        {"  indented  ", "  indented  "},
        {"---", "---"},
        {"* * *", "* * *"},
        {"<div>kept</div>", "<div>kept</div>"},
        {"[ref]: https://x.example", "[ref]: https://x.example"},
        {"**bold** start", "bold start"},
    };
    // The streamed input tells which pair failed, and EXPECT lets the later pairs still run.
    for (const auto& [markdown, plain] : cases) EXPECT_EQ(markdownPlainText(markdown), plain) << markdown;
}

}  // namespace
}  // namespace orvan
