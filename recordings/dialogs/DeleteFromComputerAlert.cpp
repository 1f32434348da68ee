/*
 * Lays out the delete confirmation and passes its clicks and Escape to the model. The title
 * travels the other way: the model publishes it, the subscription calls render(), and render()
 * sets the text. The model is held by reference, so it must outlive the widget.
 */
#include "recordings/dialogs/DeleteFromComputerAlert.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "recordings/dialogs/DeleteFromComputer.h"
#include "recordings/dialogs/DialogFrame.h"
#include "recordings/dialogs/DialogTexts.h"
#include "recordings/dialogs/ImportAudioModel.h"
#include "recordings/dialogs/OfflineCards.h"
#include "recordings/dialogs/ShareRecordingModel.h"
#include "recordings/dialogs/TranslateDialogModel.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSegments.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"

namespace orvan {

using namespace ui::kit;
using ui::q;

DeleteFromComputerAlert::DeleteFromComputerAlert(DeleteFromComputerModel& model, const CopyTable* copy, QWidget* parent)
    : QWidget(parent), model_(model) {
    setFixedWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 16);
    column->setSpacing(12);
    // Ties the widget's size limits to the layout's, so the height can follow the text.
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);
    auto* icon = new ui::SymbolView("trash", 17, OrvanColor::madder, QSize(36, 36));
    // Left unfilled so that the tinted square drawn in paintEvent shows behind the symbol.
    icon->setAutoFillBackground(false);
    column->addWidget(icon);
    // Created empty; render() at the end of the constructor gives it its first text.
    title_ = text({}, 15, OrvanColor::textPrimary, 0, QFont::DemiBold);
    column->addWidget(title_);
    column->addWidget(text(DeleteFromComputerModel::body(copy), 13, OrvanColor::textTertiary));
    auto* buttons = hrow(8);
    buttons->addStretch(1);
    cancel_ = button("Cancel", OrvanButtonKind::secondary, 28, 13, [this] { model_.cancel(); });
    delete_ = button("Delete from this computer", OrvanButtonKind::record, 28, 13, [this] { model_.confirm(); });
    buttons->addWidget(cancel_);
    buttons->addWidget(delete_);
    column->addLayout(buttons);
    addDialogShadow(*this, 0.55, 30, 24);
    focusWhenShown(*this, [this] { return cancel_; });  // no key deletes
    // The subscription is a member so that it lasts as long as the widget; the direct render()
    // covers the title the model already has.
    titleWatch_ = model_.title().observe([this] { render(); });
    render();
}

// Returning after Escape keeps the key here, while other keys go to QWidget, which lets them pass
// to the parent.
void DeleteFromComputerAlert::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        model_.cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DeleteFromComputerAlert::render() { title_->setText(q(model_.title().get())); }

void DeleteFromComputerAlert::paintEvent(QPaintEvent*) {
    // Comes before the painter below is opened, since it opens its own and a widget takes one
    // active painter at a time.
    paintDialogPanel(*this, 14, ui::color(OrvanColor::panel, this), ui::color(OrvanColor::rule, this));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor red = ui::color(OrvanColor::madder, this);
    red.setAlphaF(0.16f);
    // The square repeats the column's left and top margins (18, 18) and the icon's 36 by 36 size;
    // change them together.
    ui::paintBox(painter, QRectF(18, 18, 36, 36), {.fill = red, .radius = 10});
}

}  // namespace orvan
