/*
 * Feeds literal texts to the parser and to the Exec splitter and compares the results with exact
 * values, so no file or desktop setting of the machine plays a part. The first two tests parse an
 * entry and query it through value, flag, localized and list. The third runs a table of Exec lines
 * through execArguments without fields, so %c gives nothing there.
 */
#include <gtest/gtest.h>

#include "os/desktopentry/DesktopEntry.h"

namespace orvan {
namespace {

TEST(DesktopEntryTests, ReadsTheDesktopEntryGroupOnlyWithEscapesUndone) {
    // The Name in "[Other]" stands first, yet must not win over the group's own. In the C++
    // literal "\\n" is a backslash and an n, which parse turns into a newline, while the blanks
    // around "=" and at the line's end go and the two inside "Text  Editor" stay.
    const auto entry = DesktopEntry::parse(
        "# comment\n[Other]\nName=Not this\n[Desktop Entry]\nName = Text  Editor \nComment=Line\\none\\stwo\\\\\n"
        "Name=Second\nName[de]=Texteditor\nName[de_AT]=Editor AT\nNoDisplay=true\nHidden=True\n[Desktop Action new]\n"
        "Exec=other\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value("Name"), "Text  Editor");  // the first of a duplicate key counts
    EXPECT_EQ(entry->value("Comment"), "Line\none two\\");
    EXPECT_FALSE(entry->value("Exec"));  // belongs to another group
    EXPECT_TRUE(entry->flag("NoDisplay"));
    EXPECT_FALSE(entry->flag("Hidden"));  // only "true" is true
    EXPECT_EQ(entry->localized("Name", "de_AT.UTF-8"), "Editor AT");
    // Tries de_CH@euro, de_CH and de@euro, which have no key here, before Name[de] matches.
    EXPECT_EQ(entry->localized("Name", "de_CH.UTF-8@euro"), "Texteditor");
    EXPECT_EQ(entry->localized("Name", "fr_FR.UTF-8"), "Text  Editor");
    EXPECT_EQ(entry->localized("Name", "C.UTF-8"), "Text  Editor");
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Action x]\nExec=x\n"));
}

TEST(DesktopEntryTests, TheCLocaleReadsItsOwnKeyAndListsUndoTheirEscapes) {
    // The escaped ";" keeps "A;B" one item, the empty item between ";;" is dropped, and "C" counts
    // without a closing ";".
    const auto entry = DesktopEntry::parse("[Desktop Entry]\nName=Plain\nName[C]=C name\nOnlyShowIn=A\\;B;;C\n");
    ASSERT_TRUE(entry);
    for (const char* locale : {"C", "C.UTF-8", "POSIX", ""}) EXPECT_EQ(entry->localized("Name", locale), "C name");
    EXPECT_EQ(entry->localized("Name", "de_DE.UTF-8"), "Plain");  // [C] is no fallback for other locales
    EXPECT_EQ(entry->list("OnlyShowIn"), (std::vector<std::string>{"A;B", "C"}));
    EXPECT_TRUE(entry->list("NotShowIn").empty());
}

TEST(DesktopEntryTests, ExecLinesBecomeArgumentsWithoutFieldCodesOrAShell) {
    using Args = std::vector<std::string>;
    struct Case {
        std::string exec;
        std::optional<Args> arguments;
    };
    // "--name=%c" keeps its literal part, while a lone %U leaves no argument and so no program. A
    // written "" stays as an empty argument because it held no code.
    const std::vector<Case> cases = {
        {"gedit %U", Args{"gedit"}},
        {"/usr/bin/app --new-window %f", Args{"/usr/bin/app", "--new-window"}},
        {"app \"two words\" --name=%c", Args{"app", "two words", "--name="}},
        {"app \"quote \\\" dollar \\$ tick \\` slash \\\\\"", Args{"app", "quote \" dollar $ tick ` slash \\"}},
        {"app 100%%", Args{"app", "100%"}},
        {"app \"100%%\" \"a b %f\"", Args{"app", "100%", "a b "}},  // quoting is undone before field codes
        {"sh -c 'rm -rf ~'; reboot", Args{"sh", "-c", "'rm", "-rf", "~';", "reboot"}},  // words, never a shell
        {"app \"\"", Args{"app", ""}},
        {"app \"unterminated", std::nullopt},
        {"app \"bad \\q escape\"", std::nullopt},
        {"%U", std::nullopt},
        {"   ", std::nullopt},
        {"app %", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(execArguments(c.exec), c.arguments) << c.exec;
}

}  // namespace
}  // namespace orvan
