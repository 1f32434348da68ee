#pragma once

// The two choices the new-recording sheet remembers for the signed-in account: whether translation was on and
// which microphone was chosen. One user-defaults entry holds the options of one account at a time.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan {

class UserDefaults;

struct RecordingStartOptions {
    static constexpr std::string_view key = "orvan.recordings.startOptions";

    std::optional<bool> translation;
    std::optional<std::string> microphone;  // the device UID

    // The options saved for `account` (user "|" workspace); empty for another account or a damaged entry.
    static RecordingStartOptions load(const UserDefaults& defaults, std::string_view account);
    // Replaces whatever is stored, another account's options too.
    void save(UserDefaults& defaults, std::string_view account) const;
    static void clear(UserDefaults& defaults);

    // The identifier of the first connected microphone whose UID is the saved one.
    template <class Id>
    std::optional<Id> connectedMicrophone(const std::vector<std::pair<Id, std::optional<std::string>>>& among) const {
        if (!microphone) return std::nullopt;
        for (const auto& [id, uid] : among)
            if (uid && *uid == *microphone) return id;
        return std::nullopt;
    }

    bool operator==(const RecordingStartOptions&) const = default;
};

}  // namespace orvan
