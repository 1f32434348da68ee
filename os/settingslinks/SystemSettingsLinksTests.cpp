#include "os/settingslinks/SystemSettingsLinks.h"

#include <gtest/gtest.h>

#include "os/log/LogCapture.h"

namespace orvan {
namespace {

using Args = std::vector<std::string>;

TEST(SystemSettingsLinksTest, OpensTheDesktopsOwnPages) {
    struct Case {
        const char* desktop;
        SettingsLink link;
        std::optional<Args> command;
    };
    const Case cases[] = {
        {"ubuntu:GNOME", SettingsLink::keyboardShortcuts, Args{"gnome-control-center", "keyboard"}},
        {"KDE", SettingsLink::keyboardShortcuts, Args{"systemsettings", "kcm_keys"}},
        {"GNOME", SettingsLink::microphone, Args{"gnome-control-center", "sound"}},
        {"KDE", SettingsLink::accessibility, std::nullopt},
        {"GNOME", SettingsLink::screenRecording, std::nullopt},
        {"XFCE", SettingsLink::keyboardShortcuts, std::nullopt},
        {"", SettingsLink::microphone, std::nullopt},
        {"GNOME-Classic", SettingsLink::keyboardShortcuts, std::nullopt},  // names are compared whole
    };
    for (const Case& c : cases) {
        std::vector<Args> started;
        SystemSettingsLinks links(c.desktop, [&](const Args& args) {
            started.push_back(args);
            return true;
        });
        ScopedLogCapture capture;
        EXPECT_EQ(links.open(c.link), c.command.has_value()) << c.desktop << " " << toString(c.link);
        EXPECT_EQ(started, c.command ? std::vector<Args>{*c.command} : std::vector<Args>{});
        if (!c.command) EXPECT_TRUE(capture->containsText("not available"));
        // A button is offered only where a page opens.
        const std::function<void()> button = links.opener(c.link);
        EXPECT_EQ(static_cast<bool>(button), c.command.has_value());
        if (button) button();
        EXPECT_EQ(started.size(), c.command ? 2U : 0U);
    }
}

TEST(SystemSettingsLinksTest, LinkTextsThatNameNoPageDoNothing) {
    int started = 0;
    SystemSettingsLinks links("GNOME", [&](const Args&) { return ++started, true; });
    for (const char* text :
         {"", "Keyboard-Shortcuts", "x-apple.systempreferences:com.apple.Keyboard-Settings.extension"}) {
        links.openSystemSettings(text);
    }
    EXPECT_EQ(started, 0);
    links.openSystemSettings("keyboard-shortcuts");
    EXPECT_EQ(started, 1);
    SystemSettingsLinks failing("GNOME", [](const Args&) { return false; });
    EXPECT_FALSE(failing.open(SettingsLink::keyboardShortcuts));
    EXPECT_EQ(SystemSettingsLinks::requestSystemAudio(), std::nullopt);
}

}  // namespace
}  // namespace orvan
