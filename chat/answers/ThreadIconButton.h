#pragma once

// ThreadIconButton: the thread's quiet icon button (copy, share, regenerate, report actions, file cards):
// symbols at 13 points in the icon colour, the text colour and a hover ground while the pointer is over it,
// padded 7 points left and right, at least 28 by 28. `help` is its tooltip and accessibility label.

#include <QString>

#include <functional>
#include <vector>

#include "chat/answers/RowButton.h"

namespace orvan {

namespace ui {
class SymbolView;
}

class ThreadIconButton : public RowButton {
public:
    struct Symbol {
        QString name;
        double points = 13;
    };

    ThreadIconButton(const QString& help, std::function<void()> action, std::vector<Symbol> label,
                     QWidget* parent = nullptr);
    ThreadIconButton(const QString& help, std::function<void()> action, const QString& symbol,
                     QWidget* parent = nullptr);

    const std::vector<ui::SymbolView*>& symbols() const { return symbols_; }

    static constexpr double padding = 7;
    static constexpr double minimumSide = 28;

private:
    std::vector<ui::SymbolView*> symbols_;
};

}  // namespace orvan
