#pragma once

// What the recording page, its cards, the preview and the actions tab share beyond the design kit
// (ui/design/ViewKit.h): the cards' panel, the state tag and the notice line under "Chat about this". Included by
// the views' sources only, with the kit.

#include <optional>
#include <string>

#include "base/Observable.h"

class QBoxLayout;
class QWidget;

namespace orvan {
struct StateTag;
}  // namespace orvan

namespace orvan::ui {
class OrvanTag;
class TextView;
}  // namespace orvan::ui

namespace orvan::detailwidgets {

// The rounded panel of the page's cards: the subtle fill inside a hairline.
void paintCard(QWidget& widget, double radius);

// The state tag in `row` at `index`: made the first time and again for a new look; a new text alone (a live
// recording's length) is set in place, and an unchanged tag is left as it is, so that it is not painted again.
void showStateTag(const StateTag& look, ui::OrvanTag*& tag, QBoxLayout& row, int index);

// The one line under a "Chat about this" that did not open: the notice, until the next try.
ui::TextView* chatNoticeLine();
// Shows `notice` in `line` as it changes (hidden while there is none).
[[nodiscard]] Observable::Subscription followNotice(ui::TextView* line,
                                                    const ObservableValue<std::optional<std::string>>& notice);

}  // namespace orvan::detailwidgets
