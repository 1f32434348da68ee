#include "os/monitors/SystemConditions.h"

#include <sys/statvfs.h>

#include <limits>

namespace orvan {

std::optional<std::int64_t> StatvfsFreeSpace::availableBytes(const std::filesystem::path& folder) {
    struct statvfs st {};
    if (statvfs(folder.c_str(), &st) != 0) return std::nullopt;
    const unsigned __int128 bytes = static_cast<unsigned __int128>(st.f_bavail) * st.f_frsize;
    const auto largest = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(bytes > largest ? largest : bytes);
}

}  // namespace orvan
