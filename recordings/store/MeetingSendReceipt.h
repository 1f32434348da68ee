#pragma once

// One thing sent from a recording (to reminders, mail, the share sheet or the calendar), as the send history
// keeps it, and the text form of a SHA-256 digest.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"
#include "base/UUID.h"

namespace orvan {

struct MeetingSendReceipt {
    enum class Destination { reminders, mail, share, calendar };
    enum class Outcome { added, opened, shared, updated };

    UUID id;
    UUID recordingID;
    std::optional<UUID> outputID;
    Destination destination = Destination::reminders;
    Outcome outcome = Outcome::added;
    std::string target;
    std::int64_t count = 0;
    TimePoint createdAt;

    bool operator==(const MeetingSendReceipt&) const = default;
};

std::string_view toString(MeetingSendReceipt::Destination destination);
std::string_view toString(MeetingSendReceipt::Outcome outcome);

// The store's JSON form: keys as the fields are named, dates as seconds since 2001.
void to_json(nlohmann::ordered_json& j, const MeetingSendReceipt& receipt);
void from_json(const nlohmann::json& j, MeetingSendReceipt& receipt);

// The 64 lowercase hexadecimal digits of a SHA-256 digest, two a byte, in order.
std::string hexDigest(std::span<const std::uint8_t> digest);

}  // namespace orvan
