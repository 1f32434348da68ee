#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "ui/design/OrvanButton.h"

namespace orvan::ui {

// The square icon button: a symbol at 14 points centred in a size × size square, textSecondary (textPrimary
// and a hairline-filled rounded square while hovered). `label` is its accessible name and, without `help`,
// its hover help. Runs `action` on click.
class OrvanIconButton : public OrvanPlainButton {
public:
    OrvanIconButton(const QString& symbol, const QString& label, double size, std::optional<QString> help = {},
                    std::function<void()> action = {}, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    static constexpr double symbolSize = 14;

protected:
    void paintLook(QPainter& painter) override;

private:
    QString symbol_;
    std::function<void()> action_;
};

}  // namespace orvan::ui
