#include "launcher/chat/DiscoverTips.h"

#include <array>
#include <utility>

namespace orvan::discover {

std::string_view tipSymbol(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> symbols{{
        {"context", "bubble.left"},
        {"insert", "character.cursor.ibeam"},
        {"share-answer", "square.and.arrow.up"},
        {"services", "list.bullet"},
        {"quick-actions", "wand.and.sparkles"},
        {"clipboard-history", "clipboard"},
        {"files", "folder"},
        {"action-codes", "command"},
        {"launcher-tools", "plusminus.circle"},
    }};
    for (const auto& [tip, symbol] : symbols) {
        if (tip == key) return symbol;
    }
    return "sparkles";
}

void tryTip(const std::string& key, const std::string& link, const TipActions& actions) {
    if (actions.noteUse) actions.noteUse(key);
    if (actions.openLink) actions.openLink(link);
}

}  // namespace orvan::discover
