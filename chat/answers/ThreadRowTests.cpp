/*
 * Pins down the plain-value rules behind thread rows: how citations become Markdown links, which
 * site a source shows, and when two shared values are equal. The citation test also passes its
 * result through the real Markdown parser, so it checks what a reader would get and not only the
 * string.
 */
#include "chat/answers/ThreadRow.h"

#include <gtest/gtest.h>

#include "markdown/model/MarkdownTree.h"

namespace orvan {
namespace {

TEST(ThreadRowRules, CitationsBecomeLinksThatNoAddressCanBreak) {
    // The second address holds a space, a closing parenthesis and asterisks. Only the space needs
    // encoding, because the angle brackets keep the other characters inside the link. No source
    // has number 3, so "[3]" stays plain text.
    const std::vector<ChatSource> sources{{1, "https://a.example/x", "A", std::nullopt},
                                          {2, "https://b.example/a b)**x**", "B", std::nullopt}};
    const std::string linked = linkCitations("See [1], [2] and [3].", sources);
    EXPECT_EQ(linked, "See [[1]](<https://a.example/x>), [[2]](<https://b.example/a%20b)**x**>) and [3].");
    // The parser reads both as links with the whole address, and nothing of it as emphasis.
    std::vector<std::string> links;
    for (const auto& run : MarkdownParser::parse(linked)->runs()) {
        if (run.link) links.push_back(*run.link);
        EXPECT_EQ(run.inlineBits & 2u, 0u) << run.text;
    }
    EXPECT_EQ(links, (std::vector<std::string>{"https://a.example/x", "https://b.example/a%20b)**x**"}));
    EXPECT_EQ(linkCitations("plain [1]", {}), "plain [1]");

    // A marker inside a source's own address is not linked again, a number given twice takes its first source,
    // and nothing but a whole bracketed number is a marker.
    const std::vector<ChatSource> tricky{{1, "https://a.example/[2]", "A", std::nullopt},
                                         {2, "https://b.example/", "B", std::nullopt},
                                         {1, "https://c.example/", "C", std::nullopt},
                                         {-3, "https://d.example/", "D", std::nullopt}};
    const struct {
        const char* text;
        const char* linked;
    } cases[] = {
        {"[1][2]", "[[1]](<https://a.example/[2]>)[[2]](<https://b.example/>)"},
        {"[[2]] and [-3]", "[[[2]](<https://b.example/>)] and [[-3]](<https://d.example/>)"},
        {"[] [-] [1 ] [02] [2", "[] [-] [1 ] [02] [2"},
    };
    // Numbers are compared as written: "[02]" does not match source 2, while "[-3]" matches the
    // source numbered -3. The text of a failing case is printed with it.
    for (const auto& c : cases) EXPECT_EQ(linkCitations(c.text, tricky), c.linked) << c.text;
}

TEST(ThreadRowRules, SourcesShowTheSite) {
    const auto rows = threadSources({{1, "https://www.example.org/p", "T", std::nullopt},
                                     {2, "https://docs.www.example.org/", "U", std::nullopt},
                                     {3, "not a url", "V", std::nullopt}});
    EXPECT_EQ(rows[0].site, "example.org");
    EXPECT_EQ(rows[0].url, "https://www.example.org/p");
    EXPECT_EQ(rows[1].site, "docs.example.org");
    EXPECT_EQ(rows[2].site, "");
    EXPECT_FALSE(rows[2].url);
}

// A copy points to the same value, while one built separately from the same words is equal without
// sharing. A default one can still be read, since it holds an empty value and not null.
TEST(ThreadRowRules, SharedValuesAreEqualBySharingOrByValue) {
    const SharedText a("words");
    const SharedText copy = a;
    const SharedText same("words");
    EXPECT_TRUE(copy.shares(a));
    EXPECT_FALSE(same.shares(a));
    EXPECT_EQ(same, a);
    EXPECT_NE(SharedText("other"), a);
    EXPECT_EQ(*SharedText(), "");
}

}  // namespace
}  // namespace orvan
