#include "launcher/foundation/BuildStamp.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "base/async/ThreadPool.h"
#include "os/bundle/Bundle.h"

namespace orvan {
namespace {

std::string textOr(const InfoDictionary& info, std::string_view key, std::string fallback) {
    const auto found = info.find(std::string(key));
    if (found == info.end()) return fallback;
    auto text = found->second.string();
    return text ? std::move(*text) : fallback;
}

std::string trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return "";
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// An internet date-time: date, "T", time without a fraction, zone designator.
std::optional<TimePoint> parseInternetDateTime(std::string_view text) {
    if (text.find('.') != std::string_view::npos) return std::nullopt;
    return tryParseRFC3339(text);
}

std::string formatBuildTime(TimePoint time, std::string_view timeZone, std::string_view locale) {
    const icu::Locale icuLocale(std::string(locale).c_str());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, icuLocale));
    if (!format) return formatRFC3339(time);
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(std::string(timeZone))));
    if (!zone || *zone == icu::TimeZone::getUnknown()) zone.reset(icu::TimeZone::createTimeZone("UTC"));
    format->adoptTimeZone(zone.release());
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    icu::UnicodeString formatted;
    format->format(static_cast<UDate>(millis), formatted);
    std::string out;
    formatted.toUTF8String(out);
    return out;
}

// The build times formatted so far, by time, zone and locale. Formatting runs under the lock, so a caller
// that asks while another formats the same text waits for it rather than formatting it again.
std::string formattedBuildTime(TimePoint time, std::string_view timeZone, std::string_view locale) {
    static std::mutex mutex;
    static std::map<std::tuple<TimePoint, std::string, std::string>, std::string> made;
    std::lock_guard lock(mutex);
    auto key = std::make_tuple(time, std::string(timeZone), std::string(locale));
    const auto found = made.find(key);
    if (found != made.end()) return found->second;
    std::string text = formatBuildTime(time, timeZone, locale);
    made.emplace(std::move(key), text);
    return text;
}

}  // namespace

void BuildStamp::prepareCurrentLine(std::string timeZone, std::string locale) {
    threadPool().post([timeZone = std::move(timeZone), locale = std::move(locale)] {
        const BuildStamp& stamp = current();
        if (stamp.builtAt) formattedBuildTime(*stamp.builtAt, timeZone, locale);
    });
}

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
      commit(trimSpacesAndTabs(textOr(info, Bundle::kCommitKey, ""))) {
    if (commit.empty()) commit = "dev";
    const auto found = info.find(std::string(Bundle::kBuiltAtKey));
    if (found != info.end()) {
        if (auto text = found->second.string()) builtAt = parseInternetDateTime(*text);
    }
}

const BuildStamp& BuildStamp::current() {
    static const BuildStamp stamp(infoDictionary(Bundle::main()));
    return stamp;
}

std::string BuildStamp::line(std::string_view timeZone, std::string_view locale) const {
    std::string text = version + " (" + build + ")";
    text += " \u00B7 ";
    text += commit;
    if (builtAt) {
        text += " \u00B7 built ";
        text += formattedBuildTime(*builtAt, timeZone, locale);
    }
    return text;
}

std::string currentLocaleIdentifier() {
    const char* names[] = {"LC_ALL", "LC_TIME", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        std::string id(value);
        if (const auto cut = id.find_first_of(".@"); cut != std::string::npos) id.resize(cut);
        if (id == "C" || id == "POSIX" || id.empty()) return "en_US_POSIX";
        return id;
    }
    return "en_US_POSIX";
}

}  // namespace orvan
