/*
 * Lays out the sheet that sets up a recording and keeps it in step with a NewRecordingSheetModel,
 * which holds the choices. Clicks and typing go to the model; its observables come back to
 * refresh(), which reads the whole state again, and to showOutcome(), which swaps the row under
 * the buttons. shown_ pairs each appeared() with one disappeared(), also when the sheet is deleted
 * while on screen. fittedSize() works out the size from the content and the parent, and fit()
 * applies it and centres the sheet.
 */
#include "recordings/screens/NewRecordingSheet.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "recordings/screens/LevelMeter.h"
#include "recordings/screens/RecordOfflineOfferCard.h"
#include "recordings/screens/RecordingsColors.h"
#include "recordings/screens/SourceCard.h"
#include "ui/design/DropShadow.h"
#include "ui/design/InfoTip.h"
#include "ui/design/MenuLook.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextField.h"
#include "ui/design/TextView.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace C = RecordingsColors;

namespace {

// The spacing is absolute, not a percentage of the font's own: the heading passes -0.44 at size
// 22, which tightens it by 2% of its size.
QFont letterSpaced(double points, QFont::Weight weight, double spacing) {
    QFont font = ui::font(points, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// The menus are built anew for each click with the sheet as parent, so without WA_DeleteOnClose
// they would pile up until the sheet goes. popup() returns at once, and the choice arrives later
// through the actions' signals.
void popUnder(QMenu* menu, QWidget* anchor) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    ui::followAppearance(menu, anchor);
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

ui::OrvanButton* menuButton(const std::string& label, const char* name, QWidget* parent) {
    auto* button =
        new ui::OrvanButton(ui::q(label), {.kind = OrvanButtonKind::quiet, .height = 24, .fontSize = 12}, parent);
    button->setObjectName(name);
    return button;
}

// The title field's ground: a rounded neutral fill with a hairline edge.
class FieldFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colours are looked up at each paint, so a change of appearance shows with the next
    // repaint and nothing has to be stored.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::paintBox(
            painter, rect(),
            {.fill = ui::color(C::neutral6, this), .line = ui::color(C::neutral12, this), .radius = 8, .inset = 0.5});
    }
};

}  // namespace

NewRecordingSheet::NewRecordingSheet(RecordingsScreens& screens, MainNavigation& navigation, bool offline,
                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName("newRecordingSheet");
    // The model comes before the widgets because their first texts are read from it, and because
    // the lambdas below reach it through model_.
    model_ =
        std::make_unique<NewRecordingSheetModel>(NewRecordingSheetModel::Options{.shown = screens.shown,
                                                                                 .capture = screens.capture,
                                                                                 .operations = screens.operations,
                                                                                 .navigation = &navigation,
                                                                                 .defaults = screens.defaults,
                                                                                 .audio = screens.audio,
                                                                                 .main = screens.main,
                                                                                 .offline = offline,
                                                                                 .recentChats = screens.recentChats,
                                                                                 .makeSource = screens.previewSource});
    NewRecordingSheetModel& m = *model_;
    // The widget holds the card and the room its shadow takes around it; the card's content scrolls when the
    // window is too short for it.
    auto* outer = new QVBoxLayout(this);
    // The same reach is taken off in card() and added back in fittedSize(); the three have to
    // agree, or the painted card and its content drift apart.
    outer->setContentsMargins(shadow_.evenReach());
    outer->setSpacing(0);
    body_ = new QWidget;
    // Layout requests go to the widget whose layout changed, here body_ inside the scroll area, so
    // the sheet sees them only through this filter.
    body_->installEventFilter(this);
    scroll_ = ui::plainScrollArea(body_, this);
    scroll_->setObjectName("sheetScroll");
    outer->addWidget(scroll_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(22, 22, 22, 18);
    column->setSpacing(14);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* title = new ui::TextView(ui::q(m.heading()), letterSpaced(22, QFont::Bold, -0.44), C::ink, 1, this);
    title->setObjectName("sheetTitle");
    header->addWidget(title);
    auto* tip = new ui::InfoTip(ui::q(m.tipLabel()), ui::q(m.tipText()), 24, this);
    tip->setObjectName("tip");
    header->addWidget(tip);
    header->addStretch(1);
    auto* close = new ui::OrvanIconButton(
        "xmark", "Close", 28, std::nullopt, [this] { model_->close(); }, this);
    close->setObjectName("close");
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    // Source.
    auto* sources = new QWidget(this);
    sources->setAccessibleName("Source");
    auto* sourceRow = new QHBoxLayout(sources);
    sourceRow->setContentsMargins(0, 0, 0, 0);
    sourceRow->setSpacing(8);
    // The first argument of each card is also the value its click hands to chooseSource().
    // refresh() compares the model's source with "meeting_audio", so the spelling has to stay the
    // same in all these places.
    microphoneCard_ = new SourceCard(
        "microphone", "mic", "Microphone only", std::nullopt, "In-person meetings and voice notes.", std::nullopt,
        [this] { model_->chooseSource("microphone"); }, sources);
    meetingCard_ = new SourceCard(
        "meeting_audio", "display", "Meeting audio + microphone", "Any app",
        "Online calls in Teams, Zoom or a browser.",
        "Records what this computer plays, with the microphone. Orvan plays no sound "
        "meanwhile.",
        [this] { model_->chooseSource("meeting_audio"); }, sources);
    sourceRow->addWidget(microphoneCard_, 1, Qt::AlignTop);
    sourceRow->addWidget(meetingCard_, 1, Qt::AlignTop);
    column->addWidget(sources);

    // Options.
    auto* options = new ui::OrvanCard(this);
    auto* micTrailing = new QWidget;
    auto* micLine = new QHBoxLayout(micTrailing);
    micLine->setContentsMargins(0, 0, 0, 0);
    micLine->setSpacing(10);
    meter_ = new LevelMeter(micTrailing);
    micLine->addWidget(meter_);
    auto* change = menuButton("Change", "changeMicrophone", micTrailing);
    // The menu is made at the click, so it lists the microphones the model knows of then, not
    // those from when the sheet opened.
    connect(change, &QPushButton::clicked, this, [this, change] { popUnder(microphoneMenu(), change); });
    micLine->addWidget(change);
    microphoneRow_ = new ui::OrvanCardRow({.symbol = "mic",
                                           .symbolColor = C::inkSecondary,
                                           .title = m.microphoneTitle(),
                                           .subtitle = m.inputCheckLine(),
                                           .first = true,
                                           .minHeight = 40,
                                           .subtitleLines = 2},
                                          micTrailing);
    microphoneRow_->setObjectName("microphoneRow");
    options->addRow(microphoneRow_);
    // An offline sheet gets no translation row. language_ and translationSwitch_ are made together
    // here, so refresh() tests only language_ before it uses both.
    if (!offline) {
        auto* trailing = new QWidget;
        auto* line = new QHBoxLayout(trailing);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        // The label starts empty; refresh() at the end of the constructor fills in the language.
        language_ = menuButton("", "language", trailing);
        connect(language_, &QPushButton::clicked, this, [this] { popUnder(languageMenu(), language_); });
        line->addWidget(language_);
        translationSwitch_ = new ui::OrvanSwitch("Live translation", trailing);
        translationSwitch_->setObjectName("translationSwitch");
        // Qt emits clicked for a person's click but not for a state set from code, so refresh()
        // can write the model's value into the switch without calling back into the model.
        connect(translationSwitch_, &QPushButton::clicked, this,
                [this] { model_->setTranslationEnabled(translationSwitch_->isOn()); });
        line->addWidget(translationSwitch_);
        auto* row = new ui::OrvanCardRow(
            {.symbol = "translate",
             .symbolColor = C::inkSecondary,
             .title = "Live translation",
             .subtitle = "Shown under each passage as it is transcribed \u00b7 charged to your Orvan Account",
             .minHeight = 40,
             .subtitleLines = 2},
            trailing);
        row->setObjectName("translationRow");
        options->addRow(row);
    }
    linkButton_ = menuButton(m.linkLabel(), "linkChat", nullptr);
    linkButton_->setAccessibleName("Link to a chat");
    connect(linkButton_, &QPushButton::clicked, this, [this] { popUnder(linkMenu(), linkButton_); });
    auto* linkRow = new ui::OrvanCardRow(
        {.symbol = "link",
         .symbolColor = C::inkSecondary,
         .title = "Link to",
         .subtitle = "Optional. The recording lives in Recordings either way; a linked chat gets a card.",
         .minHeight = 40,
         .subtitleLines = 2},
        linkButton_);
    linkRow->setObjectName("linkRow");
    options->addRow(linkRow);
    column->addWidget(options);

    // Title and buttons.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* fieldFrame = new FieldFrame(this);
    fieldFrame->setFixedHeight(32);
    auto* fieldLine = new QHBoxLayout(fieldFrame);
    fieldLine->setContentsMargins(0, 0, 0, 0);
    titleField_ = new ui::TextField(fieldFrame);
    titleField_->setObjectName("titleField");
    // The field itself is see-through and frameless, so the rounded ground that FieldFrame paints
    // behind it shows. The text margins keep the words clear of the rounded ends.
    QPalette fieldPalette = titleField_->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    titleField_->setPalette(fieldPalette);
    fieldLine->addWidget(titleField_);
    titleField_->setAccessibleName("Title");
    titleField_->setPlaceholderText("Title (optional \u2014 Orvan names it from the first minute)");
    titleField_->setFont(ui::font(13));
    titleField_->setFixedHeight(32);
    titleField_->setTextMargins(10, 0, 10, 0);
    titleField_->setFrame(false);
    titleField_->setText(ui::q(m.title));  // a sheet made again in place of one that went
    // Connected after setText(), so filling in the kept title is not taken for typing and written
    // back.
    connect(titleField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_->title = text.toStdString(); });
    connect(titleField_, &QLineEdit::returnPressed, this, [this] { model_->startFromSheet(); });
    titleRow->addWidget(fieldFrame, 1);
    auto* cancel = new ui::OrvanButton("Cancel", {.kind = OrvanButtonKind::quiet, .height = 28, .fontSize = 13}, this);
    cancel->setObjectName("cancel");
    connect(cancel, &QPushButton::clicked, this, [this] { model_->close(); });
    titleRow->addWidget(cancel);
    start_ =
        new ui::OrvanButton("Start recording", {.kind = OrvanButtonKind::record, .height = 28, .fontSize = 13}, this);
    start_->setObjectName("startRecording");
    connect(start_, &QPushButton::clicked, this, [this] { model_->startFromSheet(); });
    titleRow->addWidget(start_);
    column->addLayout(titleRow);

    // Stays in the column even when empty, so that showOutcome() can put its row in the same place
    // each time. It holds at most one live row, the one outcome_ points to.
    outcomeSlot_ = new QVBoxLayout;
    outcomeSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(outcomeSlot_);

    // Four sources share refresh(), among them the input level, which can change many times a
    // second. So refresh() has to stay cheap and to give the same result when nothing has changed.
    watches_.push_back(m.changed().observe([this] { refresh(); }));
    watches_.push_back(m.preview().level().observe([this] { refresh(); }));
    watches_.push_back(m.preview().sampleRate().observe([this] { refresh(); }));
    watches_.push_back(m.preview().denied().observe([this] { refresh(); }));
    watches_.push_back(m.outcome().observe([this] { showOutcome(); }));
    refresh();
    showOutcome();
}

// The subscriptions go first, so nothing disappeared() publishes can call refresh() on a sheet
// being taken down. A sheet deleted while on screen gets its disappeared() here, because
// hideEvent() of this class no longer runs from QWidget's destructor.
NewRecordingSheet::~NewRecordingSheet() {
    watches_.clear();
    if (shown_) model_->disappeared();
}

void NewRecordingSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The show that follows a minimised window finds shown_ still set, so appeared() does not run
    // twice and the focus stays where the person left it.
    if (shown_) return;
    shown_ = true;
    model_->appeared();
    titleField_->setFocus();
    // The sheet counts as visible by now, so this is the first fit() that also centres it; the one
    // from the constructor could only set the size.
    fit();
}

void NewRecordingSheet::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!shown_ || event->spontaneous()) return;  // a minimised window keeps the sheet on screen
    shown_ = false;
    model_->disappeared();
}

// The click test and the painting both use this rectangle, so what looks like shadow also acts as
// shadow.
QRect NewRecordingSheet::card() const { return rect().marginsRemoved(shadow_.evenReach()); }

// Presses that a child widget has taken do not arrive here, and which mouse button was used makes
// no difference.
void NewRecordingSheet::mousePressEvent(QMouseEvent* event) {
    // The shadow stands for the dimmed window under it: a click there closes the sheet, as one beside it does.
    if (!card().contains(event->position().toPoint())) {
        event->accept();
        model_->close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void NewRecordingSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The radius has to match that of the box below, or the shadow would show a gap or a rim at
    // the corners.
    shadow_.paint(painter, QRectF(card()), 18);
    // The card is drawn opaque over the scrim: its fill over the window's background.
    ui::paintBox(painter, card(),
                 {.fill = ui::over(ui::color(C::sheet, this), ui::color(OrvanColor::background, this)),
                  .line = ui::color(C::neutral12, this),
                  .radius = 18,
                  .inset = 0.5});
}

// Reads all it shows from the model instead of being told what changed, so it may be called at any
// time after the constructor has made the widgets.
void NewRecordingSheet::refresh() {
    NewRecordingSheetModel& m = *model_;
    const bool meeting = m.source() == "meeting_audio";
    microphoneCard_->setSelected(!meeting);
    meetingCard_->setSelected(meeting);
    microphoneRow_->titleView()->setText(ui::q(m.microphoneTitle()));
    if (microphoneRow_->subtitleView()) microphoneRow_->subtitleView()->setText(ui::q(m.inputCheckLine()));
    meter_->setLevel(m.preview().level().get());
    if (language_) {
        language_->setText(ui::q("\u2192 " + translationLanguageName(m.translation().target)));
        language_->updateGeometry();
        translationSwitch_->setOn(m.translation().enabled);
    }
    linkButton_->setText(ui::q(m.linkLabel()));
    linkButton_->updateGeometry();
    // A disabled button gives its focus away; a start that began no capture gives it back, so that Return
    // starts again where it started before.
    const bool enabled = m.canStart();
    // The focus has to be noted before setEnabled(false), which takes it away. Later refreshes
    // while the button is disabled find no focus and leave the flag as it is.
    if (!enabled && start_->hasFocus()) startHadFocus_ = true;
    start_->setEnabled(enabled);
    // exchange() clears the flag as it reads it, so the focus is given back once per start and not
    // at each later refresh. The flag is used up even if the sheet is hidden at that moment.
    if (enabled && std::exchange(startHadFocus_, false) && isVisible()) start_->setFocus(Qt::OtherFocusReason);
}

// Replaces the whole row instead of changing it. An offer wins over a notice when both are set,
// the sign-in button comes only with a notice, and with neither the slot stays empty.
void NewRecordingSheet::showOutcome() {
    const SheetOutcome& shown = model_->outcome().get();
    // The call may come from a click on a button inside the old row, so the row is deleted later,
    // once that click has been handled. It is hidden at once because a hidden widget takes no room
    // in the layout, and the new row must not be measured together with it.
    if (outcome_) {
        outcome_->hide();
        outcome_->deleteLater();
        outcome_ = nullptr;
    }
    if (shown.offer) {
        const auto act = [this](OfflineOfferCard::Action action) { model_->offerAction(action); };
        outcome_ = new RecordOfflineOfferCard(*shown.offer, act, this);
    } else if (shown.notice) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* text = new ui::TextView(ui::q(*shown.notice), ui::font(12), C::madderInk, 0, row);
        text->setObjectName("notice");
        line->addWidget(text, 1);
        if (shown.signIn) {
            auto* signIn = new ui::OrvanButton("Sign in again",
                                               {.kind = OrvanButtonKind::secondary, .height = 26, .fontSize = 12}, row);
            signIn->setObjectName("signInAgain");
            connect(signIn, &QPushButton::clicked, this, [this] { model_->signIn(); });
            line->addWidget(signIn, 0, Qt::AlignTop);
        }
        outcome_ = row;
    }
    if (outcome_) {
        outcomeSlot_->addWidget(outcome_);
        // A new widget starts hidden and counts for nothing in the layout, so without this fit()
        // below would measure the card without the row.
        outcome_->show();
    }
    fit();
}

// Handles requests from the sheet's own outer layout; those from the card's content come through
// eventFilter().
bool NewRecordingSheet::event(QEvent* event) {
    const bool done = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) fit();
    return done;
}

bool NewRecordingSheet::eventFilter(QObject* watched, QEvent* event) {
    // A change inside the card (an outcome row, a wrapped line) asks the card's content for a new height.
    if (watched == body_ && event->type() == QEvent::LayoutRequest) fit();
    // The event is only observed, not swallowed, so body_ still gets its layout request.
    return QWidget::eventFilter(watched, event);
}

// If the content needs 620 and the parent leaves 500, the card is 500 tall and the other 120
// scrolls. In a parent too small for the minimum sizes the minimum wins, and the sheet reaches
// into the kept edge or past it.
QSize NewRecordingSheet::fittedSize() const {
    // The card is as wide as it is made, narrower where the window is (keeping clear of its edges), and as tall
    // as its wrapped texts at that width, no taller than fits: the rest scrolls.
    const QMargins room = shadow_.evenReach();
    int cardWidth = kCardWidth;
    // Without a parent nothing limits the height, and the content alone decides it.
    int cardHeight = QWIDGETSIZE_MAX;
    if (const QWidget* over = parentWidget()) {
        cardWidth = std::clamp(over->width() - 2 * kEdge, kMinCardWidth, kCardWidth);
        cardHeight = std::max(over->height() - 2 * kEdge, kMinCardHeight);
    }
    // Brings pending layout changes in first, so that the height below is not measured from old
    // texts or a removed row.
    body_->layout()->activate();
    // Qt answers -1 here when nothing in the layout has a height that depends on its width; the
    // size hint then stands in.
    const int content = body_->layout()->totalHeightForWidth(cardWidth);
    cardHeight = std::min(cardHeight, content > 0 ? content : body_->sizeHint().height());
    return {cardWidth + room.left() + room.right(), cardHeight + room.top() + room.bottom()};
}

// Resizing and measuring can set off events that lead back here, and fitting_ ends such a nested
// call at once. The position is relative to the parent: a sheet 600 wide over a parent 1000 wide
// lands at x = 200, and one wider than its parent sticks out equally on both sides.
void NewRecordingSheet::fit() {
    if (fitting_) return;
    fitting_ = true;
    const QSize size = fittedSize();
    if (size != this->size()) resize(size);
    // The sheet stays centred over what it is shown on.
    if (QWidget* over = parentWidget(); over && isVisible())
        move((over->width() - width()) / 2, (over->height() - height()) / 2);
    fitting_ = false;
}

QSize NewRecordingSheet::sizeHint() const { return fittedSize(); }

QMenu* NewRecordingSheet::microphoneMenu() {
    auto* menu = new QMenu(this);
    for (const NewRecordingSheetModel::MicrophoneChoice& choice : model_->microphoneChoices()) {
        QAction* item = menu->addAction(ui::q(choice.title));
        // Copied out of the loop's element, because the action fires after this function has
        // returned and the list of choices may be gone.
        const std::optional<AudioDeviceID> device = choice.device;
        connect(item, &QAction::triggered, this, [this, device] { model_->chooseMicrophone(device); });
    }
    return menu;
}

QMenu* NewRecordingSheet::languageMenu() {
    auto* menu = new QMenu(this);
    // The menu shows names, but the code is what goes to the model: "English" hands over "en".
    for (const std::string& code : translationLanguages()) {
        QAction* item = menu->addAction(ui::q(translationLanguageName(code)));
        connect(item, &QAction::triggered, this, [this, code] { model_->chooseLanguage(code); });
    }
    return menu;
}

QMenu* NewRecordingSheet::linkMenu() {
    auto* menu = new QMenu(this);
    const auto choices = model_->linkChoices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const std::optional<NewRecordingSheetModel::Link> link = choices[i];
        QAction* item = menu->addAction(ui::q(link ? link->title : "Nothing yet"));
        connect(item, &QAction::triggered, this, [this, link] { model_->chooseLink(link); });
        // Sets the first entry apart only when others follow. Three choices with an empty one
        // first give "Nothing yet", a line and two chats; a single choice gets no line.
        if (i == 0 && choices.size() > 1) menu->addSeparator();
    }
    return menu;
}

}  // namespace orvan
