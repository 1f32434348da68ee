/*
 * Parses desktop entry files and interprets their values: localized strings, lists, desktop
 * visibility and command lines. Parsing keeps only the main group and undoes the general string
 * escapes, leaving unknown escapes in place because lists and Exec lines have their own second
 * layer of quoting. The accessors work on those stored values, while the Exec splitter and the bus
 * name check are free functions that take plain text. Finding the files is a separate recursive
 * walk that derives each id from the path below its root.
 */
#include "os/desktopentry/DesktopEntry.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace orvan {
namespace {

// Removing "\r" lets files with CRLF line ends parse like others. Newlines aren't in the set
// because the text is already split at them.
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
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // The increment consumes the escaped character, so the second backslash of a pair can't
        // start another escape.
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

// Gives nullopt only when the main group's header is missing; a group without keys gives an empty
// entry.
std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text) {
    DesktopEntry entry;
    bool inGroup = false;
    bool found = false;
    std::size_t start = 0;
    // The comparison includes the end so that the last line is handled without a newline after it.
    // Text that does end in one gives a final empty line, which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other header switches reading off again, so the keys of further groups don't mix
            // with the main ones.
            inGroup = line == "[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        if (!inGroup) continue;
        // Splits at the first "=" only: "Exec=env A=b" gives the key "Exec" and the value "env
        // A=b".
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
    // Tells a failed read from an empty file; the latter goes on to parse, which returns nullopt
    // for want of a header.
    if (in.bad()) return std::nullopt;
    return parse(text.str());
}

std::optional<std::string> DesktopEntry::value(std::string_view key) const {
    const auto found = keys.find(std::string(key));
    if (found == keys.end()) return std::nullopt;
    return found->second;
}

// Only the exact text "true" counts; an absent key is false.
bool DesktopEntry::flag(std::string_view key) const { return value(key) == "true"; }

std::optional<std::string> DesktopEntry::localized(std::string_view key, std::string_view locale) const {
    // lang_COUNTRY.ENCODING@MODIFIER: the encoding plays no part.
    std::string_view rest = locale;
    std::string modifier;
    // The modifier is cut off before the encoding because it comes last: cutting
    // "de_DE.UTF-8@euro" at the dot first would lose "euro".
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
    // The C locale has its own key, [C]; POSIX and an empty locale are its other names.
    if (lang.empty() || lang == "POSIX") lang = "C";
    // Goes from the most specific to the least: "de_DE.UTF-8@euro" tries de_DE@euro, de_DE,
    // de@euro and de, then the key without a locale.
    std::vector<std::string> candidates;
    if (!country.empty() && !modifier.empty()) candidates.push_back(lang + "_" + country + "@" + modifier);
    if (!country.empty()) candidates.push_back(lang + "_" + country);
    if (!modifier.empty()) candidates.push_back(lang + "@" + modifier);
    candidates.push_back(lang);
    for (const std::string& candidate : candidates)
        if (auto found = value(std::string(key) + "[" + candidate + "]")) return found;
    return value(key);
}

// Splits at semicolons and drops empty items. A "\;" is a literal semicolon, which works because
// unescapeValue leaves that pair alone: "a;;b\;c" gives "a" and "b;c".
std::vector<std::string> DesktopEntry::list(std::string_view key) const {
    std::vector<std::string> items;
    const std::optional<std::string> text = value(key);
    if (!text) return items;
    std::string current;
    for (std::size_t i = 0; i < text->size(); ++i) {
        const char c = (*text)[i];
        if (c == '\\' && i + 1 < text->size() && (*text)[i + 1] == ';') {
            current += ';';
            ++i;
        } else if (c == ';') {
            if (!current.empty()) items.push_back(std::move(current));
            // The string may have just been moved from; clearing gives it a known state for the
            // next item.
            current.clear();
        } else {
            current += c;
        }
    }
    // The closing semicolon is optional, so a last item without one is added here.
    if (!current.empty()) items.push_back(std::move(current));
    return items;
}

// The desktops are tried in the order given and the first one that either list names decides. For
// "X:Y" with OnlyShowIn=X and NotShowIn=Y the result is true, as X comes first.
bool DesktopEntry::shownIn(std::string_view currentDesktops) const {
    const std::vector<std::string> only = list("OnlyShowIn");
    const std::vector<std::string> never = list("NotShowIn");
    const auto names = [](const std::vector<std::string>& desktops, std::string_view desktop) {
        return std::find(desktops.begin(), desktops.end(), desktop) != desktops.end();
    };
    std::size_t start = 0;
    while (start < currentDesktops.size()) {
        std::size_t end = currentDesktops.find(':', start);
        if (end == std::string_view::npos) end = currentDesktops.size();
        const std::string_view desktop = currentDesktops.substr(start, end - start);
        start = end + 1;
        if (desktop.empty()) continue;
        if (names(only, desktop)) return true;
        if (names(never, desktop)) return false;
    }
    // Asks whether the key exists, not whether its list has items: an OnlyShowIn with an empty
    // value still hides the entry.
    return !value("OnlyShowIn").has_value();
}

// Splits the line in one pass, undoing quotes and expanding field codes on the way. Gives nullopt
// for an unclosed quote, a backslash or "%" with nothing after it, a disallowed escape inside
// quotes, or a missing or empty program.
std::optional<std::vector<std::string>> execArguments(std::string_view exec, const ExecFields& fields) {
    std::vector<std::string> arguments;
    std::string current;
    // Whether the argument under way has any text or quotes of its own, beside field codes.
    bool literal = false;
    bool inArgument = false;
    bool iconCode = false;
    const auto finish = [&] {
        if (!inArgument) return;
        // An argument made only of codes that expand to nothing disappears, while a quoted empty
        // one stays: 'app "" %U' gives "app" and "".
        if (literal || !current.empty()) {
            arguments.push_back(std::move(current));
        } else if (iconCode && !fields.icon.empty()) {
            // %i as an argument of its own is two arguments; within a longer argument it gives nothing.
            arguments.push_back("--icon");
            arguments.push_back(fields.icon);
        }
        current.clear();
        literal = false;
        inArgument = false;
        iconCode = false;
    };
    // A field code at exec[i] (the character after the "%"); false when the line ends there.
    const auto fieldCode = [&](std::size_t i) {
        // Callers pass the index after the "%", which equals the size when the "%" was the last
        // character.
        if (i == exec.size()) return false;
        inArgument = true;
        switch (exec[i]) {
            case '%':
                current += '%';
                literal = true;
                break;
            case 'c': current += fields.name; break;
            case 'k': current += fields.location; break;
            case 'i': iconCode = true; break;
            // The file and URL codes, the deprecated ones and any other: the launcher passes no files.
            default: break;
        }
        return true;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        // Blanks inside quotes never get here, as the loop for the quoted part consumes them.
        if (c == ' ' || c == '\t' || c == '\n') {
            finish();
            continue;
        }
        inArgument = true;
        if (c == '"') {
            literal = true;
            bool closed = false;
            for (++i; i < exec.size(); ++i) {
                if (exec[i] == '"') {
                    closed = true;
                    break;
                }
                if (exec[i] == '\\') {
                    if (i + 1 == exec.size()) return std::nullopt;
                    const char next = exec[++i];
                    // Inside quotes only these four characters may be escaped; any other makes the
                    // whole line invalid.
                    if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
                    current += next;
                    continue;
                }
                // Quoting is undone first, so field codes (and "%%") count inside quotes too.
                if (exec[i] == '%') {
                    if (!fieldCode(++i)) return std::nullopt;
                    continue;
                }
                current += exec[i];
            }
            if (!closed) return std::nullopt;
            // The argument stays open after the closing quote, so adjoining pieces join: 'a"b c"d'
            // is the single argument "ab cd".
            continue;
        }
        if (c == '\\') {
            // Outside quotes a backslash takes the next character as it is.
            if (i + 1 == exec.size()) return std::nullopt;
            current += exec[++i];
            literal = true;
            continue;
        }
        if (c == '%') {
            if (!fieldCode(++i)) return std::nullopt;
            continue;
        }
        current += c;
        literal = true;
    }
    // The last argument has no blank after it to end it.
    finish();
    if (arguments.empty() || arguments.front().empty()) return std::nullopt;
    return arguments;
}

std::optional<std::vector<std::string>> execArguments(std::string_view exec) { return execArguments(exec, {}); }

// The id without its suffix has to be a valid D-Bus name: at most 255 characters, at least two
// dotted elements, none empty or starting with a digit. "org.gnome.TextEditor.desktop" gives
// "org.gnome.TextEditor", while "firefox-esr.desktop" has one element and gives nullopt.
std::optional<std::string> activationBusName(std::string_view desktopFileId) {
    if (!desktopFileId.ends_with(".desktop")) return std::nullopt;
    const std::string_view name = desktopFileId.substr(0, desktopFileId.size() - 8);
    if (name.empty() || name.size() > 255) return std::nullopt;
    std::size_t elements = 0;
    std::size_t start = 0;
    // Including the end makes a trailing dot produce an empty element, so "a.b." is refused.
    while (start <= name.size()) {
        std::size_t end = name.find('.', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view element = name.substr(start, end - start);
        if (element.empty() || (element.front() >= '0' && element.front() <= '9')) return std::nullopt;
        for (const char c : element) {
            const bool allowed =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
            if (!allowed) return std::nullopt;
        }
        ++elements;
        start = end + 1;
    }
    if (elements < 2) return std::nullopt;
    return std::string(name);
}

namespace {

// The files of one folder tree, in a fixed order (sorted per folder), not entering hidden folders or
// following folder links more than 16 deep.
void collectEntryFiles(const std::filesystem::path& root, const std::filesystem::path& folder, int depth,
                       std::vector<DesktopEntryFile>& out) {
    // The root has depth 0. The limit is also what ends the descent when a folder link leads back
    // to a folder above it.
    if (depth > 16) return;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return;
    std::vector<std::filesystem::directory_entry> entries;
    // Incrementing with an error code avoids an exception; if it fails, the entries gathered so
    // far are still used.
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        entries.push_back(*it);
    }
    // Directory iteration has no specified order. Sorting makes the result repeatable, which
    // matters when two files get the same id and the caller keeps the first.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code kind;
        // Follows links, so a linked folder is entered. If the kind can't be determined the result
        // is false and the name alone decides.
        if (entry.is_directory(kind)) {
            collectEntryFiles(root, entry.path(), depth + 1, out);
        } else if (name.size() > 8 && name.ends_with(".desktop")) {
            // The id comes from the path below the root, not below the current folder:
            // kde4/dolphin.desktop becomes "kde4-dolphin.desktop".
            std::string id = entry.path().lexically_relative(root).generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            out.push_back({std::move(id), entry.path()});
        }
    }
}

}  // namespace

// The folder is its own root, so ids are relative to it. One that is missing or unreadable gives
// an empty list.
std::vector<DesktopEntryFile> desktopEntryFiles(const std::filesystem::path& folder) {
    std::vector<DesktopEntryFile> files;
    collectEntryFiles(folder, folder, 0, files);
    return files;
}

}  // namespace orvan
