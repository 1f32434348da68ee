#pragma once

// The settings' pop-up select: its label and a chevron on a quiet button; a click builds the menu from its
// choices at that moment (an absent choice is a separator), checked and enabled as each says, and a pick runs
// the choice's action.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/design/OrvanButton.h"

class QMenu;

namespace orvan::ui {

class OrvanSelect : public OrvanPlainButton {
public:
    struct Choice {
        std::string title;
        bool checked = false;
        bool enabled = true;
        std::function<void()> action;
    };
    using Choices = std::function<std::vector<std::optional<Choice>>()>;

    OrvanSelect(std::string label, Choices choices, double minWidth = 150, double height = 28, double fontSize = 13,
                QWidget* parent = nullptr);

    void setLabel(std::string label);
    const std::string& label() const { return label_; }
    std::vector<std::optional<Choice>> choices() const { return choices_ ? choices_() : decltype(choices_())(); }
    // Runs the choice with this title, as a pick in the menu would; false when there is none or it is disabled.
    bool pick(const std::string& title);
    // The menu as it would open now (the caller owns it).
    QMenu* makeMenu();

    QSize sizeHint() const override;

protected:
    void paintLook(QPainter& painter) override;

private:
    std::string label_;
    Choices choices_;
    double minWidth_;
    double fontSize_;
};

}  // namespace orvan::ui
