#include "recordings/screens/RecorderView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "base/LocaleTexts.h"
#include "base/Text.h"
#include "core/jobs/ClockText.h"
#include "core/jobs/CopyTable.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/screens/RecordingsColors.h"
#include "recordings/screens/RecordingsHomeView.h"
#include "recordings/screens/TranscriptViews.h"
#include "ui/design/Indicators.h"
#include "ui/design/MenuLook.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/OnScreen.h"
#include "windows/views/MenuEntries.h"
#include "ui/design/Rule.h"

namespace orvan {

namespace C = RecordingsColors;

namespace {

// The saffron band across the page: symbol, bold words and text, and the optional "Try again".
QWidget* bannerView(const RecorderBanner& banner, std::function<void()> tryAgain, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName("recorderBanner");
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
    if (banner.tryAgain) {
        auto* button =
            new ui::OrvanButton("Try again", {.kind = OrvanButtonKind::quiet, .height = 26, .fontSize = 12}, box);
        button->setObjectName("bannerTryAgain");
        QObject::connect(button, &QPushButton::clicked, box, std::move(tryAgain));
        row->addWidget(button);
    }
    return box;
}

const QString kFinishKeys = QStringLiteral("Ctrl+Shift+F");

QFont clockFont() {
    QFont font = ui::font(56, QFont::DemiBold);
    font.setFamily("monospace");
    font.setStyleHint(QFont::Monospace);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.1);
    return font;
}

}  // namespace

// ---- Level strip ----

LevelStrip::LevelStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("levels");
    setFixedHeight(22);
}

void LevelStrip::set(const std::vector<double>& levels, bool live) {
    if (levels == levels_ && live == live_) return;
    const bool resized = levels.size() != levels_.size();
    levels_ = levels;
    live_ = live;
    if (resized) updateGeometry();  // a new level only moves the bars: the layout stays
    update();
}

QSize LevelStrip::sizeHint() const {
    const int n = static_cast<int>(levels_.size());
    return {n > 0 ? n * 3 + (n - 1) * 2 : 0, 22};
}

void LevelStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    static constexpr double cycle[] = {0.5, 0.7, 0.9};
    QColor madder = ui::color(C::madder, this);
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        const double h = std::max(levels_[i] * 22, 3.0);
        QColor bar = madder;
        bar.setAlphaF(static_cast<float>((live_ ? 1.0 : 0.5) * cycle[i % 3]));
        painter.setBrush(bar);
        painter.drawRoundedRect(QRectF(static_cast<double>(i) * 5, (22 - h) / 2, 3, h), 1, 1);
    }
}

// ---- Page ----

RecorderView::RecorderView(RecordingsScreens& screens, MainNavigation& navigation, const RecordingManifest& recording,
                           QWidget* parent)
    : QWidget(parent), screens_(screens), navigation_(navigation), id_(recording.id) {
    setObjectName("recorder");
    if (screens_.main) tasks_ = std::make_unique<TaskScope>(*screens_.main);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new RecordingsHeader(screens_, navigation_, false, this));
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
    titleField_->setPlaceholderText("Title");
    titleField_->setFont(ui::font(20, QFont::Bold));
    titleField_->hide();
    connect(titleField_, &QLineEdit::returnPressed, this, [this] { commitRename(); });
    titleRow->addWidget(title_, 1);
    titleRow->addWidget(titleField_, 1);
    renameButton_ = new ui::OrvanIconButton(
        "pencil", "Rename", 24, std::nullopt, [this] { startRename(); }, leftBox);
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
    strip_ = new LevelStrip(leftBox);
    left->addWidget(strip_, 0, Qt::AlignLeft);
    sourcesSlot_ = new QVBoxLayout;
    sourcesSlot_->setContentsMargins(0, 0, 0, 0);
    left->addLayout(sourcesSlot_);

    // Controls.
    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    pause_ = new ui::OrvanButton("Pause", "pause", {.kind = OrvanButtonKind::secondary, .height = 36, .fontSize = 13},
                                 leftBox);
    pause_->setObjectName("pause");
    connect(pause_, &QPushButton::clicked, this, [this] { startTask(screens_.model->togglePause()); });
    auto* finishButton = new ui::OrvanButton(
        "Finish", "checkmark", {.kind = OrvanButtonKind::primary, .height = 36, .fontSize = 13, .fill = true}, leftBox);
    finishButton->setObjectName("finish");
    finishButton->setKeyHint(kFinishKeys);
    finishButton->setToolTip(QStringLiteral("Finish (%1)").arg(kFinishKeys));
    finish_ = finishButton;
    finishWithHint_ = finishButton->sizeHint().width();
    connect(finishButton, &QPushButton::clicked, this, [this] { finish(); });
    auto* more = new ui::OrvanButton("\u2026", {.kind = OrvanButtonKind::quiet, .height = 36, .fontSize = 13}, leftBox);
    more->setObjectName("more");
    more->setAccessibleName("More");
    more->setFixedWidth(36);
    more_ = more;
    connect(more, &QPushButton::clicked, this, [this, more] {
        const auto recording = current();
        if (!recording) return;
        auto* menu = new QMenu(this);
        ui::followAppearance(menu, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (recording->isLive()) {
            const auto& statuses = screens_.model->laneStatuses().get();
            const auto lane = statuses.find(id_);
            const bool off = lane != statuses.end() && lane->second.state == "off";
            const std::string action = off ? "go_live" : "continue_offline";
            QAction* item = menu->addAction(off ? "Go live again" : "Continue offline");
            connect(item, &QAction::triggered, this,
                    [this, action] { screens_.model->performRecorderAction(id_, action); });
        }
        QAction* back = menu->addAction("Back to Recordings");
        connect(back, &QAction::triggered, this, [this] { navigation_.setPage(MainNavigation::Page::home()); });
        menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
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
    transcript_ = new LiveTranscriptPane(screens_, recording, this);
    body->addWidget(transcript_, 1);
    page->addWidget(new ui::OrvanFooter(this));

    // The page's keys, wherever the focus is in the window; the section disables the page under a dialog.
    auto* finishKey = new QShortcut(keySequence(OrvanKeyMap::shared().shortcut(OrvanKeyMap::Command::finish)), this);
    finishKey->setContext(Qt::WindowShortcut);
    connect(finishKey, &QShortcut::activated, this, [this] { finish(); });
    auto* pauseKey = new QShortcut(QKeySequence("Ctrl+Shift+P"), this);
    pauseKey->setContext(Qt::WindowShortcut);
    connect(pauseKey, &QShortcut::activated, this, [this] { startTask(screens_.model->togglePause()); });
    auto* backKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    backKey->setContext(Qt::WindowShortcut);
    connect(backKey, &QShortcut::activated, this, [this] { navigation_.setPage(MainNavigation::Page::home()); });

    // The new level goes into the history before the page redraws for the same telemetry; the pulsing dots
    // (the status tag's, the sidebar's) step with it, so that one repaint pass at the meter's rate draws both.
    watches_.push_back(screens_.model->telemetry().observe([this] {
        if (const auto& telemetry = screens_.model->telemetry().get()) appendLevel(levels_, telemetry->level);
        ui::PulsingDot::stepTogether();
    }));
    for (Observable::Subscription& watch : watchRecordings(
             *screens_.model, [this] { refresh(); }, ShowsTime::yes))
        watches_.push_back(std::move(watch));
    watches_.push_back(screens_.model->laneViews().observe([this] { refresh(); }));
    watches_.push_back(screens_.model->laneStatuses().observe([this] { refresh(); }));
    watches_.push_back(screens_.model->liveHolds().observe([this] { refresh(); }));
    watches_.push_back(screens_.model->switched().observe([this] { refresh(); }));
    watches_.push_back(screens_.model->activeSources().observe([this] { refresh(); }));
    // Nothing of the page is drawn while its window is covered or minimised; it is drawn once, as it stands
    // then, when the window can be seen again.
    onScreen_ = new ui::OnScreen(*this, [this] { holdDrawing(); });
    refresh();
}

void RecorderView::holdDrawing() {
    const bool held = isVisible() && !onScreen_->seen();
    if (held == !updatesEnabled()) return;
    setUpdatesEnabled(!held);
}

// The watcher goes first: the widget's own destruction hides it, and the watcher would tell this page, which
// is no longer a RecorderView by then.
RecorderView::~RecorderView() { delete onScreen_; }

void RecorderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitWidth();
}

void RecorderView::fitWidth() {
    // Beside a narrow window the left column gives way, down to what its controls need, so that the live
    // transcript keeps a readable width; its margins narrow, and Finish drops its key cap when the row is short.
    const int column = std::clamp(width() * 45 / 100, kLeftMinWidth, kLeftWidth);
    const bool roomy = column >= kLeftWidth;
    if (leftColumn_->width() != column) leftColumn_->setFixedWidth(column);
    leftBox_->layout()->setContentsMargins(roomy ? QMargins(24, 22, 20, 20) : QMargins(16, 18, 14, 16));
    const QMargins margins = leftBox_->layout()->contentsMargins();
    const int room = column - margins.left() - margins.right();
    const int controls = pause_->sizeHint().width() + finishWithHint_ + more_->width() + 2 * 6;
    const bool showHint = controls <= room;
    if (showHint != (finish_->keyHint() != nullptr)) finish_->setKeyHint(showHint ? kFinishKeys : QString());
}

void RecorderView::startTask(Task<void> task) {
    if (tasks_) tasks_->spawn(std::move(task));
}

const RecordingManifest* RecorderView::shown() const {
    for (const RecordingManifest& m : screens_.model->recordings().get()) {
        if (m.id == id_) return &m;
    }
    return nullptr;
}

std::optional<RecordingManifest> RecorderView::current() const {
    if (const RecordingManifest* m = shown()) return *m;
    return std::nullopt;
}

void RecorderView::startRename() {
    const auto recording = current();
    if (!recording) return;
    titleField_->setText(ui::q(recording->title));
    renaming_ = true;
    refresh();
    titleField_->setFocus();
}

void RecorderView::commitRename() {
    renaming_ = false;
    const auto recording = current();
    const std::string title = text::trimWhitespace(titleField_->text().toStdString());
    if (recording && !title.empty() && title != recording->title) startTask(screens_.model->rename(id_, title));
    refresh();
}

void RecorderView::finish() {
    struct Finish {
        static Task<void> run(std::shared_ptr<RecordingsModel> model, MainNavigation* navigation, UUID id) {
            if (co_await model->finishRecording())
                navigation->setPage(MainNavigation::Page::recordingPage(id, MainNavigation::RecordingTab::transcript));
        }
    };
    startTask(Finish::run(screens_.model, &navigation_, id_));
}

void RecorderView::refresh() {
    // Read in place: the live manifest's ranges grow all through a capture and are not copied on each tick.
    const RecordingManifest* found = shown();
    if (!found) return;
    const RecordingManifest& recording = *found;
    RecordingsModel& model = *screens_.model;
    RecorderFacts facts;
    facts.sleptAt = model.sleptAt().get();
    facts.wokeAt = model.wokeAt().get();
    facts.now = model.now().get();
    if (auto view = model.laneViews()->find(id_); view != model.laneViews()->end()) facts.laneView = view->second;
    if (auto lane = model.laneStatuses()->find(id_); lane != model.laneStatuses()->end())
        facts.laneState = lane->second.state;
    if (auto hold = model.liveHolds()->find(id_); hold != model.liveHolds()->end())
        facts.holdStatus = hold->second.status;
    facts.table = screensCopy(screens_);
    facts.locale = screens_.locale;
    const bool offline = laneOffline(facts.laneState);

    // Banner.
    const auto banner = recorderBanner(recording, facts);
    if (banner != bannerShown_ || (banner && !banner_)) {
        bannerShown_ = banner;
        if (banner_) {
            banner_->hide();
            banner_->deleteLater();
            banner_ = nullptr;
        }
        if (banner) {
            banner_ = bannerView(
                *banner, [this] { startTask(screens_.model->validateAccess()); }, this);
            bannerSlot_->addWidget(banner_);
        }
    }

    title_->setText(ui::q(recording.title));
    title_->setVisible(!renaming_);
    renameButton_->setVisible(!renaming_);
    titleField_->setVisible(renaming_);
    transcript_->setRecording(recording);

    // Status.
    const RecorderStatus status = recorderStatus(recording, facts);
    const bool pulse = recording.capture == CaptureState::recording;
    if (!statusShown_ || status != *statusShown_ || pulse != statusPulse_) {
        statusShown_ = status;
        statusPulse_ = pulse;
        for (QWidget* old : {statusTag_, statusText_}) {
            if (!old) continue;
            old->hide();
            old->deleteLater();
        }
        ui::OrvanTagModel tag;
        tag.text = status.pill;
        tag.tone = status.tone;
        if (status.dot) tag.dot = ColorRef(*status.dot);
        tag.pulse = pulse;
        statusTag_ = new ui::OrvanTag(tag, this);
        statusTag_->setObjectName("recorderStatus");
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
            for (const std::string& action : status.actions) {
                auto* button = new ui::OrvanButton(
                    ui::q(recorderActionTitle(action)),
                    {.kind = OrvanButtonKind::quiet, .height = 24, .fontSize = 12, .strongLabel = true}, statusText_);
                button->setObjectName(ui::q("action:" + action));
                connect(button, &QPushButton::clicked, this, [this, action] {
                    // A failed lane is retried; every other action goes to the controller.
                    if (action == "retry") {
                        startTask(screens_.model->retryLiveRecording(id_));
                    } else {
                        screens_.model->performRecorderAction(id_, action);
                    }
                });
                actions->addWidget(button);
            }
            actions->addStretch(1);
            column->addLayout(actions);
        }
        statusRow_->addWidget(statusTag_, 0, Qt::AlignTop);
        statusRow_->addWidget(statusText_, 1);
    }

    const double elapsed = model.elapsedSeconds(recording);
    clock_->setText(ui::q(formatClock(elapsed)));
    strip_->set(levels_, pulse);

    // Sources card.
    std::string micTitle = "Microphone";
    if (screens_.defaultInputName) {
        if (auto name = screens_.defaultInputName(); name && !name->empty()) micTitle = *name;
    }
    std::optional<std::string> switchNote;
    if (auto sw = model.switched()->find(id_); sw != model.switched()->end()) {
        switchNote = facts.table ? facts.table->words(
                                       "source.input_switched",
                                       {{"input", CopyValue::text(sw->second.first)},
                                        {"time", CopyValue::text(shortTimeText(sw->second.second, screens_.locale))}})
                                 : std::string("source.input_switched");
    }
    const bool meetingAudio = std::find(model.activeSources()->begin(), model.activeSources()->end(),
                                        SourceKind::meetingAudio) != model.activeSources()->end();
    const UploadRow upload = recorderUploadRow(recording, offline, elapsed);
    // The card is made again only when its rows change; the upload's count, which moves with every part sent,
    // is changed in place, so nothing below the card moves.
    const std::string sourcesKey = micTitle + "\n" + switchNote.value_or("") + "\n" + (meetingAudio ? "1" : "0") +
                                   "\n" + upload.symbol + "\n" + upload.title + "\n" + upload.tag.value_or("");
    if (sourcesKey != sourcesShown_) {
        sourcesShown_ = sourcesKey;
        if (sources_) {
            sources_->hide();
            sources_->deleteLater();
        }
        auto* card = new ui::OrvanCard(this);
        card->setObjectName("sourcesCard");
        card->addRow(new ui::OrvanCardRow({.symbol = "mic",
                                           .symbolColor = C::inkSecondary,
                                           .title = micTitle,
                                           .subtitle = switchNote,
                                           .first = true,
                                           .minHeight = 40,
                                           .subtitleLines = 2}));
        if (meetingAudio) {
            card->addRow(new ui::OrvanCardRow({.symbol = "speaker.wave.2",
                                               .symbolColor = C::inkSecondary,
                                               .title = "Meeting audio",
                                               .subtitle = "What this computer plays, from any app",
                                               .minHeight = 40,
                                               .subtitleLines = 2}));
        }
        QWidget* tag = nullptr;
        if (upload.tag) {
            ui::OrvanTagModel look;
            look.text = *upload.tag;
            look.tone = OrvanTone::saffron;
            tag = new ui::OrvanTag(look);
        }
        uploadRow_ = new ui::OrvanCardRow({.symbol = upload.symbol,
                                           .symbolColor = upload.symbolColor,
                                           .title = upload.title,
                                           .subtitle = upload.subtitle,
                                           .minHeight = 40,
                                           .subtitleLines = 2},
                                          tag);
        card->addRow(uploadRow_);
        sources_ = card;
        sourcesSlot_->addWidget(card);
    } else if (uploadRow_ && uploadRow_->subtitleView()) {
        uploadRow_->subtitleView()->setText(ui::q(upload.subtitle));
    }

    const bool paused = recording.capture == CaptureState::paused;
    pause_->setText(paused ? "Resume" : "Pause");
    pause_->setSymbol(paused ? "play" : "pause");
    explanation_->setText(ui::q(recorderExplanation(recording, offline)));
}

}  // namespace orvan
