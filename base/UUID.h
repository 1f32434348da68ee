#pragma once

// 128-bit identifiers: random (version 4) and name-based (version 5, SHA-1), read and written in the
// canonical 8-4-4-4-12 hexadecimal form.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

class UUID {
public:
    std::array<std::uint8_t, 16> bytes{};  // network byte order, as written in the text form

    UUID() = default;  // the nil UUID (all zero)
    explicit UUID(const std::array<std::uint8_t, 16>& raw) : bytes(raw) {}

    // Version 4 from secureRandomBytes. Throws orvan::Error only when the kernel refuses randomness.
    static UUID random();
    // Version 5: SHA-1 over the namespace's 16 bytes followed by the name's bytes.
    static UUID nameBased(const UUID& nameSpace, std::string_view name);
    // The canonical form only: 36 characters, hyphens at 8, 13, 18 and 23, hexadecimal digits of either
    // case elsewhere. Braces, "urn:uuid:", missing hyphens or whitespace give nullopt.
    static std::optional<UUID> parse(std::string_view text) noexcept;

    std::string lowercase() const;
    std::string uppercase() const;

    int version() const noexcept { return bytes[6] >> 4; }
    bool isNil() const noexcept;

    bool operator==(const UUID&) const = default;
    auto operator<=>(const UUID&) const = default;

    // Well-known namespaces for nameBased.
    static const UUID DNS;  // 6ba7b810-9dad-11d1-80b4-00c04fd430c8
    static const UUID URL;  // 6ba7b811-9dad-11d1-80b4-00c04fd430c8
};

}  // namespace orvan

template <>
struct std::hash<orvan::UUID> {
    std::size_t operator()(const orvan::UUID& id) const noexcept;
};
