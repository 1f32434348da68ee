/*
 * Follows the pointer over a scene and reports the figures it enters and clicks. The position is
 * turned into a figure by the locate function, and the last figure found is remembered so that it
 * is reported once per visit. A press remembers its figure until the release, which sends the
 * click.
 */
#include "art/views/WovenHitView.h"

#include <QEnterEvent>
#include <QMouseEvent>

#include "ui/design/Accessibility.h"

namespace orvan {

// The functions start as ones that do nothing, so events may arrive before setFunctions().
WovenHitView::WovenHitView(QWidget* parent)
    : QWidget(parent),
      locate_([](QPointF) { return std::nullopt; }),
      hover_([](WovenFigureID) {}),
      click_([](WovenFigureID) {}) {
    setObjectName(QStringLiteral("wovenHits"));
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    ui::hideFromAccessibility(this);
}

void WovenHitView::setFunctions(Locate locate, Report hover, Report click) {
    locate_ = std::move(locate);
    hover_ = std::move(hover);
    click_ = std::move(click);
}

bool WovenHitView::event(QEvent* event) {
    if (event->type() == QEvent::Enter) {
        // A pointer that enters right onto a figure and rests there is reported without waiting
        // for a move.
        moved(static_cast<QEnterEvent*>(event)->position());
    } else if (event->type() == QEvent::Leave) {
        hovered_.reset();
    }
    return QWidget::event(event);
}

void WovenHitView::moved(QPointF point) {
    if (!window()->isActiveWindow()) return;
    // With a button held down, moves keep coming from outside the layer; those count as no figure.
    const std::optional<WovenFigureID> located = rect().contains(point.toPoint()) ? locate_(point) : std::nullopt;
    if (!located) {
        // Forgetting the figure lets it be reported again when the pointer comes back.
        hovered_.reset();
        return;
    }
    if (located == hovered_) return;
    hovered_ = located;
    hover_(*located);
}

void WovenHitView::mouseMoveEvent(QMouseEvent* event) {
    moved(event->position());
    if (!hovered_) event->ignore();
}

void WovenHitView::mousePressEvent(QMouseEvent* event) {
    // A press into a window that is not active only activates it.
    pressed_ = window()->isActiveWindow() ? locate_(event->position()) : std::nullopt;
    if (!pressed_) {
        event->ignore();
        return;
    }
    // Set without a hover report, so moving on over the pressed figure does not set off a hover as
    // well.
    hovered_ = pressed_;
}

void WovenHitView::mouseReleaseEvent(QMouseEvent* event) {
    const std::optional<WovenFigureID> pressed = pressed_;
    // Cleared before the click is reported, hence the copy. The figure is the one pressed, even if
    // the pointer was released over another.
    pressed_.reset();
    if (pressed && rect().contains(event->position().toPoint())) click_(*pressed);
}

}  // namespace orvan
