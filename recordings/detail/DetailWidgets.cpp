/*
 * Builds and updates small widgets for the recording views. The tag and the notice line are
 * created on demand and then changed in place, with the caller keeping the tag pointer between
 * calls.
 */
#include "recordings/detail/DetailWidgets.h"

#include <QBoxLayout>

#include "recordings/detail/DetailScreenModels.h"
#include "recordings/dialogs/DialogFrame.h"
#include "ui/design/Indicators.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"
#include "ui/qt/Retire.h"

namespace orvan::detailwidgets {

using ui::q;

void paintCard(QWidget& widget, double radius) {
    paintDialogPanel(widget, radius, ui::color(OrvanColor::subtleFill, &widget),
                     ui::color(OrvanColor::hairline, &widget));
}

void showStateTag(const StateTag& look, ui::OrvanTag*& tag, QBoxLayout& row, int index) {
    ui::OrvanTagModel wanted;
    wanted.text = look.text;
    wanted.tone = look.tone;
    if (look.dot) wanted.dot = ColorRef(*look.dot);
    wanted.pulse = look.pulse;
    if (tag) {
        const ui::OrvanTagModel& shown = tag->model();
        // Only tone, dot and pulse decide whether the widget can stay. A recording whose length
        // goes from 0:59 to 1:00 takes this branch.
        if (shown.tone == wanted.tone && shown.dot == wanted.dot && shown.pulse == wanted.pulse) {
            tag->setText(wanted.text);
            return;
        }
        // The old tag leaves the layout first, so `index` counts the row without it and the new
        // tag lands in the same place.
        row.removeWidget(tag);
        ui::retire(tag);
    }
    tag = new ui::OrvanTag(wanted);
    tag->setObjectName("stateTag");
    row.insertWidget(index, tag);
}

ui::TextView* chatNoticeLine() {
    auto* line = ui::kit::text({}, 12, OrvanColor::madderText, 0);
    line->setObjectName("chatNotice");
    line->hide();
    return line;
}

Observable::Subscription followNotice(ui::TextView* line, const ObservableValue<std::optional<std::string>>& notice) {
    // The callback holds `line` and a reference to `notice`, so both must outlive the returned
    // subscription.
    return notice.observe([line, &notice] {
        if (const std::optional<std::string>& words = notice.get()) {
            line->setText(q(*words));
            line->show();
        } else {
            line->hide();
        }
    });
}

}  // namespace orvan::detailwidgets
