#pragma once

// The pieces the chat window's share and context popovers are built from: a clickable row (leading symbol,
// title, optional subtitle, trailing accessory, an optional key that presses it), a section caption, the
// share rows' glyph, the context rows' tile and the plus mark that lights up while its row is hovered.

#include <QKeySequence>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "chat/answers/RowButton.h"
#include "ui/design/OrvanPalette.h"

class QShortcut;

namespace orvan {

namespace ui {
class TextView;
}

// A quiet fill: the primary ink (white in the dark appearance) at `alpha`.
QColor quietFill(double alpha, const QWidget* widget);

class PopoverRow : public RowButton {
public:
    struct Model {
        double height = 36;
        std::string title;
        std::optional<std::string> subtitle;
        bool mono = false;
        bool dimmed = false;
        std::optional<QKeySequence> shortcut;  // bound while the row is shown; only with an action
        std::function<void()> action;          // none: an inert row (no hover ground, takes no clicks)
    };

    // `leading` and `trailing` (either may be null) become the row's children. A trailing control that takes
    // clicks of its own (a button) is given with `interactiveTrailing`.
    PopoverRow(Model model, QWidget* leading, QWidget* trailing, QWidget* parent = nullptr,
               bool interactiveTrailing = false);

    const Model& model() const { return model_; }
    bool hovered() const { return hover_; }
    bool hasAction() const { return static_cast<bool>(model_.action); }
    ui::TextView* titleView() const { return title_; }
    ui::TextView* subtitleView() const { return subtitle_; }
    QShortcut* shortcut() const { return shortcut_; }
    // Called when the hover flag flips (the add mark follows it).
    void onHover(std::function<void(bool)> changed) { hoverListeners_.push_back(std::move(changed)); }
    // A row whose action cannot run now (offer rows while a turn runs): clicks and its key do nothing.
    void setUsable(bool usable);

private:
    Model model_;
    bool hover_ = false;
    bool usable_ = true;
    ui::TextView* title_ = nullptr;
    ui::TextView* subtitle_ = nullptr;
    QShortcut* shortcut_ = nullptr;
    std::vector<std::function<void(bool)>> hoverListeners_;
};

// The caption of a section: the design system's eyebrow at the bottom left of a `height`-high frame.
QWidget* popoverEyebrow(const std::string& text, double height, QWidget* parent = nullptr);

// The share rows' leading symbol: 13 points, secondary text, in a 16-point column.
QWidget* rowGlyph(const std::string& symbol, QWidget* parent = nullptr);

// The context rows' leading tile: the symbol at 13 points centred in 28 × 28, on a tinted rounded square with a
// border unless `plain`; muted when `dimmed`.
class ContextTile : public QWidget {
public:
    ContextTile(const std::string& symbol, bool dimmed, bool plain, QWidget* parent = nullptr);
    bool dimmed() const { return dimmed_; }
    bool plain() const { return plain_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    bool dimmed_;
    bool plain_;
};

// The plus in a circle at a context offer's trailing edge: an accent disc with a white plus while its row is
// hovered, else a faint ring and a secondary-text plus.
class AddMark : public QWidget {
public:
    explicit AddMark(PopoverRow* row, QWidget* parent = nullptr);
    bool lit() const { return lit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lit_ = false;
};

}  // namespace orvan
