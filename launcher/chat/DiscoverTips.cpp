/*
 * Takes a tip's symbol straight from DiscoverModel, so the two cannot disagree, and runs a card's
 * callbacks, skipping unset ones.
 */
#include "launcher/chat/DiscoverTips.h"

#include "windows/discover/DiscoverModel.h"

namespace orvan::discover {

std::string_view tipSymbol(std::string_view key) { return DiscoverModel::cardSymbol(key); }

void tryTip(const std::string& key, const std::string& link, const TipActions& actions) {
    if (actions.noteUse) actions.noteUse(key);
    if (actions.openLink) actions.openLink(link);
}

}  // namespace orvan::discover
