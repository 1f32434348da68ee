/*
 * Turns markdown into shown text at a limited rate. update() stores the newest source and either
 * renders at once or queues one render on the loop; render() reads the stored values when it runs,
 * so texts that arrive in between are covered by it. While a selection is being dragged, render()
 * postpones itself and checks again later. Painting compares the current appearance with the one
 * last rendered and renders again when they differ.
 */
#include "markdown/views/AnswerTextView.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QTextCursor>
#include <QToolTip>

#include <chrono>
#include <cmath>

#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"

namespace orvan {

namespace {
constexpr double initialWidth = 320;
constexpr double dragRecheck = 0.12;  // seconds
}  // namespace

AnswerTextView::AnswerTextView(RunLoop* loop, QWidget* parent)
    : AnswerTextBrowser(parent), loop_(loop != nullptr ? *loop : RunLoop::main()) {
    setObjectName(QStringLiteral("answerText"));
    setAccessibleName(QStringLiteral("Answer"));
    resize(static_cast<int>(initialWidth), 20);
    dragging_ = [this] {
        return (QApplication::mouseButtons() & Qt::LeftButton) != 0 && window() != nullptr &&
               window()->focusWidget() == this;
    };
}

double AnswerTextView::uptime() const {
    return std::chrono::duration<double>(loop_.clock().monotonicNow().time_since_epoch()).count();
}

void AnswerTextView::update(const std::string& markdown, double size, const MarkdownPalette& palette) {
    const bool changed = !source_ || *source_ != markdown || size != size_;
    source_ = markdown;
    size_ = size;
    palette_ = palette;
    if (!changed) return;
    // With the last render at 10.00 s, a throttle of 0.1 s and the clock at 10.04 s, 0.06 s are
    // left to wait; zero or less means render now.
    const double wait = lastRender_ + throttle - uptime();
    if (wait <= 0) {
        render();
        return;
    }
    if (scheduled_) return;
    scheduled_ = true;
    // The view may be destroyed before the task runs; the QPointer is then null and the task does
    // nothing.
    loop_.postAfter(seconds(wait), [view = QPointer<AnswerTextView>(this)] {
        if (view.isNull()) return;
        view->scheduled_ = false;
        view->render();
    });
}

void AnswerTextView::render() {
    lastRender_ = uptime();
    if (dragging_ && dragging_()) {
        // One pending recheck is enough, however many renders are asked for during the drag.
        if (deferred_) return;
        deferred_ = true;
        loop_.postAfter(seconds(dragRecheck), [view = QPointer<AnswerTextView>(this)] {
            if (view.isNull()) return;
            view->deferred_ = false;
            view->render();
        });
        return;
    }
    // Read before the refill, whose edits can move or collapse the cursor.
    const QTextCursor selection = textCursor();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    const bool hadSelection = selection.hasSelection();

    const Appearance appearance = ui::appearanceOf(this);
    renderedAppearance_ = appearance;
    setAnswerText(MarkdownAttributedText::make(source_.value_or(std::string()), size_, palette_), palette_);
    ++renders_;

    // characterCount() includes the closing paragraph separator: "0123456" counts 8, and its last
    // cursor position is 7. A selection from 4 to 9 is then restored as 4 to 7, and one that
    // starts past 7 is dropped.
    const int length = document()->characterCount() - 1;
    if (hadSelection && start <= length) {
        QTextCursor restored(document());
        restored.setPosition(start);
        restored.setPosition(std::min(end, length), QTextCursor::KeepAnchor);
        setTextCursor(restored);
    }
    updateGeometry();
}

int AnswerTextView::height(double width) const { return heightForWidth(static_cast<int>(std::ceil(width))); }

QSize AnswerTextView::sizeThatFits(std::optional<double> proposedWidth) const {
    double width = 0;
    if (proposedWidth && std::isfinite(*proposedWidth) && *proposedWidth > 0) {
        width = *proposedWidth;
    } else {
        width = std::max<double>(this->width(), initialWidth);
    }
    return {static_cast<int>(std::ceil(width)), height(width)};
}

void AnswerTextView::paintEvent(QPaintEvent* event) {
    // A change of appearance renders at once, whatever the throttle.
    if (renderedAppearance_ && *renderedAppearance_ != ui::appearanceOf(this)) render();
    AnswerTextBrowser::paintEvent(event);
}

bool AnswerTextView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString link = anchorAt(viewport()->mapFromGlobal(help->globalPos()));
        if (!link.isEmpty()) {
            QToolTip::showText(help->globalPos(), ui::plainTip(link), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return AnswerTextBrowser::event(event);
}

}  // namespace orvan
