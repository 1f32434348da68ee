#pragma once

// A transparent layer over a woven scene that turns the pointer into figure reports: one hover per entered
// figure, one click per press and release (the figure pressed; released inside the layer). It takes the
// mouse only over a figure: elsewhere events go on to the views beneath. The press that activates the window
// is no click, and nothing hovers while the window is not active.

#include <QWidget>

#include <functional>
#include <optional>

#include "art/book/WovenReactions.h"

namespace orvan {

class WovenHitView final : public QWidget {
public:
    using Locate = std::function<std::optional<WovenFigureID>(QPointF)>;
    using Report = std::function<void(WovenFigureID)>;

    explicit WovenHitView(QWidget* parent = nullptr);

    void setFunctions(Locate locate, Report hover, Report click);
    const std::optional<WovenFigureID>& hovered() const { return hovered_; }
    const std::optional<WovenFigureID>& pressed() const { return pressed_; }

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void moved(QPointF point);

    Locate locate_;
    Report hover_;
    Report click_;
    std::optional<WovenFigureID> hovered_;
    std::optional<WovenFigureID> pressed_;
};

}  // namespace orvan
