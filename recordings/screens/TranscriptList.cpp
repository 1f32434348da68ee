#include "recordings/screens/TranscriptList.h"

#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "recordings/library/TranscriptWindow.h"
#include "recordings/screens/PassageView.h"
#include "recordings/screens/RecordingsColors.h"
#include "recordings/screens/TranscriptModel.h"
#include "ui/design/LazyList.h"
#include "ui/design/MotionSettings.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace C = RecordingsColors;
namespace T = TranscriptModel;

TranscriptList::TranscriptList(RecordingsScreens& screens, Options options, QWidget* parent)
    : QWidget(parent), screens_(screens), options_(std::move(options)) {
    setObjectName("transcriptList");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* padded = new QVBoxLayout(content);
    padded->setContentsMargins(24, 16, 24, kBottomPadding);
    padded->setSpacing(0);
    ui::LazyList::Rows rows{.make = [this](std::size_t i) { return makeRow(i); },
                            .update = [this](QWidget* w, std::size_t i) { updateRow(w, i); },
                            .estimate =
                                [this](std::size_t i, int width) {
                                    // About 60 characters a line at 15 points over the text column.
                                    const std::size_t chars = i < segments_.size() ? segments_[i].text.size() : 0;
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
    draftLine->setContentsMargins(PassageView::kTextColumn, 18, 0, 0);
    draftText_ = new ui::TextView(QString(), italic, C::inkTertiary, 0, draftRow_);
    draftText_->setObjectName("draftText");
    draftLine->addWidget(draftText_);
    draftRow_->hide();
    padded->addWidget(draftRow_);
    padded->addStretch(1);
    scroll_->setWidget(content);
    content->setAutoFillBackground(false);  // the window's background shows through
    scroll_->viewport()->setAutoFillBackground(false);
    ui::applyThinScrollBar(scroll_);
    layout->addWidget(scroll_);
    // Moves of the bar by the person (not the list's own scrolls, nor a range that grew) come as actions; the
    // value they lead to is known once the action is done.
    connect(scroll_->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { scrolledByPerson(); }, Qt::QueuedConnection);
    });
    connect(scroll_->verticalScrollBar(), &QAbstractSlider::sliderReleased, this, [this] { scrolledByPerson(); });
}

void TranscriptList::scrolledByPerson() {
    // At the end: the newest passage whole in view (following leaves the padding under it out of view).
    const QScrollBar* bar = scroll_->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum() - kBottomPadding - 2;
    if (atEnd == options_.follow) return;
    options_.follow = atEnd;
    if (followChanged_) followChanged_(atEnd);
}

TranscriptList::~TranscriptList() = default;

const std::vector<std::string>& TranscriptList::keys() const { return list_->keys(); }

void TranscriptList::setWindow(const TranscriptWindow* window) {
    const long was = hasWindow_ ? static_cast<long>(segments_.size()) : -1;
    const long now = T::passageCount(window);
    // How many of the passages shown still stand unchanged at the start of the window's.
    std::size_t kept = 0;
    if (window && hasWindow_) {
        const std::vector<ServerSegment>& next = window->segments;
        while (kept < segments_.size() && kept < next.size() && segments_[kept] == next[kept]) ++kept;
    }
    if (seen_ && window && hasWindow_ && kept == segments_.size() && kept < window->segments.size()) {
        // Passages added at the end (a live transcript): the rows that stand stay as they are. A new speaker
        // comes after the ones known, so no passage shown changes colour.
        segments_.insert(segments_.end(), window->segments.begin() + static_cast<std::ptrdiff_t>(kept),
                         window->segments.end());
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
    const bool changed = !window ? hasWindow_
                                 : (!hasWindow_ || kept != segments_.size() || kept != window->segments.size() ||
                                    draft_ != window->live);
    if (changed || !seen_) {
        // The rows shown so far stay for the comparison; the window's are copied once.
        std::vector<ServerSegment> before = std::move(segments_);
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
    if (!first && now != was) scrollToNewest();
}

void TranscriptList::setShowTranslation(bool show) {
    if (options_.showTranslation == show) return;
    options_.showTranslation = show;
    applyRows(segments_, false);  // every passage shows anew
}

void TranscriptList::applyRows(const std::vector<ServerSegment>& before, bool sameSpeakers) {
    // The keys of passages that stand where they stood are kept; only the others are written.
    std::vector<std::string> keys;
    keys.reserve(segments_.size() + 1);
    const std::vector<std::string>& shown = list_->keys();
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const bool kept = i < before.size() && i < shown.size() && before[i].id == segments_[i].id;
        keys.push_back(kept ? shown[i] : segments_[i].id.uppercase());
    }
    showDraft();

    // A passage row is kept when its segment, the speakers' colours and the translation switch did not change.
    // The rows shown are the passages of `before` in order.
    const bool sameLook = sameSpeakers && shownTranslation_ == options_.showTranslation;
    list_->apply(keys, [&](std::size_t oldIndex, std::size_t newIndex) {
        return sameLook && oldIndex < before.size() && before[oldIndex] == segments_[newIndex];
    });
    shownTranslation_ = options_.showTranslation;
}

void TranscriptList::showDraft() {
    const bool draft = draftShown();
    draftText_->setText(draft ? ui::q(T::draftText(*draft_)) : QString());
    draftRow_->setVisible(draft);
}

bool TranscriptList::draftShown() const { return hasWindow_ && options_.live && draft_ && !draft_->hypothesis.empty(); }

QWidget* TranscriptList::makeRow(std::size_t index) {
    return new PassageView(screens_, segments_[index], speakers_, options_.showTranslation, options_.recordingID);
}

void TranscriptList::updateRow(QWidget* row, std::size_t index) {
    if (auto* passage = dynamic_cast<PassageView*>(row))
        passage->set(segments_[index], speakers_, options_.showTranslation);
}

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
    if (*target == T::kDraftKey) {
        scroll_->widget()->layout()->activate();
        scroll_->ensureWidgetVisible(draftRow_, 0, 0);
    } else {
        // Scrolled there, the rows around it are built and measured, which moves it: once more to where it went.
        for (int round = 0; round < 3; ++round) {
            const int before = bar->value();
            list_->ensureVisible(*target);
            if (bar->value() == before) break;
        }
    }
    const int to = bar->value();
    if (from == to || ui::MotionSettings::reduced() || !isVisible()) return;
    bar->setValue(from);
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(180);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace orvan
