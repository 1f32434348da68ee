#pragma once

// The share dialog's last export choices, one record for the whole computer under
// "orvan.recordings.shareOptions", kept for the account that saved them.

#include <optional>
#include <string>
#include <string_view>

namespace orvan {

class UserDefaults;

struct RecordingShareOptions {
    enum class Format { markdown, text, json };

    static constexpr std::string_view defaultsKey = "orvan.recordings.shareOptions";

    bool speakerNames = true;
    bool timestamps = true;
    bool translations = true;
    Format format = Format::markdown;

    // The options saved for `account` (compared exactly); the defaults when nothing usable is stored or the
    // record is another account's.
    static RecordingShareOptions load(const UserDefaults& defaults, std::string_view account);
    // Replaces the stored record with these options for `account`.
    void save(UserDefaults& defaults, std::string_view account) const;
    static void clear(UserDefaults& defaults);
    // Translations stay on only when the transcript has some.
    RecordingShareOptions applied(bool hasTranslations) const;

    bool operator==(const RecordingShareOptions&) const = default;
};

std::string_view toString(RecordingShareOptions::Format format);
std::optional<RecordingShareOptions::Format> parseShareFormat(std::string_view text);

}  // namespace orvan
