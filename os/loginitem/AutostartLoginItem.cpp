#include "os/loginitem/AutostartLoginItem.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <system_error>
#include <vector>

#include "base/Files.h"
#include "base/Text.h"
#include "os/desktopentry/DesktopEntry.h"

namespace orvan {

namespace {

constexpr std::size_t kMaximumEntryBytes = 64 * 1024;
constexpr std::string_view kGroup = "[Desktop Entry]";

bool hasControlCharacters(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// A string value as the desktop entry format writes it: a backslash doubled (control characters are refused
// before this).
std::string escapeValue(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// One Exec argument, always quoted: inside the quotes '"', '`', '$' and '\' take a backslash, and a literal
// '%' is written "%%".
std::string quoteArgument(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
        if (c == '%') out += '%';
    }
    out += '"';
    return out;
}

// Letters, digits, ".", "-" and "_", not starting with "." and at most 200 bytes.
bool isPlainName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    for (char c : name) {
        const bool plain = text::isASCIIAlphanumeric(c) || c == '.' || c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

bool isExecutableFile(const std::filesystem::path& path) {
    if (path.empty() || !path.is_absolute()) return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

}  // namespace

AutostartLoginItem::AutostartLoginItem(Configuration configuration) : configuration_(std::move(configuration)) {
    if (!isPlainName(configuration_.name)) {
        throw LoginItemError("The login item's name is not usable as a file name.");
    }
}

std::filesystem::path AutostartLoginItem::defaultAutostartFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / "autostart";
    }
    return std::filesystem::path(homeFolder()) / ".config" / "autostart";
}

std::filesystem::path AutostartLoginItem::entryPath() const {
    return configuration_.autostartFolder / (configuration_.name + ".desktop");
}

std::string AutostartLoginItem::entryText(const std::filesystem::path& executable, std::string_view displayName,
                                          std::string_view argument) {
    const std::string program = executable.string();
    if (hasControlCharacters(program) || hasControlCharacters(displayName) || hasControlCharacters(argument)) {
        throw LoginItemError("The app's location or name cannot be written into a login item.");
    }
    std::string text;
    text += kGroup;
    text += "\nType=Application\nVersion=1.0\nName=";
    text += escapeValue(displayName);
    text += "\nExec=";
    text += escapeValue(quoteArgument(program));
    if (!argument.empty()) text += " " + escapeValue(quoteArgument(argument));
    text += "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return text;
}

std::optional<std::string> AutostartLoginItem::programOfExec(std::string_view exec) {
    std::size_t i = 0;
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
    if (i == exec.size()) return std::nullopt;
    std::string raw;
    if (exec[i] == '"') {
        bool closed = false;
        for (++i; i < exec.size(); ++i) {
            const char c = exec[i];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c == '\\' && i + 1 < exec.size()) {
                const char next = exec[i + 1];
                if (next == '"' || next == '`' || next == '$' || next == '\\') {
                    raw += next;
                    ++i;
                    continue;
                }
            }
            raw += c;
        }
        if (!closed) return std::nullopt;
    } else {
        while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') raw += exec[i++];
    }
    std::string program;
    for (std::size_t k = 0; k < raw.size(); ++k) {
        program += raw[k];
        if (raw[k] == '%' && k + 1 < raw.size() && raw[k + 1] == '%') ++k;
    }
    return program;
}

LoginItemStatus AutostartLoginItem::status() const {
    std::lock_guard lock(mutex_);
    if (!isExecutableFile(configuration_.executable)) return LoginItemStatus::notFound;
    std::optional<Bytes> bytes;
    try {
        bytes = readFileIfExists(entryPath(), kMaximumEntryBytes);
    } catch (const FileError&) {
        return LoginItemStatus::notRegistered;  // a folder, an unreadable or oversized file: not our entry
    }
    if (!bytes) return LoginItemStatus::notRegistered;
    const auto entry =
        DesktopEntry::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    const std::map<std::string, std::string> keys = entry ? entry->keys : std::map<std::string, std::string>{};
    const auto type = keys.find("Type");
    const auto exec = keys.find("Exec");
    if (type == keys.end() || type->second != "Application" || exec == keys.end()) {
        return LoginItemStatus::notRegistered;
    }
    if (programOfExec(exec->second) != configuration_.executable.string()) return LoginItemStatus::notRegistered;
    const auto hidden = keys.find("Hidden");
    const auto autostart = keys.find("X-GNOME-Autostart-enabled");
    if ((hidden != keys.end() && hidden->second == "true") ||
        (autostart != keys.end() && autostart->second == "false")) {
        return LoginItemStatus::requiresApproval;
    }
    return LoginItemStatus::enabled;
}

void AutostartLoginItem::registerItem() {
    std::lock_guard lock(mutex_);
    if (!isExecutableFile(configuration_.executable)) {
        throw LoginItemError("The app's program could not be found, so it cannot start at login.");
    }
    const std::string text = entryText(configuration_.executable, configuration_.displayName, configuration_.argument);
    try {
        createDirectory(configuration_.autostartFolder);
        writeFileAtomic(entryPath(), text, FileMode::publicFile);
    } catch (const FileError& error) {
        throw LoginItemError(std::string("The login item could not be saved (") + error.what() + ").");
    }
}

void AutostartLoginItem::unregisterItem() {
    std::lock_guard lock(mutex_);
    try {
        removeFileIfExists(entryPath());
    } catch (const FileError& error) {
        throw LoginItemError(std::string("The login item could not be removed (") + error.what() + ").");
    }
}

}  // namespace orvan
