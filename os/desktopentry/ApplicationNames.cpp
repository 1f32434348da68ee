/*
 * Turns installed desktop entries into a table and finds a window's application in it. The scan
 * walks the folders in order of precedence, parses each entry file and keeps the fields that
 * matching needs; a lookup then searches the table in passes, from the most explicit match to the
 * loosest. One table is shared by the whole process behind a mutex and replaced, not modified,
 * when the folder list or the folders' times differ. Lookups run on a snapshot taken under that
 * lock, so a rebuild doesn't disturb them.
 */
#include "os/desktopentry/ApplicationNames.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>

#include "base/Text.h"
#include "os/desktopentry/DesktopEntry.h"
#include "os/paths/AppPaths.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one both come back as "", so callers need only one test.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The newest change time of the folders themselves: an entry added, removed or renamed changes it.
std::vector<fs::file_time_type> folderTimes(const std::vector<fs::path>& folders) {
    std::vector<fs::file_time_type> times;
    times.reserve(folders.size());
    for (const fs::path& folder : folders) {
        std::error_code error;
        const fs::file_time_type time = fs::last_write_time(folder, error);
        // A folder that can't be read gets the minimum time instead of being left out. The result
        // stays parallel to the folders, and a folder created later shows up as a changed time.
        times.push_back(error ? fs::file_time_type::min() : time);
    }
    return times;
}

}  // namespace

std::vector<fs::path> applicationFolders() {
    std::vector<fs::path> folders;
    fs::path dataHome = environment("XDG_DATA_HOME");
    if (dataHome.empty() || !dataHome.is_absolute()) {
        if (const auto home = userHomeFolder()) dataHome = *home / ".local/share";
    }
    if (!dataHome.empty()) folders.push_back(dataHome / "applications");
    std::string dirs = environment("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    for (const std::string_view part : text::splitOn(dirs, ':')) {
        const fs::path dir(part);
        // This also drops empty parts: "/a::b" gives only /a/applications.
        if (dir.is_absolute()) folders.push_back(dir / "applications");
    }
    return folders;
}

std::string messagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = environment(name);
        // A variable that is set but empty counts as unset, so the next one is tried.
        if (!value.empty()) return value;
    }
    return "C";
}

ApplicationNames::ApplicationNames(std::vector<Entry> entries) : entries_(std::move(entries)) {}

ApplicationNames ApplicationNames::scan(const std::vector<fs::path>& folders, std::string_view locale) {
    std::set<std::string> taken;
    std::vector<Entry> entries;
    for (const fs::path& folder : folders) {
        for (const DesktopEntryFile& file : desktopEntryFiles(folder)) {
            // The id is claimed before the file is read. An entry that is then skipped, for its
            // Type or a missing name, still masks the same id in later folders.
            if (!taken.insert(file.id).second) continue;
            const std::optional<DesktopEntry> entry = DesktopEntry::read(file.path);
            if (!entry || entry->value("Type") != "Application") continue;
            Entry named;
            // The subtraction can't underflow, since desktopEntryFiles returns only files whose
            // names end in ".desktop".
            named.id = file.id.substr(0, file.id.size() - std::string_view(".desktop").size());
            // localized already falls back to the plain Name when no translation exists. The
            // second candidate matters when a translation exists but is blank after trimming.
            for (const auto& candidate : {entry->localized("Name", locale), entry->value("Name")}) {
                if (candidate) named.name = text::trimWhitespace(*candidate);
                if (!named.name.empty()) break;
            }
            if (named.name.empty()) continue;
            named.startupWMClass = text::trimWhitespace(entry->value("StartupWMClass").value_or(""));
            // Only the first argument counts: "/usr/bin/xterm -ls" gives "xterm". An Exec line
            // that doesn't parse leaves the program empty, which no lookup matches.
            if (const auto exec = execArguments(entry->value("Exec").value_or("")); exec && !exec->empty()) {
                named.program = fs::path(exec->front()).filename().string();
            }
            named.icon = text::trimWhitespace(entry->value("Icon").value_or(""));
            const std::string categories = entry->value("Categories").value_or("");
            for (const std::string_view category : text::splitOn(categories, ';')) {
                if (text::trimWhitespace(category) == "TerminalEmulator") named.terminal = true;
            }
            entries.push_back(std::move(named));
        }
    }
    return ApplicationNames(std::move(entries));
}

std::optional<std::string> ApplicationNames::nameFor(std::string_view className, std::string_view instanceName) const {
    const Entry* entry = entryFor(className, instanceName);
    if (entry == nullptr) return std::nullopt;
    return entry->name;
}

// The pointer leads into entries_, so it is valid only while this object lives. Within a pass the
// class name goes before the instance name, and among equal matches the entry scanned first wins.
const ApplicationNames::Entry* ApplicationNames::entryFor(std::string_view className,
                                                          std::string_view instanceName) const {
    const std::string_view names[] = {className, instanceName};
    for (std::string_view name : names) {
        // Without this skip an empty name would match the first entry that has no StartupWMClass.
        if (name.empty()) continue;
        for (const Entry& entry : entries_) {
            // This comparison is case-sensitive, unlike the later passes: "Firefox-esr" can match
            // here, while "firefox-esr" has to be found by its id.
            if (entry.startupWMClass == name) return &entry;
        }
    }
    for (std::string_view name : names) {
        if (name.empty()) continue;
        for (const Entry& entry : entries_) {
            if (text::equalsIgnoringASCIICase(entry.id, name)) return &entry;
        }
        // Runs after the full ids of all entries, so an exact id beats a last part: "Notes"
        // reaches org.example.Notes only if no entry has the id "notes".
        for (const Entry& entry : entries_) {
            const auto dot = entry.id.rfind('.');
            if (dot != std::string::npos &&
                text::equalsIgnoringASCIICase(std::string_view(entry.id).substr(dot + 1), name)) {
                return &entry;
            }
        }
    }
    for (std::string_view name : names) {
        if (name.empty()) continue;
        for (const Entry& entry : entries_) {
            if (text::equalsIgnoringASCIICase(entry.program, name)) return &entry;
        }
    }
    return nullptr;
}

std::string ApplicationNames::displayName(std::string_view className, std::string_view instanceName) {
    return known(className, instanceName).name;
}

ApplicationNames::Known ApplicationNames::known(std::string_view className, std::string_view instanceName) {
    struct Table {
        std::mutex mutex;
        std::shared_ptr<const ApplicationNames> names;
        std::vector<fs::path> folders;
        std::vector<fs::file_time_type> times;
        std::chrono::steady_clock::time_point checked;
    };
    static Table table;
    constexpr auto kCheckEvery = std::chrono::seconds(5);

    std::shared_ptr<const ApplicationNames> names;
    {
        // Held during the scan too, so callers arriving meanwhile wait for the new table instead
        // of each reading the folders.
        std::lock_guard lock(table.mutex);
        const auto now = std::chrono::steady_clock::now();
        // Other folders (the XDG variables changed) are read at once; the same ones again once their times may
        // have changed.
        std::vector<fs::path> folders = applicationFolders();
        if (!table.names || folders != table.folders || now - table.checked >= kCheckEvery) {
            // Set even if nothing turns out to have changed, which puts off the next look at the
            // folders by the full interval.
            table.checked = now;
            // Taken before the scan: a folder changed while it is being read then differs from the
            // stored time and is read again at a later check.
            std::vector<fs::file_time_type> times = folderTimes(folders);
            if (!table.names || folders != table.folders || times != table.times) {
                table.names = std::make_shared<const ApplicationNames>(scan(folders, messagesLocale()));
                table.folders = std::move(folders);
                table.times = std::move(times);
            }
        }
        // The copied pointer keeps this table alive after the lock is released, even if another
        // thread replaces it.
        names = table.names;
    }
    if (const Entry* entry = names->entryFor(className, instanceName)) return Known{entry->name, entry->terminal, entry->icon};
    return Known{std::string(className.empty() ? instanceName : className), false, {}};
}

}  // namespace orvan
