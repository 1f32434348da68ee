/*
 * Draws one delivery step from a DeliveryRow and redraws it in place when the row changes. The
 * constructor lays out the fixed parts and ends with setRow(), which fills them and is also the
 * way in for later updates. The icon is the one part that is replaced rather than updated, since
 * its widget type depends on the step.
 */
#include "recordings/detail/StepBox.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "recordings/detail/DetailTexts.h"
#include "recordings/detail/DetailWidgets.h"
#include "ui/design/ViewKit.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Retire.h"

namespace orvan {

using namespace detailwidgets;
using namespace ui::kit;
using ui::q;

StepBox::StepBox(const DeliveryRow& row, const CopyTable* copy, std::function<void()> retry, QWidget* parent)
    : QWidget(parent), copy_(copy), retry_(std::move(retry)) {
    auto* column = vcol(4, this);
    column->setContentsMargins(10, 8, 10, 8);
    header_ = hrow(6);
    // Not aligned to the top as a whole (such a row keeps the height of one line): its icon is, on its own.
    header_->setAlignment(Qt::AlignLeft);
    // A step's name wraps in a narrow box rather than losing its words.
    label_ = text({}, 12.5, OrvanColor::textTertiary, 0, QFont::DemiBold);
    header_->addWidget(label_, 1);
    column->addLayout(header_);
    detail_ = text({}, 11.5, OrvanColor::textTertiary);
    column->addWidget(detail_);
    // The button exists in every box and setRow() shows it only where the row offers a retry. An
    // empty callback makes the click do nothing.
    retryButton_ = button(DetailTexts::retryUpload, OrvanButtonKind::secondary, 24, 11.5, [this] {
        if (retry_) retry_();
    });
    retryButton_->setObjectName("stepRetry");
    column->addWidget(retryButton_, 0, Qt::AlignLeft);
    column->addStretch(1);
    // Last, because setRow() touches every widget made above. row_ is still empty here, so the
    // call is never skipped as unchanged and the first icon is made.
    setRow(row);
}

void StepBox::setRow(const DeliveryRow& row) {
    if (row_ == row) return;
    // Compares icons rather than steps, and must do so before row_ is overwritten. Two steps that
    // share the pulsing dot keep the same widget, so the dot is not made anew when only the step
    // or its detail changes.
    const bool iconChanged = !row_ || stepIcon(row_->step) != stepIcon(row.step);
    row_ = row;
    setObjectName(q("step:" + row.label));
    setAccessibleName(q(row.label));
    setAccessibleDescription(q(stepWord(row.step)));
    if (iconChanged) {
        if (icon_) {
            header_->removeWidget(icon_);
            ui::retire(icon_);
        }
        // Each case must set icon_, which is used right after the switch: the old widget has been
        // retired by now and must not be touched.
        switch (stepIcon(row.step)) {
            case StepIcon::faintDot: icon_ = new ui::PulsingDot(OrvanColor::textFaint, 7, false); break;
            case StepIcon::pulsingDot: icon_ = new ui::PulsingDot(OrvanColor::saffron, 7, true); break;
            case StepIcon::stillDot: icon_ = new ui::PulsingDot(OrvanColor::saffron, 7, false); break;
            case StepIcon::attention:
                icon_ = new ui::SymbolView("exclamationmark.circle", 12, OrvanColor::madder, QSize(14, 14));
                break;
            case StepIcon::check: icon_ = new ui::SymbolView("checkmark", 11, OrvanColor::green, QSize(14, 14)); break;
        }
        // Dots and symbols get the same 14 by 14 box, so the label does not shift sideways when a
        // step goes from a dot to a check mark.
        icon_->setFixedSize(14, 14);
        // Index 0 puts the icon before the label, which has been in the row since construction.
        // The top alignment keeps it by the first line of a name that wraps.
        header_->insertWidget(0, icon_, 0, Qt::AlignTop);
    }
    label_->setText(q(row.label));
    label_->setColor(stepLabelInked(row.step) ? OrvanColor::textPrimary : OrvanColor::textTertiary);
    const std::optional<std::string> detail = stepDetail(row, copy_);
    // A step without detail hides the line, so it takes no height in the column.
    detail_->setVisible(detail.has_value());
    if (detail) detail_->setText(q(*detail));
    switch (stepTone(row.step)) {
        case StepTone::muted: detail_->setColor(OrvanColor::textTertiary); break;
        case StepTone::amber: detail_->setColor(OrvanColor::saffronText); break;
        case StepTone::error: detail_->setColor(OrvanColor::madderText); break;
    }
    retryButton_->setVisible(row.retry);
}

// Only the rounded background is painted here; the icon, texts and button are child widgets and
// draw themselves over it.
void StepBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, ui::color(OrvanColor::subtleFill, this));
}

}  // namespace orvan
