/*
 * Stores the options as one JSON entry in user defaults, labelled with the account that saved
 * them. Load turns a missing, unreadable or foreign entry into empty options, so callers have no
 * error to handle.
 */
#include "recordings/store/RecordingStartOptions.h"

#include "base/Json.h"
#include "os/defaults/UserDefaults.h"
#include "recordings/store/StoreJson.h"

namespace orvan {

RecordingStartOptions RecordingStartOptions::load(const UserDefaults& defaults, std::string_view account) {
    const std::optional<Bytes> data = defaults.data(key);
    if (!data) return {};
    const std::optional<nlohmann::json> j = tryParseJson(*data);
    if (!j) return {};
    try {
        const std::string stored = jsonRequire<std::string>(*j, "account");
        const nlohmann::json options = jsonRequire<nlohmann::json>(*j, "options");
        RecordingStartOptions out;
        out.translation = jsonOptional<bool>(options, "translation");
        out.microphone = jsonOptional<std::string>(options, "microphone");
        // The key is shared by all accounts, so this comparison is what keeps one account's
        // choices from another.
        return stored == account ? out : RecordingStartOptions{};
    } catch (const JsonError&) {
        return {};
    }
}

void RecordingStartOptions::save(UserDefaults& defaults, std::string_view account) const {
    storejson::Object options = storejson::Object::object();
    // An unset choice is left out rather than written as null or false, so load can tell "never
    // chosen" from "off".
    if (translation) options["translation"] = *translation;
    if (microphone) options["microphone"] = *microphone;
    storejson::Object entry = storejson::Object::object();
    entry["account"] = std::string(account);
    entry["options"] = std::move(options);
    defaults.set(key, toBytes(storejson::write(entry)));
}

void RecordingStartOptions::clear(UserDefaults& defaults) { defaults.remove(key); }

}  // namespace orvan
