#pragma once

#include <cstdint>
#include <string>

namespace orvan {

// A size as file sizes are shown, in decimal units: "512 bytes", "12 KB", "1.5 MB".
std::string byteCountText(std::int64_t bytes);

}  // namespace orvan
