#pragma once

// RowButton: a button in the plain style (radius 8) whose label is a row of child widgets laid out by the
// button (`row()`), the whole rectangle taking clicks. While hovered it may fill a rounded rectangle behind
// the row, and it tells its owner when the hover flips so that the label can change colour at once.

#include <QHBoxLayout>

#include <functional>
#include <optional>

#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanPalette.h"

namespace orvan {

class RowButton : public ui::OrvanPlainButton {
public:
    explicit RowButton(std::function<void()> action = {}, QWidget* parent = nullptr);

    QHBoxLayout* row() const { return row_; }
    // Adds a child to the row; it takes no mouse input of its own.
    template <class W>
    W* add(W* child, int stretch = 0, Qt::Alignment alignment = Qt::AlignVCenter) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        row_->addWidget(child, stretch, alignment);
        return child;
    }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // The ground while hovered (or while `setHighlighted`); none draws no ground.
    void setHoverFill(std::optional<ColorRef> fill);
    void setHighlighted(bool highlighted);
    bool highlighted() const { return highlighted_; }
    void setHoverChanged(std::function<void(bool)> changed) { hoverChanged_ = std::move(changed); }
    // The label's own opacity while disabled, on top of the plain style's (the two multiply).
    void setDisabledLabelOpacity(double opacity) {
        disabledLabelOpacity_ = opacity;
        applyOpacity();
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintLook(QPainter& painter) override;
    // The plain style's pressed and disabled opacity covers the label's children too.
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyOpacity();

    QHBoxLayout* row_;
    std::function<void()> action_;
    std::optional<ColorRef> hoverFill_;
    bool highlighted_ = false;
    double disabledLabelOpacity_ = 1;
    std::function<void(bool)> hoverChanged_;
};

}  // namespace orvan
