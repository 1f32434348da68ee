#include "recordings/dialogs/ImportAudioDialogView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QUrl>
#include <QVBoxLayout>

#include "recordings/dialogs/DeleteFromComputer.h"
#include "recordings/dialogs/DialogFrame.h"
#include "recordings/dialogs/DialogTexts.h"
#include "recordings/dialogs/DialogTitle.h"
#include "recordings/dialogs/ImportAudioModel.h"
#include "recordings/dialogs/OfflineCards.h"
#include "recordings/dialogs/ShareRecordingModel.h"
#include "recordings/dialogs/TranslateDialogModel.h"
#include "ui/design/Indicators.h"
#include "ui/design/InfoTip.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"

namespace orvan {

using namespace ui::kit;
using ui::q;

ImportAudioDialogView::ImportAudioDialogView(ImportAudioModel& model, const CopyTable* copy,
                                             std::function<void()> choose, QWidget* parent)
    : QWidget(parent), model_(model), copy_(copy) {
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 10, 40, 50);
    auto* frame = new DialogFrame(560);
    outer->addWidget(frame);
    frame->addPiece(new DialogTitle(ImportAudioModel::kTitle, ImportAudioModel::kSubtitle, [this] { model_.close(); }));

    auto* zone = hrow(12);
    zone->setContentsMargins(14, 14, 14, 14);
    zone->addWidget(new ui::SymbolView("doc.text", 20, OrvanColor::textSecondary, 24));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    zoneTitle_ = text({}, 13, OrvanColor::textPrimary, 1, QFont::DemiBold);
    // Two lines: the dialog is as wide as it is made, and the limits' words do not fit one beside the button.
    zoneDetail_ = text({}, 12, OrvanColor::textTertiary, 2);
    lines->addWidget(zoneTitle_);
    lines->addWidget(zoneDetail_);
    zone->addLayout(lines, 1);
    choose_ = button({}, OrvanButtonKind::quiet, 26, 12, std::move(choose));
    zone->addWidget(choose_);
    auto* zoneBox = wrap(zone);
    zoneBox->setObjectName("dropZone");
    zoneBox->setStyleSheet("QWidget#dropZone { border: 1px dashed palette(mid); border-radius: 12px; }");
    frame->addPiece(zoneBox);

    auto* card = new ui::OrvanCard;
    auto* autoText = text("Auto", 12, OrvanColor::textSecondary, 1);
    card->addRow(cardRow("Language", std::string("Detected automatically; set it if you know"), true, autoText,
                         std::string("globe")));
    translate_ = toggle("Translate when done", [this](bool on) { model_.setTranslate(on); });
    auto* translateRow = cardRow({}, std::nullopt, false, translate_, std::string("translate"));
    translateTitle_ = translateRow->titleView();
    card->addRow(translateRow);
    minutes_ = toggle("Run minutes", [this](bool on) { model_.setMinutes(on); });
    minutesRow_ = cardRow("Run \u201cMeeting minutes\u201d when the transcript is ready", std::nullopt, false, minutes_,
                          std::string("list.bullet.rectangle"));
    minutesRow_->setObjectName("minutesRow");
    card->addRow(minutesRow_);
    frame->addPiece(card);

    refusal_ = text({}, 12, OrvanColor::madder);
    frame->addPiece(refusal_);

    auto* progress = new QVBoxLayout;
    progress->setContentsMargins(0, 0, 0, 0);
    progressLabel_ = text({}, 12, OrvanColor::textSecondary, 1);
    auto* bar = new QProgressBar;
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    progressBar_ = bar;
    progress->addWidget(progressLabel_);
    progress->addWidget(bar);
    progressBox_ = wrap(progress);
    frame->addPiece(progressBox_);

    auto* footer = hrow(8);
    // The limits stand here once a file is chosen; before, the drop zone says them.
    footerLimits_ = text({}, 12, OrvanColor::textTertiary, 0);
    footerLimits_->setObjectName("footerLimits");
    footer->addWidget(footerLimits_, 1);
    footer->addWidget(button("Cancel", OrvanButtonKind::quiet, 28, 13, [this] { model_.cancel(); }));
    import_ = button("Import and transcribe", OrvanButtonKind::primary, 28, 13, [this] { model_.start(); });
    footer->addWidget(import_);
    frame->addPiece(footer);

    // Importing is the default once a file is chosen; before, choosing one is the next step.
    focusWhenShown(*this, [this]() -> QWidget* { return import_->isEnabled() ? import_ : choose_; });
    changed_ = model_.changed().observe([this] { render(); });
    render();
}

void ImportAudioDialogView::render() {
    zoneTitle_->setText(q(model_.zoneTitle()));
    zoneDetail_->setText(q(model_.zoneDetail(copy_)));
    choose_->setText(q(model_.chooseLabel()));
    translateTitle_->setText(q(model_.translateTitle()));
    setOnQuietly(translate_, model_.translate());
    minutesRow_->setVisible(model_.hasMinutesRow());
    setOnQuietly(minutes_, model_.minutes());
    refusal_->setText(q(model_.refusal().value_or("")));
    refusal_->setVisible(model_.refusal().has_value());
    const auto importing = model_.importing();
    progressBox_->setVisible(importing.has_value());
    if (importing) {
        progressLabel_->setText(q(ImportAudioModel::progressLabel(*importing)));
        static_cast<QProgressBar*>(progressBar_)->setValue(static_cast<int>(importing->fraction * 1000));
    }
    // Empty rather than hidden, so that the buttons keep their place at the trailing edge.
    footerLimits_->setText(model_.file() ? q(statusWords(copy_, "import.limits")) : QString());
    // A chosen file makes importing it the next step: the focus goes to the import, so that Return imports (not
    // to the title's ×, which would close the dialog and drop the file). When the file is refused, or while it is
    // imported, the button cannot be pressed: the focus it had goes to choosing another.
    const bool focused = window()->focusWidget() == import_;
    import_->setEnabled(model_.canImport());
    if (model_.choices() != choicesSeen_) {
        choicesSeen_ = model_.choices();
        (import_->isEnabled() ? import_ : choose_)->setFocus(Qt::OtherFocusReason);
    } else if (focused && !import_->isEnabled()) {
        choose_->setFocus(Qt::OtherFocusReason);
    }
}

void ImportAudioDialogView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ImportAudioDialogView::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    takeDrop(*event->mimeData());
}

void ImportAudioDialogView::takeDrop(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;  // accepted, and nothing changes
    model_.choose(urls.first().toLocalFile().toStdString());
}

}  // namespace orvan
