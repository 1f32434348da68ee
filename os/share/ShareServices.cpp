/*
 * Hands a text to the mail program as an encoded address, and works out whether the desktop has a
 * program for such addresses. The system services get both abilities as callbacks: one tells
 * whether a handler exists, the other opens the address. The handler lookup runs in stages: the
 * environment gives an ordered list of folders, each folder's lists and entries are read, the
 * lists are merged into candidate ids, and the candidates' entries are tested until one can start.
 * Folder order is precedence throughout, so it must survive every stage. The simulated services do
 * none of this and only record what they are given.
 */
#include "os/share/ShareServices.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

#include "base/Encoding.h"
#include "base/Text.h"
#include "os/desktopentry/ApplicationNames.h"
#include "os/desktopentry/DesktopEntry.h"
#include "os/paths/AppPaths.h"

namespace orvan {

ShareServices::~ShareServices() = default;

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: "a b" gives
// "a%20b" and "é" gives "%C3%A9".
std::string mailDraftAddress(std::string_view body) {
    std::string address = "mailto:?body=";
    for (const char c : body) {
        const bool unreserved = text::isASCIIAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            address += c;
        } else {
            address += '%';
            // The cast keeps bytes from 0x80 up in the range 128 to 255; where char is signed they
            // would otherwise be negative.
            appendHexByte(address, static_cast<std::uint8_t>(c), true);
        }
    }
    return address;
}

namespace {

// Mail is the one destination served. Either callback may be empty: without the first, mail is
// unavailable; without the second, perform returns false whatever available says.
class SystemShareServices final : public ShareServices {
public:
    SystemShareServices(std::function<bool()> mailHandlerExists, std::function<bool(const std::string&)> openMail)
        : mailHandlerExists_(std::move(mailHandlerExists)), openMail_(std::move(openMail)) {}

    bool available(ShareDestination destination) const override {
        // The callback is tested before the call because calling an empty std::function throws. It
        // is asked again each time, so an answer that changes while the program runs is noticed.
        return destination == ShareDestination::mail && mailHandlerExists_ && mailHandlerExists_();
    }
    bool perform(ShareDestination destination, std::string text) override {
        // Asks for the handler anew instead of relying on an earlier available(), so each perform
        // of mail costs one more lookup.
        if (!available(destination) || !openMail_) return false;
        return openMail_(mailDraftAddress(text));
    }
    bool sheetAvailable() const override { return false; }
    bool presentSheet(std::string) override { return false; }

private:
    std::function<bool()> mailHandlerExists_;
    std::function<bool(const std::string&)> openMail_;
};

}  // namespace

std::unique_ptr<ShareServices> makeSystemShareServices(std::function<bool()> mailHandlerExists,
                                                       std::function<bool(const std::string& address)> openMail) {
    return std::make_unique<SystemShareServices>(std::move(mailHandlerExists), std::move(openMail));
}

namespace {

namespace fs = std::filesystem;

std::string environmentValue(const char* name) {
    // An unset variable gives a null pointer, from which a std::string must not be built. Callers
    // therefore see unset and empty as the same.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// $XDG_CONFIG_HOME when it is an absolute folder, else ~/.config.
std::optional<fs::path> userConfigFolder() {
    fs::path folder = environmentValue("XDG_CONFIG_HOME");
    if (!folder.empty() && folder.is_absolute()) return folder;
    if (const auto home = userHomeFolder()) return *home / ".config";
    return std::nullopt;
}

// Appends the items of `add` that are neither in `list` already nor in `unless`.
void addMissing(std::vector<std::string>& list, const std::vector<std::string>& add,
                const std::vector<std::string>& unless = {}) {
    // Searches the list as it grows, so repeats within `add` are dropped too and first occurrences
    // keep their order: {a} with {b, a, b} added becomes {a, b}.
    for (const std::string& item : add) {
        if (std::find(list.begin(), list.end(), item) == list.end() &&
            std::find(unless.begin(), unless.end(), item) == unless.end())
            list.push_back(item);
    }
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// One folder's associations for the type. Only the folder's general "mimeapps.list" adds and removes; the
// desktops' own lists give defaults only. An applications folder's "mimeinfo.cache" (the index of its entries'
// MimeType keys) adds too.
struct Associations {
    // Ids in order of precedence, without duplicates. The order of the defaults decides which is
    // tried first.
    std::vector<std::string> defaults;
    std::vector<std::string> added;
    std::vector<std::string> removed;
};

// The ";"-separated applications the named groups of one list give the type, each group's in `into`.
void readList(const fs::path& file, std::string_view type,
              const std::vector<std::pair<std::string_view, std::vector<std::string>*>>& into) {
    // A file that cannot be opened yields no lines and leaves the lists as they were, so callers
    // need not check that it exists.
    std::ifstream in(file);
    std::string line;
    std::vector<std::string>* group = nullptr;
    while (std::getline(in, line)) {
        const std::string trimmed = text::trimWhitespace(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        if (trimmed.front() == '[') {
            // Cleared at every header, so that keys of a group nobody asked for are not credited
            // to the group before it.
            group = nullptr;
            for (const auto& [name, list] : into) {
                if (trimmed == "[" + std::string(name) + "]") group = list;
            }
            continue;
        }
        const std::size_t equals = trimmed.find('=');
        if (group == nullptr || equals == std::string::npos) continue;
        // The key must equal the type exactly; wildcards get no special treatment.
        if (text::trimWhitespace(std::string_view(trimmed).substr(0, equals)) != type) continue;
        for (const std::string_view id : text::splitOn(std::string_view(trimmed).substr(equals + 1), ';')) {
            std::string item = text::trimWhitespace(id);
            // Empty parts come from a closing ";" or a doubled one. "a.desktop;
            // b.desktop;;a.desktop" gives a.desktop and b.desktop. A group or key that occurs
            // twice in the file adds to the same list.
            if (!item.empty() && !contains(*group, item)) group->push_back(std::move(item));
        }
    }
}

Associations readAssociations(const HandlerLookup::Folder& folder, const std::vector<std::string>& desktops,
                              std::string_view type) {
    Associations associations;
    if (folder.applications) readList(folder.path / "mimeinfo.cache", type, {{"MIME Cache", &associations.added}});
    for (const std::string& desktop : desktops) {
        std::vector<std::string> defaults;
        // Only the defaults group is asked for, so additions and removals in a desktop's own list
        // have no effect. With desktops {"gnome", "kde"} the defaults come from gnome's list, then
        // kde's, then the general one merged below.
        readList(folder.path / (desktop + "-mimeapps.list"), type, {{"Default Applications", &defaults}});
        addMissing(associations.defaults, defaults);
    }
    Associations general;
    readList(folder.path / "mimeapps.list", type,
             {{"Default Applications", &general.defaults},
              {"Added Associations", &general.added},
              {"Removed Associations", &general.removed}});
    addMissing(associations.defaults, general.defaults);
    addMissing(associations.added, general.added);
    addMissing(associations.removed, general.removed);
    return associations;
}

// Whether `program` names an executable file: as a path when it holds a "/", else in a folder of `searchPath`
// (an empty part is the current folder).
bool programExists(const std::string& program, const std::string& searchPath) {
    auto executable = [](const fs::path& file) {
        std::error_code error;
        // A folder can carry the execute permission too, hence the test for a regular file. The
        // error argument makes a failed lookup count as false instead of throwing.
        return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
    };
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return executable(program);
    for (const std::string_view folder : text::splitOn(searchPath, ':')) {
        // With "/opt/bin::/bin" and the program "mail", this tries /opt/bin/mail, ./mail and
        // /bin/mail in that order.
        if (executable((folder.empty() ? fs::path(".") : fs::path(folder)) / program)) return true;
    }
    return false;
}

// Whether the entry is an application that can start: its TryExec and its program are found.
bool startable(const DesktopEntry& entry, const std::string& searchPath) {
    if (entry.value("Type") != "Application") return false;
    if (const auto tryExec = entry.value("TryExec");
        tryExec && !tryExec->empty() && !programExists(*tryExec, searchPath))
        return false;
    // An entry without Exec passes, since an application may be started over D-Bus. When there is
    // one, only its first argument is looked up, so in "true %u" the field code plays no part; a
    // command that cannot be split into arguments fails the entry.
    if (const auto exec = entry.value("Exec"); exec && !exec->empty()) {
        const auto arguments = execArguments(*exec);
        if (!arguments || arguments->empty() || !programExists(arguments->front(), searchPath)) return false;
    }
    return true;
}

}  // namespace

HandlerLookup HandlerLookup::fromEnvironment() {
    HandlerLookup lookup;
    // The order of the pushes below is the order of precedence that desktopHandles relies on:
    // configuration folders first, then applications folders.
    if (const auto config = userConfigFolder()) lookup.folders.push_back({*config, false});
    std::string configDirs = environmentValue("XDG_CONFIG_DIRS");
    // Applies to a variable that is set but empty as well as to an unset one.
    if (configDirs.empty()) configDirs = "/etc/xdg";
    for (const std::string_view dir : text::splitOn(configDirs, ':')) {
        // Relative and empty parts are skipped, so the result does not depend on the current
        // folder.
        if (fs::path(dir).is_absolute()) lookup.folders.push_back({fs::path(dir), false});
    }
    for (fs::path& folder : applicationFolders()) lookup.folders.push_back({std::move(folder), true});
    for (const std::string_view desktop : text::splitOn(environmentValue("XDG_CURRENT_DESKTOP"), ':')) {
        if (!desktop.empty()) lookup.desktops.push_back(text::asciiLowercased(desktop));
    }
    const char* path = std::getenv("PATH");
    lookup.searchPath = path != nullptr ? path : "/bin:/usr/bin:.";
    return lookup;
}

// Reads all folders first, because masking and removal depend on what earlier folders hold. Entry
// files are opened only in the last step, and only for candidates.
bool desktopHandles(std::string_view type, const HandlerLookup& lookup) {
    // Each folder's desktop entries by id, and its associations for the type.
    struct Folder {
        std::map<std::string, fs::path> entries;
        Associations associations;
    };
    std::vector<Folder> folders;
    folders.reserve(lookup.folders.size());
    for (const HandlerLookup::Folder& folder : lookup.folders) {
        Folder& read = folders.emplace_back();
        if (folder.applications) {
            // Configuration folders keep an empty map, so they never mask an id and never supply
            // an entry.
            for (DesktopEntryFile& file : desktopEntryFiles(folder.path))
                read.entries.emplace(file.id, std::move(file.path));
        }
        read.associations = readAssociations(folder, lookup.desktops, type);
    }
    // An id is masked in a folder when a folder of higher precedence has an entry of that id.
    auto masked = [&](std::size_t index, const std::string& id) {
        // Looks at presence only: a user's mail.desktop masks the system's additions and removals
        // of that id even when the user's entry cannot start.
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (folders[earlier].entries.contains(id)) return true;
        }
        return false;
    };

    // Defaults first, then each folder's additions that no folder before it removed; a removal does not take
    // back what a folder before it, or its own additions, gave.
    std::vector<std::string> candidates;
    // Defaults from every folder go in before any removal is looked at, and are not checked for
    // masking. An id that is a default anywhere can therefore not be blocked below.
    for (const Folder& folder : folders) addMissing(candidates, folder.associations.defaults);
    std::vector<std::string> blocked;
    for (std::size_t index = 0; index < folders.size(); ++index) {
        const Associations& associations = folders[index].associations;
        // Additions come before removals within a folder, so its own addition wins. If the first
        // folder removes mail.desktop and a later one adds it, the id is blocked and skipped; if
        // the first adds it, the later removal finds it among the candidates and does nothing.
        for (const std::string& id : associations.added) {
            if (!masked(index, id) && !contains(blocked, id)) addMissing(candidates, {id});
        }
        for (const std::string& id : associations.removed) {
            if (!masked(index, id) && !contains(candidates, id)) addMissing(blocked, {id});
        }
    }

    // The first folder whose entry of the id can start serves it.
    for (const std::string& id : candidates) {
        for (const Folder& folder : folders) {
            const auto found = folder.entries.find(id);
            if (found == folder.entries.end()) continue;
            // An entry that is unreadable or cannot start does not end the search: the same id is
            // tried in the next folder, so a system entry can stand in for a broken user entry.
            const auto entry = DesktopEntry::read(found->second);
            if (entry && startable(*entry, lookup.searchPath)) return true;
        }
    }
    return false;
}

// Nothing is cached: each call reads the environment and the folders again, so it blocks on the
// disk but sees newly installed programs.
bool desktopHandlesMail() { return desktopHandles("x-scheme-handler/mailto", HandlerLookup::fromEnvironment()); }

bool SimulatedShareServices::available(ShareDestination destination) const {
    return std::find(services.begin(), services.end(), destination) != services.end();
}

bool SimulatedShareServices::perform(ShareDestination destination, std::string text) {
    // A refused text is not recorded, so `performed` holds successful handovers only, in call
    // order and with repeats.
    if (!available(destination)) return false;
    performed.emplace_back(destination, std::move(text));
    return true;
}

bool SimulatedShareServices::presentSheet(std::string text) {
    if (!sheet) return false;
    sheets.push_back(std::move(text));
    return true;
}

}  // namespace orvan
