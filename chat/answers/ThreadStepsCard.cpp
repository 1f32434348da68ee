/*
 * Shows a running turn's steps as rows above a fixed note, and draws the strip that closes the
 * thread's column. A new list of steps goes into the keyed `steps_`, whose observer hands the diff
 * to the row stack. The stack then makes rows or refreshes kept ones, each from a step's text and
 * its under-way flag. That flag alone decides between the dot and the tick, while the text alone
 * decides the kind icon.
 */
#include "chat/answers/ThreadStepsCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "chat/answers/ThreadColor.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/RowStack.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

class StepRow final : public QWidget {
public:
    explicit StepRow(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // The dot and the tick share one column, so that the texts line up.
        auto* status = new QWidget(this);
        // Rounded up to whole pixels so that the tick's symbol box is not cut. Dot and tick both
        // sit in this fixed square, so swapping them does not shift the text.
        const int side = static_cast<int>(std::ceil(ui::symbolBoxSize(9)));
        status->setFixedSize(side, side);
        auto* stack = new QHBoxLayout(status);
        stack->setContentsMargins(0, 0, 0, 0);
        dot_ = new ui::PulsingDot(ThreadColor::accentText, 6, true, status);
        dot_->setObjectName(QStringLiteral("underWay"));
        stack->addWidget(dot_, 0, Qt::AlignCenter);
        check_ =
            new ui::SymbolView(QStringLiteral("checkmark"), 9, ThreadColor::successText, QSize(side, side), status);
        check_->setObjectName(QStringLiteral("done"));
        stack->addWidget(check_, 0, Qt::AlignCenter);
        row->addWidget(status, 0, Qt::AlignVCenter);
        kind_ =
            new ui::SymbolView(QStringLiteral("magnifyingglass"), 11, ThreadColor::icon, ui::symbolBoxSize(11), this);
        kind_->setObjectName(QStringLiteral("kind"));
        row->addWidget(kind_, 0, Qt::AlignVCenter);
        text_ = new ui::TextView({}, ui::font(13), ThreadColor::text, 2, this);
        row->addWidget(text_, 1);
        // The parts are hidden from assistive technology because the row speaks for them: `set`
        // puts the step's text and state on the row itself.
        for (QWidget* part : {static_cast<QWidget*>(dot_), static_cast<QWidget*>(check_), static_cast<QWidget*>(kind_),
                              static_cast<QWidget*>(text_)})
            ui::hideFromAccessibility(part);
    }
    // Exactly one of dot and tick is shown, and the hidden one takes no room in the layout, so the
    // other stays centred. With the steps "Searching A" and "Reading B", the first gets a tick and
    // a magnifying glass, the second the dot and a document. When a third arrives, the second row
    // is set again with `last` false and turns to a tick.
    void set(const std::string& step, bool last) {
        dot_->setVisible(last);
        check_->setVisible(!last);
        kind_->setSymbol(QString::fromUtf8(ThreadStepsCard::kindSymbol(step)));
        text_->setText(ui::q(step));
        setAccessibleName(ui::q(step));
        // An under-way step gets an empty description, which also clears a "Done" left from an
        // earlier value of the row.
        setAccessibleDescription(last ? QString() : QStringLiteral("Done"));
    }

private:
    ui::PulsingDot* dot_;
    ui::SymbolView* check_;
    ui::SymbolView* kind_;
    ui::TextView* text_;
};

}  // namespace

// Tests the bare prefix, with no space required after it, so "Readings" would count as a page read
// too. An empty step falls to the magnifying glass. The result is a string literal, so callers
// need not copy or free it.
const char* ThreadStepsCard::kindSymbol(const std::string& step) {
    return step.starts_with("Reading") ? "doc.text" : "magnifyingglass";
}

ThreadStepsCard::ThreadStepsCard(std::vector<std::string> steps, QWidget* parent) : ThreadCardGround(parent) {
    setObjectName(QStringLiteral("stepsCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    rows_ = new ui::RowStack(this);
    rows_->column()->setSpacing(8);
    column->addWidget(rows_);
    auto* note =
        new ui::TextView(QString::fromUtf8(ThreadStepsCard::note), ui::font(11.5), ThreadColor::textSecondary, 0, this);
    note->setObjectName(QStringLiteral("note"));
    column->addWidget(note);
    // The observer needs `rows_`, and `setSteps` below needs the observer: in another order the
    // first steps would get no rows.
    watch_ = steps_.rows().observe([this] { applySteps(steps_.rows().lastDiff()); });
    setSteps(std::move(steps));
}

void ThreadStepsCard::setSteps(std::vector<std::string> steps) {
    steps_.set(std::move(steps));
    // Without steps the stack is hidden, not just empty, so the column drops its spacing as well
    // and the note stands alone between the card's margins.
    rows_->setVisible(steps_.rows().size() > 0);
}

// Kept rows must be set again even when their text is the same, since appending a step changes the
// under-way flag of the one before it. A new `StepRow` starts blank, so the making callback fills
// it at once.
void ThreadStepsCard::applySteps(const ui::RowDiff& diff) {
    const ui::KeyedRows<ThreadStepRows::Step>& steps = steps_.rows();
    rows_->apply(
        steps.keys(), diff,
        [&](std::size_t i) -> QWidget* {
            auto* row = new StepRow(rows_);
            row->set(steps[i].text, steps[i].underWay);
            return row;
        },
        [&](QWidget* row, std::size_t i) { static_cast<StepRow*>(row)->set(steps[i].text, steps[i].underWay); });
}

ThreadFooter::ThreadFooter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("threadFooter"));
    setFixedHeight(38);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Pure decoration, so assistive technology passes over it.
    ui::hideFromAccessibility(this);
}

void ThreadFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills only the top row, one unit high across the current width; the rest of the strip is
    // left unpainted and shows what lies behind it.
    painter.fillRect(QRectF(0, 0, width(), 1), ui::color(ThreadColor::hairline, this));
}

}  // namespace orvan
