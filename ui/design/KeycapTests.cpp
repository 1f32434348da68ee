/*
 * These tests pin the lookup tables and their fallbacks, mostly as lists of input and expected
 * result, then run the looked-up keys and modifiers through toKeySequence to check the whole path
 * from words to a Qt shortcut.
 */
#include "ui/design/Keycap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/design/KeycapView.h"

namespace orvan {
namespace {

using K = Keycap::SpecialKey;

TEST(KeycapTest, KeyNamesIgnoreCaseAndOtherNamesGiveTheirFirstCharacter) {
    struct Case {
        std::string name;
        Keycap::KeyEquivalent expected;
    };
    // "K" and "k" are expected to stay different, while "RETURN" and "Return" meet in one key:
    // case is dropped for matching only. In the last case the accent must stay a separate code
    // point, because the strings are compared byte by byte and a composed character would differ.
    const std::vector<Case> cases = {
        {"return", {K::returnKey}},
        {"Return", {K::returnKey}},
        {"RETURN", {K::returnKey}},
        {"\u21A9", {K::returnKey}},
        {"\n", {K::returnKey}},
        {"Esc", {K::escape}},
        {"Backspace", {K::deleteKey}},
        {" ", {K::space}},
        {"TAB", {K::tab}},
        {"\u2192", {K::rightArrow}},
        {"Down", {K::downArrow}},
        {"K", {std::string("K")}},
        {"k", {std::string("k")}},
        {"Enter", {std::string("E")}},
        {"", {std::string("?")}},
        {"e\u0301x", {std::string("e\u0301")}},  // a whole character, marks and all
    };
    for (const Case& c : cases) EXPECT_EQ(Keycap::keyEquivalent(c.name), c.expected) << c.name;
}

TEST(KeycapTest, ModifierNamesAddUpAndUnknownNamesAreSkipped) {
    // "hyper" adds nothing, and the second "cmd" sets a flag that is already set.
    const std::vector<std::string> names = {"Cmd", "Shift", "hyper", "cmd"};
    EXPECT_EQ(Keycap::modifiers(names), (Keycap::Modifiers{.command = true, .shift = true}));
    const std::vector<std::string> symbols = {"\u2325", "\u2303", "OPTION"};
    EXPECT_EQ(Keycap::modifiers(symbols), (Keycap::Modifiers{.option = true, .control = true}));
    EXPECT_EQ(Keycap::modifiers({}), Keycap::Modifiers{});
}

TEST(KeycapTest, TintsComeFromTheTwoTablesOrFallBackToIndigo) {
    struct Case {
        std::string text;
        OrvanColor expected;
    };
    // The mixed-case entries cover both directions: "#6e1f2e" has to be raised to match, "Purple"
    // and "TEAL" lowered.
    const std::vector<Case> cases = {
        {"#8C8579", OrvanColor::textTertiary},
        {"#6e1f2e", OrvanColor::madderDeep},
        {"#3E9E6A", OrvanColor::green},
        {"Purple", OrvanColor::madderDeep},
        {"TEAL", OrvanColor::green},
        {"gray", OrvanColor::textTertiary},
        {"orange", OrvanColor::saffron},
        {"#FF0000", OrvanColor::indigo},
        {"#2F4C9", OrvanColor::indigo},
        {"magenta", OrvanColor::indigo},
        {"", OrvanColor::indigo},
    };
    for (const Case& c : cases) EXPECT_EQ(Keycap::tint(c.text), c.expected) << c.text;
}

TEST(KeycapTest, ShortcutsBecomeQtKeySequences) {
    const std::vector<std::string> cmdShift = {"cmd", "shift"};
    // The lower-case "k" must come out as Qt::Key_K, and cmd as Qt::CTRL.
    EXPECT_EQ(ui::toKeySequence(Keycap::keyEquivalent("k"), Keycap::modifiers(cmdShift)),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    // ctrl must land on Qt::META, not on Qt::CTRL, which stands for command.
    const std::vector<std::string> ctrl = {"ctrl"};
    EXPECT_EQ(ui::toKeySequence(Keycap::keyEquivalent("return"), Keycap::modifiers(ctrl)),
              QKeySequence(Qt::META | Qt::Key_Return));
    EXPECT_EQ(ui::toKeySequence(Keycap::keyEquivalent("backspace"), {}), QKeySequence(Qt::Key_Backspace));
}

}  // namespace
}  // namespace orvan
