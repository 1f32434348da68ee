/*
 * Shows a running research job as a card of three steps, a progress bar, a note and a cancel
 * button. Static functions turn the model into texts and numbers; refresh writes what depends on
 * the model, and tick writes what depends on the time. setModel leads to refresh, which ends in
 * tick, and a one-second timer repeats tick between showEvent and hideEvent. The cancel button
 * just calls back: the card changes when a new model arrives.
 */
#include "chat/answers/ThreadResearchCard.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "base/async/RepeatingTimer.h"
#include "chat/answers/RowButton.h"
#include "chat/answers/ThreadColor.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

using Step = ThreadResearchCard::Step;
using Mark = ThreadResearchCard::Mark;

// Scales the colour's own alpha instead of replacing it: a colour at 0.5 scaled by 0.10 ends at
// 0.05.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

// The status mark of a step row: a tick, a pulsing dot or an empty ring.
class StatusMark final : public QWidget {
public:
    // The tick sits in the layout, while the dot is placed by hand because it comes and goes.
    explicit StatusMark(QWidget* parent) : QWidget(parent) {
        setFixedSize(13, 13);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        check_ = new ui::SymbolView(QStringLiteral("checkmark"), 9, ThreadColor::successText, QSize(13, 13), this);
        layout->addWidget(check_, 0, Qt::AlignCenter);
    }
    // Brings the mark to the given state and can be called again with the same values. An existing
    // dot is kept while waiting stays the same, so a refresh doesn't restart its pulse; its colour
    // is fixed when it is built, so a change of waiting needs a new dot.
    void set(Mark mark, bool waiting) {
        mark_ = mark;
        check_->setVisible(mark == Mark::done);
        const ColorRef dotColor = waiting ? ThreadColor::warningText : ThreadColor::accentTextStrong;
        if (mark == Mark::active && (!dot_ || waiting != dotWaiting_)) {
            delete dot_;
            dot_ = new ui::PulsingDot(dotColor, 7, true, this);
            // A dot of 7 in a box of 13 leaves 3 on each side.
            dot_->setGeometry(3, 3, 7, 7);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            dot_->show();
            dotWaiting_ = waiting;
        } else if (mark != Mark::active && dot_) {
            delete dot_;
            dot_ = nullptr;
        }
        // The ring is painted by this widget, so a change to or from none needs a repaint.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The other two marks are child widgets and draw themselves.
        if (mark_ != Mark::none) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::color(OrvanColor::textFaint, this), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The circle is centred at 6.5. With half the 1.5 pen outside it, the ring reaches from 3
        // to 10, the same extent as the dot.
        painter.drawEllipse(QRectF(3.75, 3.75, 5.5, 5.5));
    }

private:
    Mark mark_ = Mark::none;
    ui::SymbolView* check_;
    ui::PulsingDot* dot_ = nullptr;
    bool dotWaiting_ = false;
};

// One step as a single item for assistive technology: the parts are hidden from it, and the row
// carries the line as its name and the value ("Done", "Now" or "Waiting") as its description. The
// value is not drawn.
class StepRowView final : public QWidget {
public:
    explicit StepRowView(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        mark_ = new StatusMark(this);
        row->addWidget(mark_);
        symbol_ = new ui::SymbolView(QStringLiteral("hourglass"), 11, ThreadColor::icon, ui::symbolBoxSize(11), this);
        row->addWidget(symbol_);
        line_ = new ui::TextView({}, ui::font(12.5), ThreadColor::text, 1, this);
        row->addWidget(line_, 1);
        for (QWidget* part :
             {static_cast<QWidget*>(mark_), static_cast<QWidget*>(symbol_), static_cast<QWidget*>(line_)})
            ui::hideFromAccessibility(part);
    }
    // Replaces the placeholder symbol and the empty line from the constructor; the card's refresh
    // calls it for each row.
    void set(const ThreadResearchCard::Row& row, bool waiting) {
        mark_->set(row.mark, waiting);
        symbol_->setSymbol(ui::q(row.symbol));
        line_->setText(ui::q(row.line));
        line_->setColor(row.strongLine ? ThreadColor::text : ThreadColor::textSecondary);
        setAccessibleName(ui::q(row.line));
        setAccessibleDescription(ui::q(row.value));
    }

private:
    StatusMark* mark_;
    ui::SymbolView* symbol_;
    ui::TextView* line_;
};

// The header's tile: the flask on accent blue at 35 %.
class FlaskTile final : public QWidget {
public:
    explicit FlaskTile(QWidget* parent) : QWidget(parent) {
        setFixedSize(24, 24);
        ui::hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::paintBox(painter, rect(), {.fill = withAlpha(ui::color(ThreadColor::accent, this), 0.35), .radius = 7});
        ui::drawSymbol(painter, "flask", QRectF(rect()), 12, ui::color(ThreadColor::accentTextStrong, this));
    }
};

}  // namespace

// Derives one row from the model alone. Index 0 is the queue, 1 the run, and any other index the
// report. With the step at running, the three rows are done, active and none, and the active one
// reads "Now", or "Waiting" when the model waits.
ThreadResearchCard::Row ThreadResearchCard::row(const Model& model, int index) {
    const auto value = [&](Mark mark) -> std::string {
        if (mark == Mark::done) return "Done";
        if (mark == Mark::active) return model.waiting ? "Waiting" : "Now";
        return "";
    };
    Row out{};
    if (index == 0) {
        // Any step other than queued means that the queue is behind us.
        const Mark mark = model.step == Step::queued ? Mark::active : Mark::done;
        out = {"hourglass", "Queued", mark, true, value(mark)};
    } else if (index == 1) {
        const Mark mark = model.step == Step::report    ? Mark::done
                          : model.step == Step::running ? Mark::active
                                                        : Mark::none;
        // A running line in the model replaces the estimate. The row turns strong as soon as the
        // job has left the queue.
        out = {"magnifyingglass", model.runningLine.value_or("Running \u2014 about " + model.minutes + " minutes"),
               mark, model.step != Step::queued, value(mark)};
    } else {
        const Mark mark = model.step == Step::report ? Mark::active : Mark::none;
        out = {"eye", "Report, with its sources", mark, model.step == Step::report, value(mark)};
    }
    return out;
}

// Drops fractions, so a second shows once it has fully passed: 59.9 gives "0:59" and 65 gives
// "1:05". Hours appear from 3600 on, as "1:00:00"; negative input gives "0:00".
std::string ThreadResearchCard::elapsedText(double seconds) {
    const long long s = static_cast<long long>(std::max(0.0, seconds));
    char text[32];
    if (s < 3600) std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    else std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

// The share of the longest estimate, from 0 to 1: 90 seconds of 3 minutes give 0.5, and an overrun
// stays at 1.
double ThreadResearchCard::progress(double elapsedSeconds, double maxMinutes) {
    const double share = elapsedSeconds / (maxMinutes * 60);
    // Zero seconds over zero minutes is NaN, which clamp would pass through; it counts as full, as
    // does any positive time over zero minutes.
    if (std::isnan(share)) return 1;
    return std::clamp(share, 0.0, 1.0);
}

// A note in the model replaces the whole text, including the sentence about the price.
std::string ThreadResearchCard::noteText(const Model& model) {
    if (model.note) return *model.note;
    std::string note =
        "You can leave. The report lands in this chat and waits for you for 24 hours; this chat continues with it.";
    if (model.price) note += " " + *model.price + " is charged only when the report is complete.";
    return note;
}

// A wall clock can be set back to before the start; the result is then 0, not negative.
double ThreadResearchCard::elapsedSeconds(const Model& model, TimePoint now) {
    return std::max(0.0, std::chrono::duration<double>(now - model.started).count());
}

// Builds the views empty and lets refresh fill them, so refresh has to come after all of them
// exist.
ThreadResearchCard::ThreadResearchCard(Model model, std::function<void()> cancel, Clock& clock, RunLoop& loop,
                                       QWidget* parent)
    : QWidget(parent), model_(std::move(model)), cancel_action_(std::move(cancel)), clock_(clock) {
    setObjectName(QStringLiteral("researchCard"));
    setMaximumWidth(680);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* tile = new FlaskTile(this);
    header->addWidget(tile);
    title_ = new ui::TextView({}, ui::font(13, QFont::DemiBold), ThreadColor::text, 1, this);
    header->addWidget(title_, 1);
    elapsed_ = new ui::TextView({}, ui::monoFont(12), ThreadColor::accentTextStrong, 1, this);
    elapsed_->setObjectName(QStringLiteral("elapsed"));
    header->addWidget(elapsed_);
    column->addLayout(header);

    for (int i = 0; i < 3; ++i) {
        rows_[i] = new StepRowView(this);
        rows_[i]->setObjectName(QStringLiteral("step%1").arg(i + 1));
        column->addWidget(rows_[i]);
    }
    // The progress bar: the 8 % capsule, and on it the accent capsule of the run's share of its estimate.
    bar_ = new ui::ShareBar(4, ThreadColor::hoverFill, ThreadColor::accentText, this);
    column->addWidget(bar_);
    note_ = new ui::TextView({}, ui::font(12), ThreadColor::icon, 0, this);
    note_->setObjectName(QStringLiteral("note"));
    column->addWidget(note_);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(6);
    // An empty callback would throw when called, so a card without one ignores the press.
    cancel_ = new RowButton(
        [this] {
            if (cancel_action_) cancel_action_();
        },
        this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setAccessibleName(QStringLiteral("Cancel \u00b7 nothing is charged"));
    cancel_->setFixedHeight(28);
    cancel_->row()->setContentsMargins(10, 0, 10, 0);
    cancel_->row()->setSpacing(6);
    cancel_->add(
        new ui::SymbolView(QStringLiteral("stop"), 13, OrvanColor::madderText, ui::symbolBoxSize(13), cancel_));
    cancel_->add(new ui::TextView(QStringLiteral("Cancel \u00b7 nothing is charged"), ui::font(13, QFont::Medium),
                                  OrvanColor::madderText, 1, cancel_));
    footer->addWidget(cancel_);
    footer->addStretch(1);
    footer_ = new ui::TextView({}, ui::font(11.5), ThreadColor::textSecondary, 1, this);
    footer_->setObjectName(QStringLiteral("footer"));
    footer->addWidget(footer_);
    column->addLayout(footer);

    // The timer is created here but not started; showEvent does that. The refresh below gives even
    // a card that has not been shown its full texts.
    timer_ = std::make_unique<RepeatingTimer>(loop, clock, std::chrono::seconds(1), [this] { tick(); });
    refresh();
}

// The timer's callback uses this card, so it is stopped before the members are destroyed.
ThreadResearchCard::~ThreadResearchCard() { timer_->stop(); }

// An equal model is dropped, so a creator can send its model repeatedly without resetting the
// texts.
void ThreadResearchCard::setModel(Model model) {
    if (model == model_) return;
    model_ = std::move(model);
    refresh();
}

QString ThreadResearchCard::elapsedShown() const { return elapsed_->text(); }

// The time moved on while the card was hidden, so tick corrects it at once instead of leaving old
// text until the timer fires.
void ThreadResearchCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tick();
    timer_->start();
}

// A hidden card needs no updates; nothing is lost, because tick works out the time from the start.
void ThreadResearchCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

// Computes the elapsed time afresh from the start instead of counting seconds, so late or skipped
// ticks add no error.
void ThreadResearchCard::tick() {
    const double seconds = elapsedSeconds(model_, clock_.wallNow());
    elapsed_->setText(ui::q(elapsedText(seconds)));
    progress_ = progress(seconds, model_.maxMinutes);
    static_cast<ui::ShareBar*>(bar_)->setShare(progress_);
}

void ThreadResearchCard::refresh() {
    title_->setText(ui::q("Deep research \u00b7 " + model_.depth));
    elapsed_->setColor(model_.waiting ? ThreadColor::warningText : ThreadColor::accentTextStrong);
    // The casts rely on the constructor putting nothing but StepRowView objects into rows_.
    for (int i = 0; i < 3; ++i) static_cast<StepRowView*>(rows_[i])->set(row(model_, i), model_.waiting);
    note_->setText(ui::q(noteText(model_)));
    // Turns the start into local time, which the footer shows in the user's short format.
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(model_.started.time_since_epoch()).count());
    // Passing both values in one arg call keeps a "%1" inside the place from being taken for a
    // marker.
    footer_->setText(QStringLiteral("Started %1 \u00b7 %2")
                         .arg(QLocale().toString(started.time(), QLocale::ShortFormat), ui::q(model_.place)));
    // A new model can bring another start or estimate, so the time and the bar are brought up to
    // date without waiting for the timer.
    tick();
}

// The fill is mostly transparent, so what lies behind the card tints it.
void ThreadResearchCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintBox(painter, QRectF(rect()),
                 {.fill = withAlpha(ui::color(ThreadColor::accent, this), 0.10),
                  .line = withAlpha(ui::color(ThreadColor::accentText, this), 0.30),
                  .radius = 14,
                  .lineInside = true});
}

}  // namespace orvan
