#pragma once

// The small kit every settings pane is built from: a card's title line (stacked or in one row), a row's title
// block, a scope tag, a note line, a key button for shortcut fields and the OK mark. Colours come from the
// palette; none of them keeps state of its own.

#include <QPushButton>
#include <QWidget>

class QHBoxLayout;

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/design/OrvanButton.h"

namespace orvan::ui {

// A small semibold tag (18 high, 6 points of padding, radius 5) on the hairline fill, in the secondary colour.
class ScopeTag : public QWidget {
public:
    ScopeTag(const std::string& text, double fontSize, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    double fontSize_;
};

// One row of a settings card: a 1-point hairline above it unless it is the card's first, then the leading view,
// the detail (taking the free width, so the trailing controls sit flush right) and the trailing controls, 12
// points apart, padded 16 at the sides and verticalPadding above and below, at least minHeight tall. Absent
// views are left out. Returns the row and, through `trailingLine`, where more trailing controls go.
struct SettingsRowModel {
    bool first = false;
    int minHeight = 38;
    int verticalPadding = 6;
    Qt::Alignment alignment = Qt::AlignVCenter;
};
QWidget* settingsRow(const SettingsRowModel& model, QWidget* leading, QWidget* detail,
                     const std::vector<QWidget*>& trailing, QHBoxLayout** trailingLine = nullptr);

// A note line at 12 points in the tertiary colour, wrapped as far as it needs.
QWidget* settingsNote(const std::string& text, QWidget* parent = nullptr);

// The title block of a row: the title (13 points, semibold when strong) over the subtitle (11.5, tertiary, at
// most two lines).
QWidget* rowTitle(const std::string& title, const std::optional<std::string>& subtitle, bool strong,
                  QWidget* parent = nullptr);

// The heading at the top of a settings card. Stacked: the title over its wrapped note, full width (padding 16,
// 12 above, 6 below; no trailing view). In one row: the title, the note (one line) and the trailing view at
// the end (padding 16, 10 above, 8 below).
struct SettingsCardTitleModel {
    std::string title;
    std::optional<std::string> note;
    bool stacked = false;
    std::optional<std::string> info;  // an information tip beside the title
};
QWidget* settingsCardTitle(const SettingsCardTitleModel& model, QWidget* trailing = nullptr, QWidget* parent = nullptr);

// A button showing a key in the monospaced face: quiet, 28 high, 12 points; read out as its text.
class KeyButton : public OrvanButton {
public:
    KeyButton(const std::string& text, bool enabled, std::function<void()> action, QWidget* parent = nullptr);
    void setKeyText(const std::string& text);
};

// A compact status mark: a 7-point green dot and the text at 11.5 points in the secondary colour.
QWidget* okMark(const std::string& text, QWidget* parent = nullptr);

}  // namespace orvan::ui
