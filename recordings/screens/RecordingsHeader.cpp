/*
 * Lays out the title, the pill and the three buttons, then keeps them in step with the header
 * model. Button clicks go to the model, and its two observable values come back through
 * applyButtons and applyPill. Width is settled in fitWidth, which runs on a resize and after pill
 * changes that can affect the room; it uses compact_ to know whether the two secondary buttons
 * currently show their names. The layout must be complete before the first applyPill, since that
 * call measures it.
 */
#include "recordings/screens/RecordingsHeader.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "recordings/screens/HomeTexts.h"
#include "recordings/screens/RecordingsColors.h"
#include "recordings/screens/RecordingsScreens.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace C = RecordingsColors;
using ui::OrvanButton;
using ui::OrvanPlainButton;
using ui::PulsingDot;

namespace {

// The recorder pill: a madder-washed rounded button.
class PillButton : public OrvanPlainButton {
public:
    explicit PillButton(QWidget* parent) : OrvanPlainButton(8, parent) {}

protected:
    void paintLook(QPainter& painter) override {
        const QColor tint = ui::color(OrvanColor::madderTint, this);
        ui::paintBox(painter, rect(), {.fill = tint, .line = tint, .radius = 8, .inset = 0.5});
    }
};

}  // namespace

RecordingsHeader::RecordingsHeader(RecordingsScreens& screens, MainNavigation& navigation, bool showLivePill,
                                   QWidget* parent)
    : QWidget(parent),
      model_({.shown = screens.shown,
              .navigation = &navigation,
              .copy = [&screens] { return screensCopy(screens); },
              .showLivePill = showLivePill}) {
    setObjectName("recordingsHeader");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(52);
    bar->setMinimumWidth(1);  // narrower than its buttons' names: fitWidth shows their symbols only
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 12, 0);
    row->setSpacing(6);
    row_ = row;
    title_ = new ui::TextView(HomeTexts::section, ui::font(13, QFont::DemiBold), C::ink, 1, bar);
    row->addWidget(title_);
    row->addStretch(1);

    pill_ = new PillButton(bar);
    pill_->setObjectName("recorderPill");
    pill_->setFixedHeight(28);
    pillRow_ = new QHBoxLayout(pill_);
    pillRow_->setContentsMargins(10, 0, 10, 0);
    pillRow_->setSpacing(6);
    pillWords_ = new ui::TextView(QString(), ui::font(13, QFont::Medium), OrvanColor::madderText, 1, pill_);
    QFont mono = ui::font(12);
    // The style hint steers font matching to a fixed-width face if the named family is not found,
    // so the clock's digits do not shift as they change.
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily("monospace");
    pillClock_ = new ui::TextView(QString(), mono, OrvanColor::madderText, 1, pill_);
    pillRow_->addWidget(pillWords_);
    pillRow_->addWidget(pillClock_);
    // pill_ is kept as a plain QWidget pointer, so the cast is needed to reach the clicked signal.
    connect(static_cast<QPushButton*>(pill_), &QPushButton::clicked, this, [this] { model_.openRecorder(); });
    row->addWidget(pill_);

    const OrvanButtonStyle quiet{.kind = OrvanButtonKind::quiet, .height = 28, .fontSize = 13};
    importAudio_ = new OrvanButton(HomeTexts::importAudio, "icloud.and.arrow.up", quiet, bar);
    importAudio_->setObjectName("importAudio");
    recordOffline_ = new OrvanButton(HomeTexts::recordOffline, "wifi.slash", quiet, bar);
    recordOffline_->setObjectName("recordOffline");
    for (OrvanButton* b : {importAudio_, recordOffline_}) {
        // The accessible name doubles as the store for the full label: fitWidth empties the text
        // in compact mode and restores it from here. It must therefore be set before the first
        // fitWidth.
        b->setAccessibleName(b->text());
        b->setToolTip(b->text());
    }
    auto* record =
        new OrvanButton(HomeTexts::record, {.kind = OrvanButtonKind::record, .height = 28, .fontSize = 13}, bar);
    record->setKeyHint(HomeTexts::recordKeys);
    record_ = record;
    record_->setObjectName("record");
    connect(importAudio_, &QPushButton::clicked, this, [this] { model_.importAudio(); });
    connect(recordOffline_, &QPushButton::clicked, this, [this] { model_.recordOffline(); });
    connect(record_, &QPushButton::clicked, this, [this] { model_.record(); });
    row->addWidget(importAudio_);
    row->addWidget(recordOffline_);
    row->addWidget(record_);
    column->addWidget(bar);
    column->addWidget(new ui::Rule(C::neutral6, this));
    const auto applyButtons = [this] {
        const RecordingsHeaderButtons& buttons = model_.buttons().get();
        importAudio_->setEnabled(buttons.importAudio);
        recordOffline_->setEnabled(buttons.recordOffline);
        record_->setEnabled(buttons.record);
    };
    // Applied once directly, so the buttons match the model before it publishes a change.
    applyButtons();
    // watches_ is the last member and so is destroyed first, before the model whose values it
    // observes.
    watches_.push_back(model_.buttons().observe(applyButtons));
    applyPill();
    watches_.push_back(model_.pill().observe([this] { applyPill(); }));
}

void RecordingsHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitWidth();
}

void RecordingsHeader::fitWidth() {
    // The width the row takes with every name shown: Import audio and Record offline give up their names first.
    const QMargins margins = row_->contentsMargins();
    const QFontMetrics metrics(importAudio_->font());
    int full = margins.left() + margins.right() + title_->sizeHint().width() + record_->sizeHint().width();
    // In compact mode the size hint lacks the name, so its text width is added back. The sum then
    // estimates the same full row in both modes, and the header does not flip back and forth. With
    // a name 80 wide, a compact hint of 30 counts as 110.
    for (OrvanButton* b : {importAudio_, recordOffline_})
        full +=
            row_->spacing() + b->sizeHint().width() + (compact_ ? metrics.horizontalAdvance(b->accessibleName()) : 0);
    // isVisibleTo looks at the pill's own state relative to the header, so it works before the
    // window is on screen, when isVisible would be false.
    if (pill_->isVisibleTo(this)) full += row_->spacing() + pill_->width();
    // Two further spacings are kept in reserve. With a full width of 480 and a spacing of 6, the
    // names go below 492 and return from 492 on.
    const bool compact = width() < full + 2 * row_->spacing();
    // applyPill calls this often, so an unchanged mode leaves before the button texts and the
    // layout are touched.
    if (compact == compact_) return;
    compact_ = compact;
    for (OrvanButton* b : {importAudio_, recordOffline_}) {
        b->setText(compact ? QString() : b->accessibleName());
        b->updateGeometry();
    }
}

void RecordingsHeader::applyPill() {
    // Read before setVisible changes it: this tells a pill that has just gone, and freed its
    // width, from one that was already absent.
    const bool pillWasShown = pill_->isVisibleTo(this);
    const std::optional<RecordingsHeaderPill>& pill = model_.pill().get();
    pill_->setVisible(pill.has_value());
    if (!pill) {
        // Measured again only when the pill goes: the pill changes with every tick of a capture.
        if (!fitted_ || pillWasShown) fitWidth();
        // Lets the first call without a pill measure the row even though no pill was hidden; later
        // calls without one skip it.
        fitted_ = true;
        return;
    }
    // The dot takes its pulsing state when built, so a switch between recording and paused makes a
    // new one. Changes to the clock alone keep the existing widget.
    if (!dot_ || dotPulsing_ != pill->pulsing) {
        auto* dot = new PulsingDot(C::madder, 8, pill->pulsing, pill_);
        if (dot_) {
            delete pillRow_->replaceWidget(dot_, dot);
            dot_->deleteLater();
        } else {
            // Index 0 puts the dot to the left of the words and the clock.
            pillRow_->insertWidget(0, dot);
        }
        dot_ = dot;
        dotPulsing_ = pill->pulsing;
    }
    pillWords_->setText(ui::q(pill->words));
    pillClock_->setText(ui::q(pill->clock));
    // The width is fixed after the new texts are in and before fitWidth, which reads the pill's
    // actual width.
    pill_->setFixedWidth(pillRow_->sizeHint().width());
    fitWidth();
}

}  // namespace orvan
