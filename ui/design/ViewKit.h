#pragma once

// The small makers views build their pages from: buttons, texts, rows and columns without margins, a page's
// scroll area, a card's row and a switch, in the design system's styles. For views' own sources, which use them
// unqualified (`using namespace ui::kit;`).

#include <QFont>

#include <functional>
#include <optional>
#include <string>

#include "ui/design/OrvanButtonStyle.h"
#include "ui/design/OrvanPalette.h"

class QHBoxLayout;
class QLayout;
class QScrollArea;
class QString;
class QVBoxLayout;
class QWidget;

namespace orvan::ui {
class OrvanButton;
class OrvanCardRow;
class OrvanSwitch;
class TextView;
}  // namespace orvan::ui

namespace orvan::ui::kit {

// What a button may have beyond its kind and size: a fixed label colour (quiet buttons) and a symbol before
// its label.
struct ButtonExtras {
    std::optional<ColorRef> color;
    std::string symbol;
};

// A button of `kind` that runs `action` when clicked (nothing when empty); `strong`: a quiet button's label in the
// primary text colour even when not hovered.
OrvanButton* button(const std::string& text, OrvanButtonKind kind, double height, double fontSize,
                    std::function<void()> action, bool strong = false, ButtonExtras extras = {});

// A text of `points` in `color`, on at most `lines` lines (0: as many as it needs).
TextView* text(const std::string& words, double points, ColorRef color, int lines = 0,
               QFont::Weight weight = QFont::Normal);

// A row or column without margins, `spacing` apart, laid on `parent` when given.
QHBoxLayout* hrow(int spacing, QWidget* parent = nullptr);
QVBoxLayout* vcol(int spacing, QWidget* parent = nullptr);

// A plain widget holding `layout` (to show, hide or add it as one piece).
QWidget* wrap(QLayout* layout);

// A vertical scroll area over the page's own background. Its scroll bar stays shown whenever there is more to
// scroll to (it never fades out), and a column that fits shows none, as the desktop's lists do.
QScrollArea* scrollArea(QWidget* content);

// A card's row (see OrvanCardRowModel), its subtitle on at most two lines.
OrvanCardRow* cardRow(const std::string& title, std::optional<std::string> subtitle, bool first, QWidget* trailing,
                      std::optional<std::string> symbol = std::nullopt, double minHeight = 40,
                      ColorRef symbolColor = OrvanColor::textSecondary);

// A switch labelled `label` that tells `changed` of each flip; setOnQuietly sets it without telling.
OrvanSwitch* toggle(const QString& label, std::function<void(bool)> changed);
void setOnQuietly(OrvanSwitch* s, bool on);

// `widget` named `name` (the name tests and the settings search find it by): for what a maker above makes.
template <class Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// Deletes every item of `layout`, nested layouts included; their widgets go at the next turn of the loop.
void clearLayout(QLayout* layout);

}  // namespace orvan::ui::kit
