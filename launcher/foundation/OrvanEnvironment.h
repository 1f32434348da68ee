#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/URL.h"
#include "os/defaults/DefaultsValue.h"

namespace orvan {

class Bundle;

// The service environment this build talks to. It picks the account backend, the account platform and
// portal, and the suffix that keeps a production build's per-environment settings and keychain items apart
// from a staging or local build's. Equatable and hashable by case.
class OrvanEnvironment {
public:
    // In this order: staging, production, local.
    enum Case { staging, production, local };

    // The user-defaults keys whose values are not shared between environments: each base key followed by
    // the environment's storage suffix.
    struct Defaults {
        std::string session;                    // "orvan.session.v1"
        std::string windows;                    // "orvan.windows.v1"
        std::string canvasRoute;                // "orvan.canvas.route.v1"
        std::string guidance;                   // "orvan.tips.guidance.v1"
        std::string recordingsDeletedOnServer;  // "orvan.recordings.deletedOnServer"

        bool operator==(const Defaults&) const = default;
    };

    constexpr OrvanEnvironment(Case value) noexcept : value_(value) {}

    // The build's environment, read once per process (thread-safe) from the main bundle's information key
    // "OrvanEnvironment": one of the three raw values selects that case; anything else, or no key, staging.
    static OrvanEnvironment current();
    // The same rule over one information value (absent, or of any type).
    static OrvanEnvironment fromInfoValue(const std::optional<DefaultsValue>& value);
    // The same rule over a bundle's information keys.
    static OrvanEnvironment fromBundle(const Bundle& bundle);

    // Exact, case-sensitive: "staging", "production", "local"; anything else gives nullopt.
    static std::optional<OrvanEnvironment> fromRawValue(std::string_view rawValue) noexcept;
    std::string_view rawValue() const noexcept;

    constexpr Case value() const noexcept { return value_; }

    // The account backend's base address (OrvanBackend's production / staging / local address).
    const URL& backend() const;
    // The account platform's base address: production for production, staging for staging and local.
    const URL& platform() const;
    // The account portal's base address: the same as platform().
    const URL& portal() const;
    // ".production" for production, "" otherwise.
    std::string_view storageSuffix() const noexcept;
    Defaults defaults() const;

    // The portal address the connected platform session reports, when there is one; else portal().
    URL portal(const std::optional<URL>& session) const;
    // portal(session) without its trailing slashes, then "/#/" and the page as given (it may carry its own
    // query, such as "team?tab=apps"; it is not escaped).
    URL portalPage(std::string_view page, const std::optional<URL>& session = std::nullopt) const;
    // portalPage("team?tab=apps") for a team account, portalPage("apps") otherwise.
    URL appsPage(bool team, const std::optional<URL>& session = std::nullopt) const;

    constexpr bool operator==(const OrvanEnvironment& other) const noexcept = default;
    constexpr bool operator==(Case other) const noexcept { return value_ == other; }

private:
    Case value_;
};

}  // namespace orvan

template <>
struct std::hash<orvan::OrvanEnvironment> {
    std::size_t operator()(const orvan::OrvanEnvironment& environment) const noexcept {
        return static_cast<std::size_t>(environment.value());
    }
};
