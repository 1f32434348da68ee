#pragma once

// Files that chat answers make: the record the platform lists them with, their thirteen kinds and how a kind
// is decided from a MIME type and a name, each kind's label and preview mode, the chat tool group names, and
// the rules that turn a name from the service into one that is safe to show and to save.
//
// Pure computation on values: no I/O, no shared state, no failures except a record that does not decode.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace orvan {

// The kind of a made file. A small value around `Value`, so that the kind has members as the platform's
// vocabulary does; `ChatFileKind::markdown` and friends convert to it implicitly.
class ChatFileKind {
public:
    enum Value { markdown, html, csv, json, svg, text, script, image, pdf, word, excel, powerpoint, other };

    // How a file of a kind is previewed.
    enum class Preview { quickLook, sandboxedPage, image, code, markdown, none };

    constexpr ChatFileKind() : value_(other) {}
    constexpr ChatFileKind(Value value) : value_(value) {}  // NOLINT: implicit on purpose
    // The kind of a file with that name and MIME type (either may be empty); always one of the thirteen.
    ChatFileKind(std::string_view name, std::string_view mime);

    constexpr Value value() const noexcept { return value_; }
    static const std::array<ChatFileKind, 13>& allCases();

    // The case's name ("markdown", ..., "other"): the JSON form.
    std::string_view toString() const noexcept;
    // A kind from its name; nothing for any other text.
    static std::optional<ChatFileKind> parse(std::string_view text) noexcept;

    Preview preview() const noexcept;
    bool opensInCanvas() const noexcept { return value_ == markdown; }
    // "Markdown", "Python script", "JPEG image", "ZIP file", ... (the extension read from `name`).
    std::string label(std::string_view name) const;

    constexpr bool operator==(const ChatFileKind&) const = default;
    constexpr bool operator==(Value value) const noexcept { return value_ == value; }

private:
    Value value_;
};

std::string_view toString(ChatFileKind::Preview preview) noexcept;
std::optional<ChatFileKind::Preview> parseChatFilePreview(std::string_view text) noexcept;

void to_json(nlohmann::json& j, const ChatFileKind& kind);
void from_json(const nlohmann::json& j, ChatFileKind& kind);

// The tool groups a chat turn may ask the platform for (no instances).
struct ChatToolGroup {
    ChatToolGroup() = delete;
    static constexpr std::string_view files = "files";
    static constexpr std::string_view media = "media";
};

// Safe file names (no instances).
struct ChatFileName {
    ChatFileName() = delete;

    static constexpr std::size_t maxCharacters = 120;  // Unicode scalars of a safe name
    static constexpr std::size_t maxBytes = 240;       // UTF-8 bytes of a safe name
    static constexpr std::string_view fallback = "file";

    // The extension in lower case without the dot, or empty: the part after the last ".", when that dot is
    // not the name's first character and is followed by 1 to 10 ASCII letters or digits.
    static std::string extension(std::string_view name);

    // One plain file name made from whatever the service called the file: NFC, the last path piece, white
    // space made single spaces, controls, formats (but ZWNJ and ZWJ), surrogates, private-use, unassigned and
    // the characters < > : " | ? * dropped, trimmed of spaces and full stops, shortened to 120 scalars and 240
    // bytes keeping the extension, reserved device names prefixed with "_". Nothing when nothing is left.
    static std::optional<std::string> safe(std::string_view name);

    // The name a file is written under: safe(name) or "file", with ".txt" appended when its extension names
    // something that runs, installs or follows a link (app, pkg, url, webloc, ...).
    static std::string forSaving(std::string_view name);
};

// A file that a chat answer made, as the platform lists it. JSON members "file_id", "name", "mime", "size",
// all required.
struct ChatFile {
    std::string fileID;  // the platform's id, used in the download address
    std::string name;    // as the service gives it; may be unsafe to show or save unchanged
    std::string mime;    // as the service gives it; may carry parameters or be empty
    std::int64_t size = 0;

    ChatFile() = default;
    ChatFile(std::string fileID, std::string name, std::string mime, std::int64_t size);

    // ChatFileName::safe(name), or "file".
    std::string displayName() const;
    ChatFileKind kind() const { return ChatFileKind(name, mime); }

    // The host of an address in lower case without a leading "www."; nothing when the text is not an
    // address or its host is empty.
    static std::optional<std::string> host(std::string_view address);

    bool operator==(const ChatFile&) const = default;
};

// The media type the chat sends a document under, by its lower-case extension (compared exactly); "text/plain"
// for any other text.
std::string chatMediaType(std::string_view extension);

void to_json(nlohmann::json& j, const ChatFile& file);
void from_json(const nlohmann::json& j, ChatFile& file);

}  // namespace orvan

template <>
struct std::hash<orvan::ChatFile> {
    std::size_t operator()(const orvan::ChatFile& file) const noexcept;
};
