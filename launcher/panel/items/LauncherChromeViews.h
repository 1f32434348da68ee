#pragma once

// The launcher's chrome as widgets: the tab strip with its tab buttons, the footer with key labels and
// links, and the hairline. Hosts pass every value in and get the person's actions back through callbacks.

#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "launcher/panel/items/LauncherChrome.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Rule.h"

class QHBoxLayout;
class QVariantAnimation;

namespace orvan::ui {
class TextView;
}

namespace orvan {

// A one-point line in `rule` at 88 %: across the width offered (horizontal), down the height (vertical), or
// along one edge of its parent (a band's top or bottom line).
class Hairline final : public ui::Rule {
public:
    explicit Hairline(bool vertical = false, QWidget* parent = nullptr);
    Hairline(Edge edge, QWidget* parent);
};

// A key cap with the key exactly as given, then the label (12 regular, inkSecondary, one line). One
// accessible element: its name is the label, its description the key.
class LauncherKeyLabelView final : public QWidget {
public:
    explicit LauncherKeyLabelView(const LauncherKeyLabel& label, QWidget* parent = nullptr);
    const LauncherKeyLabel& label() const { return label_; }

private:
    LauncherKeyLabel label_;
};

// A plain button: the symbol and the title at 12 in indigoAccent.
class LauncherFooterLinkView final : public ui::OrvanPlainButton {
public:
    explicit LauncherFooterLinkView(LauncherFooterLink link, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintLook(QPainter& painter) override;

private:
    LauncherFooterLink link_;
};

// The footer bar, 40 high: the key labels in order, a flexible space, then the trailing content; a
// hairline along its top edge.
class LauncherFooter final : public QWidget {
public:
    explicit LauncherFooter(std::vector<LauncherKeyLabel> keys = {}, QWidget* trailing = nullptr,
                            QWidget* parent = nullptr);

    // Replaces the key labels (kept as they are when equal).
    void setKeys(std::vector<LauncherKeyLabel> keys);
    // Places `trailing` at the right end (the footer takes it over); the previous one is deleted.
    void setTrailing(QWidget* trailing);
    const std::vector<LauncherKeyLabel>& keys() const { return keys_; }

    static constexpr double kHeight = 40;

private:
    QHBoxLayout* row_;
    QHBoxLayout* keyRow_;
    QWidget* trailing_ = nullptr;
    std::vector<LauncherKeyLabel> keys_;
};

// One entry of the tab strip: symbol, title and (with a key) its hint, on a rounded rectangle whose fill
// shows the selection, or the pointer while it is over an unselected button.
class LauncherTabButton final : public ui::OrvanPlainButton {
public:
    LauncherTabButton(LauncherTabStrip::Tab tab, QWidget* parent = nullptr);

    void setTab(LauncherTabStrip::Tab tab);
    void setSelected(bool selected);
    const LauncherTabStrip::Tab& tab() const { return tab_; }
    bool isSelected() const { return selected_; }
    LauncherTabButtonLook look() const { return LauncherTabButtonLook::of(selected_, isHovered()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintLook(QPainter& painter) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void refreshAccessibility();

    LauncherTabStrip::Tab tab_;
    bool selected_ = false;
    // The size last measured, with the tab and fonts it was measured for: layouts ask at every change of the
    // panel's content (a typed letter), and measuring shapes the title and the hint each time.
    struct Measured {
        LauncherTabStrip::Tab tab;
        QString titleFont;
        QString hintFont;
        QSize size;
    };
    mutable std::optional<Measured> measured_;
};

// The strip of tabs across the top of the panel: 56 high, scrolling sideways without scroll bars. A tab
// keeps its button (and its hover) across updates while its id stays. When the selection moves to a tab, the
// strip scrolls it into view with the least movement (eased over 0.12 s, at once when motion is reduced).
class LauncherTabStripView final : public QScrollArea {
public:
    explicit LauncherTabStripView(QWidget* parent = nullptr);

    // Shows the host's values. The first call only places the tabs; later selection changes scroll.
    void setStrip(LauncherTabStrip strip);

    LauncherTabButton* button(const std::string& id) const;
    std::size_t count() const { return buttons_.size(); }
    // Whether a scroll animation is running (for tests).
    bool isScrolling() const;

private:
    void scrollTo(const std::string& id);

    QWidget* content_;
    QHBoxLayout* row_;
    std::vector<LauncherTabButton*> buttons_;
    LauncherTabStrip strip_;
    bool shownOnce_ = false;
    QVariantAnimation* scroll_;
};

}  // namespace orvan
