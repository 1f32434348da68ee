/*
 * Turns the current offers into keyed rows, once at construction and again on each change notice,
 * handing over the whole list each time.
 */
#include "chat/window/ContextOfferRows.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace orvan {

ContextOfferRows::ContextOfferRows(ChatContextOffers& offers) : offers_(offers) {
    watch_ = offers_.changed().observe([this] { reread(); });
    reread();
}

// The separator keeps the fields apart: "ab" with "c" differs from "a" with "bc". A lacking detail
// gives the same key as an empty one.
std::string ContextOfferRows::key(const ContextOffer& offer) {
    return std::to_string(static_cast<int>(offer.kind)) + '\x1f' + offer.title + '\x1f' + offer.detail.value_or("");
}

void ContextOfferRows::reread() {
    std::vector<ContextOffer> offers = offers_.allOffers();
    std::vector<std::string> keys;
    keys.reserve(offers.size());
    for (const ContextOffer& offer : offers) {
        std::string made = key(offer);
        // Two offers that read alike stay two rows.
        while (std::find(keys.begin(), keys.end(), made) != keys.end()) made += '\x1f';
        keys.push_back(std::move(made));
    }
    rows_.set(std::move(offers), std::move(keys));
}

}  // namespace orvan
