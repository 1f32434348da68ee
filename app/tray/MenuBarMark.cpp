#include "app/tray/MenuBarMark.h"

namespace orvan {

MenuBarMark::MenuBarMark(UserDefaults& defaults, std::function<void(bool)> onChange) : defaults_(defaults) {
    token_ = defaults_.observe(key, [this, onChange = std::move(onChange)] {
        if (onChange) onChange(shown());
    });
}

bool MenuBarMark::shown() const { return defaults_.boolValue(key).value_or(true); }

void MenuBarMark::set(bool shown) {
    if (shown == this->shown()) return;
    defaults_.set(key, shown);
}

}  // namespace orvan
