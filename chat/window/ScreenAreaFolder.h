#pragma once

// Where a captured screen area waits to be read: the desktop's capture lands in a shared place (the pictures
// folder), so the file is moved into a new private folder (0700) of this user's temporary folder, which the
// chat removes once it has read the picture. Blocking; run it off the main thread.

#include <filesystem>
#include <optional>

namespace orvan {

inline constexpr const char* kScreenAreaName = "Screen area.png";

// Moves `captured` to a new folder made with mkdtemp under `temporaryRoot` as "Screen area.png" (copying and
// removing it when it lies on another file system). None, with nothing left behind, when that fails.
std::optional<std::filesystem::path> keepScreenArea(const std::filesystem::path& captured,
                                                    const std::filesystem::path& temporaryRoot);

}  // namespace orvan
