#pragma once

// What the made-file card and viewer show of each kind of file: its symbol, the card's action label, the
// viewer's text limit, its subtitle ending and its extra header button.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/platform/ChatFiles.h"

class QByteArray;

namespace orvan::MadeFileKinds {

const char* symbol(ChatFileKind kind);
std::optional<std::string> previewLabel(ChatFileKind kind);  // none: the card has no action
// How many bytes of the file the viewer reads as text; none when it reads none.
std::optional<std::size_t> textLimit(ChatFileKind kind);
const char* subtitleEnding(ChatFileKind kind);  // " · never run", " · shown with its network off" or ""
bool offersCopy(ChatFileKind kind);             // json, text, script

inline constexpr std::size_t copyLimit = 20'000'000;

struct TextPrefix {
    std::string text;
    bool cut = false;
    bool operator==(const TextPrefix&) const = default;
};
// Reads at most `limit` bytes of the file as UTF-8 (invalid sequences become U+FFFD; a character split by the
// cut leaves no replacement behind). None when the file can't be opened or read; blocking.
std::optional<TextPrefix> readTextPrefix(const std::filesystem::path& path, std::size_t limit);
// The same read straight into a Qt byte array (the clipboard's), and whether it was cut; none when the file can't
// be opened or read.
std::optional<bool> readTextPrefix(const std::filesystem::path& path, std::size_t limit, QByteArray& text);

}  // namespace orvan::MadeFileKinds
