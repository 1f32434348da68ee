#pragma once

// The footer under an action's result on a recording's actions tab: Share (its menu shares or copies the result),
// Copy, Run again, and the insert into the app in front with its key.
//
// objectNames: "resultFooter", "footerCopy", "footerRunAgain", "footerInsert", "footerShare".

#include <QWidget>

#include <functional>
#include <string>

namespace orvan::ui {
class OrvanButton;
}  // namespace orvan::ui

namespace orvan {

class ActionResultFooter : public QWidget {
public:
    struct Actions {
        std::function<void(const std::string&)> copy;                    // copies, confirms and counts
        std::function<void(const std::string&, QWidget* anchor)> share;  // none: no "Share…"
        std::function<std::string(const std::string&)> plainText;        // none: no "Copy as plain text"
        std::function<void()> runAgain;
        std::function<void()> insert;
    };
    ActionResultFooter(Actions actions, QWidget* parent = nullptr);
    void set(std::string text, std::string insertLabel, bool runAgainEnabled);
    const std::string& text() const { return text_; }

private:
    Actions actions_;
    std::string text_;
    ui::OrvanButton* runAgain_;
    ui::OrvanButton* insert_;
    ui::OrvanButton* share_;
};

}  // namespace orvan
