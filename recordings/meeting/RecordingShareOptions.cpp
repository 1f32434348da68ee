/*
 * Keeps the share choices as one JSON record in the user defaults, tagged with the account that
 * saved them, and converts the format to and from its stored name. save writes what load reads
 * back, so the key names in the two must agree. load is all or nothing: it returns a full set of
 * stored options or the defaults, not a mix. applied narrows a copy for one transcript and leaves
 * the stored choice alone.
 */
#include "recordings/meeting/RecordingShareOptions.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

std::string_view toString(RecordingShareOptions::Format format) {
    switch (format) {
        case RecordingShareOptions::Format::markdown: return "markdown";
        case RecordingShareOptions::Format::text: return "text";
        case RecordingShareOptions::Format::json: return "json";
    }
    return "";
}

std::optional<RecordingShareOptions::Format> parseShareFormat(std::string_view text) {
    // Comparing with toString keeps both directions on one set of names; the match is exact, so
    // "Markdown" gives none. A new format has to join this list too, or its saved name would not
    // load.
    for (auto format : {RecordingShareOptions::Format::markdown, RecordingShareOptions::Format::text,
                        RecordingShareOptions::Format::json})
        if (toString(format) == text) return format;
    return std::nullopt;
}

RecordingShareOptions RecordingShareOptions::load(const UserDefaults& defaults, std::string_view account) {
    const std::optional<Bytes> data = defaults.data(defaultsKey);
    if (!data) return {};
    try {
        const nlohmann::json record = parseJson(*data);
        // Another account's record is ignored but not removed, so its owner still finds it until
        // someone saves over it.
        if (jsonRequire<std::string>(record, "account") != account) return {};
        const nlohmann::json options = jsonRequire<nlohmann::json>(record, "options");
        RecordingShareOptions out;
        out.speakerNames = jsonRequire<bool>(options, "speakerNames");
        out.timestamps = jsonRequire<bool>(options, "timestamps");
        out.translations = jsonRequire<bool>(options, "translations");
        const std::optional<Format> format = parseShareFormat(jsonRequire<std::string>(options, "format"));
        if (!format) return {};
        out.format = *format;
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

void RecordingShareOptions::save(UserDefaults& defaults, std::string_view account) const {
    const nlohmann::json record = {
        {"account", std::string(account)},
        {"options",
         {{"speakerNames", speakerNames},
          {"timestamps", timestamps},
          {"translations", translations},
          {"format", std::string(toString(format))}}},
    };
    std::string text;
    try {
        text = record.dump();
    } catch (const std::exception&) {
        return;  // an account key that is not UTF-8 cannot be written; the last record stays
    }
    defaults.set(defaultsKey, DefaultsValue(toBytes(text)));
}

void RecordingShareOptions::clear(UserDefaults& defaults) { defaults.remove(defaultsKey); }

RecordingShareOptions RecordingShareOptions::applied(bool hasTranslations) const {
    RecordingShareOptions out = *this;
    out.translations = translations && hasTranslations;
    return out;
}

}  // namespace orvan
