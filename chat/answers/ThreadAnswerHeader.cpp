/*
 * Builds the header line above an answer: the mark, the name, and then either a pulsing state or a
 * quiet line of text. The constructor creates all the views once and hands its texts to `set`,
 * which later calls can use to switch between the two in place. Assistive technology meets one
 * element, the header itself, with the texts as its description.
 */
#include "chat/answers/ThreadAnswerHeader.h"

#include <QHBoxLayout>

#include "chat/answers/ThreadColor.h"
#include "chat/answers/ThreadMark.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

ThreadAnswerHeader::ThreadAnswerHeader(std::optional<QString> line, std::optional<QString> state, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("answerHeader"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Orvan"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new ThreadMark(20, this));
    auto* name = new ui::TextView(QStringLiteral("Orvan"), ui::font(12, QFont::DemiBold), ThreadColor::text, 1, this);
    ui::hideFromAccessibility(name);
    row->addWidget(name);
    // Holds the dot and the state text together, so one visibility change covers both.
    statePair_ = new QWidget(this);
    auto* pair = new QHBoxLayout(statePair_);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(5);
    dot_ = new ui::PulsingDot(ThreadColor::accentText, 6, true, statePair_);
    pair->addWidget(dot_, 0, Qt::AlignVCenter);
    state_ = new ui::TextView({}, ui::font(12), ThreadColor::textSecondary, 1, statePair_);
    state_->setObjectName(QStringLiteral("state"));
    pair->addWidget(state_);
    ui::hideFromAccessibility(statePair_);
    row->addWidget(statePair_);
    line_ = new ui::TextView({}, ui::font(12), ThreadColor::textSecondary, 1, this);
    line_->setObjectName(QStringLiteral("line"));
    ui::hideFromAccessibility(line_);
    row->addWidget(line_, 1);
    row->addStretch(0);
    set(std::move(line), std::move(state));
}

// Replaces both texts, so leaving one out clears it. A state wins over a line: with both given
// only the state shows, and a later call with just the line brings the line back. An empty string
// still counts as a state.
void ThreadAnswerHeader::set(std::optional<QString> line, std::optional<QString> state) {
    lineText_ = std::move(line);
    stateText_ = std::move(state);
    statePair_->setVisible(stateText_.has_value());
    if (stateText_) state_->setText(*stateText_);
    line_->setVisible(!stateText_ && lineText_);
    if (lineText_) line_->setText(*lineText_);
    // Comes after both texts are stored, because `value()` reads them.
    setAccessibleDescription(value());
}

QString ThreadAnswerHeader::value() const {
    if (stateText_) return *stateText_;
    if (lineText_) return *lineText_;
    return {};
}

}  // namespace orvan
