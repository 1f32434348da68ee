#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orvan {

// The thirteen panes of the settings window, in the order they are listed, with the identifier that links
// and other subsystems use to name each, its sidebar title and symbol, its tint and its search words.
enum class SettingsPane {
    general,
    appearance,
    shortcuts,
    actions,
    chat,
    canvas,
    recordings,
    models,
    clipboard,
    switcher,
    integrations,
    usage,
    account,
};

namespace settings_pane {

// An opaque sRGB colour, the same in dark and light appearance (components 0–255).
struct Tint {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Tint&) const = default;
};

// Every pane in listing order.
std::span<const SettingsPane> all();
// The pane with exactly this identifier (lower case, case-sensitive), or nullopt.
std::optional<SettingsPane> parse(std::string_view identifier);

}  // namespace settings_pane

std::string_view toString(SettingsPane pane);  // the identifier
std::string_view title(SettingsPane pane);
std::string_view symbol(SettingsPane pane);
settings_pane::Tint tint(SettingsPane pane);
std::span<const std::string_view> keywords(SettingsPane pane);

}  // namespace orvan
