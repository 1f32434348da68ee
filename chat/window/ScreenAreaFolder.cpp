/*
 * Moves a capture into a fresh private folder, by rename where possible and by copy and delete
 * otherwise. On failure it removes both the capture and the folder.
 */
#include "chat/window/ScreenAreaFolder.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace orvan {

std::optional<std::filesystem::path> keepScreenArea(const std::filesystem::path& captured,
                                                    const std::filesystem::path& temporaryRoot) {
    std::error_code error;
    // The error is not looked at, because without this folder mkdtemp fails too.
    std::filesystem::create_directories(temporaryRoot, error);
    std::string pattern = (temporaryRoot / "screen-area-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {  // made with 0700
        std::filesystem::remove(captured, error);
        return std::nullopt;
    }
    const std::filesystem::path folder(buffer.data());
    const std::filesystem::path target = folder / kScreenAreaName;
    std::filesystem::rename(captured, target, error);
    if (error) {
        error.clear();
        std::filesystem::copy_file(captured, target, error);
        std::error_code ignored;
        // Runs whether or not the copy worked, so the capture does not stay in the shared place.
        std::filesystem::remove(captured, ignored);
        if (error) {
            std::filesystem::remove_all(folder, ignored);
            return std::nullopt;
        }
    }
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 error);
    return target;
}

}  // namespace orvan
