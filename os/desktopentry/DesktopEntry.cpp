#include "os/desktopentry/DesktopEntry.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace orvan {
namespace {

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The string-value escapes of the format.
std::string unescapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default:
                // Kept for the Exec line's own quoting rules (\" \$ \`), which are undone there.
                out += '\\';
                out += value[i];
        }
    }
    return out;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text) {
    DesktopEntry entry;
    bool inGroup = false;
    bool found = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string key(trim(line.substr(0, equals)));
        if (key.empty()) continue;
        entry.keys.emplace(key, unescapeValue(trim(line.substr(equals + 1))));
    }
    if (!found) return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return parse(text.str());
}

std::optional<std::string> DesktopEntry::value(std::string_view key) const {
    const auto found = keys.find(std::string(key));
    if (found == keys.end()) return std::nullopt;
    return found->second;
}

bool DesktopEntry::flag(std::string_view key) const { return value(key) == "true"; }

std::optional<std::string> DesktopEntry::localized(std::string_view key, std::string_view locale) const {
    // lang_COUNTRY.ENCODING@MODIFIER: the encoding plays no part.
    std::string_view rest = locale;
    std::string modifier;
    if (const auto at = rest.find('@'); at != std::string_view::npos) {
        modifier = std::string(rest.substr(at + 1));
        rest = rest.substr(0, at);
    }
    if (const auto dot = rest.find('.'); dot != std::string_view::npos) rest = rest.substr(0, dot);
    std::string lang(rest);
    std::string country;
    if (const auto underscore = rest.find('_'); underscore != std::string_view::npos) {
        lang = std::string(rest.substr(0, underscore));
        country = std::string(rest.substr(underscore + 1));
    }
    std::vector<std::string> candidates;
    if (!lang.empty() && lang != "C" && lang != "POSIX") {
        if (!country.empty() && !modifier.empty()) candidates.push_back(lang + "_" + country + "@" + modifier);
        if (!country.empty()) candidates.push_back(lang + "_" + country);
        if (!modifier.empty()) candidates.push_back(lang + "@" + modifier);
        candidates.push_back(lang);
    }
    for (const std::string& candidate : candidates)
        if (auto found = value(std::string(key) + "[" + candidate + "]")) return found;
    return value(key);
}

std::optional<std::vector<std::string>> execArguments(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool hadFieldCodeOnly = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument && !(current.empty() && hadFieldCodeOnly)) arguments.push_back(current);
            current.clear();
            inArgument = false;
            hadFieldCodeOnly = false;
            continue;
        }
        if (c == '"') {
            inArgument = true;
            bool closed = false;
            for (++i; i < exec.size(); ++i) {
                if (exec[i] == '"') {
                    closed = true;
                    break;
                }
                if (exec[i] == '\\') {
                    if (i + 1 == exec.size()) return std::nullopt;
                    const char next = exec[++i];
                    if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
                    current += next;
                    continue;
                }
                current += exec[i];
            }
            if (!closed) return std::nullopt;
            continue;
        }
        if (c == '\\') {
            // Outside quotes a backslash takes the next character as it is.
            if (i + 1 == exec.size()) return std::nullopt;
            current += exec[++i];
            inArgument = true;
            continue;
        }
        if (c == '%') {
            if (i + 1 == exec.size()) return std::nullopt;
            const char code = exec[++i];
            if (code == '%') {
                current += '%';
                inArgument = true;
                continue;
            }
            // A field code: the launcher passes no files, URLs, icon, name or location.
            if (!inArgument) hadFieldCodeOnly = true;
            inArgument = true;
            continue;
        }
        current += c;
        inArgument = true;
    }
    if (inArgument && !(current.empty() && hadFieldCodeOnly)) arguments.push_back(current);
    if (arguments.empty() || arguments.front().empty()) return std::nullopt;
    return arguments;
}

namespace {

// The files of one folder tree, in a fixed order (sorted per folder), not entering hidden folders or
// following folder links more than 16 deep.
void collectEntryFiles(const std::filesystem::path& root, const std::filesystem::path& folder, int depth,
                       std::vector<DesktopEntryFile>& out) {
    if (depth > 16) return;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return;
    std::vector<std::filesystem::directory_entry> entries;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        entries.push_back(*it);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code kind;
        if (entry.is_directory(kind)) {
            collectEntryFiles(root, entry.path(), depth + 1, out);
        } else if (name.size() > 8 && name.ends_with(".desktop")) {
            std::string id = entry.path().lexically_relative(root).generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            out.push_back({std::move(id), entry.path()});
        }
    }
}

}  // namespace

std::vector<DesktopEntryFile> desktopEntryFiles(const std::filesystem::path& folder) {
    std::vector<DesktopEntryFile> files;
    collectEntryFiles(folder, folder, 0, files);
    return files;
}

}  // namespace orvan
