/*
 * Builds the sheet that confirms a stop and keeps its height matched to its words. The constructor
 * turns the request into texts once, then lays out icon, words and buttons in one column and
 * connects the buttons to reject or accept. Colours and button roles follow from whether the stop
 * can still be cancelled. After that only the height changes: showing the sheet and later layout
 * requests both go through fitHeight().
 */
#include "windows/activity/StopConfirmation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanButtonStyle.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/ModalPanel.h"

namespace orvan {
namespace {

OrvanButtonStyle sheetButton(OrvanButtonKind kind) { return {.kind = kind, .height = 28, .fontSize = 13}; }

// The icon's rounded square, in a tint of madder or indigo.
class IconSquare final : public QWidget {
public:
    IconSquare(ColorRef fill, double opacity, QWidget* parent) : QWidget(parent), fill_(fill), opacity_(opacity) {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = ui::color(fill_, this);
        // Multiplies into the alpha the colour already has: an opaque colour at opacity 0.2 ends
        // at 0.2, one at alpha 0.5 ends at 0.1.
        fill.setAlphaF(static_cast<float>(fill.alphaF() * opacity_));
        ui::paintBox(painter, rect(), {.fill = fill, .radius = 9});
    }

private:
    ColorRef fill_;
    double opacity_;
};

}  // namespace

// texts_ is worked out from request_, not from the moved-from parameter, so request_ must stay
// declared before texts_ in the class.
StopConfirmation::StopConfirmation(ActivityModel::ServerStop request, ActivityModel& model, QWidget* parent)
    : QDialog(parent), request_(std::move(request)), texts_(StopConfirmationModel::of(request_)) {
    setObjectName("stopConfirmation");
    ui::makeModalPanel(*this, parent, ui::q(texts_.title));
    setFixedWidth(kWidth);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(18, 18, 18, 18);
    column_->setSpacing(16);

    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    const bool canCancel = request_.canCancel;
    auto* square = new IconSquare(canCancel ? OrvanColor::madder : OrvanColor::indigo, canCancel ? 0.2 : 0.3, this);
    auto* squareLayout = new QHBoxLayout(square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new ui::SymbolView(ui::q(texts_.symbol), 14,
                                    canCancel ? OrvanColor::madderText : OrvanColor::indigoText, QSize(36, 36), square);
    icon->setObjectName("stopIcon");
    squareLayout->addWidget(icon);
    head->addWidget(square, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout();
    words->setSpacing(8);
    auto* title =
        new ui::TextView(ui::q(texts_.title), ui::font(15, QFont::DemiBold), OrvanColor::textPrimary, 0, this);
    title->setObjectName("stopTitle");
    words->addWidget(title);
    auto* explanation = new ui::TextView(ui::q(texts_.explanation), ui::font(13), OrvanColor::textSecondary, 0, this);
    explanation->setObjectName("stopExplanation");
    words->addWidget(explanation);
    head->addLayout(words, 1);
    column_->addLayout(head);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* keep = new ui::OrvanButton(ui::q(texts_.keepLabel), sheetButton(OrvanButtonKind::secondary), this);
    keep->setObjectName("keep");
    // Rejecting tells the model nothing, so the job simply goes on.
    connect(keep, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects too
    buttons->addWidget(keep);
    auto* confirm =
        new ui::OrvanButton(ui::q(texts_.actionLabel),
                            sheetButton(texts_.actionIsStop ? OrvanButtonKind::danger : OrvanButtonKind::quiet), this);
    confirm->setObjectName("confirmStop");
    // The model is captured by reference and has to outlive the sheet.
    connect(confirm, &QPushButton::clicked, this, [this, &model] {
        // The model clears the pending stop first (which closes the sheet), then hides the row or cancels.
        const ActivityModel::ServerStop asked = request_;
        accept();
        model.startConfirm(asked);
    });
    buttons->addWidget(confirm);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return would then
    // press whichever has the focus, even Hide. With both switched off, setDefault() alone decides
    // what Return does.
    keep->setAutoDefault(false);
    confirm->setAutoDefault(false);
    // Return stops a job that can be stopped; Hide has no key.
    confirm->setDefault(texts_.actionIsStop);
    column_->addLayout(buttons);
}

void StopConfirmation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
}

void StopConfirmation::showEvent(QShowEvent* event) {
    // Fitted before the base class handles the event, so the sheet does not appear at one height
    // and then jump to another.
    fitHeight();
    QDialog::showEvent(event);
}

bool StopConfirmation::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest) fitHeight();
    return handled;
}

void StopConfirmation::fitHeight() {
    // The explanation wraps at the sheet's fixed width: its height is what the column needs at that width.
    column_->activate();
    const int height =
        column_->hasHeightForWidth() ? column_->totalHeightForWidth(kWidth) : column_->totalSizeHint().height();
    // Setting the height only on a difference keeps a layout request from causing a resize that
    // asks for layout again. The minimum is compared as well, because a height that happens to
    // match may not be fixed yet.
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

}  // namespace orvan
