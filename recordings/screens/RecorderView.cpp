/*
 * Builds the page's fixed widgets once in the constructor, then lets RecorderScreenModel drive
 * them. Each observed part of the model has a show function that reads the current value and
 * updates its widgets: banner and status are rebuilt, heading and controls are set in place,
 * source rows are patched from a diff. Clicks and shortcuts go the other way, into the model, and
 * their effect comes back through those observers. Resizing goes through fitRoom, which alone
 * decides column width, margins, spacing, clock size and key cap. Visibility goes through
 * holdDrawing, which suspends both the model's texts and painting.
 */
#include "recordings/screens/RecorderView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "recordings/screens/LiveTranscriptPane.h"
#include "recordings/screens/RecorderTexts.h"
#include "recordings/screens/RecordingsColors.h"
#include "recordings/screens/RecordingsHeader.h"
#include "recordings/screens/Waveform.h"
#include "ui/design/Indicators.h"
#include "ui/design/MenuLook.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/RowStack.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/OnScreen.h"
#include "windows/views/MenuEntries.h"

namespace orvan {

namespace C = RecordingsColors;

namespace {

// The saffron band across the page: symbol, bold words and text, and the optional "Try again".
QWidget* bannerView(const RecorderBanner& banner, std::function<void()> tryAgain, QWidget* parent) {
    // The box owns the row, the label and the button, so deleting the box removes the whole
    // banner.
    auto* box = new QWidget(parent);
    box->setObjectName("recorderBanner");
    // A plain QWidget doesn't paint its Window colour as a child unless auto-fill is on; without
    // this the palette set below would not show.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, ui::color(C::saffronWash, parent));
    box->setPalette(palette);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    row->addWidget(new ui::SymbolView(ui::q(banner.symbol), 13, C::saffronInk, QSize(16, 16), box));
    QString text = ui::q(banner.text).toHtmlEscaped();
    if (banner.bold) text = "<b>" + ui::q(*banner.bold).toHtmlEscaped() + "</b> " + text;
    auto* words = new QLabel(text, box);
    words->setTextFormat(Qt::RichText);  // only the bold part is markup: both texts are escaped above
    words->setWordWrap(true);
    words->setFont(ui::font(13));
    row->addWidget(words, 1);
    // The callback is used only when the banner asks for the button; otherwise it is dropped with
    // the argument.
    if (banner.tryAgain) {
        auto* button = new ui::OrvanButton(RecorderTexts::tryAgain,
                                           {.kind = OrvanButtonKind::quiet, .height = 26, .fontSize = 12}, box);
        button->setObjectName("bannerTryAgain");
        // With box as the context object the connection ends with the banner, so the callback
        // can't run for a banner already deleted.
        QObject::connect(button, &QPushButton::clicked, box, std::move(tryAgain));
        row->addWidget(button);
    }
    return box;
}

// The words shown on the key cap and in the tooltip. The shortcut that really triggers Finish is
// read from OrvanKeyMap in the constructor, so a new binding there has to be repeated here.
const QString kFinishKeys = QStringLiteral("Ctrl+Shift+F");

// The clock's text changes all the time, and digits of equal width keep it from shifting sideways.
// The style hint asks Qt for another fixed-width font if the named family isn't found. The letter
// spacing is absolute, so it is the same at size 56 and at 40.
QFont clockFont(double size = 56) {
    QFont font = ui::font(size, QFont::DemiBold);
    font.setFamily("monospace");
    font.setStyleHint(QFont::Monospace);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.1);
    return font;
}

}  // namespace

// ---- Page ----

RecorderView::RecorderView(RecordingsScreens& screens, MainNavigation& navigation, const RecordingManifest& recording,
                           QWidget* parent)
    : QWidget(parent) {
    setObjectName("recorder");
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new RecordingsHeader(screens, navigation, false, this));
    // The model must exist before the live pane, which takes model_->transcript(), and before the
    // observers are registered. The lambdas hold screens by reference, so screens has to outlive
    // this page's model.
    model_ = std::make_unique<RecorderScreenModel>(
        recording, RecorderScreenModel::Options{.shown = screens.shown,
                                                .capture = screens.capture,
                                                .operations = screens.operations,
                                                .navigation = &navigation,
                                                .main = screens.main,
                                                .copy = [&screens] { return screensCopy(screens); },
                                                .inputName =
                                                    [&screens] {
                                                        // defaultInputName may be an empty function, and
                                                        // calling that would throw; in that case the model
                                                        // gets no name.
                                                        return screens.defaultInputName ? screens.defaultInputName()
                                                                                        : std::optional<std::string>();
                                                    },
                                                .locale = screens.locale});
    // An empty layout with no margins takes no height, so the page closes up when there is no
    // banner. showBanner fills it.
    bannerSlot_ = new QVBoxLayout;
    bannerSlot_->setContentsMargins(0, 0, 0, 0);
    page->addLayout(bannerSlot_);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    page->addLayout(body, 1);
    // The left column scrolls when the window is too short for it.
    auto* leftBox = new QWidget;
    auto* leftScroll = ui::plainScrollArea(leftBox, this);
    leftScroll->setObjectName("recorderColumn");
    // Starts at the full width; fitRoom replaces this on resize.
    leftScroll->setFixedWidth(kLeftWidth);
    leftColumn_ = leftScroll;
    leftBox_ = leftBox;
    auto* left = new QVBoxLayout(leftBox);
    left->setContentsMargins(24, 22, 20, 20);
    left->setSpacing(16);

    // Title.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    QFont titleFont = ui::font(20, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    title_ = new ui::TextView(QString(), titleFont, C::ink, 1, leftBox);
    title_->setObjectName("recorderTitle");
    titleField_ = new QLineEdit(leftBox);
    titleField_->setObjectName("titleField");
    titleField_->setPlaceholderText(RecorderTexts::titlePlaceholder);
    titleField_->setFont(ui::font(20, QFont::Bold));
    // Title and field share one row, and showHeading shows exactly one of them, so renaming swaps
    // them in the same place.
    titleField_->hide();
    connect(titleField_, &QLineEdit::returnPressed, this, [this] { commitRename(); });
    titleRow->addWidget(title_, 1);
    titleRow->addWidget(titleField_, 1);
    renameButton_ = new ui::OrvanIconButton(
        "pencil", RecorderTexts::rename, 24, std::nullopt, [this] { startRename(); }, leftBox);
    renameButton_->setObjectName("rename");
    titleRow->addWidget(renameButton_);
    left->addLayout(titleRow);

    // Status.
    statusRow_ = new QHBoxLayout;
    statusRow_->setSpacing(10);
    statusRow_->setAlignment(Qt::AlignTop);
    left->addLayout(statusRow_);

    clock_ = new ui::TextView(QString(), clockFont(), C::ink, 1, leftBox);
    clock_->setObjectName("recorderClock");
    left->addWidget(clock_);
    strip_ = new Waveform(leftBox);
    left->addWidget(strip_, 0, Qt::AlignLeft);
    sourcesSlot_ = new QVBoxLayout;
    sourcesSlot_->setContentsMargins(0, 0, 0, 0);
    left->addLayout(sourcesSlot_);

    // Controls.
    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    pause_ = new ui::OrvanButton(RecorderTexts::pause, "pause",
                                 {.kind = OrvanButtonKind::secondary, .height = 36, .fontSize = 13}, leftBox);
    pause_->setObjectName("pause");
    // The same call pauses and resumes. The button doesn't change its own label; that comes back
    // through controls() and showControls.
    connect(pause_, &QPushButton::clicked, this, [this] { model_->togglePause(); });
    auto* finishButton =
        new ui::OrvanButton(RecorderTexts::finish, "checkmark",
                            {.kind = OrvanButtonKind::primary, .height = 36, .fontSize = 13, .fill = true}, leftBox);
    finishButton->setObjectName("finish");
    finishButton->setKeyHint(kFinishKeys);
    finishButton->setToolTip(ui::q(RecorderTexts::finishWithKeys(kFinishKeys.toStdString())));
    finish_ = finishButton;
    // Measured while the key cap is set, and kept. fitRoom needs the width Finish would have with
    // its cap even when the cap is gone; measuring the button as it stands would make the cap flip
    // on and off.
    finishWithHint_ = finishButton->sizeHint().width();
    connect(finishButton, &QPushButton::clicked, this, [this] { finish(); });
    auto* more = new ui::OrvanButton(RecorderTexts::moreLabel,
                                     {.kind = OrvanButtonKind::quiet, .height = 36, .fontSize = 13}, leftBox);
    more->setObjectName("more");
    more->setAccessibleName(RecorderTexts::more);
    more->setFixedWidth(36);
    more_ = more;
    connect(more, &QPushButton::clicked, this, [this] { openMore(); });
    controls->addWidget(pause_);
    controls->addWidget(finishButton, 1);
    controls->addWidget(more);
    left->addLayout(controls);
    explanation_ = new ui::TextView(QString(), ui::font(12), C::inkTertiary, 0, leftBox);
    explanation_->setObjectName("explanation");
    left->addWidget(explanation_);
    left->addStretch(1);
    body->addWidget(leftScroll);
    body->addWidget(new ui::Rule(C::neutral8, this, Qt::Vertical));
    // The pane shows an object that belongs to model_, which is why the destructor deletes the
    // pane by hand.
    transcript_ = new LiveTranscriptPane(screens, model_->transcript(), this);
    body->addWidget(transcript_, 1);
    page->addWidget(new ui::OrvanFooter(this));

    // The page's keys, wherever the focus is in the window; the section disables the page under a dialog.
    auto* finishKey = new QShortcut(keySequence(OrvanKeyMap::shared().shortcut(OrvanKeyMap::Command::finish)), this);
    finishKey->setContext(Qt::WindowShortcut);
    connect(finishKey, &QShortcut::activated, this, [this] { finish(); });
    auto* pauseKey = new QShortcut(QKeySequence("Ctrl+Shift+P"), this);
    pauseKey->setContext(Qt::WindowShortcut);
    connect(pauseKey, &QShortcut::activated, this, [this] { model_->togglePause(); });
    auto* backKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    backKey->setContext(Qt::WindowShortcut);
    connect(backKey, &QShortcut::activated, this, [this] { model_->backToRecordings(); });

    // The pulsing dots (the status tag's, the sidebar's) step with each new level, so that one repaint pass at
    // the meter's rate draws both.
    watches_.push_back(model_->levelReported().observe([] { ui::PulsingDot::stepTogether(); }));
    // The subscriptions are kept in watches_, which is declared after model_ and so destroyed
    // before it: they end while the observables they watch still stand. The observers touch
    // widgets without null checks, so they are registered only after the whole page is built.
    watches_.push_back(model_->banner().observe([this] { showBanner(); }));
    watches_.push_back(model_->heading().observe([this] { showHeading(); }));
    watches_.push_back(model_->status().observe([this] { showStatus(); }));
    watches_.push_back(model_->levels().observe([this] { strip_->set(levels(), model_->levels().get().live); }));
    watches_.push_back(model_->controls().observe([this] { showControls(); }));
    // The diff describes the step from the rows last shown to the present ones, so it has to be
    // applied once for each change and in order.
    watches_.push_back(model_->sources().observe([this] { showSources(model_->sources().lastDiff()); }));
    // A recording not listed yet shows nothing of itself: its parts come with the change that lists it.
    if (model_->listed()) {
        showBanner();
        showHeading();
        showStatus();
        strip_->set(levels(), model_->levels().get().live);
        // The row stack is still empty here, so there is no earlier state to compare with and each
        // row counts as new.
        showSources(ui::RowDiff::allInserted(model_->sources().size()));
        showControls();
    }
    // Nothing of the page is drawn while its window is covered or minimised; it is drawn once, as it stands
    // then, when the window can be seen again.
    onScreen_ = new ui::OnScreen(*this, [this] { holdDrawing(); });
}

void RecorderView::holdDrawing() {
    // A page that isn't visible, as during its construction, is never held, and the test stops
    // before reading onScreen_, which is still null until the constructor's last statement.
    const bool held = isVisible() && !onScreen_->seen();
    // The page's texts wait too (a meeting minimised or covered measures no text), caught up before it draws.
    model_->setSeen(!held);
    // Does nothing if painting is already in the wanted state. Turning updates on again makes Qt
    // schedule a repaint, which is the one catch-up drawing.
    if (held == !updatesEnabled()) return;
    setUpdatesEnabled(!held);
}

// The watcher goes first: the widget's own destruction hides it, and the watcher would tell this page, which
// is no longer a RecorderView by then. The live pane goes next, while the model it shows still stands (the
// page's members go before its child widgets).
RecorderView::~RecorderView() {
    delete onScreen_;
    delete transcript_;
}

// Qt also sends a resize event before a widget is first shown, so the column is fitted without a
// call from the constructor.
void RecorderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitRoom();
}

void RecorderView::fitRoom() {
    // Beside a narrow window the left column gives way, down to what its controls need, so that the live
    // transcript keeps a readable width; its margins narrow, and Finish drops its key cap when the row is short.
    const int column = std::clamp(width() * 45 / 100, kLeftMinWidth, kLeftWidth);
    const bool roomy = column >= kLeftWidth;
    if (leftColumn_->width() != column) leftColumn_->setFixedWidth(column);
    // Sets the margins afresh on each call. The subtraction for a short page below relies on this;
    // otherwise the margins would shrink a little more with every resize.
    leftBox_->layout()->setContentsMargins(roomy ? QMargins(24, 22, 20, 20) : QMargins(16, 18, 14, 16));
    // A short page packs the column's parts closer and shows a smaller clock, so that the line under Finish is
    // there whole without scrolling (an 800 x 600 window's page is 560 high).
    const bool tall = height() >= kTallHeight;
    leftBox_->layout()->setSpacing(tall ? 16 : 10);
    // Takes from the top and bottom only: a roomy column goes from 22 and 20 to 16 and 16, a
    // narrow one from 18 and 16 to 12 and 12.
    if (!tall) leftBox_->layout()->setContentsMargins(leftBox_->layout()->contentsMargins() - QMargins(0, 6, 0, 4));
    // Set only when it differs, so that dragging the window edge doesn't set the same font over
    // and over.
    if (const QFont clock = clockFont(tall ? 56 : 40); clock_->font() != clock) clock_->setFont(clock);
    const QMargins margins = leftBox_->layout()->contentsMargins();
    const int room = column - margins.left() - margins.right();
    // Pause as it is now labelled, Finish with its cap, More, and the two gaps of 6 between them.
    // The 6 must match the spacing of the controls row. On a page 800 wide the room is 360 - 16 -
    // 14 = 330.
    const int controls = pause_->sizeHint().width() + finishWithHint_ + more_->width() + 2 * 6;
    const bool showHint = controls <= room;
    // Changes the cap only when its presence is wrong; an empty string removes it.
    if (showHint != (finish_->keyHint() != nullptr)) finish_->setKeyHint(showHint ? kFinishKeys : QString());
}

// The field is filled first, so it already holds the current title when the model's change makes
// it visible. Focus moves only if the model really went into renaming.
void RecorderView::startRename() {
    titleField_->setText(ui::q(model_->heading().get().title));
    model_->startRename();
    if (model_->heading().get().renaming) titleField_->setFocus();
}

// Passes the text as typed, empty or not; what counts as a valid title is left to the model.
void RecorderView::commitRename() { model_->commitRename(titleField_->text().toStdString()); }

void RecorderView::finish() { model_->finish(); }

void RecorderView::openMore() {
    const std::vector<RecorderMenuItem> items = model_->moreMenu();
    // An empty menu would open as a bare frame, so nothing is shown.
    if (items.empty()) return;
    auto* menu = new QMenu(this);
    ui::followAppearance(menu, this);
    // popup() returns at once and the menu lives on after this function, so it has to delete
    // itself on closing; otherwise each click on More would leave one behind until the page goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const RecorderMenuItem& item : items) {
        QAction* entry = menu->addAction(ui::q(item.title));
        // The item is captured by value because the vector is gone by the time an entry is chosen.
        connect(entry, &QAction::triggered, this, [this, item] { model_->choose(item); });
    }
    menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
}

void RecorderView::showBanner() {
    // The old banner is hidden at once but deleted later: this change may have been set off by a
    // click on its own "Try again", and that button must survive until its signal has returned.
    // The pointer is cleared because there may be no new banner to replace it.
    if (banner_) {
        banner_->hide();
        banner_->deleteLater();
        banner_ = nullptr;
    }
    if (const std::optional<RecorderBanner>& banner = model_->banner().get()) {
        banner_ = bannerView(
            *banner, [this] { model_->tryAgain(); }, this);
        bannerSlot_->addWidget(banner_);
    }
}

void RecorderView::showHeading() {
    const RecorderHeading& heading = model_->heading().get();
    title_->setText(ui::q(heading.title));
    title_->setVisible(!heading.renaming);
    renameButton_->setVisible(!heading.renaming);
    titleField_->setVisible(heading.renaming);
}

void RecorderView::showStatus() {
    const RecorderStatusTag& shown = model_->status().get();
    const RecorderStatus& status = shown.status;
    // The old pair is hidden at once and deleted later, since the change may come from a click on
    // one of its own action buttons. The pointers aren't cleared here because both are set anew
    // below on every call.
    for (QWidget* old : {statusTag_, statusText_}) {
        if (!old) continue;
        old->hide();
        old->deleteLater();
    }
    ui::OrvanTagModel tag;
    tag.text = status.pill;
    tag.tone = status.tone;
    if (status.dot) tag.dot = ColorRef(*status.dot);
    tag.pulse = shown.pulse;
    statusTag_ = new ui::OrvanTag(tag, this);
    statusTag_->setObjectName("recorderStatus");
    // Made even when there is neither a line nor an action: it takes the row's spare width, so the
    // tag keeps its own.
    statusText_ = new QWidget(this);
    auto* column = new QVBoxLayout(statusText_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (status.line) {
        auto* line = new ui::TextView(ui::q(*status.line), ui::font(13), C::inkSecondary, 0, statusText_);
        line->setObjectName("statusLine");
        column->addWidget(line);
    }
    if (!status.actions.empty()) {
        auto* actions = new QHBoxLayout;
        actions->setSpacing(6);
        for (std::size_t i = 0; i < status.actions.size(); ++i) {
            const std::string& action = status.actions[i];
            // actionTitles runs parallel to status.actions, so it must have at least as many
            // entries. The title is what the person reads; the id goes into the object name and
            // back to the model.
            auto* button = new ui::OrvanButton(
                ui::q(shown.actionTitles[i]),
                {.kind = OrvanButtonKind::quiet, .height = 24, .fontSize = 12, .strongLabel = true}, statusText_);
            button->setObjectName(ui::q("action:" + action));
            // Captured by value: a new status may replace the list that the reference points into
            // while the button still exists.
            connect(button, &QPushButton::clicked, this, [this, action] { model_->act(action); });
            actions->addWidget(button);
        }
        actions->addStretch(1);
        column->addLayout(actions);
    }
    statusRow_->addWidget(statusTag_, 0, Qt::AlignTop);
    statusRow_->addWidget(statusText_, 1);
}

void RecorderView::showControls() {
    const RecorderControls& controls = model_->controls().get();
    clock_->setText(ui::q(controls.clock));
    pause_->setText(ui::q(controls.pauseTitle));
    pause_->setSymbol(controls.pauseSymbol);
    explanation_->setText(ui::q(controls.explanation));
}

void RecorderView::showSources(const ui::RowDiff& diff) {
    const ui::KeyedRows<RecorderSourceRow>& rows = model_->sources();
    // The card is made with the first rows and then kept, so later changes go through the same row
    // stack and an unlisted recording shows no empty card.
    if (!sources_) {
        auto* card = new ui::OrvanCard(this);
        card->setObjectName("sourcesCard");
        sources_ = new ui::RowStack(card);
        card->addRow(sources_);
        sourcesSlot_->addWidget(card);
    }
    sources_->apply(
        rows.keys(), diff,
        [&](std::size_t i) -> QWidget* {
            const RecorderSourceRow& row = rows[i];
            QWidget* tag = nullptr;
            if (row.tag) {
                ui::OrvanTagModel look;
                look.text = *row.tag;
                look.tone = OrvanTone::saffron;
                tag = new ui::OrvanTag(look);
            }
            auto* made = new ui::OrvanCardRow({.symbol = row.symbol,
                                               .symbolColor = row.symbolColor,
                                               .title = row.title,
                                               .subtitle = row.subtitle,
                                               .first = i == 0,
                                               .minHeight = 40,
                                               .subtitleLines = 2,
                                               // "Uploading as you go · live text on" reads whole in a narrow column.
                                               .titleLines = 2},
                                              tag);
            made->setObjectName(ui::q("source:" + row.kind));
            return made;
        },
        [&](QWidget* made, std::size_t i) {
            // A kept row keeps its look: only its texts change, in place, so nothing below the card moves.
            auto* cardRow = static_cast<ui::OrvanCardRow*>(made);
            // Symbol, colour and tag are not updated here, so a change in those reaches the page
            // only through a row that is made anew.
            cardRow->titleView()->setText(ui::q(rows[i].title));
            if (cardRow->subtitleView() && rows[i].subtitle) cardRow->subtitleView()->setText(ui::q(*rows[i].subtitle));
        });
}

}  // namespace orvan
