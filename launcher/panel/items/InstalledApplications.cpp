/*
 * Turns the desktop entry files of an ordered list of folders into a sorted list of applications
 * that can be started. Each file passes checks in a fixed order: its id, its resolved path, then
 * the entry's own keys. The ids and paths already seen are shared by all folders, so earlier
 * folders win. What passes gets a name and then arguments, a bus name or both; a failed check
 * drops that entry alone.
 */
#include "launcher/panel/items/InstalledApplications.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

#include "base/Text.h"
#include "os/desktopentry/ApplicationNames.h"
#include "os/desktopentry/DesktopEntry.h"

namespace orvan::InstalledApplications {
namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one both give an empty string.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// TryExec: the program that tells whether the application is installed; an absolute path, or a name looked
// up on PATH. An empty value checks nothing.
bool installed(const std::string& tryExec) {
    if (tryExec.empty()) return true;
    if (tryExec.find('/') != std::string::npos) return ::access(tryExec.c_str(), X_OK) == 0;
    const std::string path = environment("PATH");
    for (const std::string_view dir : text::splitOn(path, ':')) {
        // Empty parts of PATH are skipped, so "/usr/bin::/bin" checks two folders and not the
        // working directory.
        if (!dir.empty() && ::access((fs::path(dir) / tryExec).c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::string stem(const fs::path& file) {
    std::string name = file.filename().string();
    if (name.ends_with(".desktop")) name.resize(name.size() - 8);
    return name;
}

}  // namespace

std::vector<InstalledApplication> scan(const std::vector<fs::path>& folders, std::string_view locale,
                                       std::string_view currentDesktops) {
    std::set<std::string> takenIds;
    std::set<std::string> takenFiles;
    std::vector<InstalledApplication> found;
    for (const fs::path& folder : folders) {
        for (const DesktopEntryFile& listed : desktopEntryFiles(folder)) {
            const fs::path& file = listed.path;
            // The first folder with an id decides it, whatever that entry says.
            if (!takenIds.insert(listed.id).second) continue;
            std::error_code error;
            // Fails for a link whose target is gone. The entry is then skipped, yet its id stays
            // taken and masks later folders.
            const fs::path resolved = fs::canonical(file, error);
            // The path counts as taken before the entry is read, so another link to a NoDisplay
            // file is skipped too.
            if (error || !takenFiles.insert(resolved.string()).second) continue;
            const std::optional<DesktopEntry> entry = DesktopEntry::read(file);
            if (!entry) continue;
            if (entry->value("Type") != "Application" || entry->flag("Hidden") || entry->flag("NoDisplay")) continue;
            if (!entry->shownIn(currentDesktops)) continue;
            if (!installed(entry->value("TryExec").value_or(""))) continue;

            InstalledApplication app;
            app.url = file;
            // The first candidate that is not blank after trimming wins: in blank.desktop a Name
            // of spaces gives "blank".
            for (const std::optional<std::string>& candidate :
                 {entry->localized("Name", locale), entry->value("Name"), std::optional<std::string>(stem(file))}) {
                if (!candidate) continue;
                std::string trimmed = text::trimWhitespace(*candidate);
                if (!trimmed.empty()) {
                    app.name = std::move(trimmed);
                    break;
                }
            }
            if (app.name.empty()) app.name = stem(file);
            // A D-Bus activatable entry is started through its bus name; its Exec, when it has one that
            // parses, is what runs should activation fail. Without a usable bus name it needs an Exec.
            if (entry->flag("DBusActivatable")) {
                // The name comes from the id, not from a key: org.example.Calc.desktop gives
                // "org.example.Calc", calc.desktop gives none.
                if (auto busName = activationBusName(listed.id)) app.busName = std::move(*busName);
            }
            // The application's name must be settled by now, since %c in Exec expands to it.
            const ExecFields fields{entry->value("Icon").value_or(""), app.name, file.string()};
            std::optional<std::vector<std::string>> arguments;
            // The arguments stay unset both without an Exec and with one that does not parse, such
            // as an unclosed quote.
            if (const std::optional<std::string> exec = entry->value("Exec")) arguments = execArguments(*exec, fields);
            if (arguments) {
                // A terminal program runs in the desktop's terminal (Debian's x-terminal-emulator alternative).
                if (entry->flag("Terminal")) arguments->insert(arguments->begin(), {"x-terminal-emulator", "-e"});
                app.arguments = std::move(*arguments);
            } else if (app.busName.empty()) {
                continue;
            }
            app.icon = entry->value("Icon").value_or("");
            if (auto path = entry->value("Path"); path && !path->empty()) app.workingDirectory = fs::path(*path);
            found.push_back(std::move(app));
        }
    }
    const std::string sortLocale(locale);
    // Equal names keep the order in which the folders gave them.
    std::stable_sort(found.begin(), found.end(), [&](const InstalledApplication& a, const InstalledApplication& b) {
        return text::localizedStandardCompare(a.name, b.name, sortLocale) < 0;
    });
    return found;
}

// With no desktop named, an entry with OnlyShowIn=KDE is left out and one with NotShowIn=GNOME is
// listed.
std::vector<InstalledApplication> scan(const std::vector<fs::path>& folders, std::string_view locale) {
    return scan(folders, locale, {});
}

std::vector<InstalledApplication> scan() {
    // The temporary string from environment() lives until the call returns, so the view of it
    // holds for the whole scan.
    return scan(applicationFolders(), messagesLocale(), environment("XDG_CURRENT_DESKTOP"));
}

}  // namespace orvan::InstalledApplications
