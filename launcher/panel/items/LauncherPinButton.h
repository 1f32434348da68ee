#pragma once

// The small square toggle that pins the launcher panel open. It shows the launcher's pin state as given by
// its host and asks the host to flip it; its help tag names the keys of the in-window pin command.

#include <functional>
#include <string>
#include <string_view>

#include "base/Observable.h"
#include "ui/design/OrvanButton.h"

namespace orvan {

class OrvanKeyMap;

namespace LauncherPinTexts {
// The help tag, with the pin command's keys as people read them.
std::string help(bool pinned, std::string_view keys);
// "Unpin" when pinned, "Pin" when not.
std::string_view label(bool pinned);
}  // namespace LauncherPinTexts

class LauncherPinButton final : public ui::OrvanPlainButton {
public:
    // `toggle` flips the launcher's pin (it may refuse to pin); the host then calls setPinned.
    LauncherPinButton(OrvanKeyMap& keys, std::function<void()> toggle, QWidget* parent = nullptr);

    void setPinned(bool pinned);
    bool isPinned() const { return pinned_; }
    // The symbol drawn: "pin.fill" when pinned, "pin" when not.
    std::string_view symbol() const { return pinned_ ? "pin.fill" : "pin"; }

    static constexpr double side = 28;

protected:
    void paintLook(QPainter& painter) override;

private:
    void refresh();

    OrvanKeyMap& keys_;
    std::function<void()> toggle_;
    bool pinned_ = false;
    Observable::Subscription keyChanges_;
};

}  // namespace orvan
