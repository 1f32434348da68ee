/*
 * Builds the widgets of the recording dialogs and the offline cards. Constructors lay out the
 * fixed parts once and keep pointers to the parts that change; render writes the current values
 * into those, or rebuilds a list. The translate, import and share views read a model and render
 * again when it announces a change, while the retry panel and the offline views are handed their
 * data. Clicks go out to the model or to a callback, and the resulting state comes back through
 * render. Models and the clock are held by reference, so they must outlive their views.
 */
#include "recordings/dialogs/RecordingDialogViews.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "base/LocaleTexts.h"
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
#include "ui/design/OrvanSwitch.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace {

// Reads the bytes as UTF-8, so the curly quotes and dots in this file's texts come through whole.
QString q(const std::string& text) { return QString::fromStdString(text); }

// An empty `action` is allowed and gives a button that does nothing. The button is also the
// context of its connection, so the handler is dropped with it. Like the other helpers here it
// returns a widget without a parent; the layout it is added to provides one.
ui::OrvanButton* button(const std::string& text, OrvanButtonKind kind, double height, double fontSize,
                        std::function<void()> action, std::optional<ColorRef> color = std::nullopt,
                        std::string symbol = {}) {
    OrvanButtonStyle style;
    style.kind = kind;
    style.height = height;
    style.fontSize = fontSize;
    style.color = color;
    auto* b = new ui::OrvanButton(q(text), std::move(symbol), style);
    QObject::connect(b, &QPushButton::clicked, b, [action = std::move(action)] {
        if (action) action();
    });
    return b;
}

ui::TextView* text(const std::string& words, double points, ColorRef color, int lines = 0,
                   QFont::Weight weight = QFont::Normal) {
    return new ui::TextView(q(words), ui::font(points, weight), color, lines);
}

QHBoxLayout* row(int spacing) {
    auto* r = new QHBoxLayout;
    // Once a row is set on a widget, as wrap does, Qt would otherwise give it the style's default
    // margins on top of the spacing chosen here.
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(spacing);
    return r;
}

// Makes a layout usable where a widget is needed: for a fixed height, to hide a whole row at once,
// or as a card row's trailing part. The new widget owns the layout and becomes the parent of the
// widgets in it.
QWidget* wrap(QLayout* layout) {
    auto* w = new QWidget;
    w->setLayout(layout);
    return w;
}

// `trailing` may be null for a row with text alone. Callers whose title depends on the model pass
// an empty one and fill it in later through the row's titleView.
ui::OrvanCardRow* cardRow(const std::string& title, std::optional<std::string> subtitle, bool first, QWidget* trailing,
                          std::optional<std::string> symbol = std::nullopt, double minHeight = 40,
                          ColorRef symbolColor = OrvanColor::textSecondary) {
    ui::OrvanCardRowModel m;
    m.symbol = std::move(symbol);
    m.symbolColor = symbolColor;
    m.title = title;
    m.subtitle = std::move(subtitle);
    m.first = first;
    m.minHeight = minHeight;
    m.subtitleLines = 2;
    return new ui::OrvanCardRow(std::move(m), trailing);
}

// `changed` is called without a test, unlike the action of button, so it must be set.
ui::OrvanSwitch* toggle(const QString& label, std::function<void(bool)> changed) {
    auto* s = new ui::OrvanSwitch(label);
    QObject::connect(s, &QPushButton::toggled, s, [changed = std::move(changed)](bool on) { changed(on); });
    return s;
}

// Shows a value that came from the model. With signals on, setOn could emit toggled, which would
// write the value back to the model in the middle of a render. The earlier blocked state is put
// back, not just switched off, so nested blocking still holds.
void setOnQuietly(ui::OrvanSwitch* s, bool on) {
    const bool blocked = s->blockSignals(true);
    s->setOn(on);
    s->blockSignals(blocked);
}

OrvanTone toneOf(OfflineHomeRow::Tone tone) {
    switch (tone) {
        case OfflineHomeRow::Tone::neutral: return OrvanTone::neutral;
        case OfflineHomeRow::Tone::saffron: return OrvanTone::saffron;
        case OfflineHomeRow::Tone::madder: return OrvanTone::madder;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new tone lacks its case.
    return OrvanTone::neutral;
}

// A row that runs `action` when clicked anywhere outside its own buttons.
class ClickableRow : public QWidget {
public:
    explicit ClickableRow(std::function<void()> action) : action_(std::move(action)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // A release over one of the row's buttons is accepted by the button and does not travel up to
    // here. The test against the rectangle lets a person change their mind by dragging off the row
    // before letting go.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) action_();
    }

private:
    std::function<void()> action_;
};

// Empties a layout and leaves the layout itself in place for new content. Taking item 0 until
// there is none also copes with the indexes moving up after each removal.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // deleteLater and not delete, because the click that led to this rebuild may come from a
        // button inside the widget, whose handler is still running.
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* inner = item->layout()) clearLayout(inner);
        // Deleting a widget's item leaves the widget alone, hence the step above. For a nested
        // layout the item is the layout itself, so its contents must be cleared before this line
        // frees it.
        delete item;
    }
}

}  // namespace

// ---- Delete from this computer ----

DeleteFromComputerAlert::DeleteFromComputerAlert(DeleteFromComputerModel& model, const CopyTable* copy, QWidget* parent)
    : QWidget(parent), model_(model) {
    setFixedWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 16);
    column->setSpacing(12);
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);
    // The 36 by 36 size matches the red square that paintEvent draws behind the symbol. The
    // symbol's own background stays off so that the square shows through.
    auto* icon = new ui::SymbolView("trash", 17, OrvanColor::madder, QSize(36, 36));
    icon->setAutoFillBackground(false);
    column->addWidget(icon);
    // Left empty here; the render call at the end of the constructor puts in the title with the
    // recording's name.
    title_ = text({}, 15, OrvanColor::textPrimary, 0, QFont::DemiBold);
    column->addWidget(title_);
    column->addWidget(text(DeleteFromComputerModel::body(copy), 13, OrvanColor::textTertiary));
    auto* buttons = row(8);
    buttons->addStretch(1);
    cancel_ = button("Cancel", OrvanButtonKind::secondary, 28, 13, [this] { model_.cancel(); });
    delete_ = button("Delete from this computer", OrvanButtonKind::record, 28, 13, [this] { model_.confirm(); });
    buttons->addWidget(cancel_);
    buttons->addWidget(delete_);
    column->addLayout(buttons);
    addDialogShadow(*this, 0.55, 30, 24);
    render();
}

void DeleteFromComputerAlert::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape does the same as the Cancel button, and returning here keeps the key from also
        // reaching the base class.
        model_.cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The alert observes nothing itself, unlike the translate, import and share views, so a new name
// in the model shows only when render is called again.
void DeleteFromComputerAlert::render() { title_->setText(q(model_.title())); }

void DeleteFromComputerAlert::paintEvent(QPaintEvent*) {
    paintDialogPanel(*this, 14, ui::color(OrvanColor::panel, this), ui::color(OrvanColor::rule, this));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor red = ui::color(OrvanColor::madder, this);
    red.setAlphaF(0.16f);
    QPainterPath square;
    // Drawn at 18, 18 because the column's left and top margins are 18 and the icon is its first
    // item. Changing those margins or the icon's size means changing this rectangle too, or the
    // symbol leaves its square.
    square.addRoundedRect(QRectF(18, 18, 36, 36), 10, 10);
    painter.fillPath(square, red);
}

// ---- Translate ----

TranslateDialogView::TranslateDialogView(TranslateDialogModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 10, 40, 50);  // room for the frame's shadow
    auto* frame = new DialogFrame(520);
    outer->addWidget(frame);
    frame->addPiece(new DialogTitle("Translate this recording",
                                    "Originals stay unchanged. Translations appear under each finalized passage.",
                                    [this] { model_.cancel(); }));

    auto* card = new ui::OrvanCard;
    // The callback makes the list anew from the model at each call, so the marked language is the
    // present target and not the one the dialog opened with.
    menu_ = new ui::OrvanSelect(englishLanguageName(model_.target()), [this] {
        std::vector<std::optional<ui::OrvanSelect::Choice>> choices;
        for (const std::string& code : TranslateDialogModel::targetLanguages()) {
            // `code` is captured by value: the loop's reference is gone by the time the person
            // picks a language.
            choices.push_back(ui::OrvanSelect::Choice{englishLanguageName(code), code == model_.target(), true,
                                                      [this, code] { model_.setTarget(code); }});
        }
        return choices;
    });
    card->addRow(cardRow("Translate to", std::nullopt, true, menu_));
    auto* scopeTag = new ui::OrvanTag(ui::OrvanTagModel{"Whole transcript"});
    auto* scopeRow = cardRow("Scope", std::string("Finalized passages"), false, scopeTag);
    // The row's subtitle is kept because render replaces it with the model's scope text;
    // "Finalized passages" is only what the row is built with.
    scope_ = scopeRow->subtitleView();
    card->addRow(scopeRow);
    card->addRow(
        cardRow("Model", std::string("Automatic · charged to your workspace\u2019s Orvan Account"), false, nullptr));
    makeDefault_ = toggle("Make default", [this](bool on) { model_.setMakeDefault(on); });
    auto* defaultRow =
        cardRow({}, std::string("You only · team defaults are in Settings \u2192 Recordings"), false, makeDefault_);
    // The row is built with an empty title, and render writes it through this pointer, as the
    // words come from the model.
    makeDefaultTitle_ = defaultRow->titleView();
    card->addRow(defaultRow);
    frame->addPiece(card);

    error_ = text({}, 12, OrvanColor::madder);
    frame->addPiece(error_);

    auto* footer = row(8);
    footer->addWidget(text("Live translation during a recording is set when you start it; this translates what "
                           "is already recorded.",
                           12, OrvanColor::textTertiary),
                      1);
    footer->addWidget(button("Cancel", OrvanButtonKind::quiet, 28, 13, [this] { model_.cancel(); }));
    translate_ = button("Translate", OrvanButtonKind::primary, 28, 13, [this] { model_.translate(); });
    footer->addWidget(translate_);
    frame->addPiece(footer);

    // Comes after all the widgets are made, since render uses every one of them. The direct call
    // that follows fills the texts that were built empty, without waiting for a first change.
    changed_ = model_.changed.observe([this] { render(); });
    render();
}

void TranslateDialogView::render() {
    menu_->setLabel(englishLanguageName(model_.target()));
    scope_->setText(q(model_.scopeText()));
    makeDefaultTitle_->setText(q(model_.makeDefaultTitle()));
    // Set quietly, so showing the model's choice does not call setMakeDefault again.
    setOnQuietly(makeDefault_, model_.makeDefault());
    error_->setText(q(model_.error().value_or("")));
    // Hidden as well as emptied when there is no error, so it takes no room in the frame.
    error_->setVisible(model_.error().has_value());
    translate_->setEnabled(model_.canTranslate());
}

// ---- Import ----

ImportAudioDialogView::ImportAudioDialogView(ImportAudioModel& model, const CopyTable* copy,
                                             std::function<void()> choose, QWidget* parent)
    : QWidget(parent), model_(model), copy_(copy) {
    // Without this Qt sends the widget no drag events, and neither dragEnterEvent nor dropEvent
    // would run.
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 10, 40, 50);
    auto* frame = new DialogFrame(560);
    outer->addWidget(frame);
    // The cross calls the model's close, while the footer's Cancel calls its cancel. They are two
    // separate calls, so keep them apart when changing either.
    frame->addPiece(new DialogTitle(ImportAudioModel::kTitle, ImportAudioModel::kSubtitle, [this] { model_.close(); }));

    auto* zone = row(12);
    zone->setContentsMargins(14, 14, 14, 14);
    zone->addWidget(new ui::SymbolView("doc.text", 20, OrvanColor::textSecondary, 24));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    zoneTitle_ = text({}, 13, OrvanColor::textPrimary, 1, QFont::DemiBold);
    zoneDetail_ = text({}, 12, OrvanColor::textTertiary, 1);
    lines->addWidget(zoneTitle_);
    lines->addWidget(zoneDetail_);
    zone->addLayout(lines, 1);
    // The label is left empty for render, which takes it from the model. Choosing a file is left
    // to the callback that the maker of the view passes in.
    choose_ = button({}, OrvanButtonKind::quiet, 26, 12, std::move(choose));
    zone->addWidget(choose_);
    auto* zoneBox = wrap(zone);
    zoneBox->setObjectName("dropZone");
    // The object name in the selector limits the dashed border to the box itself; a bare QWidget
    // rule would also draw it round the texts and the button inside.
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
    // The row is kept as a member, not just its switch, because render hides or shows the whole
    // row.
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
    // A thousand steps give a smoother bar than whole percents; render scales the import's
    // fraction to this range, so the two numbers must change together.
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    progressBar_ = bar;
    progress->addWidget(progressLabel_);
    progress->addWidget(bar);
    // Label and bar share one widget so that render can hide both with a single call when no
    // import runs.
    progressBox_ = wrap(progress);
    frame->addPiece(progressBox_);

    auto* footer = row(8);
    footer->addWidget(text(statusWords(copy, "import.limits"), 12, OrvanColor::textTertiary, 0), 1);
    footer->addWidget(button("Cancel", OrvanButtonKind::quiet, 28, 13, [this] { model_.cancel(); }));
    import_ = button("Import and transcribe", OrvanButtonKind::primary, 28, 13, [this] { model_.start(); });
    footer->addWidget(import_);
    frame->addPiece(footer);

    changed_ = model_.changed.observe([this] { render(); });
    render();
}

void ImportAudioDialogView::render() {
    zoneTitle_->setText(q(model_.zoneTitle()));
    zoneDetail_->setText(q(model_.zoneDetail(copy_)));
    // The button's words belong to the state of the dialog, so they are read again at each render
    // like the zone's title and detail.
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
        // A fraction of 0.25 gives 250 of 1000. The bar ignores a value outside its range and
        // stays where it was. The cast is sound because the constructor puts a QProgressBar into
        // this member.
        static_cast<QProgressBar*>(progressBar_)->setValue(static_cast<int>(importing->fraction * 1000));
    }
    import_->setEnabled(model_.canImport());
}

void ImportAudioDialogView::dragEnterEvent(QDragEnterEvent* event) {
    // Takes a drag that carries any URL, a web address included; takeDrop decides later whether it
    // is a file. A drag that is not accepted here leads to no drop event.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ImportAudioDialogView::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    takeDrop(*event->mimeData());
}

// Works on the mime data alone, apart from the drop event, and passes just the first file on: of
// three dropped together, the other two are left out.
void ImportAudioDialogView::takeDrop(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;  // accepted, and nothing changes
    model_.choose(urls.first().toLocalFile().toStdString());
}

// ---- Retry upload ----

RecoverUploadsPanel::RecoverUploadsPanel(Actions actions, std::string accountLine, const Clock& clock,
                                         const CopyTable* copy, std::string locale, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), copy_(copy), locale_(std::move(locale)), clock_(clock) {
    // The panel keeps its size whatever the number of recordings; the scroll area in the middle
    // takes up a longer list, while the title bar and footer stay in view.
    setFixedSize(620, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = row(8);
    bar->setContentsMargins(18, 0, 10, 0);
    bar->addWidget(text("Retry upload", 15, OrvanColor::textPrimary, 1, QFont::DemiBold), 1);
    bar->addWidget(text(accountLine, 12, OrvanColor::textSecondary, 1));
    // The callback is handed over as it is at this moment; the other buttons look theirs up in
    // actions_ when clicked and test that it is set.
    bar->addWidget(new ui::OrvanIconButton("xmark", "Close", 28, std::nullopt, actions_.close));
    auto* barBox = wrap(bar);
    barBox->setFixedHeight(52);
    column->addWidget(barBox);
    column->addWidget(new ui::Rule(OrvanColor::hairline));

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(16, 14, 16, 14);
    inner->setSpacing(12);
    inner->addWidget(
        text("Audio that was saved on this computer but has not reached the server yet. Retry sends "
             "only what is missing; nothing is lost if it fails, and a part sent again never "
             "creates a second recording.",
             13, OrvanColor::textTertiary));
    // Marks the place of the card between the explanation and the note, so that render can put in
    // a new card without touching what surrounds it.
    cardHolder_ = new QVBoxLayout;
    cardHolder_->setContentsMargins(0, 0, 0, 0);
    inner->addLayout(cardHolder_);
    // Has no parent yet: the first render places it in the header of the card it builds, and each
    // later rebuild moves it to the next card.
    count_ = text({}, 12, OrvanColor::textSecondary, 1);
    auto* note = row(8);
    note->setContentsMargins(12, 10, 12, 10);
    note->addWidget(new ui::SymbolView("laptopcomputer", 12, OrvanColor::textSecondary, 16), 0, Qt::AlignTop);
    note->addWidget(text("Audio waits on the computer it was recorded on. Another computer or the web shows the "
                         "recording as \u201cAudio on another device\u201d until this one sends it. Quitting Orvan "
                         "keeps the audio; signing out keeps it too, tied to this account.",
                         12, OrvanColor::textTertiary),
                    1);
    inner->addWidget(wrap(note));
    inner->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
    column->addWidget(scroll, 1);
    column->addWidget(new ui::Rule(OrvanColor::hairline));

    auto* footer = row(8);
    footer->setContentsMargins(16, 0, 16, 0);
    status_ = text({}, 12, OrvanColor::textSecondary, 1);
    footer->addWidget(status_, 1);
    footer->addWidget(button("Check again", OrvanButtonKind::quiet, 28, 13, [this] {
        // Stamped before the action runs, so the footer tells when the person asked, even if the
        // action takes long or changes nothing in the list.
        setChecked(clock_.wallNow());
        if (actions_.checkAgain) actions_.checkAgain();
    }));
    retryAll_ = button("Retry all", OrvanButtonKind::primary, 28, 13, [this] {
        setChecked(clock_.wallNow());
        if (actions_.retryAll) actions_.retryAll();
    });
    footer->addWidget(retryAll_);
    auto* footerBox = wrap(footer);
    footerBox->setFixedHeight(48);
    column->addWidget(footerBox);
    addDialogShadow(*this, 0.5, 30, 24);
    // Opening the panel counts as a check, so the footer has a time before any button is pressed.
    setChecked(clock_.wallNow());
}

void RecoverUploadsPanel::setChecked(TimePoint when) { status_->setText(q(recoverStatusLine(when, locale_))); }

// Turns the input into a view and rebuilds the card only when something in it differs. Comparing
// whole views keeps the buttons of an unchanged list in place, so a click or the keyboard focus on
// one is not lost to a repeated update.
void RecoverUploadsPanel::render(const RecoverUploadsInput& input) {
    const RecoverUploadsView view = recoverUploadsView(input, copy_, locale_);
    // Done before the early return, because this can change while the rows do not: when sending
    // starts with the same list, the button goes off and the card stays as it is.
    retryAll_->setEnabled(view.retryAllEnabled);
    // card_ is null at the first call, so an empty list also gets its card with the "Nothing
    // waits" row, although rows_ starts out empty too.
    if (card_ && view.rows == rows_ && count_->text() == q(view.countLine)) return;
    rows_ = view.rows;
    if (card_) {
        // The label sits inside the old card and would be destroyed with it, but it is used again
        // in the new header.
        count_->setParent(nullptr);
        // The old card lives until control returns to the event loop, since a button inside it may
        // have started this very update.
        card_->deleteLater();
    }
    card_ = new ui::OrvanCard;
    auto* header = row(0);
    header->setContentsMargins(16, 10, 16, 6);
    header->addWidget(text("Waiting on this computer", 13, OrvanColor::textPrimary, 1, QFont::DemiBold), 1);
    count_->setText(q(view.countLine));
    header->addWidget(count_);
    // The header is the card's first row, which is why the rows below are made with `first` false,
    // the one for the empty list included.
    card_->addRow(wrap(header));
    if (rows_.empty()) {
        card_->addRow(cardRow("Nothing waits on this computer",
                              std::string("Every recording's audio has reached your account."), false, nullptr,
                              std::nullopt, 44, OrvanColor::textTertiary));
    }
    for (const WaitingRow& r : rows_) {
        auto* trailing = row(8);
        ui::OrvanTagModel tag;
        tag.text = r.tag;
        tag.tone = r.tagStopped ? OrvanTone::madder : OrvanTone::saffron;
        trailing->addWidget(new ui::OrvanTag(tag));
        // The handlers keep a copy of the id, as `r` refers into rows_, which the next rebuild
        // replaces.
        const UUID id = r.id;
        switch (r.control) {
            case WaitingRow::Control::none:
                // A recording that needs no help gets words where the others have a button, so
                // there is nothing to press for it.
                trailing->addWidget(text("sends itself when online", 12, OrvanColor::textSecondary, 1));
                break;
            case WaitingRow::Control::upload:
                trailing->addWidget(button("Upload", OrvanButtonKind::secondary, 26, 12, [this, id] {
                    if (actions_.upload) actions_.upload(id);
                }));
                break;
            case WaitingRow::Control::retry:
                trailing->addWidget(button("Retry upload", OrvanButtonKind::secondary, 26, 12, [this, id] {
                    if (actions_.retry) actions_.retry(id);
                }));
                break;
        }
        card_->addRow(
            cardRow(r.title, r.subtitle, false, wrap(trailing), std::string("mic"), 48, OrvanColor::textTertiary));
    }
    cardHolder_->addWidget(card_);
}

void RecoverUploadsPanel::paintEvent(QPaintEvent*) {
    paintDialogPanel(*this, 14, ui::color(OrvanColor::panel, this), ui::color(OrvanColor::rule, this));
}

// ---- Offline cards ----

OfflineRecordingCardView::OfflineRecordingCardView(Actions actions, const CopyTable* copy, std::string locale,
                                                   QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), copy_(copy), locale_(std::move(locale)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* top = row(10);
    QFont heading = ui::font(18, QFont::Bold);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, -0.36);
    title_ = new ui::TextView({}, heading, OrvanColor::textPrimary, 1);
    top->addWidget(title_, 1);
    // An empty holder with a layout of its own, so that render can swap the tag without disturbing
    // the title beside it.
    tagHolder_ = new QWidget;
    tagHolder_->setLayout(row(0));
    top->addWidget(tagHolder_, 0, Qt::AlignTop);
    column->addLayout(top);
    facts_ = text({}, 12.5, OrvanColor::textSecondary);
    column->addWidget(facts_);
    auto* commands = row(6);
    // One button serves for both queueing and taking back. It looks at the recording when clicked,
    // not when built, and does nothing before the first render has supplied one.
    first_ = button({}, OrvanButtonKind::primary, 28, 13, [this] {
        if (!recording_) return;
        // An unset flag counts as not queued, so the click then queues. These callbacks are not
        // tested before the call, so the owner of the card must set them.
        if (recording_->queuedForTranscription.value_or(false)) {
            actions_.unqueue(recording_->id);
        } else {
            actions_.queue(recording_->id);
        }
    });
    delete_ = button(
        {}, OrvanButtonKind::quiet, 28, 13,
        [this] {
            if (recording_) actions_.deleteHere(recording_->id);
        },
        ColorRef(OrvanColor::madder));
    commands->addWidget(first_);
    commands->addWidget(delete_);
    commands->addStretch(1);
    column->addLayout(commands);
    column->addWidget(text(std::string(kOfflineExplainer), 12, OrvanColor::textTertiary));
}

void OfflineRecordingCardView::render(const RecordingManifest& recording, double elapsedSeconds) {
    // A copy is kept, since the buttons need the recording's id and flag long after the caller's
    // reference has ended.
    recording_ = recording;
    const OfflinePageCard card = offlinePageCard(recording, elapsedSeconds, copy_, locale_);
    title_->setText(q(recording.title));
    // The tag is replaced, not altered, so each render must clear the holder first; otherwise tags
    // would pile up side by side.
    clearLayout(tagHolder_->layout());
    ui::OrvanTagModel tag;
    tag.text = card.tag;
    tag.tone = card.queued ? OrvanTone::saffron : OrvanTone::neutral;
    tagHolder_->layout()->addWidget(new ui::OrvanTag(tag));
    facts_->setText(q(card.facts));
    first_->setText(q(card.firstCommand));
    // Starts from the button's present style and changes the kind alone, which keeps the height
    // and font size given when it was built. A queued recording gets the quieter secondary look,
    // because the button then takes the request back.
    OrvanButtonStyle style = first_->buttonStyle();
    style.kind = card.queued ? OrvanButtonKind::secondary : OrvanButtonKind::primary;
    first_->setButtonStyle(style);
    delete_->setText(q(card.deleteCommand));
}

void OfflineRecordingCardView::paintEvent(QPaintEvent*) {
    paintDialogPanel(*this, 12, ui::color(OrvanColor::subtleFill, this), ui::color(OrvanColor::hairline, this));
}

OfflineRecordingsSection::OfflineRecordingsSection(Actions actions, const CopyTable* copy, std::string locale,
                                                   QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), copy_(copy), locale_(std::move(locale)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = row(8);
    header->setContentsMargins(16, 0, 16, 0);
    header->addWidget(new ui::Eyebrow("Offline recordings · on this computer"));
    header->addStretch(1);
    count_ = text({}, 12, OrvanColor::textTertiary, 1);
    header->addWidget(count_);
    auto* headerBox = wrap(header);
    headerBox->setFixedHeight(36);
    column->addWidget(headerBox);
    // Stays for the life of the section; render empties and fills it, and the header above is not
    // rebuilt.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    column->addLayout(rows_);
}

// Rebuilds every row at each call, without the comparison that the retry panel makes.
// `elapsedSeconds` is called once for each recording and is not kept afterwards. An empty list
// leaves the header with no rows under it.
void OfflineRecordingsSection::render(const std::vector<RecordingManifest>& recordings,
                                      const std::optional<UUID>& sendingID,
                                      const std::function<double(const RecordingManifest&)>& elapsedSeconds) {
    count_->setText(q(offlineHomeHeader(recordings)));
    clearLayout(rows_);
    for (const RecordingManifest& m : recordings) {
        const OfflineHomeRow r = offlineHomeRow(m, sendingID, elapsedSeconds(m), copy_, locale_);
        auto* trailing = row(8);
        ui::OrvanTagModel tag;
        tag.text = r.tag;
        tag.tone = toneOf(r.tone);
        if (r.sendingDot) tag.dot = ColorRef(OrvanColor::saffron);
        // Dot and pulse go together: both are on for the recording being sent and off for the
        // rest.
        tag.pulse = r.sendingDot;
        trailing->addWidget(new ui::OrvanTag(tag));
        // Copied for the handlers, because `r` is gone at the end of this turn of the loop.
        const UUID id = r.id;
        // Queueing is the primary button and retrying the secondary one; any other value leaves
        // the row with its tag alone.
        if (r.button == OfflineHomeRow::Button::queue) {
            trailing->addWidget(
                button(r.buttonTitle, OrvanButtonKind::primary, 26, 12, [this, id] { actions_.queue(id); }));
        } else if (r.button == OfflineHomeRow::Button::retry) {
            trailing->addWidget(
                button(r.buttonTitle, OrvanButtonKind::secondary, 26, 12, [this, id] { actions_.retry(id); }));
        }
        auto* line = cardRow(r.title, r.subtitle, false, wrap(trailing), std::string("mic"), 48);
        // The card row lies inside the clickable one, so clicks on its texts open the recording,
        // while the button in it keeps its own clicks.
        auto* open = new ClickableRow([this, id] { actions_.open(id); });
        auto* holder = new QVBoxLayout(open);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->addWidget(line);
        rows_->addWidget(open);
    }
}

// ---- Share ----

ShareRecordingPanel::ShareRecordingPanel(ShareRecordingModel& model, const CopyTable* copy, QWidget* parent)
    : QWidget(parent), model_(model), table_(copy) {
    // Only the width is fixed; the height is left to the content, which changes as the error line
    // and the link rows come and go.
    setFixedWidth(600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = row(8);
    header->setContentsMargins(18, 0, 10, 0);
    // Written once when the panel is built; render does not touch the heading, so a title that
    // changes later is not shown here.
    header->addWidget(text(model_.heading(), 15, OrvanColor::textPrimary, 1, QFont::DemiBold), 1);
    header->addWidget(new ui::OrvanIconButton("xmark", "Close", 28, std::nullopt, [this] { model_.close(); }));
    auto* headerBox = wrap(header);
    headerBox->setFixedHeight(52);
    column->addWidget(headerBox);
    column->addWidget(new ui::Rule(OrvanColor::hairline));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(18, 14, 18, 16);
    body->setSpacing(12);
    auto* status = new QVBoxLayout;
    status->setSpacing(2);
    statusTitle_ = text({}, 13, OrvanColor::textPrimary, 1, QFont::DemiBold);
    statusText_ = text({}, 12, OrvanColor::textSecondary);
    status->addWidget(statusTitle_);
    status->addWidget(statusText_);
    body->addLayout(status);

    auto* linkHeading = row(8);
    linkHeading->addWidget(text("Public link", 13, OrvanColor::textPrimary, 1, QFont::DemiBold));
    linkHeading->addWidget(text("Anyone with the link", 12, OrvanColor::textSecondary, 1));
    linkHeading->addWidget(new ui::InfoTip(
        "About public links",
        "Readers get the transcript, speaker names and translations. Actions, chats and the audio stay private. "
        "You can turn the link off or replace it at any time; replacing invalidates the old one.",
        16));
    linkHeading->addStretch(1);
    body->addLayout(linkHeading);
    auto* on = row(8);
    on->addWidget(button(
        "Copy link", OrvanButtonKind::secondary, 28, 13, [this] { model_.copyLink(); }, std::nullopt, "link"));
    on->addWidget(button("Turn off", OrvanButtonKind::quiet, 28, 13, [this] { model_.turnOffLink(); }));
    on->addStretch(1);
    // The rows for a link that exists and for one still to be made are both built now, and render
    // shows exactly one of them. Switching their visibility keeps create_ and caption_ valid at
    // all times.
    linkOnRow_ = wrap(on);
    auto* off = row(8);
    create_ = button(
        "Create public link", OrvanButtonKind::primary, 28, 13, [this] { model_.createLink(); }, std::nullopt, "globe");
    off->addWidget(create_);
    caption_ = text({}, 12, OrvanColor::textSecondary, 1);
    off->addWidget(caption_, 1);
    linkOffRow_ = wrap(off);
    body->addWidget(linkOnRow_);
    body->addWidget(linkOffRow_);

    auto* exportHeading = row(8);
    exportHeading->addWidget(text("Export a file", 13, OrvanColor::textPrimary, 1, QFont::DemiBold));
    exportHeading->addWidget(text("Transcript only", 12, OrvanColor::textSecondary, 1));
    exportHeading->addStretch(1);
    body->addLayout(exportHeading);
    auto* checks = row(16);
    // Makes a box bound to one flag of the options through a pointer to member. This lambda
    // captures by reference and is good only within the constructor; the handler inside captures
    // `this` and `field` by value, because it runs later.
    const auto check = [&](const char* label, bool RecordingShareOptions::*field) {
        // The label is the design system's text, so it follows the appearance; the box carries its name.
        auto* box = new QCheckBox;
        box->setAccessibleName(QString::fromUtf8(label));
        QObject::connect(box, &QCheckBox::toggled, box, [this, field](bool value) {
            // The options are replaced as a whole: take the model's current ones, change a single
            // flag, hand them back. Starting from the current ones keeps the other flags and the
            // format as they are.
            RecordingShareOptions options = model_.options();
            options.*field = value;
            model_.setOptions(options);
        });
        auto* pair = row(6);
        pair->addWidget(box);
        pair->addWidget(text(label, 13, OrvanColor::textPrimary, 1));
        checks->addLayout(pair);
        // The order of these calls is the order of the values in render, which matches boxes and
        // flags by position.
        checks_.push_back(box);
        return box;
    };
    check("Speaker names", &RecordingShareOptions::speakerNames);
    check("Timestamps", &RecordingShareOptions::timestamps);
    translations_ = check("Translations", &RecordingShareOptions::translations);
    checks->addStretch(1);
    body->addLayout(checks);
    auto* exportRow = row(8);
    // The first callback tells which segment is chosen and the second takes a new choice. The ids
    // in the list must equal what toString gives for each format, or no segment would match the
    // current one.
    format_ = new ui::OrvanSegments({{"markdown", "Markdown"}, {"text", "Text"}, {"json", "JSON"}},
                                    {[this] { return std::string(toString(model_.options().format)); },
                                     [this](const std::string& value) {
                                         RecordingShareOptions options = model_.options();
                                         // Anything but "text" and "json" means Markdown, so a new
                                         // segment needs a branch here as well as an entry in the
                                         // list.
                                         options.format = value == "text"   ? RecordingShareOptions::Format::text
                                                          : value == "json" ? RecordingShareOptions::Format::json
                                                                            : RecordingShareOptions::Format::markdown;
                                         model_.setOptions(options);
                                     }});
    format_->setFixedWidth(220);
    exportRow->addWidget(format_);
    readingText_ = text(statusWords(copy, "export.reading"), 12, OrvanColor::textSecondary, 1);
    exportRow->addWidget(readingText_, 1);
    // In this panel copy_ is the button; the table of status texts, called copy_ in the other
    // views, is table_ here.
    copy_ = button(
        "Copy", OrvanButtonKind::secondary, 28, 13, [this] { model_.copyExport(); }, std::nullopt, "doc.on.doc");
    download_ = button(
        "Download", OrvanButtonKind::secondary, 28, 13, [this] { model_.download(); }, std::nullopt,
        "arrow.down.to.line");
    exportRow->addWidget(copy_);
    exportRow->addWidget(download_);
    body->addLayout(exportRow);
    error_ = text({}, 12, OrvanColor::madder);
    body->addWidget(error_);
    column->addLayout(body);
    addDialogShadow(*this, 0.35, 30, 16);

    // Placed after every widget exists, as render reaches all of them, the three boxes included.
    changed_ = model_.changed.observe([this] { render(); });
    render();
}

void ShareRecordingPanel::render() {
    const bool on = model_.linkOn();
    statusTitle_->setText(on ? "Public link on" : "Private");
    statusText_->setText(on ? "Anyone with the link can read the transcript."
                            : "Only people in your team can open this recording.");
    // The status words above follow linkOn, while the rows follow the reader's address. Copying
    // needs an address, so without one the create row is shown, whatever the status says.
    const bool reader = model_.readerURL().has_value();
    linkOnRow_->setVisible(reader);
    linkOffRow_->setVisible(!reader);
    create_->setEnabled(model_.canCreate());
    caption_->setText(model_.linksAllowed() ? "Allowed by your workspace"
                                            : "Your workspace doesn't allow public links");
    const RecordingShareOptions& options = model_.options();
    // One value for each box, in the order the constructor made them; a fourth box needs a fourth
    // value, since the loop runs over the boxes. Translations show as ticked only if they are
    // chosen and the recording has some.
    const bool values[] = {options.speakerNames, options.timestamps, options.translations && model_.hasTranslations()};
    for (std::size_t i = 0; i < checks_.size(); ++i) {
        auto* box = static_cast<QCheckBox*>(checks_[i]);
        // Blocked so that setChecked does not come back as a person's choice. With translations
        // chosen but none present, the box is shown unticked; an unblocked signal would store that
        // as false, whereas now the choice survives until there are translations.
        const bool blocked = box->blockSignals(true);
        box->setChecked(values[i]);
        box->blockSignals(blocked);
    }
    translations_->setEnabled(model_.hasTranslations());
    // The segments hold no choice of their own to set from here; refresh has them ask the model
    // through the callback given at construction.
    format_->refresh();
    readingText_->setVisible(model_.reading());
    // Copy and Download depend on the same condition, so both go on and off together.
    copy_->setEnabled(model_.canExport());
    download_->setEnabled(model_.canExport());
    error_->setText(q(model_.error().value_or("")));
    error_->setVisible(model_.error().has_value());
}

void ShareRecordingPanel::paintEvent(QPaintEvent*) {
    paintDialogPanel(*this, 14, ui::color(OrvanColor::panel, this), ui::color(OrvanColor::hairline, this));
}

}  // namespace orvan
