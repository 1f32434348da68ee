/*
 * Renders status-text parameters and hashes them in step with their equality.
 */
#include "core/jobs/CopyRef.h"

#include "base/HashCombine.h"

namespace orvan {

namespace {

// Static, so textValue() can return a reference that stays valid even for a number.
const std::string& emptyText() {
    static const std::string empty;
    return empty;
}

}  // namespace

const std::string& CopyValue::textValue() const noexcept { return isText() ? std::get<0>(value_) : emptyText(); }

std::string CopyValue::description() const {
    if (isText()) return std::get<0>(value_);
    return std::to_string(std::get<1>(value_));
}

std::size_t CopyValue::hash() const noexcept {
    // The leading 1 or 2 mixes the kind in, separating the text "5" from the number 5.
    if (isText()) return hashCombine(1, std::hash<std::string>{}(std::get<0>(value_)));
    return hashCombine(2, std::hash<std::int64_t>{}(std::get<1>(value_)));
}

std::size_t CopyRef::hash() const noexcept {
    std::size_t seed = std::hash<std::string>{}(key);
    // The map iterates in name order, so insertion order does not affect the hash.
    for (const auto& [name, value] : params) {
        seed = hashCombine(seed, std::hash<std::string>{}(name));
        seed = hashCombine(seed, value.hash());
    }
    return seed;
}

}  // namespace orvan
