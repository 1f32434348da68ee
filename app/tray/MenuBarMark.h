#pragma once

#include <functional>

#include "os/defaults/UserDefaults.h"

namespace orvan {

// Whether the tray item is shown: the user default "orvan.menuBarMark", true unless set. A write that
// carries the stored value leaves the defaults untouched; `onChange` follows every change of the key.
class MenuBarMark {
public:
    static constexpr std::string_view key = "orvan.menuBarMark";

    MenuBarMark(UserDefaults& defaults, std::function<void(bool shown)> onChange);

    bool shown() const;
    void set(bool shown);

private:
    UserDefaults& defaults_;
    UserDefaults::ObserverToken token_;
};

}  // namespace orvan
