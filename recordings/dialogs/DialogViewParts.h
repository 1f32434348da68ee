#pragma once

// Small builders the recording dialogs' views share: buttons, texts, rows and switches in the design system's
// styles. For the views' own sources only.

#include <QFont>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "recordings/dialogs/OfflineCards.h"
#include "ui/design/OrvanButtonStyle.h"
#include "ui/design/OrvanPalette.h"
#include "ui/design/OrvanTone.h"

class QHBoxLayout;
class QLayout;
class QWidget;

namespace orvan::ui {
class OrvanButton;
class OrvanCardRow;
class OrvanSwitch;
class TextView;
}  // namespace orvan::ui

namespace orvan::dialog_parts {

QString q(const std::string& text);
ui::OrvanButton* button(const std::string& text, OrvanButtonKind kind, double height, double fontSize,
                        std::function<void()> action, std::optional<ColorRef> color = std::nullopt,
                        std::string symbol = {});
ui::TextView* text(const std::string& words, double points, ColorRef color, int lines = 0,
                   QFont::Weight weight = QFont::Normal);
QHBoxLayout* row(int spacing);
QWidget* wrap(QLayout* layout);
ui::OrvanCardRow* cardRow(const std::string& title, std::optional<std::string> subtitle, bool first, QWidget* trailing,
                          std::optional<std::string> symbol = std::nullopt, double minHeight = 40,
                          ColorRef symbolColor = OrvanColor::textSecondary);
ui::OrvanSwitch* toggle(const QString& label, std::function<void(bool)> changed);
// Sets the switch without telling its listeners.
void setOnQuietly(ui::OrvanSwitch* s, bool on);
OrvanTone toneOf(OfflineHomeRow::Tone tone);
// Deletes every item of `layout`, nested layouts included; their widgets go at the next turn of the loop.
void clearLayout(QLayout* layout);

}  // namespace orvan::dialog_parts
