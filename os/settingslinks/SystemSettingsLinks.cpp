#include "os/settingslinks/SystemSettingsLinks.h"

#include "os/log/Log.h"

namespace orvan {

namespace {

constexpr std::pair<SettingsLink, std::string_view> kNames[] = {
    {SettingsLink::accessibility, "accessibility"},
    {SettingsLink::screenRecording, "screen-recording"},
    {SettingsLink::microphone, "microphone"},
    {SettingsLink::keyboardShortcuts, "keyboard-shortcuts"},
};

}  // namespace

std::string_view toString(SettingsLink link) {
    for (const auto& [l, name] : kNames) {
        if (l == link) return name;
    }
    return {};
}

std::optional<SettingsLink> parseSettingsLink(std::string_view text) {
    for (const auto& [link, name] : kNames) {
        if (name == text) return link;
    }
    return std::nullopt;
}

SystemSettingsLinks::SystemSettingsLinks(std::string desktop, Launcher launch)
    : desktop_(std::move(desktop)), launch_(std::move(launch)) {}

bool SystemSettingsLinks::hasDesktop(std::string_view name) const {
    std::size_t start = 0;
    while (start <= desktop_.size()) {
        const std::size_t end = desktop_.find(':', start);
        if (std::string_view(desktop_).substr(start, end == std::string::npos ? std::string::npos : end - start) ==
            name) {
            return true;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

std::optional<std::vector<std::string>> SystemSettingsLinks::command(SettingsLink link) const {
    const bool gnome = hasDesktop("GNOME");
    const bool kde = hasDesktop("KDE");
    switch (link) {
        case SettingsLink::keyboardShortcuts:
            if (gnome) return std::vector<std::string>{"gnome-control-center", "keyboard"};
            if (kde) return std::vector<std::string>{"systemsettings", "kcm_keys"};
            return std::nullopt;
        case SettingsLink::microphone:
            if (gnome) return std::vector<std::string>{"gnome-control-center", "sound"};
            if (kde) return std::vector<std::string>{"systemsettings", "kcm_pulseaudio"};
            return std::nullopt;
        case SettingsLink::accessibility:
        case SettingsLink::screenRecording: return std::nullopt;
    }
    return std::nullopt;
}

bool SystemSettingsLinks::open(SettingsLink link) const {
    auto arguments = command(link);
    if (!arguments) {
        log::app().notice("system settings for %{public}s: not available on this desktop", toString(link));
        return false;
    }
    if (!launch_ || !launch_(*arguments)) {
        log::app().error("system settings for %{public}s: %{public}s did not start", toString(link),
                         arguments->front());
        return false;
    }
    return true;
}

std::function<void()> SystemSettingsLinks::opener(SettingsLink link) const {
    if (!command(link)) return {};
    return [this, link] { open(link); };
}

void SystemSettingsLinks::openSystemSettings(std::string_view linkText) const {
    auto link = parseSettingsLink(linkText);
    if (!link) {
        log::app().error("system settings: %{public}s names no settings page", std::string(linkText));
        return;
    }
    open(*link);
}

std::optional<bool> SystemSettingsLinks::requestSystemAudio() { return std::nullopt; }

}  // namespace orvan
