/*
 * Decides what kind a file is from its name and MIME type, and turns names given by a service into
 * ones fit to show and to write to disk. The ChatFileKind constructor reduces the MIME type to a
 * bare lower-case form, takes the extension from ChatFileName and runs both through an ordered
 * chain of rules; the stored value then selects the preview, the label and the JSON name.
 * ChatFileName::safe normalises, cleans, shortens and finally checks for device names, and
 * forSaving works on its result. ChatFile keeps the raw name and MIME type and derives its kind
 * and display name on request.
 */
#include "core/platform/ChatFiles.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Text.h"
#include "base/URL.h"

namespace orvan {

namespace {

// Indexed by ChatFileKind::Value, so the order must be that of the enum: pdf is value 8 and finds
// "pdf" at index 8. toString and parse both rely on this.
constexpr std::array<std::string_view, 13> kKindNames = {
    "markdown", "html", "csv", "json", "svg", "text", "script", "image", "pdf", "word", "excel", "powerpoint", "other"};
// In the order of ChatFileKind::Preview, since the enum value is the index in both directions.
constexpr std::array<std::string_view, 6> kPreviewNames = {"quickLook", "sandboxedPage", "image",
                                                           "code",      "markdown",      "none"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Where the dotted extension starts ("." included), or npos: the last ".", not the first character, followed
// by 1 to 10 ASCII letters or digits.
std::size_t extensionStart(std::string_view name) {
    // "archive.tar.gz" gives the dot before "gz", while ".bashrc" (dot first), "notes." (nothing
    // after the dot) and "a.mobileconfig" (12 letters) have no extension.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
    const std::string_view after = name.substr(dot + 1);
    if (after.empty() || after.size() > 10) return std::string_view::npos;
    if (!std::all_of(after.begin(), after.end(), text::isASCIIAlphanumeric)) return std::string_view::npos;
    return dot;
}

// The MIME type's first non-empty ";" piece, trimmed of blanks that are not line breaks, in lower case.
std::string normalisedMIME(std::string_view mime) {
    std::string_view piece;
    std::size_t start = 0;
    // The bound is <= so that an empty text passes through once and ends with an empty piece.
    // Empty pieces are skipped, so ";;Text/HTML ; charset=utf-8" yields "text/html"; a piece of
    // blanks alone is not empty, is taken, and is trimmed to nothing.
    while (start <= mime.size()) {
        std::size_t end = mime.find(';', start);
        if (end == std::string_view::npos) end = mime.size();
        if (end > start) {
            piece = mime.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    std::vector<char32_t> scalars = text::scalars(piece);
    const auto blank = [](char32_t c) {
        return c == U'\t' || text::detailedCategory(c) == text::DetailedCategory::spaceSeparator;
    };
    std::size_t first = 0;
    std::size_t last = scalars.size();
    while (first < last && blank(scalars[first])) ++first;
    while (last > first && blank(scalars[last - 1])) --last;
    const std::string trimmed = text::fromScalars(std::span<const char32_t>(scalars.data() + first, last - first));
    return text::lowercased(trimmed, "");
}

// Compares exactly, so it needs the output of normalisedMIME. No value means only that this table
// does not list the type; the constructor then tries its remaining rules.
std::optional<ChatFileKind> kindOfMIME(std::string_view mime) {
    if (mime == "text/markdown" || mime == "text/x-markdown") return ChatFileKind::markdown;
    if (mime == "text/csv") return ChatFileKind::csv;
    if (mime == "application/json") return ChatFileKind::json;
    if (mime == "text/plain") return ChatFileKind::text;
    if (mime == "image/png" || mime == "image/jpeg" || mime == "image/gif" || mime == "image/webp" ||
        mime == "image/heic")
        return ChatFileKind::image;
    if (mime == "application/pdf") return ChatFileKind::pdf;
    if (mime == "application/vnd.openxmlformats-officedocument.wordprocessingml.document") return ChatFileKind::word;
    if (mime == "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet") return ChatFileKind::excel;
    if (mime == "application/vnd.openxmlformats-officedocument.presentationml.presentation")
        return ChatFileKind::powerpoint;
    return std::nullopt;
}

// Expects the form ChatFileName::extension returns: lower case, without the dot. HTML, SVG, script
// and XML extensions are absent because the constructor settles them before it uses this result.
std::optional<ChatFileKind> kindOfExtension(std::string_view extension) {
    if (extension == "md" || extension == "markdown") return ChatFileKind::markdown;
    if (extension == "csv") return ChatFileKind::csv;
    if (extension == "json") return ChatFileKind::json;
    if (extension == "txt") return ChatFileKind::text;
    if (extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "gif" || extension == "webp" ||
        extension == "heic")
        return ChatFileKind::image;
    if (extension == "pdf") return ChatFileKind::pdf;
    if (extension == "docx") return ChatFileKind::word;
    if (extension == "xlsx") return ChatFileKind::excel;
    if (extension == "pptx") return ChatFileKind::powerpoint;
    return std::nullopt;
}

// In this and the following tables the array size must equal the number of entries. A size that is
// too large compiles, but fills the rest with empty strings, and contains() would then match a
// file that has no extension.
constexpr std::array<std::string_view, 7> kHTMLExtensions = {"html", "htm",   "xhtml",     "shtml",
                                                             "mht",  "mhtml", "webarchive"};
constexpr std::array<std::string_view, 9> kScriptMIMEs = {
    "text/x-python", "text/x-shellscript",     "text/x-powershell", "application/x-sh",        "application/x-python",
    "text/x-sh",     "application/javascript", "text/javascript",   "application/x-powershell"};
constexpr std::array<std::string_view, 18> kScriptExtensions = {
    "py", "sh",  "ps1",         "psm1", "bash", "zsh", "fish", "command", "tool",
    "js", "mjs", "applescript", "scpt", "rb",   "pl",  "bat",  "cmd",     "vbs"};
// Lower case, because forSaving lower-cases the suffix before it looks here.
constexpr std::array<std::string_view, 25> kRunnableExtensions = {
    "app",  "command", "tool",        "terminal", "webloc",       "inetloc", "fileloc", "workflow", "action",
    "scpt", "scptd",   "applescript", "pkg",      "mpkg",         "dmg",     "jar",     "prefpane", "saver",
    "kext", "url",     "desktop",     "shortcut", "mobileconfig", "osax",    "plugin"};
// Names that Windows keeps for devices. They are in upper case because safe() upper-cases the part
// it compares.
constexpr std::array<std::string_view, 22> kReservedNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

bool isSpaceOrFullStop(char c) { return c == ' ' || c == '.'; }

std::string_view trimSpacesAndFullStops(std::string_view text) {
    while (!text.empty() && isSpaceOrFullStop(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpaceOrFullStop(text.back())) text.remove_suffix(1);
    return text;
}

// Both limits are needed because a scalar takes 1 to 4 bytes in UTF-8: 100 scalars of 3 bytes are
// within 120 characters but make 300 bytes.
bool fits(std::string_view name) {
    return name.size() <= ChatFileName::maxBytes && text::scalarCount(name) <= ChatFileName::maxCharacters;
}

// The longest run of the first scalars of `stem` that leaves room for `extension` within both limits.
std::string shortened(std::string_view stem, std::string_view extension) {
    // `extension` includes its dot here and is at most 11 ASCII characters, as extensionStart
    // ensures, so neither subtraction can wrap below zero. For ".docx" the stem may have 115
    // scalars and 235 bytes.
    const std::size_t scalars = ChatFileName::maxCharacters - text::scalarCount(extension);
    const std::size_t bytes = ChatFileName::maxBytes - extension.size();
    return text::utf8Prefix(text::scalarPrefix(stem, scalars), bytes);
}

// Maps every scalar of one name piece (white space to a space, invisible and reserved characters dropped),
// makes runs of spaces one space and trims spaces from both ends.
std::string cleanedPiece(std::string_view piece) {
    std::string out;
    out.reserve(piece.size());
    bool pendingSpace = false;
    for (const char32_t c : text::scalars(piece)) {
        // Must come before the category switch: U+001C to U+001F are control characters, which the
        // switch would drop, joining the words on either side instead of leaving a space between
        // them.
        if (text::isWhitespace(c) || (c >= 0x1C && c <= 0x1F)) {
            pendingSpace = true;
            continue;
        }
        using text::DetailedCategory;
        // Within this switch `continue` moves on to the next scalar and so drops the current one,
        // while `break` only leaves the switch and keeps it. A dropped scalar leaves pendingSpace
        // as it was, so "a < b" becomes "a b" with one space.
        switch (text::detailedCategory(c)) {
            case DetailedCategory::lineSeparator:
            case DetailedCategory::paragraphSeparator:
            case DetailedCategory::control:
            case DetailedCategory::surrogate:
            case DetailedCategory::privateUse:
            case DetailedCategory::unassigned: continue;
            case DetailedCategory::format:
                // The zero-width non-joiner and joiner are kept because they carry meaning in
                // visible text, for example in Persian words and joined emoji.
                if (c != 0x200C && c != 0x200D) continue;
                break;
            default: break;
        }
        if (c == U'<' || c == U'>' || c == U':' || c == U'"' || c == U'|' || c == U'?' || c == U'*') continue;
        // A space is written only in front of a kept scalar and never first, which is why neither
        // end needs trimming afterwards.
        if (pendingSpace && !out.empty()) out += ' ';
        pendingSpace = false;
        out += text::fromScalar(c);
    }
    return out;
}

}  // namespace

// ---- ChatFileKind ----

ChatFileKind::ChatFileKind(std::string_view name, std::string_view rawMIME) : value_(other) {
    const std::string mime = normalisedMIME(rawMIME);
    const std::string extension = ChatFileName::extension(name);
    const auto byExtension = kindOfExtension(extension);

    // The order of the rules decides when name and MIME type disagree. HTML, SVG and scripts come
    // first and need only one of the two to match, so "page.html" sent as "text/plain" is still
    // html and gets the sandboxed preview.
    if (mime == "text/html" || mime == "application/xhtml+xml" || contains(kHTMLExtensions, extension)) {
        value_ = html;
    } else if (mime == "image/svg+xml" || extension == "svg" || extension == "svgz") {
        value_ = svg;
    } else if (contains(kScriptMIMEs, mime) || contains(kScriptExtensions, extension)) {
        value_ = script;
    } else if (mime == "text/xml" || mime == "application/xml" || extension == "xml") {
        // XML is shown as text; label() uses the extension to call it "XML".
        value_ = text;
    } else if (const auto byMIME = kindOfMIME(mime)) {
        value_ = byMIME->value();
        // "text/plain" is a general type, so a more exact extension may refine it: "table.csv"
        // becomes csv. Other extensions do not override it, and "photo.png" sent as "text/plain"
        // stays text.
        if (value_ == text && byExtension && (*byExtension == markdown || *byExtension == csv || *byExtension == json))
            value_ = byExtension->value();
    } else if (mime.starts_with("image/") && byExtension == ChatFileKind(image)) {
        // Reached for image types that kindOfMIME does not list. "image/jpg" with "a.jpg" is an
        // image, but "image/bmp" with "a.bmp" falls to the next rule and becomes other, since an
        // empty optional never equals a value.
        value_ = image;
    } else if (!mime.empty() && mime != "application/octet-stream") {
        // A definite but unlisted type outweighs the extension: "report.pdf" sent as
        // "application/zip" is other.
        value_ = other;
    } else {
        // An empty type or "application/octet-stream" says nothing about the content, so the
        // extension alone decides.
        value_ = byExtension ? byExtension->value() : other;
    }
}

const std::array<ChatFileKind, 13>& ChatFileKind::allCases() {
    // Kept by hand in enum order. An entry left out would not stop compilation: the array would be
    // filled up with default kinds, which are other.
    static const std::array<ChatFileKind, 13> cases = {markdown, html, csv,  json,  svg,        text, script,
                                                       image,    pdf,  word, excel, powerpoint, other};
    return cases;
}

std::string_view ChatFileKind::toString() const noexcept { return kKindNames[static_cast<std::size_t>(value_)]; }

std::optional<ChatFileKind> ChatFileKind::parse(std::string_view text) noexcept {
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
        // Matches exact case, so "PDF" is not a kind. The index is cast back to the enum, the
        // reverse of toString.
        if (kKindNames[i] == text) return ChatFileKind(static_cast<Value>(i));
    }
    return std::nullopt;
}

ChatFileKind::Preview ChatFileKind::preview() const noexcept {
    // There is no default case, so compilers that check switches over enums can warn when a new
    // kind is not handled. The return after the switch covers a value outside the enum.
    switch (value_) {
        case markdown: return Preview::markdown;
        case html: return Preview::sandboxedPage;
        case json:
        case text:
        case script: return Preview::code;
        case svg: return Preview::image;
        case csv:
        case image:
        case pdf:
        case word:
        case excel:
        case powerpoint: return Preview::quickLook;
        case other: return Preview::none;
    }
    return Preview::none;
}

std::string ChatFileKind::label(std::string_view name) const {
    const std::string extension = ChatFileName::extension(name);
    switch (value_) {
        case markdown: return "Markdown";
        case html: return "HTML page";
        case csv: return "CSV table";
        case json: return "JSON";
        case svg: return "SVG image";
        case text: return extension == "xml" ? "XML" : "Text";
        case script:
            if (extension == "py") return "Python script";
            if (extension == "ps1" || extension == "psm1") return "PowerShell script";
            if (extension == "sh" || extension == "bash" || extension == "zsh" || extension == "fish" ||
                extension == "command" || extension == "tool")
                return "Shell script";
            return "Script";
        case image:
            if (extension.empty()) return "Image";
            // Only "jpg" needs its own spelling; "jpeg" and "png" upper-case to "JPEG" and "PNG".
            // In a member function a bare `text` is the enumerator, but before "::" the lookup
            // considers only namespaces and types, so this still reaches the namespace.
            return (extension == "jpg" ? std::string("JPEG") : text::asciiUppercased(extension)) + " image";
        case pdf: return "PDF";
        case word: return "Word document";
        case excel: return "Excel workbook";
        case powerpoint: return "PowerPoint presentation";
        case other:
            if (extension.empty()) return "File";
            return text::asciiUppercased(extension) + " file";
    }
    return "File";
}

std::string_view toString(ChatFileKind::Preview preview) noexcept {
    return kPreviewNames[static_cast<std::size_t>(preview)];
}

std::optional<ChatFileKind::Preview> parseChatFilePreview(std::string_view text) noexcept {
    for (std::size_t i = 0; i < kPreviewNames.size(); ++i) {
        // The text "none" returns Preview::none, which differs from the empty result for an
        // unknown text.
        if (kPreviewNames[i] == text) return static_cast<ChatFileKind::Preview>(i);
    }
    return std::nullopt;
}

void to_json(nlohmann::json& j, const ChatFileKind& kind) { j = std::string(kind.toString()); }

void from_json(const nlohmann::json& j, ChatFileKind& kind) {
    // Checked before get_ref, which would otherwise throw the JSON library's own type error
    // instead of a JsonError. `kind` is assigned last and stays unchanged when either check fails.
    if (!j.is_string()) throw JsonError::wrongType("", "string");
    const auto parsed = ChatFileKind::parse(j.get_ref<const std::string&>());
    if (!parsed) throw JsonError::invalidValue("", "not a chat file kind");
    kind = *parsed;
}

// ---- ChatFileName ----

std::string ChatFileName::extension(std::string_view name) {
    const std::size_t start = extensionStart(name);
    if (start == std::string_view::npos) return {};
    return text::asciiLowercased(name.substr(start + 1));
}

std::optional<std::string> ChatFileName::safe(std::string_view rawName) {
    // Composing first makes the later counts apply to the final form: "e" followed by a combining
    // acute accent becomes one scalar. `piece` is a view into this string, which therefore has to
    // outlive it.
    const std::string normalised = text::nfc(rawName);
    std::string_view piece = normalised;
    if (const std::size_t slash = piece.find_last_of("/\\"); slash != std::string_view::npos)
        piece = piece.substr(slash + 1);

    const std::string cleaned = cleanedPiece(piece);
    // Trimming follows cleaning because dropped characters can expose a full stop: "?.txt" is
    // cleaned to ".txt" and ends as "txt", with no extension. A name such as "..." leaves nothing.
    const std::string_view name = trimSpacesAndFullStops(cleaned);
    if (name.empty()) return std::nullopt;

    const std::size_t dot = extensionStart(name);
    std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
    // A copy, since the stem may be replaced below; `extension` stays a view into `cleaned`.
    std::string stem(dot == std::string_view::npos ? name : name.substr(0, dot));

    std::string candidate;
    if (fits(name)) {
        candidate = std::string(name);
    } else {
        // Only the stem is cut: 200 letters and ".pdf" become 116 letters and ".pdf", 120 in all.
        // The trimmed view points into the temporary from shortened(), so it must be copied within
        // this same statement.
        stem = std::string(trimSpacesAndFullStops(shortened(stem, extension)));
        if (stem.empty()) return std::nullopt;
        candidate = stem + std::string(extension);
    }

    // Compares up to the first full stop of the stem, because a device name counts whatever
    // follows it: "con.tar.gz" has the stem "con.tar" and the device part "con", and becomes
    // "_con.tar.gz". Without a full stop the whole stem is compared.
    const std::string_view device = std::string_view(stem).substr(0, stem.find('.'));
    if (contains(kReservedNames, text::uppercased(device, ""))) {
        candidate = "_" + candidate;
        // The prefix can push a name of exactly 120 characters to 121, so the stem is cut again
        // with the underscore already included and the extension kept.
        if (!fits(candidate)) {
            const std::string prefixed = "_" + stem;
            candidate = shortened(prefixed, extension) + std::string(extension);
        }
    }
    return candidate;
}

std::string ChatFileName::forSaving(std::string_view name) {
    std::string saving = safe(name).value_or(std::string(fallback));
    // The suffix after the last dot is compared whatever its length: "mobileconfig" and "applescript" are
    // longer than an extension may be, and would otherwise be saved as they are.
    const std::size_t dot = saving.rfind('.');
    const std::string suffix =
        dot == std::string::npos || dot == 0 ? std::string() : text::asciiLowercased(saving.substr(dot + 1));
    // The ending is added rather than swapped, so "Setup.pkg" becomes "Setup.pkg.txt" and still
    // shows what it was.
    if (contains(kRunnableExtensions, extension(saving)) || contains(kRunnableExtensions, suffix)) saving += ".txt";
    return saving;
}

// ---- ChatFile ----

ChatFile::ChatFile(std::string fileID, std::string name, std::string mime, std::int64_t size)
    : fileID(std::move(fileID)), name(std::move(name)), mime(std::move(mime)), size(size) {}

std::string ChatFile::displayName() const {
    return ChatFileName::safe(name).value_or(std::string(ChatFileName::fallback));
}

std::optional<std::string> ChatFile::host(std::string_view address) {
    const auto url = URL::parse(address);
    if (!url || url->host().empty()) return std::nullopt;
    std::string host = text::asciiLowercased(url->host());
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

// Pass the extension without its dot, as ChatFileName::extension returns it. Each type returned
// here is one the ChatFileKind constructor recognises, so "docx" leads back to word even when the
// name is empty.
std::string chatMediaType(std::string_view extension) {
    if (extension == "pdf") return "application/pdf";
    if (extension == "md" || extension == "markdown") return "text/markdown";
    if (extension == "csv") return "text/csv";
    if (extension == "json") return "application/json";
    if (extension == "html") return "text/html";
    if (extension == "docx") return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    if (extension == "xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    if (extension == "pptx") return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
    return "text/plain";
}

void to_json(nlohmann::json& j, const ChatFile& file) {
    j = nlohmann::json{{"file_id", file.fileID}, {"name", file.name}, {"mime", file.mime}, {"size", file.size}};
}

void from_json(const nlohmann::json& j, ChatFile& file) {
    // Fields are filled one by one, so if a later member fails to decode, the earlier ones in
    // `file` have already been replaced.
    file.fileID = jsonRequire<std::string>(j, "file_id");
    file.name = jsonRequire<std::string>(j, "name");
    file.mime = jsonRequire<std::string>(j, "mime");
    file.size = jsonRequire<std::int64_t>(j, "size");
}

}  // namespace orvan

std::size_t std::hash<orvan::ChatFile>::operator()(const orvan::ChatFile& file) const noexcept {
    // Covers the same four fields as the defaulted operator==, so equal files have equal hashes. A
    // field that equality ignores must not be mixed in here.
    std::size_t seed = std::hash<std::string>{}(file.fileID);
    // The shifted seed makes the result depend on the order of mixing, so exchanging name and MIME
    // type normally gives another hash.
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string>{}(file.name));
    mix(std::hash<std::string>{}(file.mime));
    mix(std::hash<std::int64_t>{}(file.size));
    return seed;
}
