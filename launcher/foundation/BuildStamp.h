#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Time.h"
#include "os/defaults/DefaultsValue.h"

namespace orvan {

class Bundle;

// An information dictionary: text keys, values of any property-list type.
using InfoDictionary = DefaultsValue::Dictionary;

// A bundle's information keys as an information dictionary (every value a text).
InfoDictionary infoDictionary(const Bundle& bundle);

// What this build is: marketing version, build number, source commit and build time.
struct BuildStamp {
    std::string version;               // "CFBundleShortVersionString"; "?" when absent or not text
    std::string build;                 // "CFBundleVersion"; "?" when absent or not text
    std::string commit;                // "OrvanCommit" without spaces and tabs at both ends; "dev" when empty
    std::optional<TimePoint> builtAt;  // "OrvanBuiltAt" as an internet date-time; none when it does not read

    BuildStamp() = default;
    BuildStamp(std::string version, std::string build, std::string commit, std::optional<TimePoint> builtAt);
    explicit BuildStamp(const InfoDictionary& info);

    // The running build's stamp, made once per process (thread-safe) from the main bundle.
    static const BuildStamp& current();

    // Writes a build time as the line shows it (the app writes it in a locale and time zone).
    using TimeFormatter = std::function<std::string(TimePoint)>;

    // "<version> (<build>) · <commit>", then " · built <formatTime(builtAt)>" when the build time is known.
    std::string line(const TimeFormatter& formatTime) const;

    bool operator==(const BuildStamp&) const = default;
};

// The process's current locale as an ICU id (from LC_ALL / LC_TIME / LANG, "en_US_POSIX" for C/POSIX).
std::string currentLocaleIdentifier();

}  // namespace orvan
