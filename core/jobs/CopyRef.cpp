#include "core/jobs/CopyRef.h"

namespace orvan {

namespace {

const std::string& emptyText() {
    static const std::string empty;
    return empty;
}

std::size_t combine(std::size_t seed, std::size_t value) noexcept {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

const std::string& CopyValue::textValue() const noexcept { return isText() ? std::get<0>(value_) : emptyText(); }

std::string CopyValue::description() const {
    if (isText()) return std::get<0>(value_);
    return std::to_string(std::get<1>(value_));
}

std::size_t CopyValue::hash() const noexcept {
    if (isText()) return combine(1, std::hash<std::string>{}(std::get<0>(value_)));
    return combine(2, std::hash<std::int64_t>{}(std::get<1>(value_)));
}

std::size_t CopyRef::hash() const noexcept {
    std::size_t seed = std::hash<std::string>{}(key);
    for (const auto& [name, value] : params) {
        seed = combine(seed, std::hash<std::string>{}(name));
        seed = combine(seed, value.hash());
    }
    return seed;
}

}  // namespace orvan
