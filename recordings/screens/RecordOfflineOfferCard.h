#pragma once

// The new-recording sheet's offer to record offline, shown in place of its notice while the controller offers it:
// why live text is not available (and, for a meeting recorded elsewhere, on which device), and the buttons of the
// ways on. It holds no logic: each button gives its action to the sheet.
//
// objectNames: "offerCard", "offerTitle", "offerDevice", "offer:<button title>".

#include <functional>

#include "recordings/screens/NewRecordingSheetModel.h"
#include "ui/design/OrvanCard.h"

namespace orvan {

class RecordOfflineOfferCard : public ui::OrvanCard {
public:
    RecordOfflineOfferCard(const OfflineOfferCard& card, std::function<void(OfflineOfferCard::Action)> act,
                           QWidget* parent = nullptr);

private:
    std::function<void(OfflineOfferCard::Action)> act_;
};

}  // namespace orvan
