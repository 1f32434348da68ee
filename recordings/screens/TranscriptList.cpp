#include "recordings/screens/TranscriptList.h"

#include <QCoreApplication>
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
#include "ui/qt/OnScreen.h"

namespace orvan {

namespace C = RecordingsColors;
namespace T = TranscriptModel;

TranscriptList::TranscriptList(RecordingsScreens& screens, Options options, QWidget* parent)
    : QWidget(parent), screens_(screens), options_(std::move(options)), model_(options_.showTranslation) {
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
                                    const auto& passages = model_.rows();
                                    const std::size_t chars = i < passages.size() ? passages[i].segment.text.size() : 0;
                                    const int perLine = std::max(20, (width - 88) / 8);
                                    return 24 * static_cast<int>(1 + chars / static_cast<std::size_t>(perLine));
                                }};
    // Rows far out of sight go: however long the transcript, about a screen's worth of passages stays built.
    list_ = new ui::LazyList(std::move(rows), {.spacing = 18, .letGo = true, .deferReach = true});
    list_->setAutoFillBackground(false);
    rowsWatch_ = model_.rows().observe([this] { list_->apply(model_.rows().keys(), model_.rows().lastDiff()); });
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
    onScreen_ = new ui::OnScreen(*this, [this] { seenChanged(); });
}

void TranscriptList::scrolledByPerson() {
    // At the end: the newest passage whole in view (following leaves the padding under it out of view).
    const QScrollBar* bar = scroll_->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum() - kBottomPadding - 2;
    if (atEnd == options_.follow) return;
    options_.follow = atEnd;
    if (followChanged_) followChanged_(atEnd);
}

TranscriptList::~TranscriptList() {
    delete onScreen_;  // first: the widget's own teardown hides it, which must not reach a list half gone
}

const std::vector<std::string>& TranscriptList::keys() const { return list_->keys(); }

void TranscriptList::setWindow(const TranscriptWindow* window) {
    const TranscriptListModel::Taken taken = model_.setWindow(window);  // the rows hear their own change
    if (taken.shown) showDraft();
    if (taken.countChanged) scrollToNewest();
}

void TranscriptList::showDraft() {
    // A live draft grows with every word heard until it becomes a passage, and laying it out again at each change
    // would cost more the longer it is: while nobody can see the list (its window covered or minimised) it waits.
    if (!onScreen_->seen()) {
        draftBehind_ = true;
        return;
    }
    draftBehind_ = false;
    const bool draft = draftShown();
    draftText_->setText(draft ? ui::q(T::draftText(*model_.draft())) : QString());
    draftRow_->setVisible(draft);
}

bool TranscriptList::draftShown() const {
    return model_.hasWindow() && options_.live && model_.draft() && !model_.draft()->hypothesis.empty();
}

QWidget* TranscriptList::makeRow(std::size_t index) {
    const TranscriptPassageRow& row = model_.rows()[index];
    return new PassageView(screens_, row.segment, model_.speakers(), row.showTranslation, options_.recordingID);
}

void TranscriptList::updateRow(QWidget* widget, std::size_t index) {
    const TranscriptPassageRow& row = model_.rows()[index];
    if (auto* passage = dynamic_cast<PassageView*>(widget))
        passage->set(row.segment, model_.speakers(), row.showTranslation);
}

void TranscriptList::seenChanged() {
    if (!onScreen_->seen() || !draftBehind_) return;
    showDraft();
    // The draft's new height reaches the list's layout and the scrolled content now, not in a later turn of the
    // loop: the first paint shows it laid out and followed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scrollToNewest(false);
}

void TranscriptList::scrollToNewest() { scrollToNewest(true); }

void TranscriptList::scrollToNewest(bool animated) {
    if (!options_.follow) return;
    ++scrollRequests_;
    std::optional<std::string> target;
    if (draftShown()) {
        target = T::kDraftKey;
    } else if (!model_.rows().keys().empty()) {
        target = model_.rows().keys().back();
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
    if (from == to || !animated || ui::MotionSettings::reduced() || !onScreen_->seen()) return;
    bar->setValue(from);
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(180);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace orvan
