#pragma once

// The Discover page's tip cards: the symbol a card shows for its tip's key, and the card's "Try it" action,
// which records the use of the tip's feature before it follows the tip's app link.

#include <functional>
#include <string>
#include <string_view>

namespace orvan {

namespace discover {

// The symbol of a tip by its key (exact, case-sensitive); "sparkles" for any other key.
std::string_view tipSymbol(std::string_view key);

struct TipActions {
    std::function<void(std::string key)> noteUse;    // records that the tip's feature was used
    std::function<void(std::string link)> openLink;  // the app's own link handling
};

// "Try it": records the use first, then opens the link (also when the link leads nowhere).
void tryTip(const std::string& key, const std::string& link, const TipActions& actions);

}  // namespace discover
}  // namespace orvan
