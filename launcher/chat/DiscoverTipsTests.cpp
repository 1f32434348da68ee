/*
 * Pins which symbol belongs to which tip key, and the order in which a tip's two callbacks run.
 */
#include "launcher/chat/DiscoverTips.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

// The last three keys differ from known ones by a capital, by being empty and by a trailing space:
// the lookup neither folds case nor trims, so they get the fallback symbol.
TEST(DiscoverTips, SymbolsByExactKey) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"context", "bubble.left"},
        {"insert", "character.cursor.ibeam"},
        {"share-answer", "square.and.arrow.up"},
        {"services", "list.bullet"},
        {"quick-actions", "wand.and.sparkles"},
        {"clipboard-history", "clipboard"},
        {"files", "folder"},
        {"action-codes", "command"},
        {"launcher-tools", "plusminus.circle"},
        {"Context", "sparkles"},
        {"", "sparkles"},
        {"insert ", "sparkles"},
    };
    for (const auto& [key, symbol] : cases) {
        EXPECT_EQ(discover::tipSymbol(key), symbol) << key;
        EXPECT_TRUE(ui::hasSymbol(symbol)) << symbol;  // every card can draw its symbol
    }
}

// Both callbacks append to one vector, so a single comparison checks their order, their arguments
// and that each ran once.
TEST(DiscoverTips, TryItRecordsTheUseBeforeFollowingTheLink) {
    std::vector<std::string> calls;
    discover::tryTip("files", "orvan://nowhere/known",
                     {[&](std::string key) { calls.push_back("use " + key); },
                      [&](std::string link) { calls.push_back("open " + link); }});
    EXPECT_EQ(calls, (std::vector<std::string>{"use files", "open orvan://nowhere/known"}));
}

}  // namespace
}  // namespace orvan
