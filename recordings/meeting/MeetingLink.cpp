/*
 * Builds links to recordings, reads a recording id back out of a link, and turns one action item
 * of a meeting into a task. A link is accepted after its scheme, host, user info and path have
 * been checked in turn; the first mismatch gives no id. The task constructor hashes its inputs
 * into a stable id and passes the due text to calendarDate, which gives no date for text that is
 * not a real day.
 */
#include "recordings/meeting/MeetingLink.h"

#include <memory>
#include <regex>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "base/Text.h"
#include "base/URL.h"
#include "os/crypto/Crypto.h"
#include "recordings/store/MeetingSendReceipt.h"

namespace orvan {

std::string MeetingLink::url(const UUID& recordingID, const std::optional<std::string>& taskKey) {
    const std::string base = "orvan://recording/" + recordingID.lowercase();
    if (!taskKey) return base;
    return URL::parse(base)->withQueryItems({{"task", *taskKey}}).str();
}

std::optional<UUID> MeetingLink::recordingID(std::string_view link) {
    const std::optional<URL> url = URL::parse(link);
    if (!url) return std::nullopt;
    const bool own = url->scheme() == "orvan" && url->host() == "recording";
    const bool companion = url->scheme() == "ai.tallwick.parvels" && url->host() == "meeting";
    if (!own && !companion) return std::nullopt;
    if (url->userInfo()) return std::nullopt;
    const std::string& path = url->path();
    // "/" alone, "/a/b" and a trailing slash as in "/a/" are all refused here.
    if (path.size() < 2 || path.front() != '/' || path.find('/', 1) != std::string::npos) return std::nullopt;
    const std::string_view segment = std::string_view(path).substr(1);
    // 36 characters is the hyphenated form of a UUID, so text of another length never reaches the
    // parser.
    if (segment.size() != 36) return std::nullopt;
    return UUID::parse(segment);
}

MeetingTaskExport::MeetingTaskExport(const MeetingExport::Action& action, std::int64_t index, const UUID& recordingID,
                                     std::string_view scope)
    : title(action.title), owner(action.owner.value_or("")), suggestedDue(action.due) {
    std::string joined(scope);
    // The order of these parts is part of the identity: reordering them changes the id of every
    // task. An absent owner or due text hashes like an empty one.
    for (const std::string& part : {recordingID.uppercase(), std::to_string(index), action.title,
                                    action.owner.value_or(""), action.due.value_or("")}) {
        // The separator keeps "ab" + "c" apart from "a" + "bc".
        joined += '\0';
        joined += part;
    }
    id = hexDigest(crypto::sha256(joined));
    dueDate = calendarDate(action.due);
}

std::optional<TimePoint> MeetingTaskExport::calendarDate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    static const std::regex pattern("^\\d{4}-\\d{2}-\\d{2}$");
    if (!std::regex_match(*text, pattern)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("yyyy-MM-dd"), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return std::nullopt;
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(), status);
    if (U_FAILURE(status)) return std::nullopt;
    format.adoptCalendar(calendar.release());
    // Strict parsing refuses 2026-02-30 instead of rolling it over into March.
    format.setLenient(false);
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(*text);
    icu::ParsePosition position(0);
    const UDate parsed = format.parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    icu::UnicodeString back;
    format.format(parsed, back);
    if (back != input) return std::nullopt;
    return TimePoint(
        std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double, std::milli>(parsed)));
}

bool MeetingTaskExport::valid() const { return !text::trimWhitespace(title).empty(); }

}  // namespace orvan
