/*
 * Reads the build's version, number, commit and time from a bundle's information keys and writes
 * them as one line of text. Each field has its own fallback, so a missing or mistyped key never
 * makes construction fail. current() keeps one stamp for the process, while line() leaves the
 * wording of the time to the caller's formatter.
 */
#include "launcher/foundation/BuildStamp.h"

#include <cstdlib>

#include "base/LocaleTexts.h"
#include "base/Text.h"
#include "os/bundle/Bundle.h"

namespace orvan {
namespace {

// The fallback covers a missing key and a value that is not text. An empty text counts as present
// and is returned as it is.
std::string textOr(const InfoDictionary& info, std::string_view key, std::string fallback) {
    const auto found = info.find(std::string(key));
    if (found == info.end()) return fallback;
    auto text = found->second.string();
    return text ? std::move(*text) : fallback;
}

// An internet date-time: date, "T", time without a fraction, zone designator.
std::optional<TimePoint> parseInternetDateTime(std::string_view text) {
    // Any point is refused before the general parser runs, so "03:04:05.5Z" gives no time instead
    // of a rounded one.
    if (text.find('.') != std::string_view::npos) return std::nullopt;
    return tryParseRFC3339(text);
}

}  // namespace

InfoDictionary infoDictionary(const Bundle& bundle) {
    InfoDictionary info;
    for (const auto& [key, value] : bundle.info()) info.emplace(key, DefaultsValue(value));
    return info;
}

BuildStamp::BuildStamp(std::string version, std::string build, std::string commit, std::optional<TimePoint> builtAt)
    : version(std::move(version)), build(std::move(build)), commit(std::move(commit)), builtAt(builtAt) {}

BuildStamp::BuildStamp(const InfoDictionary& info)
    : version(textOr(info, Bundle::kVersionKey, "?")),
      build(textOr(info, Bundle::kBuildNumberKey, "?")),
      commit(text::trimAscii(textOr(info, Bundle::kCommitKey, ""), text::spacesAndTabs)) {
    // Tested after trimming, so a missing key, a value of another type and a commit of blanks all
    // end as "dev". Version and build have no such step and may stay empty.
    if (commit.empty()) commit = "dev";
    const auto found = info.find(std::string(Bundle::kBuiltAtKey));
    if (found != info.end()) {
        if (auto text = found->second.string()) builtAt = parseInternetDateTime(*text);
    }
}

const BuildStamp& BuildStamp::current() {
    // The bundle is read on the first call only; later changes to its information are not seen.
    static const BuildStamp stamp(infoDictionary(Bundle::main()));
    return stamp;
}

std::string BuildStamp::line(const TimeFormatter& formatTime) const {
    std::string text = version + " (" + build + ")";
    text += " \u00B7 ";
    text += commit;
    // The formatter is called only when there is a time, so an empty one causes no failure for a
    // stamp without it.
    if (builtAt) {
        text += " \u00B7 built ";
        text += formatTime(*builtAt);
    }
    return text;
}

std::string currentLocaleIdentifier() { return environmentLocale("LC_TIME"); }

}  // namespace orvan
