#include "core/platform/ChatDocuments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Text.h"

namespace orvan {
namespace {

using Refusal = ChatDocuments::Refusal;

ChatDocument doc(std::string name, std::string text, std::string pages = "") {
    return ChatDocument{std::move(name), "text/plain", static_cast<std::int64_t>(text.size()),
                        std::move(text), false,        std::move(pages)};
}

ChatDocuments::Decoded plain(std::string prompt) { return {prompt, {}, true}; }

TEST(ChatDocuments, WritesTheBlockByteForByte) {
    ChatDocument first{"a.txt", "text/plain", 12, "hello", false, ""};
    ChatDocument second{"b.md", "text/markdown", -3, "x\ny", true, "1-2"};
    const std::string prompt = ChatDocuments::encode({first, second}, "what is this?");
    EXPECT_EQ(prompt,
              "<orvan-documents version=\"1\" count=\"2\">\n"
              "<document index=\"1\" name=\"a.txt\" media-type=\"text/plain\" bytes=\"12\" chars=\"5\" "
              "truncated=\"false\" pages=\"\">\nhello\n</document>\n"
              "<document index=\"2\" name=\"b.md\" media-type=\"text/markdown\" bytes=\"-3\" chars=\"3\" "
              "truncated=\"true\" pages=\"1-2\">\nx\ny\n</document>\n"
              "</orvan-documents>\n\nwhat is this?");
    const auto decoded = ChatDocuments::decode(prompt);
    EXPECT_EQ(decoded, (ChatDocuments::Decoded{"what is this?", {first, second}, false}));
}

TEST(ChatDocuments, NoDocumentsIsTheWordsUnchanged) {
    EXPECT_EQ(ChatDocuments::encode({}, "  just words\n"), "  just words\n");
    EXPECT_EQ(ChatDocuments::decode("  just words\n"), plain("  just words\n"));
    EXPECT_EQ(ChatDocuments::decode(""), plain(""));
}

TEST(ChatDocuments, TextsAndAttributesRoundTrip) {
    const std::vector<std::vector<ChatDocument>> cases = {
        // Markup in attributes, including text that already looks escaped.
        {doc("a\"b<c>d&e.txt", "t", "p&quot;q &amp; <r>"), doc("&quot;&lt;&gt;&amp;", "t")},
        // A name that reads like the attributes after it must not be taken for them.
        {doc("x media-type= bytes= chars= truncated= pages=", "t", "y pages=")},
        // Texts holding a closing tag, a whole block, or nothing.
        {doc("a", "before\n</document>\nafter"), doc("b", ChatDocuments::encode({doc("in", "ner")}, "w")),
         doc("c", "")},
        // A text ending in CR: with the LF after it one grapheme, but two scalars.
        {doc("cr", "line\r")},
        // Emoji sequences and combining marks count scalar by scalar.
        {doc("e", "👩‍👩‍👧 e\u0301 🇸🇪")},
    };
    for (const auto& documents : cases) {
        const std::string prompt = ChatDocuments::encode(documents, "tail </orvan-documents>\n\n");
        const auto decoded = ChatDocuments::decode(prompt);
        EXPECT_FALSE(decoded.plain) << prompt;
        EXPECT_EQ(decoded.documents, documents) << prompt;
        EXPECT_EQ(decoded.words, "tail </orvan-documents>\n\n");
    }
    EXPECT_EQ(doc("e", "👩‍👩‍👧").chars(), 5u);
    EXPECT_NE(ChatDocuments::encode({doc("e", "e\u0301")}, "").find("chars=\"2\""), std::string::npos);
}

TEST(ChatDocuments, DamagedBlocksReadAsPlainWords) {
    const std::string good = ChatDocuments::encode({doc("a", "hi")}, "w");
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string copy = good;
        const auto at = copy.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return copy.replace(at, from.size(), to);
    };
    const std::vector<std::string> damaged = {
        replaced("version=\"1\"", "version=\"2\""),
        replaced(" count=\"1\"", ""),
        replaced("count=\"1\"", "count=\"0\""),
        replaced("count=\"1\"", "count=\"x1\""),
        replaced("index=\"1\"", "index=\"2\""),
        replaced("index=\"1\"", "index=\"01\""),
        replaced("index=\"1\"", "index=\"+1\""),
        replaced("truncated=\"false\"", "truncated=\"no\""),
        replaced("chars=\"2\"", "chars=\"-2\""),
        replaced("chars=\"2\"", "chars=\"50\""),
        replaced("chars=\"2\"", "chars=\"9223372036854775807\""),
        replaced("chars=\"2\"", "chars=\"99999999999999999999\""),
        replaced("bytes=\"2\"", "bytes=\"2.5\""),
        replaced(" pages=\"\"", ""),
        replaced("pages=\"\">\n", "pages=\"\">"),
        replaced("<document ", "<doc "),
        replaced("</orvan-documents>\n\n", "</orvan-documents>\n"),
        replaced("\n</document>\n", "\n</document>"),
        replaced("count=\"1\"", "count=\"2\""),
        good.substr(0, 30),
        "<orvan-documents version=\"1\" count=\"1\"",
    };
    for (const auto& prompt : damaged) EXPECT_EQ(ChatDocuments::decode(prompt), plain(prompt)) << prompt;

    // One element beyond the count.
    const std::string two = ChatDocuments::encode({doc("a", "hi"), doc("b", "yo")}, "w");
    std::string extra = two;
    extra.replace(extra.find("count=\"2\""), 9, "count=\"1\"");
    EXPECT_EQ(ChatDocuments::decode(extra), plain(extra));

    // A signed count, extra attributes and another attribute order are accepted.
    std::string loose = good;
    loose.replace(loose.find("count=\"1\""), 9, "count=\"+1\" x=\"y\"");
    EXPECT_FALSE(ChatDocuments::decode(loose).plain);
}

TEST(ChatDocuments, InvalidUTF8IsReadAsItsRepairedForm) {
    const std::string prompt =
        "abc\xff"
        "def";
    const auto decoded = ChatDocuments::decode(prompt);
    EXPECT_TRUE(decoded.plain);
    EXPECT_EQ(decoded.words,
              "abc\xEF\xBF\xBD"
              "def");
}

TEST(ChatDocuments, CheckAppliesItsRulesInOrder) {
    const std::vector<ChatDocument> ten(10, doc("d", "x"));
    struct Case {
        std::vector<ChatDocument> documents;
        std::int64_t sessionFiles;
        std::int64_t images;
        bool regenerate;
        std::optional<Refusal> expected;
    };
    const std::vector<Case> cases = {
        {ten, 0, 10, true, std::nullopt},
        {{doc("a", "x"), doc("b", "x")}, 2, 0, false, Refusal::files("b")},
        {{doc("a", "x"), doc("b", "x"), doc("c", "x")}, 1, 0, false, Refusal::files("c")},
        {{doc("a", "x")}, 3, 0, false, Refusal::files("a")},
        {{doc("a", "x"), doc("b", "x")}, 7, 0, false, Refusal::files("a")},
        {{doc("a", "x"), doc("b", "x"), doc("c", "x"), doc("d", "x")}, 0, 0, false, Refusal::files("d")},
        {{doc("a", "x")}, 2, 0, false, std::nullopt},
        // A chat that already holds its documents may still take messages without new ones.
        {{}, 4, 0, false, std::nullopt},
        {{}, 3, 2, false, std::nullopt},
        // Files come before images.
        {{doc("a", "x")}, 3, 9, false, Refusal::files("a")},
        {{}, 0, 5, false, Refusal::images(1)},
        {{}, 0, 4, false, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(ChatDocuments::check(c.documents, "words", c.sessionFiles, c.images, c.regenerate), c.expected)
            << "case " << i;
    }
}

TEST(ChatDocuments, CheckCountsTheEncodedPromptInScalars) {
    const std::vector<ChatDocument> documents = {doc("one", "x"), doc("two", "\u00e9")};
    const std::size_t overhead = text::scalarCount(ChatDocuments::encode(documents, ""));
    const auto words = [](std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) out += "\u00e9";  // two bytes, one scalar
        return out;
    };
    const std::size_t room = static_cast<std::size_t>(ChatDocuments::turnBudget) - overhead;
    EXPECT_EQ(ChatDocuments::check(documents, words(room), 0, 0, false), std::nullopt);
    EXPECT_EQ(ChatDocuments::check(documents, words(room + 1), 0, 0, false), Refusal::tooMuch({"one", "two"}));
    EXPECT_EQ(ChatDocuments::check({}, std::string(200'001, 'a'), 0, 0, false), Refusal::tooMuch({}));
    EXPECT_EQ(ChatDocuments::check({}, std::string(200'000, 'a'), 0, 0, false), std::nullopt);
    EXPECT_EQ(ChatDocuments::check(documents, words(room + 1), 0, 0, true), std::nullopt);
}

}  // namespace
}  // namespace orvan
