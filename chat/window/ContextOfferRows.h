#pragma once

// The context popover's offers as keyed rows: each row keyed by the whole offer (its kind, title and detail, which
// are all it is, so a kept row never changes), two offers that read alike staying two rows; read again whenever
// the offers change. The popover applies what changed. Main thread only.

#include <string>

#include "base/Observable.h"
#include "chat/window/ChatComposerAreaView.h"
#include "ui/design/KeyedRows.h"

namespace orvan {

class ContextOfferRows {
public:
    explicit ContextOfferRows(ChatContextOffers& offers);
    ContextOfferRows(const ContextOfferRows&) = delete;
    ContextOfferRows& operator=(const ContextOfferRows&) = delete;

    // Every current offer, the clipboard's included.
    const ui::KeyedRows<ContextOffer>& rows() const { return rows_; }

private:
    static std::string key(const ContextOffer& offer);
    void reread();

    ChatContextOffers& offers_;
    ui::KeyedRows<ContextOffer> rows_{&ContextOfferRows::key};
    Observable::Subscription watch_;
};

}  // namespace orvan
