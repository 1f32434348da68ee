/*
 * Small status widgets that look their colours up in the palette as they paint. The part with
 * shared state is the moving dot: its visibility and two reduce-motion settings all lead to
 * refresh(), which puts the dot on one common clock or takes it off. The clock holds plain
 * pointers and gives its dots the same phase, from which each works out its opacity. Tags and key
 * caps measure their text with their own font, so the font has to be set before the size.
 */
#include "ui/design/Indicators.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Text.h"
#include "ui/design/Accessibility.h"
#include "ui/design/MotionSettings.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/OnScreen.h"
#include "ui/qt/Symbols.h"

namespace orvan::ui {

ShareBar::ShareBar(int height, ColorRef track, ColorRef fill, QWidget* parent)
    : QWidget(parent), track_(track), fill_(fill) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hideFromAccessibility(this);
}

void ShareBar::setShare(double share) {
    // Clamping comes before the comparison, so 1.2 followed by 1.5 is 1 both times and the second
    // call repaints nothing.
    share = std::clamp(share, 0.0, 1.0);
    if (share == share_) return;
    share_ = share;
    update();
}

void ShareBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    const double radius = track.height() / 2;
    painter.setBrush(color(track_, this));
    painter.drawRoundedRect(track, radius, radius);
    QRectF fill = track;
    fill.setWidth(track.width() * share_);
    if (fill.width() <= 0) return;
    painter.setBrush(color(fill_, this));
    // The horizontal radius shrinks with a short fill. On a track 200 by 6, a share of 0.01 is 2
    // wide and gets radius 1 across and 3 down, where the track's own radius of 3 would not fit.
    painter.drawRoundedRect(fill, std::min(radius, fill.width() / 2), radius);
}
namespace {

// Rounds up so that measured text is not cut, but forgives floating-point noise: 20.2 gives 21,
// while 20.0000000001 stays 20.
int ceilInt(double value) { return static_cast<int>(std::ceil(value - 1e-9)); }

QFont tagFont(bool small) {
    QFont f = ui::font(small ? 10 : 11, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, OrvanTagStyle::letterSpacing);
    return f;
}

}  // namespace

// ---- PulsingDot ----

namespace {

// The one clock of every moving dot: a timer that runs while any dot moves and steps them all in one turn of
// the loop, so that Qt repaints them in one pass.
class PulseClock final : public QObject {
public:
    static PulseClock& shared() {
        static QPointer<PulseClock> clock;
        // The clock is a child of the application object and is deleted with it. The QPointer then
        // reads null, and a later call makes a new clock instead of using a dead one.
        if (!clock) clock = new PulseClock(QCoreApplication::instance());
        return *clock;
    }

    void join(PulsingDot* dot) {
        // A dot is listed at most once; a second entry would step it twice a turn.
        if (std::ranges::find(dots_, dot) != dots_.end()) return;
        dots_.push_back(dot);
        if (!timer_.isActive()) {
            // The phase restarts only when the clock was idle. A dot that joins later takes up the
            // running phase, so it fades in time with the others.
            started_.start();
            timer_.start();
        }
        dot->showPhase(phase());
    }

    void leave(PulsingDot* dot) {
        // Erasing a dot that is not listed does nothing. The last one to go stops the timer.
        std::erase(dots_, dot);
        if (dots_.empty()) timer_.stop();
    }

    bool runs() const { return timer_.isActive(); }

    void stepNow() {
        if (dots_.empty()) return;
        step();
        // Restarts the wait at 150 ms instead of 100. A view that calls in more often than that
        // keeps the timer from firing, so the dots are not stepped twice; once the calls stop, the
        // timer takes over again.
        timer_.start(PulsingDot::stepMs * 3 / 2);
    }

private:
    explicit PulseClock(QObject* parent) : QObject(parent) {
        timer_.setInterval(PulsingDot::stepMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            // Undoes the longer wait that stepNow() may have set, returning to the regular step
            // after one timeout.
            timer_.setInterval(PulsingDot::stepMs);
            step();
        });
    }

    void step() {
        const int ms = phase();
        // The phase is read once so that the dots agree, and the loop runs over a copy, so a
        // change to the list during a step cannot invalidate the iteration.
        for (PulsingDot* dot : std::vector<PulsingDot*>(dots_)) dot->showPhase(ms);
    }

    int phase() const {
        // Wraps at the full cycle of 1200 ms: 1500 ms after the start the phase is 300. Before the
        // first start it is 0, full opacity.
        return started_.isValid() ? static_cast<int>(started_.elapsed() % (2 * PulsingDot::halfPeriodMs)) : 0;
    }

    QTimer timer_;
    QElapsedTimer started_;
    std::vector<PulsingDot*> dots_;
};

}  // namespace

PulsingDot::PulsingDot(ColorRef color, double size, bool pulsing, QWidget* parent)
    : QWidget(parent), color_(color), size_(size), pulsing_(pulsing) {
    const int side = ceilInt(size);
    setFixedSize(side, side);
    hideFromAccessibility(this);
    onScreen_ = new OnScreen(*this, [this] { refresh(); });
    systemMotion_ = MotionSettings::systemReduceMotion().observe([this] { refresh(); });
    appMotion_ = MotionSettings::appReduceMotion().observe([this] { refresh(); });
}

PulsingDot::~PulsingDot() {
    delete onScreen_;  // first: the widget's own teardown hides it, which must not reach a dot half gone
    // The clock keeps a plain pointer, so a dot still on it has to leave before its memory goes.
    if (animating_) PulseClock::shared().leave(this);
}

void PulsingDot::stepTogether() { PulseClock::shared().stepNow(); }

bool PulsingDot::clockRuns() { return PulseClock::shared().runs(); }

void PulsingDot::showPhase(int ms) {
    // One cycle is a full fade out and back (two eased halves).
    const double t = static_cast<double>(ms % (2 * halfPeriodMs)) / (2 * halfPeriodMs);
    // At 300 ms t is 0.25 and half is 0.5, which the easing keeps at 0.5, so the opacity is 1 -
    // 0.65 * 0.5 = 0.675. At 600 ms half is 1 and the opacity 0.35; at 900 ms it is back at 0.675.
    const double half = t < 0.5 ? t * 2 : 2 - t * 2;  // 0 -> 1 -> 0
    const double eased = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(half);
    const double opacity = 1 - (1 - dimOpacity) * eased;
    if (opacity == opacity_) return;
    opacity_ = opacity;
    if (onScreen_->seen()) update();
}

void PulsingDot::refresh() {
    const bool mayMove = onScreen_->seen() && dotMayMove(pulsing_, MotionSettings::systemReduceMotion().get(),
                                                   MotionSettings::appReduceMotion().get());
    // Several sources call this, often with no change in the outcome. Stopping here keeps joins
    // and leaves paired and animating_ true to the clock's list.
    if (mayMove == animating_) return;
    animating_ = mayMove;
    if (mayMove) {
        PulseClock::shared().join(this);
        return;
    }
    PulseClock::shared().leave(this);
    opacity_ = 1;  // at once, no fade
    update();
}

void PulsingDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(color_, this));
    const QRectF box(0, 0, size_, size_);
    // Centres the true size in the rounded-up widget: a dot of 7.5 sits in a box of 8 with 0.25
    // free on each side.
    painter.drawEllipse(box.translated((width() - size_) / 2, (height() - size_) / 2));
}

// ---- OrvanTag ----

OrvanTag::OrvanTag(OrvanTagModel model, QWidget* parent) : QWidget(parent), model_(std::move(model)) {
    setFont(tagFont(model_.small));
    setAccessibleName(q(model_.text));
    if (model_.dot) dot_ = new PulsingDot(*model_.dot, style().dotSize, model_.pulse, this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void OrvanTag::setText(const std::string& text) {
    if (text == model_.text) return;
    model_.text = text;
    setAccessibleName(q(model_.text));
    // The size is fixed, so new text needs a new fixed size. The dot keeps its place, as its
    // position does not depend on the width.
    setFixedSize(sizeHint());
    update();
}

OrvanTagStyle OrvanTag::style() const { return OrvanTagStyle::of(model_.tone, model_.small, model_.onAccent); }

QSize OrvanTag::sizeHint() const {
    const OrvanTagStyle s = style();
    // paintEvent starts the text after the same padding, dot and spacing; a change to one sum has
    // to be made in the other, or the text runs off its end.
    double width = 2 * s.horizontalPadding + QFontMetricsF(font()).horizontalAdvance(q(model_.text));
    if (model_.dot) width += s.dotSize + OrvanTagStyle::spacing;
    return {ceilInt(width), ceilInt(s.height)};
}

void OrvanTag::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (dot_ != nullptr) {
        const OrvanTagStyle s = style();
        dot_->move(static_cast<int>(s.horizontalPadding), (height() - dot_->height()) / 2);
    }
}

void OrvanTag::paintEvent(QPaintEvent*) {
    const OrvanTagStyle s = style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintBox(painter, rect(), {.fill = color(s.background, this), .radius = OrvanTagStyle::cornerRadius});
    double x = s.horizontalPadding;
    if (model_.dot) x += s.dotSize + OrvanTagStyle::spacing;
    const QFontMetricsF metrics(font());
    painter.setPen(color(s.text, this));
    painter.setFont(font());
    painter.drawText(QPointF(x, centredBaseline(metrics, height() / 2.0)), q(model_.text));
}

// ---- Kbd ----

Kbd::Kbd(const QString& text, bool onFill, QWidget* parent) : QWidget(parent), text_(text), onFill_(onFill) {
    setFont(monoFont(KbdStyle::fontSize, QFont::Medium));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Measured once, after setFont: the text has no setter, so the size holds for the widget's
    // life.
    setFixedSize(sizeHint());
}

QSize Kbd::sizeHint() const {
    const double width = 2 * KbdStyle::horizontalPadding + QFontMetricsF(font()).horizontalAdvance(text_);
    return {ceilInt(width), ceilInt(KbdStyle::height)};
}

void Kbd::paintEvent(QPaintEvent*) {
    const KbdStyle s = KbdStyle::of(onFill_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    paintBox(painter, box,
             {.fill = color(s.background, this),
              .line = color(s.border, this),
              .radius = KbdStyle::cornerRadius,
              .lineInside = true});
    const QFontMetricsF metrics(font());
    painter.setPen(color(s.text, this));
    painter.setFont(font());
    painter.drawText(QPointF(KbdStyle::horizontalPadding, centredBaseline(metrics, box.center().y())), text_);
}

// ---- Eyebrow ----

namespace {
QFont eyebrowFont() {
    QFont f = monoFont(11, QFont::Medium);
    // Absolute spacing is in pixels, added between letters whatever the font size; 0.66 is 6 % of
    // the 11 used here.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.66);
    return f;
}
}  // namespace

Eyebrow::Eyebrow(const std::string& text, QWidget* parent)
    : TextView(q(text::uppercased(text, "")), eyebrowFont(), OrvanColor::textTertiary, 1, parent) {}

// ---- OrvanFooter ----

OrvanFooter::OrvanFooter(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1 + 38);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hideFromAccessibility(this);
}

void OrvanFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), color(OrvanColor::subtleFill, this));
}

// ---- SymbolView ----

SymbolView::SymbolView(const QString& symbol, double points, ColorRef color, double columnWidth, QWidget* parent)
    : QWidget(parent), symbol_(symbol), points_(points), color_(color) {
    setFixedSize(ceilInt(columnWidth), ceilInt(symbolBoxSize(points)));
    hideFromAccessibility(this);
}

SymbolView::SymbolView(const QString& symbol, double points, ColorRef color, QSize box, QWidget* parent)
    : QWidget(parent), symbol_(symbol), points_(points), color_(color) {
    setFixedSize(box);
    hideFromAccessibility(this);
}

// Swapping the symbol leaves the fixed box as it is, so the layout around it does not move.
void SymbolView::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void SymbolView::setColor(ColorRef color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawSymbol(painter, symbol_.toStdString(), QRectF(rect()), points_, color(color_, this));
}

}  // namespace orvan::ui
