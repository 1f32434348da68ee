#include "launcher/panel/items/InstalledApplications.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

#include "base/Text.h"
#include "launcher/foundation/LocalFileSearch.h"
#include "os/desktopentry/DesktopEntry.h"

namespace orvan::InstalledApplications {
namespace {

namespace fs = std::filesystem;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string messagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = environment(name);
        if (!value.empty()) return value;
    }
    return "C";
}

// The desktop-file id: the path below the folder, "/" turned into "-".
std::string desktopFileId(const fs::path& folder, const fs::path& file) {
    std::string id = file.lexically_relative(folder).generic_string();
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

// The files of one folder tree, in a fixed order (sorted per folder), not entering hidden folders or
// following folder links more than 16 deep.
void collect(const fs::path& folder, int depth, std::vector<fs::path>& out) {
    if (depth > 16) return;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return;
    std::vector<fs::directory_entry> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code kind;
        if (entry.is_directory(kind)) {
            collect(entry.path(), depth + 1, out);
        } else if (name.size() > 8 && name.ends_with(".desktop")) {
            out.push_back(entry.path());
        }
    }
}

// TryExec: the program that tells whether the application is installed; an absolute path, or a name looked
// up on PATH. An empty value checks nothing.
bool installed(const std::string& tryExec) {
    if (tryExec.empty()) return true;
    if (tryExec.find('/') != std::string::npos) return ::access(tryExec.c_str(), X_OK) == 0;
    const std::string path = environment("PATH");
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = path.substr(start, end - start);
        start = end + 1;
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

std::vector<fs::path> applicationFolders() {
    std::vector<fs::path> folders;
    fs::path dataHome = environment("XDG_DATA_HOME");
    if (dataHome.empty() || !dataHome.is_absolute()) dataHome = LocalFiles::homeDirectory() / ".local/share";
    folders.push_back(dataHome / "applications");
    std::string dirs = environment("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const fs::path dir = dirs.substr(start, end - start);
        start = end + 1;
        if (dir.is_absolute()) folders.push_back(dir / "applications");
    }
    return folders;
}

std::vector<InstalledApplication> scan(const std::vector<fs::path>& folders, std::string_view locale) {
    std::set<std::string> takenIds;
    std::set<std::string> takenFiles;
    std::vector<InstalledApplication> found;
    for (const fs::path& folder : folders) {
        std::vector<fs::path> files;
        collect(folder, 0, files);
        for (const fs::path& file : files) {
            // The first folder with an id decides it, whatever that entry says.
            if (!takenIds.insert(desktopFileId(folder, file)).second) continue;
            std::error_code error;
            const fs::path resolved = fs::canonical(file, error);
            if (error || !takenFiles.insert(resolved.string()).second) continue;
            const std::optional<DesktopEntry> entry = DesktopEntry::read(file);
            if (!entry) continue;
            if (entry->value("Type") != "Application" || entry->flag("Hidden") || entry->flag("NoDisplay")) continue;
            if (!installed(entry->value("TryExec").value_or(""))) continue;
            const std::optional<std::string> exec = entry->value("Exec");
            if (!exec) continue;
            std::optional<std::vector<std::string>> arguments = execArguments(*exec);
            if (!arguments) continue;

            InstalledApplication app;
            app.url = file;
            // A terminal program runs in the desktop's terminal (Debian's x-terminal-emulator alternative).
            if (entry->flag("Terminal")) arguments->insert(arguments->begin(), {"x-terminal-emulator", "-e"});
            app.arguments = std::move(*arguments);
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
            app.icon = entry->value("Icon").value_or("");
            if (auto path = entry->value("Path"); path && !path->empty()) app.workingDirectory = fs::path(*path);
            found.push_back(std::move(app));
        }
    }
    const std::string sortLocale(locale);
    std::stable_sort(found.begin(), found.end(), [&](const InstalledApplication& a, const InstalledApplication& b) {
        return text::localizedStandardCompare(a.name, b.name, sortLocale) < 0;
    });
    return found;
}

std::vector<InstalledApplication> scan() { return scan(applicationFolders(), messagesLocale()); }

}  // namespace orvan::InstalledApplications
