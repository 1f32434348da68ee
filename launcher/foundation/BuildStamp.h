#pragma once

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

    // "<version> (<build>) · <commit>", then " · built <date and time>" when the build time is known; the
    // time is written in the locale's abbreviated date and short time style, in `timeZone` (an ICU / Olson
    // zone id such as "UTC" or "Europe/Berlin"; an unknown id reads as UTC). `locale` is an ICU locale id.
    // Each build time, zone and locale is formatted once per process; later lines reuse it.
    std::string line(std::string_view timeZone, std::string_view locale) const;

    // Formats the current stamp's line for `timeZone` and `locale` on the thread pool, so that the first
    // line() for them, on the main thread, finds it made: loading the date formatter's data takes
    // milliseconds, which the start need not wait for. A line() asked meanwhile waits for it.
    static void prepareCurrentLine(std::string timeZone, std::string locale);

    bool operator==(const BuildStamp&) const = default;
};

// The process's current locale as an ICU id (from LC_ALL / LC_TIME / LANG, "en_US_POSIX" for C/POSIX).
std::string currentLocaleIdentifier();

}  // namespace orvan
