#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace orvan {

// Release versions in numeric string order: digit runs by their value, other characters by code, a string
// that ends first is older ("0.9.0" < "0.10.0", "1.0" < "1.0.0").
std::strong_ordering compareVersions(std::string_view a, std::string_view b);
// The newer of two versions; the first when neither is newer.
const std::string& newerVersion(const std::string& a, const std::string& b);

}  // namespace orvan
