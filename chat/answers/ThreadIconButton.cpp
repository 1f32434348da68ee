/*
 * Builds a RowButton around a row of symbols and keeps pointers to their views, so that the hover
 * handler can recolour them later. The constructor for one symbol delegates to the one that takes
 * a list.
 */
#include "chat/answers/ThreadIconButton.h"

#include "chat/answers/ThreadColor.h"
#include "ui/design/Indicators.h"
#include "ui/design/Strings.h"
#include "ui/qt/Symbols.h"

namespace orvan {

ThreadIconButton::ThreadIconButton(const QString& help, std::function<void()> action, std::vector<Symbol> label,
                                   QWidget* parent)
    : RowButton(std::move(action), parent) {
    setToolTip(ui::plainTip(help));
    setAccessibleName(help);
    setMinimumSize(static_cast<int>(minimumSide), static_cast<int>(minimumSide));
    row()->setContentsMargins(static_cast<int>(padding), 0, static_cast<int>(padding), 0);
    row()->setSpacing(2);
    // This stretch and its twin after the loop centre the symbols: at the minimum width of 28, two
    // paddings of 7 leave 14, and a narrower symbol gets equal space on both sides.
    row()->addStretch(1);
    for (const Symbol& symbol : label) {
        const double side = ui::symbolBoxSize(symbol.points);
        symbols_.push_back(add(new ui::SymbolView(symbol.name, symbol.points, ThreadColor::icon, side, this)));
    }
    row()->addStretch(1);
    setHoverFill(ThreadColor::hoverFill);
    // Runs later and reads symbols_ then, so it reaches every symbol the loop added.
    setHoverChanged([this](bool hover) {
        for (ui::SymbolView* symbol : symbols_) symbol->setColor(hover ? ThreadColor::text : ThreadColor::icon);
    });
}

ThreadIconButton::ThreadIconButton(const QString& help, std::function<void()> action, const QString& symbol,
                                   QWidget* parent)
    : ThreadIconButton(help, std::move(action), std::vector<Symbol>{{symbol, 13}}, parent) {}

}  // namespace orvan
