/*
 * Exercises the key map against in-memory defaults: the command table and shown texts, storing and
 * reloading overrides, rejecting broken stored data, text comparison of presses, and parsing. Each
 * test builds its own defaults, so no override carries over.
 */
#include "ui/keys/OrvanKeyMap.h"

#include <gtest/gtest.h>

#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

using Command = OrvanKeyMap::Command;

Shortcut keys(std::uint32_t key, std::uint32_t modifiers) { return Shortcut{key, modifiers}; }

TEST(OrvanKeyMapTest, DefaultsAndTheirDisplayTexts) {
    auto defaults = UserDefaults::inMemory();
    OrvanKeyMap map(*defaults);
    // The count guards the table's size, and the loop checks that each raw name leads back to its
    // own command, which needs the table and the enum in the same order.
    ASSERT_EQ(OrvanKeyMap::allCommands().size(), 21u);
    for (Command command : OrvanKeyMap::allCommands()) {
        EXPECT_EQ(map.shortcut(command), OrvanKeyMap::defaultShortcut(command));
        EXPECT_EQ(OrvanKeyMap::command(OrvanKeyMap::rawValue(command)), command);
    }
    EXPECT_EQ(OrvanKeyMap::command("NewChat"), std::nullopt);
    EXPECT_EQ(OrvanKeyMap::title(Command::share), "Share\u2026");
    // The rows pin the edges too: order is kept as written, text without "+" is unchanged, and
    // names the display does not know, such as "tab" and "command", are uppercased.
    const std::pair<const char*, const char*> shown[] = {
        {"cmd+shift+N", "Ctrl+Shift+N"}, {"alt+cmd+N", "Alt+Ctrl+N"}, {"cmd+`", "Ctrl+`"}, {"cmd+enter", "Ctrl+Enter"},
        {"cmd+space", "Ctrl+Space"},     {"ctrl+tab", "Super+TAB"},   {"enter", "enter"},  {"command+x", "COMMAND+X"},
        {"cmd+shift+/", "Ctrl+Shift+/"},
    };
    for (const auto& [text, display] : shown) EXPECT_EQ(OrvanKeyMap::displayText(text), display) << text;
}

TEST(OrvanKeyMapTest, OverridesAreStoredWholeAndTheDefaultRemovesOne) {
    auto defaults = UserDefaults::inMemory();
    // A stored name that matches no command must survive loading and the saves below.
    defaults->set("orvan.keys", DefaultsValue::Dictionary{{"notACommand", DefaultsValue("cmd+j")}});
    OrvanKeyMap map(*defaults);
    int changes = 0;
    auto subscription = map.changes().observe([&] { ++changes; });

    map.setShortcut("cmd+n", Command::newChat);  // letter case counts against the default
    map.setShortcut("cmd+k", Command::insert);
    // Setting the exact default erases the "cmd+k" override, so insert is absent from the stored
    // dictionary, yet this call still counts as the third change.
    map.setShortcut("cmd+enter", Command::insert);
    EXPECT_EQ(map.shortcut(Command::newChat), "cmd+n");
    EXPECT_EQ(map.shortcut(Command::insert), "cmd+enter");
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(defaults->dictionary("orvan.keys"), (DefaultsValue::Dictionary{{"newChat", DefaultsValue("cmd+n")},
                                                                             {"notACommand", DefaultsValue("cmd+j")}}));

    // A second map over the same defaults shows that the override was written to them, not just
    // held in memory.
    OrvanKeyMap reloaded(*defaults);
    EXPECT_EQ(reloaded.shortcut(Command::newChat), "cmd+n");
    reloaded.resetAll();
    EXPECT_FALSE(defaults->contains("orvan.keys"));
    EXPECT_EQ(reloaded.shortcut(Command::newChat), "cmd+N");
}

TEST(OrvanKeyMapTest, BrokenStoredDictionaryLoadsAsNoOverrides) {
    // The first case is not a dictionary. The second has one good text beside a number, and the
    // good one must be dropped as well.
    for (DefaultsValue stored :
         {DefaultsValue("cmd+x"),
          DefaultsValue(DefaultsValue::Dictionary{{"newChat", DefaultsValue("cmd+j")}, {"stop", DefaultsValue(3)}})}) {
        auto defaults = UserDefaults::inMemory();
        defaults->set("orvan.keys", stored);
        OrvanKeyMap map(*defaults);
        EXPECT_TRUE(map.overrides().empty());
        EXPECT_EQ(defaults->value("orvan.keys"), stored);  // left alone until the next save
    }
}

TEST(OrvanKeyMapTest, ClashesKeyTextsAndMatching) {
    auto defaults = UserDefaults::inMemory();
    OrvanKeyMap map(*defaults);
    EXPECT_EQ(map.commandUsing("CMD+SHIFT+N", Command::newChat), Command::newCanvas);
    // newChat itself holds these keys, and the exception leaves it out of the search.
    EXPECT_EQ(map.commandUsing("cmd+n", Command::newChat), std::nullopt);

    const std::uint32_t all = Shortcut::allModifiers;
    EXPECT_EQ(OrvanKeyMap::keyText(keys('k', all)), "ctrl+alt+cmd+shift+k");
    // Shift alone is not enough for a key text.
    EXPECT_EQ(OrvanKeyMap::keyText(keys('k', Shortcut::shift)), std::nullopt);
    EXPECT_EQ(OrvanKeyMap::keyText(keys(Shortcut::returnKey, Shortcut::command)), "cmd+enter");
    EXPECT_EQ(OrvanKeyMap::keyText(keys(Shortcut::spaceKey, Shortcut::control)), "ctrl+space");
    EXPECT_EQ(OrvanKeyMap::keyText(keys('/', Shortcut::command | Shortcut::shift)), "cmd+shift+/");
    EXPECT_EQ(OrvanKeyMap::keyText(keys(0xffbe, Shortcut::command)), std::nullopt);  // F1 has no character

    EXPECT_TRUE(map.matches(keys('p', Shortcut::command), Command::pinAnswer));
    // The same keys in another order: the press reads "cmd+shift+p", so the stored text does not
    // match.
    map.setShortcut("shift+cmd+p", Command::pinAnswer);
    EXPECT_FALSE(map.matches(keys('p', Shortcut::command | Shortcut::shift), Command::pinAnswer));
}

TEST(OrvanKeyMapTest, ParsingIntoKeyboardShortcuts) {
    using KS = OrvanKeyMap::KeyboardShortcut;
    EXPECT_EQ(OrvanKeyMap::keyboardShortcut(""), std::nullopt);
    // A lone "+" splits into empty pieces, leaving no key to parse.
    EXPECT_EQ(OrvanKeyMap::keyboardShortcut("+"), std::nullopt);
    EXPECT_EQ(OrvanKeyMap::keyboardShortcut("cmd+return"), (KS{"Return", Shortcut::command}));
    EXPECT_EQ(OrvanKeyMap::keyboardShortcut("hyper+x"), (KS{"x", 0}));
    // Symbols, full names and mixed case are all accepted as modifiers, and "delete" becomes Qt's
    // Backspace.
    EXPECT_EQ(OrvanKeyMap::keyboardShortcut("\u2303+\u2325+Command+Shift+delete"),
              (KS{"Backspace", Shortcut::allModifiers}));
    // The portable form has its own modifier order, so alt written first still comes after Ctrl.
    EXPECT_EQ(OrvanKeyMap::keyboardShortcut("alt+cmd+N")->portableText(), "Ctrl+Alt+N");
    EXPECT_EQ(OrvanKeyMap::keyboardShortcut("ctrl+space")->portableText(), "Meta+Space");
}

}  // namespace
}  // namespace orvan
