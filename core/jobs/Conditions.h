#pragma once

// The state of the Mac that network work depends on, the events that change it, and the waiting reason it
// imposes on such work.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "core/jobs/Job.h"

namespace orvan {

// One change observed by the system monitors.
struct MonitorEvent {
    struct Network {
        bool available = false;
        bool expensive = false;
        bool operator==(const Network&) const = default;
    };
    struct Disk {
        std::int64_t freeBytes = 0;
        bool operator==(const Disk&) const = default;
    };
    struct ProtectedData {
        bool available = false;
        bool operator==(const ProtectedData&) const = default;
    };
    struct SignedIn {
        AccountKey account;
        bool operator==(const SignedIn&) const = default;
    };
    struct Sleep {
        bool operator==(const Sleep&) const = default;
    };
    struct Wake {
        bool operator==(const Wake&) const = default;
    };
    struct SignedOut {
        bool operator==(const SignedOut&) const = default;
    };
    struct Launched {
        bool operator==(const Launched&) const = default;
    };
    struct WillQuit {
        bool operator==(const WillQuit&) const = default;
    };

    std::variant<Network, Disk, ProtectedData, SignedIn, Sleep, Wake, SignedOut, Launched, WillQuit> value;

    static MonitorEvent network(bool available, bool expensive) { return {Network{available, expensive}}; }
    static MonitorEvent disk(std::int64_t freeBytes) { return {Disk{freeBytes}}; }
    static MonitorEvent protectedData(bool available) { return {ProtectedData{available}}; }
    static MonitorEvent signedIn(AccountKey account) { return {SignedIn{std::move(account)}}; }
    static MonitorEvent sleep() { return {Sleep{}}; }
    static MonitorEvent wake() { return {Wake{}}; }
    static MonitorEvent signedOut() { return {SignedOut{}}; }
    static MonitorEvent launched() { return {Launched{}}; }
    static MonitorEvent willQuit() { return {WillQuit{}}; }

    bool operator==(const MonitorEvent&) const = default;
};

// A plain value; its holder serialises access.
struct Conditions {
    bool online = true;
    bool expensive = false;
    bool asleep = false;
    std::int64_t freeBytes = std::numeric_limits<std::int64_t>::max();
    bool protectedDataAvailable = true;
    bool quitting = false;

    // Free bytes below which a low-disk warning is due.
    static constexpr std::int64_t lowDiskWarning = 10'000'000'000;

    // Changes the value by one event.
    void apply(const MonitorEvent& event);

    // The waiting reason the conditions impose on network work: "sleep", "first_unlock", "network", or
    // nullopt when network work may run. `expensive`, `freeBytes` and `quitting` do not count.
    std::optional<std::string> networkWait() const;

    bool operator==(const Conditions&) const = default;
};

}  // namespace orvan
