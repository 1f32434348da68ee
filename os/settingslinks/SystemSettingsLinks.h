#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// The places in the desktop's own settings where a person grants what the app asks for.
enum class SettingsLink { accessibility, screenRecording, microphone, keyboardShortcuts };

// "accessibility", "screen-recording", "microphone", "keyboard-shortcuts": the link texts views pass.
std::string_view toString(SettingsLink link);
std::optional<SettingsLink> parseSettingsLink(std::string_view text);

// Opens a page of the desktop's settings program where one is known for the running desktop (GNOME's
// Settings, KDE's System Settings) and reports "not available" otherwise. Linux gates neither
// accessibility nor screen recording per program, so those links open nothing on any desktop.
class SystemSettingsLinks {
public:
    // Starts a program detached from the app; false when it could not be started.
    using Launcher = std::function<bool(const std::vector<std::string>& arguments)>;

    // `desktop` is XDG_CURRENT_DESKTOP (colon-separated names such as "ubuntu:GNOME" or "KDE").
    SystemSettingsLinks(std::string desktop, Launcher launch);

    // The command that opens the page on this desktop, or nullopt when no page is known.
    std::optional<std::vector<std::string>> command(SettingsLink link) const;
    // Opens the page; false (and one log line) when it is not available or the program did not start.
    bool open(SettingsLink link) const;
    // A button's action that opens the page, or an empty function where no page is known here (the button
    // is then left out). The function refers to these links, which must outlive it.
    std::function<void()> opener(SettingsLink link) const;
    // Opens the page a link text names; a text that names none does nothing (logged).
    void openSystemSettings(std::string_view linkText) const;

    // Asks the system for permission to record other programs' sound. Linux has no such request (a monitor
    // source of the sound server is readable without one): the answer is always nullopt, "cannot be asked".
    static std::optional<bool> requestSystemAudio();

private:
    bool hasDesktop(std::string_view name) const;

    std::string desktop_;
    Launcher launch_;
};

}  // namespace orvan
