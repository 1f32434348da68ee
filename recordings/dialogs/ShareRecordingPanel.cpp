/*
 * Builds the share panel's widgets once and from then on only updates them. Clicks go to the
 * model, whose notifications lead back to render(), which copies the model's state into the
 * widgets; no handler changes the look of a widget itself. The one piece of state kept here is
 * exporting_, the export button that is owed the focus. Checkbox values travel both ways, so
 * render() has to set them without setting off their handlers.
 */
#include "recordings/dialogs/ShareRecordingPanel.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include <algorithm>

#include "recordings/dialogs/DeleteFromComputer.h"
#include "recordings/dialogs/DialogFrame.h"
#include "recordings/dialogs/DialogTexts.h"
#include "recordings/dialogs/ImportAudioModel.h"
#include "recordings/dialogs/OfflineCards.h"
#include "recordings/dialogs/ShareRecordingModel.h"
#include "recordings/dialogs/TranslateDialogModel.h"
#include "ui/design/Indicators.h"
#include "ui/design/InfoTip.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/OrvanSegments.h"
#include "ui/design/OrvanSelect.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"

namespace orvan {

using namespace ui::kit;
using ui::q;

// Leaves 24 px free on both sides, then clamps: a room of 1000 gives 600, 500 gives 452, and 380
// gives 360 rather than 332, so in a very narrow room the minimum wins over the margins.
int ShareRecordingPanel::widthIn(int room) {
    constexpr int edge = 24;
    return std::clamp(room - 2 * edge, kMinWidth, kWidth);
}

ShareRecordingPanel::ShareRecordingPanel(ShareRecordingModel& model, const CopyTable* copy, QWidget* parent)
    : QWidget(parent), model_(model), table_(copy) {
    // The same two limits widthIn() clamps to, so a layout can't stretch or squeeze the panel past
    // what that function returns.
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = hrow(8);
    header->setContentsMargins(18, 0, 10, 0);
    header->addWidget(text(model_.heading(), 15, OrvanColor::textPrimary, 1, QFont::DemiBold), 1);
    auto* close = new ui::OrvanIconButton("xmark", "Close", 28, std::nullopt, [this] { model_.close(); });
    header->addWidget(close);
    auto* headerBox = wrap(header);
    headerBox->setFixedHeight(52);
    column->addWidget(headerBox);
    column->addWidget(new ui::Rule(OrvanColor::hairline));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(18, 14, 18, 16);
    body->setSpacing(12);
    auto* statusRow = hrow(10);
    statusSymbol_ = new ui::SymbolView("lock", 14, ColorRef(OrvanColor::textSecondary), 18);
    statusSymbol_->setObjectName("shareStatusSymbol");
    statusRow->addWidget(statusSymbol_, 0, Qt::AlignTop);
    auto* status = new QVBoxLayout;
    status->setSpacing(2);
    // Created empty, like the caption and the error line below: render() supplies the words, and
    // runs once before the constructor ends.
    statusTitle_ = text({}, 13, OrvanColor::textPrimary, 1, QFont::DemiBold);
    statusText_ = text({}, 12, OrvanColor::textSecondary);
    status->addWidget(statusTitle_);
    status->addWidget(statusText_);
    statusRow->addLayout(status, 1);
    body->addLayout(statusRow);

    auto* linkHeading = hrow(8);
    linkHeading->addWidget(text("Public link", 13, OrvanColor::textPrimary, 1, QFont::DemiBold));
    linkHeading->addWidget(text("Anyone with the link", 12, OrvanColor::textSecondary, 1));
    linkHeading->addWidget(new ui::InfoTip(
        "About public links",
        "Readers get the transcript, speaker names and translations. Actions, chats and the audio stay private. "
        "You can turn the link off or replace it at any time; replacing invalidates the old one.",
        16));
    linkHeading->addStretch(1);
    body->addLayout(linkHeading);
    auto* on = hrow(8);
    on->addWidget(button("Copy link", OrvanButtonKind::secondary, 28, 13, [this] { model_.copyLink(); }, false,
                         {.symbol = "link"}));
    on->addWidget(button("Turn off", OrvanButtonKind::quiet, 28, 13, [this] { model_.turnOffLink(); }));
    on->addStretch(1);
    // Both link rows are wrapped in a widget of their own because a layout can't be hidden;
    // render() shows exactly one of the two.
    linkOnRow_ = wrap(on);
    auto* off = hrow(8);
    create_ = button("Create public link", OrvanButtonKind::primary, 28, 13, [this] { model_.createLink(); }, false,
                     {.symbol = "globe"});
    off->addWidget(create_);
    caption_ = text({}, 12, OrvanColor::textSecondary, 1);
    off->addWidget(caption_, 1);
    linkOffRow_ = wrap(off);
    body->addWidget(linkOnRow_);
    body->addWidget(linkOffRow_);

    auto* exportHeading = hrow(8);
    exportHeading->addWidget(text("Export a file", 13, OrvanColor::textPrimary, 1, QFont::DemiBold));
    exportHeading->addWidget(text("Transcript only", 12, OrvanColor::textSecondary, 1));
    exportHeading->addStretch(1);
    body->addLayout(exportHeading);
    auto* checks = hrow(16);
    // Makes one labelled checkbox tied to a bool field of the options through a member pointer,
    // and appends it to checks_. The order of the calls is therefore the order in which render()
    // must list its values.
    const auto check = [&](const char* label, bool RecordingShareOptions::*field) {
        // The label is the design system's text, so it follows the appearance; the box carries its name.
        auto* box = new QCheckBox;
        box->setAccessibleName(QString::fromUtf8(label));
        // The box is also the connection's context object, so the handler is disconnected when the
        // box is destroyed.
        QObject::connect(box, &QCheckBox::toggled, box, [this, field](bool value) {
            // Changes one field on a fresh copy of the current options, so the other choices are
            // kept when setOptions() stores the whole set.
            RecordingShareOptions options = model_.options();
            options.*field = value;
            model_.setOptions(options);
        });
        auto* pair = hrow(6);
        pair->addWidget(box);
        pair->addWidget(text(label, 13, OrvanColor::textPrimary, 1));
        checks->addLayout(pair);
        checks_.push_back(box);
        return box;
    };
    check("Speaker names", &RecordingShareOptions::speakerNames);
    check("Timestamps", &RecordingShareOptions::timestamps);
    translations_ = check("Translations", &RecordingShareOptions::translations);
    checks->addStretch(1);
    body->addLayout(checks);
    auto* exportRow = hrow(8);
    // The first function tells the control which segment is selected and is asked again on
    // refresh(); the second takes the picked id. Any id other than "text" or "json" means
    // Markdown.
    format_ = new ui::OrvanSegments({{"markdown", "Markdown"}, {"text", "Text"}, {"json", "JSON"}},
                                    {[this] { return std::string(toString(model_.options().format)); },
                                     [this](const std::string& value) {
                                         RecordingShareOptions options = model_.options();
                                         options.format = value == "text"   ? RecordingShareOptions::Format::text
                                                          : value == "json" ? RecordingShareOptions::Format::json
                                                                            : RecordingShareOptions::Format::markdown;
                                         model_.setOptions(options);
                                     }});
    format_->setFixedWidth(220);
    exportRow->addWidget(format_);
    // The wording is fixed here; render() only shows the line while the model is reading.
    readingText_ = text(statusWords(copy, "export.reading"), 12, OrvanColor::textSecondary, 1);
    exportRow->addWidget(readingText_, 1);
    // Pressed by the keyboard or the mouse (which leaves the focus where it was), the export's button takes the
    // focus back once it can be pressed again, after the save dialog when it asks for one.
    copy_ = button(
        "Copy", OrvanButtonKind::secondary, 28, 13,
        [this] {
            // Noted before the model is called, since the export's first notification disables
            // this button; render() holds on to it until the button is enabled again.
            exporting_ = copy_;
            model_.copyExport();
        },
        false, {.symbol = "doc.on.doc"});
    download_ = button(
        "Download", OrvanButtonKind::secondary, 28, 13,
        [this] {
            exporting_ = download_;
            model_.download();
        },
        false, {.symbol = "arrow.down.to.line"});
    exportRow->addWidget(copy_);
    exportRow->addWidget(download_);
    body->addLayout(exportRow);
    error_ = text({}, 12, OrvanColor::madder);
    body->addWidget(error_);
    column->addLayout(body);
    addDialogShadow(*this, 0.35, 30, 16);
    // Copying the transcript in the chosen format is the panel's default: nothing is made public by Return.
    focusWhenShown(*this, [this, close]() -> QWidget* {
        if (copy_->isEnabled()) return copy_;
        return close;
    });

    // The subscription is a member, so it lasts as long as the panel. The model is held by
    // reference and must outlive the panel.
    changed_ = model_.changed().observe([this] { render(); });
    render();
}

// Redraws everything from the model, whatever changed, so it can be called at any time and a new
// piece of model state needs its line here.
void ShareRecordingPanel::render() {
    const bool on = model_.linkOn();
    statusSymbol_->setSymbol(on ? "globe" : "lock");
    statusTitle_->setText(on ? "Public link on" : "Private");
    statusText_->setText(on ? "Anyone with the link can read the transcript."
                            : "Only people in your team can open this recording.");
    // The row with "Copy link" needs an address to copy, so the choice rests on readerURL() and
    // not on linkOn(): a link that is on but has no token still shows the other row.
    const bool reader = model_.readerURL().has_value();
    linkOnRow_->setVisible(reader);
    linkOffRow_->setVisible(!reader);
    create_->setEnabled(model_.canCreate());
    caption_->setText(model_.linksAllowed() ? "Allowed by your workspace"
                                            : "Your workspace doesn't allow public links");
    const RecordingShareOptions& options = model_.options();
    // In the order the boxes were added to checks_. Translations show as ticked only when the
    // transcript may have some; the remembered choice itself is left alone.
    const bool values[] = {options.speakerNames, options.timestamps, options.translations && model_.hasTranslations()};
    for (std::size_t i = 0; i < checks_.size(); ++i) {
        auto* box = static_cast<QCheckBox*>(checks_[i]);
        // Without the block, setChecked() would emit toggled and write the shown value back
        // through setOptions(). With translations remembered as on but none in the transcript,
        // merely drawing the box would save them as off, and each such write would start another
        // render.
        const bool blocked = box->blockSignals(true);
        box->setChecked(values[i]);
        box->blockSignals(blocked);
    }
    translations_->setEnabled(model_.hasTranslations());
    format_->refresh();
    readingText_->setVisible(model_.reading());
    // Copy and Download wait while the transcript is read, and the save dialog opens after that: the one pressed
    // gets the focus when it can be pressed again, so the focus ends on what the person did.
    copy_->setEnabled(model_.canExport());
    download_->setEnabled(model_.canExport());
    // While the transcript is being read the button is disabled and this is skipped; the first
    // render after that gives it the focus, and clearing the pointer keeps later renders from
    // taking the focus again.
    if (exporting_ && exporting_->isEnabled()) {
        exporting_->setFocus(Qt::OtherFocusReason);
        exporting_ = nullptr;
    }
    error_->setText(q(model_.error().value_or("")));
    error_->setVisible(model_.error().has_value());
}

// The colours are looked up at every paint, so no copy of them has to be renewed when the
// appearance changes.
void ShareRecordingPanel::paintEvent(QPaintEvent*) {
    paintDialogPanel(*this, 14, ui::color(OrvanColor::panel, this), ui::color(OrvanColor::hairline, this));
}

}  // namespace orvan
