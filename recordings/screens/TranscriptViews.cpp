/*
 * Draws transcript passages, the scrolling list of them, a dashed note, and the live pane that
 * joins these with a header. Window data flows from the live model through the pane into the list,
 * which keeps its own copy of segments, speaker order and draft, and hands rows to a lazy list
 * that builds and updates them by index. Because rows read that copy, it has to be current before
 * the lazy list is told of a change. Whether the view follows the newest passage is held both in
 * the list's options and in the model: a person's scrolling reports from the first to the second,
 * and the follow button sets both.
 */
#include "recordings/screens/TranscriptViews.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/jobs/ClockText.h"
#include "core/jobs/CopyTable.h"
#include "recordings/screens/LiveTranscriptModel.h"
#include "recordings/screens/PassageActions.h"
#include "recordings/screens/RecorderTexts.h"
#include "recordings/screens/RecordingsColors.h"
#include "recordings/screens/RenamePrompt.h"
#include "recordings/screens/TranscriptModel.h"
#include "ui/design/Indicators.h"
#include "ui/design/InfoTip.h"
#include "ui/design/LazyList.h"
#include "ui/design/MenuLook.h"
#include "ui/design/MotionSettings.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/SelectableText.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace C = RecordingsColors;
namespace T = TranscriptModel;

namespace {

// The family is set after ui::font has made the font, replacing whatever family that chose; the
// style hint lets Qt pick another fixed-width face where no family of that name exists.
QFont monospaced(double points, QFont::Weight weight = QFont::Normal) {
    QFont font = ui::font(points, weight);
    font.setFamily("monospace");
    font.setStyleHint(QFont::Monospace);
    return font;
}

// The translation block: a 2-point rule over its leading edge.
class TranslationBlock : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The rule spans the whole height, so it grows with the translation. The block's layout starts
    // its texts 10 in from the left, which keeps them clear of these 2.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, 2, height()), ui::color(C::neutral12, this));
    }
};

// The rename alert: message, informative text, the name field and "Rename" (default) and "Cancel".
QDialog* makeRenameAlert(const std::string& name, QWidget* parent) {
    auto* alert = new RenamePrompt({.title = TranscriptTexts::renameSpeaker,
                                    .informative = TranscriptTexts::renameSpeakerNote,
                                    .name = ui::q(name)},
                                   parent);
    alert->setObjectName("renameSpeaker");
    // PassageView::askForSpeakerName finds the field by this very name when the alert is accepted;
    // with another name here the lookup gives null and nothing is renamed.
    alert->field()->setObjectName("speakerName");
    return alert;
}

}  // namespace

// ---- Passage ----

PassageView::PassageView(RecordingsScreens& screens, const ServerSegment& segment,
                         const std::vector<std::string>& speakers, bool showTranslation,
                         std::optional<UUID> recordingID, QWidget* parent)
    : QWidget(parent), actions_(screens, recordingID), segment_(segment) {
    // Set here only: set() leaves the object name alone, so it carries the id of the segment the
    // row was built with.
    setObjectName(ui::q("passage:" + segment.id.uppercase()));
    setAccessibleName(TranscriptTexts::passageActions);
    // A list holds thousands of these: the row places its few parts itself, without layouts or columns of
    // their own, and makes the translation block only for a passage that shows one.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without a layout, Qt asks the size policy whether height depends on width. Unless this is
    // set, a parent layout would not use heightForWidth() and wrapped text would get the wrong
    // height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The parts start with empty texts and a placeholder colour; the set() call at the end of the
    // constructor fills them in, so a new row and an updated one take the same path.
    speaker_ = new ui::TextView(QString(), ui::font(13, QFont::DemiBold), C::indigoInk, 1, this);
    speaker_->setObjectName("speaker");
    time_ = new ui::TextView(QString(), monospaced(11), C::inkTertiary, 1, this);
    time_->setObjectName("time");
    text_ = new ui::SelectableText(QString(), ui::font(15), C::ink, 4, this);
    text_->setObjectName("passageText");
    set(segment, speakers, showTranslation);
}

// Replaces everything the row shows. The colour comes from the speaker's position in `speakers`,
// so a row needs this call when that order changes even if its own segment did not.
void PassageView::set(const ServerSegment& segment, const std::vector<std::string>& speakers, bool showTranslation) {
    segment_ = segment;
    speaker_->setText(ui::q(T::speakerName(segment)));
    speaker_->setColor(T::speakerColor(segment, speakers));
    time_->setText(ui::q(formatClockShort(segment.startSeconds)));
    text_->setText(ui::q(T::passageText(segment)));
    const ServerTranslation* translation = T::shownTranslation(segment, showTranslation);
    // The block is built the first time a translation is to be shown and kept from then on. Later
    // calls hide or show it, so switching translations off and on does not build it again.
    if (translation && !translation_) {
        translation_ = new TranslationBlock(this);
        translation_->setObjectName("translation");
        auto* block = new QVBoxLayout(translation_);
        block->setContentsMargins(10, 6, 10, 6);
        block->setSpacing(2);
        QFont header = monospaced(10, QFont::Medium);
        header.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        translationHeader_ = new ui::TextView(QString(), header, C::inkTertiary, 1, translation_);
        translationHeader_->setObjectName("translationHeader");
        translationText_ = new ui::SelectableText(QString(), ui::font(13.5), C::inkSecondary, 3, translation_);
        translationText_->setObjectName("translationText");
        block->addWidget(translationHeader_);
        block->addWidget(translationText_);
    }
    if (translation_) {
        // Without a translation the old texts stay in the hidden block; they are overwritten
        // before it shows again.
        if (translation) {
            translationHeader_->setText(ui::q(T::translationHeader(translation->language)));
            translationText_->setText(ui::q(translation->text));
        }
        translation_->setVisible(translation != nullptr);
    }
    // Placing comes after the texts and the block's visibility are settled, since both decide the
    // heights. updateGeometry() then tells the parent that the row's own height may have changed.
    place();
    updateGeometry();
}

// The taller of two columns: speaker over time with a gap of 2, and text over translation with a
// gap of 6. With a speaker of 16, a time of 14, a text of 60 and a translation of 40, that is
// max(32, 106) = 106. place() uses the same gaps; change them together, or parts are cut off or
// leave a hole.
int PassageView::heightForWidth(int width) const {
    const int column = std::max(1, width - kTextColumn);
    const int left = speaker_->sizeHint().height() + 2 + time_->sizeHint().height();
    int right = text_->heightForWidth(column);
    // isHidden() rather than isVisible(): a child counts as not visible until its parents are on
    // screen, so a row measured before it is shown would leave out its translation.
    if (translation_ && !translation_->isHidden()) right += 6 + translation_->heightForWidth(column);
    return std::max(left, right);
}

QSize PassageView::sizeHint() const {
    // Before the row has been given a useful width, 400 stands in, so that the hint's height is
    // not that of text squeezed into a column of one.
    const int width = this->width() > kTextColumn ? this->width() : 400;
    return {width, heightForWidth(width)};
}

// Sets the geometry of each part by hand from the present width. The text column is never narrower
// than 1, even when the row is narrower than the space before the column.
void PassageView::place() {
    const int speakerHeight = speaker_->sizeHint().height();
    speaker_->setGeometry(0, 0, 76, speakerHeight);
    time_->setGeometry(0, speakerHeight + 2, 76, time_->sizeHint().height());
    const int column = std::max(1, width() - kTextColumn);
    const int textHeight = text_->heightForWidth(column);
    text_->setGeometry(kTextColumn, 0, column, textHeight);
    if (translation_ && !translation_->isHidden())
        translation_->setGeometry(kTextColumn, textHeight + 6, column, translation_->heightForWidth(column));
}

void PassageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool PassageView::event(QEvent* event) {
    // A part asked for another size (the row has no layout, so the request comes here): placed again, and the
    // list measures the row.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

// Builds the menu from the segment as it is now; which items appear is fixed at this point. The
// handlers read segment_ when triggered, so they act on the passage the row holds by then. The
// menu is a child of the row and goes with it if nothing deletes it sooner.
QMenu* PassageView::makeMenu() {
    auto* menu = new QMenu(this);
    ui::followAppearance(menu, this);
    const T::PassageMenu items = actions_.menu(segment_);
    if (items.play) {
        QAction* play = menu->addAction(ui::q(*items.play));
        connect(play, &QAction::triggered, this, [this] { actions_.play(segment_); });
    }
    connect(menu->addAction(TranscriptTexts::copy), &QAction::triggered, this, [this] { copyText(); });
    if (items.rename) {
        connect(menu->addAction(TranscriptTexts::renameSpeakerItem), &QAction::triggered, this,
                [this] { askForSpeakerName(); });
    }
    return menu;
}

void PassageView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu();
    // popup() returns at once, so the menu must outlive this method; the attribute deletes it when
    // it closes. Otherwise each right click would leave one more menu on the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void PassageView::copyText() { actions_.copy(segment_); }

// Opens the alert with the present speaker name, or an empty field for a passage without one.
// While alert_ is set, a second request does nothing, so two alerts never stand over one passage.
void PassageView::askForSpeakerName() {
    if (alert_) return;
    alert_ = makeRenameAlert(segment_.speaker.value_or(""), this);
    // open() does not wait for an answer, so the name is read in this handler, when the person
    // accepts. Cancel does not reach it.
    connect(alert_, &QDialog::accepted, this, [this] {
        if (auto* field = alert_ ? alert_->findChild<QLineEdit*>("speakerName") : nullptr)
            renameTo(field->text().toStdString());
    });
    alert_->open();
}

void PassageView::renameTo(const std::string& field) { actions_.renameSpeaker(segment_, field); }

// ---- List ----

TranscriptList::TranscriptList(RecordingsScreens& screens, Options options, QWidget* parent)
    : QWidget(parent), screens_(screens), options_(std::move(options)) {
    setObjectName("transcriptList");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so passages wrap to it; with the horizontal bar
    // switched off, anything wider could not be reached by a bar.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* padded = new QVBoxLayout(content);
    padded->setContentsMargins(24, 16, 24, kBottomPadding);
    padded->setSpacing(0);
    // The callbacks take an index into segments_, so segments_ and speakers_ must already describe
    // the new rows when list_ is told to apply or append.
    ui::LazyList::Rows rows{.make = [this](std::size_t i) { return makeRow(i); },
                            .update = [this](QWidget* w, std::size_t i) { updateRow(w, i); },
                            .estimate =
                                [this](std::size_t i, int width) {
                                    // About 60 characters a line at 15 points over the text column.
                                    const std::size_t chars = i < segments_.size() ? segments_[i].text.size() : 0;
                                    // The estimate counts bytes of UTF-8, not characters. At width
                                    // 568 a line holds (568 - 88) / 8 = 60, so 150 bytes give 24 *
                                    // (1 + 2) = 72. The floor of 20 keeps the divisor positive for
                                    // very narrow widths.
                                    const int perLine = std::max(20, (width - 88) / 8);
                                    return 24 * static_cast<int>(1 + chars / static_cast<std::size_t>(perLine));
                                }};
    // Rows far out of sight go: however long the transcript, about a screen's worth of passages stays built.
    list_ = new ui::LazyList(std::move(rows), {.spacing = 18, .letGo = true, .deferReach = true});
    list_->setAutoFillBackground(false);
    padded->addWidget(list_);
    // The draft line stands under the passages, outside the list: passages arriving are rows added at its end.
    QFont italic = ui::font(15);
    italic.setItalic(true);
    draftRow_ = new QWidget(content);
    draftRow_->setObjectName("draft");
    auto* draftLine = new QHBoxLayout(draftRow_);
    // The left margin lines the draft up with the passage texts, and the 18 above it equals the
    // list's spacing, so it reads as the next passage.
    draftLine->setContentsMargins(PassageView::kTextColumn, 18, 0, 0);
    draftText_ = new ui::TextView(QString(), italic, C::inkTertiary, 0, draftRow_);
    draftText_->setObjectName("draftText");
    draftLine->addWidget(draftText_);
    draftRow_->hide();
    padded->addWidget(draftRow_);
    padded->addStretch(1);
    scroll_->setWidget(content);
    // This has to follow setWidget(), which turns the content's background fill on.
    content->setAutoFillBackground(false);  // the window's background shows through
    scroll_->viewport()->setAutoFillBackground(false);
    ui::applyThinScrollBar(scroll_);
    layout->addWidget(scroll_);
    // Moves of the bar by the person (not the list's own scrolls, nor a range that grew) come as actions; the
    // value they lead to is known once the action is done.
    connect(scroll_->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        // Queued with this list as context, so the call runs after the bar has taken its new value
        // and is dropped if the list is gone by then.
        QMetaObject::invokeMethod(
            this, [this] { scrolledByPerson(); }, Qt::QueuedConnection);
    });
    connect(scroll_->verticalScrollBar(), &QAbstractSlider::sliderReleased, this, [this] { scrolledByPerson(); });
}

void TranscriptList::scrolledByPerson() {
    // At the end: the newest passage whole in view (following leaves the padding under it out of view).
    const QScrollBar* bar = scroll_->verticalScrollBar();
    // A short transcript that needs no scrolling has value and maximum both 0 and so counts as
    // being at the end.
    const bool atEnd = bar->value() >= bar->maximum() - kBottomPadding - 2;
    // Only a change is passed on; scrolling about in the middle or staying at the end tells the
    // listener nothing.
    if (atEnd == options_.follow) return;
    options_.follow = atEnd;
    if (followChanged_) followChanged_(atEnd);
}

TranscriptList::~TranscriptList() = default;

const std::vector<std::string>& TranscriptList::keys() const { return list_->keys(); }

// Takes a new state of the transcript, or null for none. Passages merely added at the end go to
// the list as an append; any other change goes through applyRows(), which compares old rows with
// new. The view scrolls only when the number of passages changed, so a draft that grows or a
// corrected word leaves the position alone.
void TranscriptList::setWindow(const TranscriptWindow* window) {
    // -1 stands for no window, as in passageCount(), so going from no window to an empty one (-1
    // to 0) still counts as a change.
    const long was = hasWindow_ ? static_cast<long>(segments_.size()) : -1;
    const long now = T::passageCount(window);
    // How many of the passages shown still stand unchanged at the start of the window's.
    std::size_t kept = 0;
    // Counts the unchanged start. Shown A, B, C against A, B, C, D gives 3, the full length shown,
    // so D is an append. With B corrected it gives 1, and the rows have to be compared.
    if (window && hasWindow_) {
        const std::vector<ServerSegment>& next = window->segments;
        while (kept < segments_.size() && kept < next.size() && segments_[kept] == next[kept]) ++kept;
    }
    if (seen_ && window && hasWindow_ && kept == segments_.size() && kept < window->segments.size()) {
        // Passages added at the end (a live transcript): the rows that stand stay as they are. A new speaker
        // comes after the ones known, so no passage shown changes colour.
        segments_.insert(segments_.end(), window->segments.begin() + static_cast<std::ptrdiff_t>(kept),
                         window->segments.end());
        // Must come after the insert and before the append: it reads the new segments from `kept`
        // on, and the rows built for them take their colours from this order.
        T::extendSpeakerOrder(speakers_, segments_, kept);
        draft_ = window->live;
        std::vector<std::string> added;
        added.reserve(segments_.size() - kept);
        for (std::size_t i = kept; i < segments_.size(); ++i) added.push_back(segments_[i].id.uppercase());
        showDraft();
        list_->append(added);
        scrollToNewest();
        return;
    }
    // With a window on both sides, nothing has changed when the equal start covers both lists
    // whole and the draft is the same. The very first call goes on regardless, so that the rows
    // and the draft line are set up once.
    const bool changed = !window ? hasWindow_
                                 : (!hasWindow_ || kept != segments_.size() || kept != window->segments.size() ||
                                    draft_ != window->live);
    if (changed || !seen_) {
        // The rows shown so far stay for the comparison; the window's are copied once.
        std::vector<ServerSegment> before = std::move(segments_);
        // Equal orders mean equal colours, as a colour depends only on the position in this list.
        // If Ana, Bo becomes Bo, Ana, both colours move and the rows cannot be kept as they are.
        const std::vector<std::string> speakersBefore = std::move(speakers_);
        hasWindow_ = window != nullptr;
        if (window) {
            segments_ = window->segments;
            draft_ = window->live;
        } else {
            segments_.clear();
            draft_.reset();
        }
        speakers_ = T::speakerOrder(segments_);
        applyRows(before, speakersBefore == speakers_);
    }
    const bool first = !seen_;
    seen_ = true;
    // The first call never scrolls, whether or not it brought a window; it only gives later calls
    // something to compare with.
    if (!first && now != was) scrollToNewest();
}

void TranscriptList::setShowTranslation(bool show) {
    if (options_.showTranslation == show) return;
    options_.showTranslation = show;
    // segments_ serves as both the old and the new state here. That works because applyRows() only
    // reads them, and each key is then found unchanged in its place.
    applyRows(segments_, false);  // every passage shows anew
}

// Brings the list in line with segments_, given the passages shown until now. segments_, speakers_
// and draft_ must already hold the new state. `before` has to match the rows on screen in order,
// since old row numbers are looked up in it.
void TranscriptList::applyRows(const std::vector<ServerSegment>& before, bool sameSpeakers) {
    // The keys of passages that stand where they stood are kept; only the others are written.
    std::vector<std::string> keys;
    keys.reserve(segments_.size() + 1);
    const std::vector<std::string>& shown = list_->keys();
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        // Reusing a key saves formatting the id again. A passage that has moved is formatted
        // afresh and gets the same key as before, so only the work differs, not the result.
        const bool kept = i < before.size() && i < shown.size() && before[i].id == segments_[i].id;
        keys.push_back(kept ? shown[i] : segments_[i].id.uppercase());
    }
    showDraft();

    // A passage row is kept when its segment, the speakers' colours and the translation switch did not change.
    // The rows shown are the passages of `before` in order.
    const bool sameLook = sameSpeakers && shownTranslation_ == options_.showTranslation;
    // The answer says whether an old row can stay untouched as the new one. A matching id is not
    // enough: the whole segment is compared, so a corrected text makes the row update.
    list_->apply(keys, [&](std::size_t oldIndex, std::size_t newIndex) {
        return sameLook && oldIndex < before.size() && before[oldIndex] == segments_[newIndex];
    });
    // Recorded only after apply(), whose comparison needs the switch the standing rows were drawn
    // with.
    shownTranslation_ = options_.showTranslation;
}

void TranscriptList::showDraft() {
    const bool draft = draftShown();
    draftText_->setText(draft ? ui::q(T::draftText(*draft_)) : QString());
    draftRow_->setVisible(draft);
}

// The same rule as TranscriptModel::draftShown, asked of the list's own copy of the draft. A draft
// without tokens does not show, nor does any draft in a list that is not live.
bool TranscriptList::draftShown() const { return hasWindow_ && options_.live && draft_ && !draft_->hypothesis.empty(); }

QWidget* TranscriptList::makeRow(std::size_t index) {
    return new PassageView(screens_, segments_[index], speakers_, options_.showTranslation, options_.recordingID);
}

void TranscriptList::updateRow(QWidget* row, std::size_t index) {
    if (auto* passage = dynamic_cast<PassageView*>(row))
        passage->set(segments_[index], speakers_, options_.showTranslation);
}

// Does nothing unless the list follows. The target is the draft line while it shows, else the last
// passage; an empty list has none. The end position is found by really scrolling there, then the
// bar is put back and moved over smoothly.
void TranscriptList::scrollToNewest() {
    if (!options_.follow) return;
    ++scrollRequests_;
    std::optional<std::string> target;
    if (draftShown()) {
        target = T::kDraftKey;
    } else if (!segments_.empty()) {
        target = segments_.back().id.uppercase();
    }
    lastTarget_ = target;
    if (!target) return;
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int from = bar->value();
    // The draft key cannot be mistaken for a passage, whose key is an upper-case UUID.
    if (*target == T::kDraftKey) {
        // A draft line shown or refilled just now still has its old geometry; activating the
        // layout places it first, so the scroll aims at where it really stands.
        scroll_->widget()->layout()->activate();
        scroll_->ensureWidgetVisible(draftRow_, 0, 0);
    } else {
        // Scrolled there, the rows around it are built and measured, which moves it: once more to where it went.
        for (int round = 0; round < 3; ++round) {
            // Stops as soon as a round leaves the bar where it was, and after three rounds at the
            // latest, so heights that keep shifting cannot hold it here.
            const int before = bar->value();
            list_->ensureVisible(*target);
            if (bar->value() == before) break;
        }
    }
    const int to = bar->value();
    // With reduced motion, or while the list is off screen, the bar simply stays at the end
    // position it has already reached.
    if (from == to || ui::MotionSettings::reduced() || !isVisible()) return;
    bar->setValue(from);
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(180);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(from);
    animation->setEndValue(to);
    // The animation sets the bar's value directly, which does not raise actionTriggered, so its
    // steps are not taken for the person scrolling and do not end following.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Dashed note ----

DashedNote::DashedNote(const std::string& symbol, const std::string& text, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    row->addWidget(new ui::SymbolView(ui::q(symbol), 13, C::inkTertiary, QSize(16, 16), this), 0, Qt::AlignVCenter);
    text_ = new ui::TextView(ui::q(text), ui::font(13), C::inkSecondary, 0, this);
    row->addWidget(text_, 1);
}

void DashedNote::setText(const std::string& text) { text_->setText(ui::q(text)); }

QString DashedNote::text() const { return text_->text(); }

void DashedNote::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on its path. Moving the box in by half keeps the border inside the
    // widget: at 200 by 40 it runs from 0.5 to 199.5 and from 0.5 to 39.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    painter.fillPath(path, ui::color(C::neutral6, this));
    QPen pen(ui::color(C::neutral12, this), 1);
    // Dash lengths count in pen widths; with a pen of 1 that is 4 drawn and 3 left open. A wider
    // pen would stretch both.
    pen.setDashPattern({4, 3});
    painter.setPen(pen);
    painter.drawPath(path);
}

// ---- Live pane ----

LiveTranscriptPane::LiveTranscriptPane(RecordingsScreens& screens, const RecordingManifest& recording, QWidget* parent)
    : LiveTranscriptPane(
          screens,
          std::make_unique<LiveTranscriptModel>(
              recording,
              LiveTranscriptModel::Options{
                  .model = screens.model, .main = screens.main, .copy = [&screens] { return screensCopy(screens); }}),
          parent) {}

// Shows a model owned elsewhere. The pane keeps a reference and still calls it in its destructor,
// so the model must outlive the pane.
LiveTranscriptPane::LiveTranscriptPane(RecordingsScreens& screens, LiveTranscriptModel& model, QWidget* parent)
    : LiveTranscriptPane(screens, std::unique_ptr<LiveTranscriptModel>(), parent, &model) {}

// The constructor both others end in. Either `owned` or `model` must be given, as model_ is bound
// to one of them; owned_ has to be initialised before model_, which means declared before it in
// the class.
LiveTranscriptPane::LiveTranscriptPane(RecordingsScreens& screens, std::unique_ptr<LiveTranscriptModel> owned,
                                       QWidget* parent, LiveTranscriptModel* model)
    : QWidget(parent), owned_(std::move(owned)), model_(model ? *model : *owned_) {
    setObjectName("liveTranscript");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(44);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);
    row->addWidget(new ui::TextView(TranscriptTexts::liveTranscript, ui::font(13, QFont::DemiBold), C::ink, 1, header));
    row->addWidget(
        new ui::InfoTip(TranscriptTexts::aboutLiveTranscript, TranscriptTexts::liveTranscriptTip, 24, header));
    speakers_ = new ui::TextView(QString(), ui::font(13), C::inkTertiary, 1, header);
    speakers_->setObjectName("speakersSoFar");
    row->addWidget(speakers_);
    row->addStretch(1);
    translate_ = new ui::OrvanButton(TranscriptTexts::showTranslation, "translate",
                                     {.kind = OrvanButtonKind::quiet, .height = 28, .fontSize = 12}, header);
    translate_->setObjectName("showTranslation");
    connect(translate_, &QPushButton::clicked, this, [this] { toggleTranslation(); });
    row->addWidget(translate_);
    translationOn_ =
        new ui::OrvanTag({.text = TranscriptTexts::translationOn, .tone = OrvanTone::indigo, .small = true}, header);
    translationOn_->setObjectName("translationOn");
    row->addWidget(translationOn_);
    followButton_ = new ui::OrvanButton(TranscriptTexts::followLive,
                                        {.kind = OrvanButtonKind::quiet, .height = 28, .fontSize = 12}, header);
    followButton_->setObjectName("followLive");
    connect(followButton_, &QPushButton::clicked, this, [this] { followLive(); });
    row->addWidget(followButton_);
    column->addWidget(header);
    column->addWidget(new ui::Rule(C::neutral6, this));

    offlineBody_ = new QWidget(this);
    auto* offline = new QVBoxLayout(offlineBody_);
    offline->setContentsMargins(24, 0, 24, 14);
    offline->addStretch(1);
    auto* offlineNote = new DashedNote("wifi.slash", TranscriptTexts::offlineNote, offlineBody_);
    offlineNote->setObjectName("offlineNote");
    offline->addWidget(offlineNote);
    offline->addStretch(1);
    column->addWidget(offlineBody_, 1);

    liveBody_ = new QWidget(this);
    auto* live = new QVBoxLayout(liveBody_);
    live->setContentsMargins(0, 0, 0, 0);
    live->setSpacing(0);
    list_ = new TranscriptList(screens, {.showTranslation = true, .follow = true, .live = true}, liveBody_);
    // Scrolling away from the end or back to it reaches the model here, which keeps its follow
    // state equal to the list's.
    list_->onFollowChanged([this](bool following) { model_.setFollowsLive(following); });
    live->addWidget(list_, 1);
    waiting_ = new DashedNote("hourglass", "", liveBody_);
    waiting_->setObjectName("waitingNote");
    auto* waitingRow = new QVBoxLayout;
    waitingRow->setContentsMargins(24, 0, 24, 14);
    waitingRow->addWidget(waiting_);
    live->addLayout(waitingRow);
    column->addWidget(liveBody_, 1);

    // The model asks this whenever it needs to know if the pane can be seen. The function holds
    // `this`, so the destructor takes it back.
    model_.setOnScreen([this] { return isVisible(); });
    watches_.push_back(model_.look().observe([this] { showLook(); }));
    watches_.push_back(model_.windowChanged().observe([this] { showWindow(); }));
    // Called once by hand so that the widgets start from the model's present state; from here on
    // the two watches repeat these calls on changes.
    showLook();
    showWindow();
}

// A model passed in from outside lives on, so it must not keep the function that holds this pane.
// hidden() is called here because ~QWidget no longer reaches this class's hideEvent(). For a pane
// hidden before, that makes a second call in a row, which the model has to bear.
LiveTranscriptPane::~LiveTranscriptPane() {
    model_.setOnScreen(nullptr);
    model_.hidden();
}

bool LiveTranscriptPane::showTranslation() const { return model_.look().get().showTranslation; }

bool LiveTranscriptPane::followsLive() const { return model_.followsLive(); }

bool LiveTranscriptPane::following() const { return model_.following(); }

void LiveTranscriptPane::setRecording(const RecordingManifest& recording) { model_.setRecording(recording); }

void LiveTranscriptPane::followLive() {
    // Following is switched on first, as scrollToNewest() returns at once without it. The model is
    // told separately, since this does not pass through the person's scrolling.
    list_->setFollow(true);
    list_->scrollToNewest();
    model_.setFollowsLive(true);
}

void LiveTranscriptPane::toggleTranslation() { model_.toggleTranslation(); }

// Copies the model's look onto the header and the bodies. Exactly one of the offline and live
// bodies is switched on. A text is replaced only when there is a new one; an absent one just hides
// its widget, which keeps the old words.
void LiveTranscriptPane::showLook() {
    const LiveTranscriptLook& look = model_.look().get();
    speakers_->setVisible(look.speakersSoFar.has_value());
    if (look.speakersSoFar) speakers_->setText(ui::q(*look.speakersSoFar));
    translate_->setVisible(look.translate);
    translationOn_->setVisible(look.translationOn);
    followButton_->setVisible(look.followLive);
    offlineBody_->setVisible(look.offline);
    liveBody_->setVisible(!look.offline);
    waiting_->setVisible(look.waiting.has_value());
    if (look.waiting) waiting_->setText(*look.waiting);
}

void LiveTranscriptPane::showWindow() {
    // The switch goes before the window, so passages that arrive with it are built with the right
    // translation setting and not built once and then changed. The list is updated even while the
    // offline note covers for it, so it is current when it returns.
    list_->setShowTranslation(model_.look().get().showTranslation);
    list_->setWindow(model_.window());
}

void LiveTranscriptPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.shown();
}

void LiveTranscriptPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_.hidden();
}

}  // namespace orvan
