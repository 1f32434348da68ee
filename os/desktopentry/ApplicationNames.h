#pragma once

// The names people know applications by, from the desktop entries they are installed with: a window's
// WM_CLASS ("gnome-text-editor", "Org.gnome.TextEditor") gives the entry's Name ("Text Editor").

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// The folders applications' desktop entries are read from, in order: $XDG_DATA_HOME/applications
// (~/.local/share when unset or not absolute), then <dir>/applications for each absolute dir of
// $XDG_DATA_DIRS (/usr/local/share:/usr/share when unset).
std::vector<std::filesystem::path> applicationFolders();

// The locale messages are shown in: LC_ALL, else LC_MESSAGES, else LANG, else "C".
std::string messagesLocale();

class ApplicationNames {
public:
    struct Entry {
        // The desktop-file id without ".desktop" ("org.gnome.TextEditor").
        std::string id;
        std::string name;
        std::string startupWMClass;
        // The file name of the program its Exec line starts ("xterm").
        std::string program;
        // Its Categories name TerminalEmulator: it pastes with Ctrl+Shift+V.
        bool terminal = false;
        // Its Icon: a name in the icon theme ("org.xfce.mousepad") or an absolute file path; empty when none.
        std::string icon;
    };

    // What the entry of a window's application says of it.
    struct Known {
        std::string name;
        bool terminal = false;
        std::string icon;
        bool operator==(const Known&) const = default;
    };

    ApplicationNames() = default;
    explicit ApplicationNames(std::vector<Entry> entries);

    // Reads the desktop entries of Type Application in the folders (recursively; the first folder that has
    // an id decides it, so a user's own entry masks the system's), their Name in the locale. Blocking; never
    // fails: unreadable folders and files are skipped.
    static ApplicationNames scan(const std::vector<std::filesystem::path>& folders, std::string_view locale);

    // The name of the application whose window has this class and instance name: the entry whose
    // StartupWMClass is the class (else the instance), else the entry whose id, or the id's last dotted
    // part, is the class or the instance ignoring case, else the entry whose program is (Debian's
    // "debian-xterm" runs xterm). nullopt when no entry matches.
    std::optional<std::string> nameFor(std::string_view className, std::string_view instanceName) const;
    // The same entry, none when no entry matches.
    const Entry* entryFor(std::string_view className, std::string_view instanceName) const;

    // nameFor over the process's table of applicationFolders() in messagesLocale(), else the class name,
    // else the instance name. The table is read on first use and again when one of the folders has changed,
    // looked at no more than every few seconds. Blocking on those reads: call it off the main thread.
    // Thread-safe.
    static std::string displayName(std::string_view className, std::string_view instanceName);
    // displayName, whether that application is a terminal emulator and its entry's icon (false and empty when
    // no entry matches).
    static Known known(std::string_view className, std::string_view instanceName);

private:
    std::vector<Entry> entries_;
};

}  // namespace orvan
