#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "os/loginitem/LoginItemService.h"

namespace orvan {

// The login item as an XDG autostart entry: "<autostart folder>/<name>.desktop", written atomically and readable
// by all as autostart entries are (0644), that starts `executable` with `argument` when the user logs in.
//
// Status: notFound when `executable` is not an executable file; notRegistered when there is no entry, or the
// entry is not an application entry that starts `executable` (for example one left by a copy of the app that
// has moved); requiresApproval when the entry is ours but the desktop has it turned off ("Hidden=true" or
// "X-GNOME-Autostart-enabled=false"); enabled otherwise.
class AutostartLoginItem final : public LoginItemService {
public:
    struct Configuration {
        std::string name;                  // file name without ".desktop": letters, digits, ".", "-", "_"
        std::string displayName;           // the entry's Name
        std::filesystem::path executable;  // absolute path of the program to start
        std::filesystem::path autostartFolder;
        std::string argument;  // given to the program at login; none when empty
    };

    // Throws LoginItemError when the name is not a plain identifier.
    explicit AutostartLoginItem(Configuration configuration);

    // $XDG_CONFIG_HOME/autostart when XDG_CONFIG_HOME holds an absolute path, else ~/.config/autostart.
    static std::filesystem::path defaultAutostartFolder();

    std::filesystem::path entryPath() const;

    LoginItemStatus status() const override;
    // Writes a fresh, enabled entry over any entry of the same name (the folder is created when missing).
    void registerItem() override;
    // Removes the entry of this name, whoever wrote it.
    void unregisterItem() override;

    // The entry's text for a program, its argument and a name. Throws LoginItemError for control characters.
    static std::string entryText(const std::filesystem::path& executable, std::string_view displayName,
                                 std::string_view argument = {});
    // The program an entry's Exec value starts (its first argument, unescaped); nullopt when malformed.
    static std::optional<std::string> programOfExec(std::string_view execValue);

private:
    Configuration configuration_;
    mutable std::mutex mutex_;
};

}  // namespace orvan
