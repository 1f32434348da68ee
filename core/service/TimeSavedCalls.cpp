/*
 * Talks to the api/v1/me/time-saved endpoint and converts its records to and from JSON.
 * sendTimeSaved takes the ledger's unsent days in ascending order and passes each to writeKey,
 * which puts it through putOnce and tries once more after a revision conflict. When
 * meansMonthsOnly recognises the error, the day loop ends and the days still unsent go out as
 * month totals through the same writeKey. New revisions and the shrinking unsent set are kept in
 * local copies and moved back into the ledger before it is returned, so a failed write shows in
 * the outcome and in what stays unsent.
 */
#include "core/service/TimeSavedCalls.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Json.h"
#include "base/Text.h"
#include "core/service/PathSegment.h"

namespace orvan {

namespace {

constexpr const char* kTimeSavedPath = "api/v1/me/time-saved";

// Lower-casing the device makes "ABC-def" and "abc-def" address the same record. The key is a day
// or a month: "ABC-def" with "2024-03-01" ends in /abc-def/2024-03-01.
std::string putPath(const std::string& device, const std::string& key) {
    return std::string(kTimeSavedPath) + "/" + pathSegment(text::asciiLowercased(device)) + "/" + pathSegment(key);
}

nlohmann::json putBody(const std::map<std::string, std::int64_t>& counts, std::int64_t expectedRevision) {
    // Starts as an object because a default json value is null, and an empty count map has to go
    // out as {}.
    nlohmann::json countsJSON = nlohmann::json::object();
    for (const auto& [kind, n] : counts) countsJSON[kind] = {{"count", n}};
    return {{"counts", std::move(countsJSON)}, {"expected_revision", expectedRevision}};
}

// The backend has no day route and takes monthly totals only.
bool meansMonthsOnly(const OrvanAPIError& error) {
    // An invalid_request about another field, such as "counts", is an ordinary failure of that one
    // day and must not switch the whole send to months.
    return error.code() == "route_not_found" || (error.code() == "invalid_request" && error.detail("field") == "month");
}

}  // namespace

std::string_view toString(OrvanBackend::TimeSavedSent outcome) {
    switch (outcome) {
        case OrvanBackend::TimeSavedSent::days: return "days";
        case OrvanBackend::TimeSavedSent::months: return "months";
        case OrvanBackend::TimeSavedSent::incomplete: return "incomplete";
    }
    return "incomplete";
}

std::optional<std::int64_t> parseRevisionDetail(std::string_view text) { return parseDecimalInteger(text); }

// --- records ---

void from_json(const nlohmann::json& json, OrvanBackend::TimeSavedMonth::Total& value) {
    // A missing number throws JsonError, so an incomplete total rejects the reply instead of
    // passing as 0.
    value.actions = jsonRequire<std::int64_t>(json, "actions");
    value.seconds = jsonRequire<std::int64_t>(json, "seconds");
}

void to_json(nlohmann::json& json, const OrvanBackend::TimeSavedMonth::Total& value) {
    json = nlohmann::json{{"actions", value.actions}, {"seconds", value.seconds}};
}

namespace {

struct CountEntry {
    std::int64_t count = 0;
};

// Has to share CountEntry's namespace, since nlohmann::json finds from_json by argument-dependent
// lookup when it decodes the map below.
void from_json(const nlohmann::json& json, CountEntry& value) {
    value.count = jsonRequire<std::int64_t>(json, "count");
}

}  // namespace

void from_json(const nlohmann::json& json, OrvanBackend::TimeSavedMonth::Device& value) {
    value.deviceID = jsonRequire<std::string>(json, "device_id");
    value.revision = jsonOptional<std::int64_t>(json, "revision");
    // emplace does not overwrite an existing key, so without the clear a reused value would keep
    // its old counts.
    value.counts.clear();
    if (auto entries = jsonOptional<std::map<std::string, CountEntry>>(json, "counts")) {
        for (const auto& [kind, entry] : *entries) value.counts.emplace(kind, entry.count);
    }
}

void to_json(nlohmann::json& json, const OrvanBackend::TimeSavedMonth::Device& value) {
    nlohmann::json counts = nlohmann::json::object();
    for (const auto& [kind, n] : value.counts) counts[kind] = {{"count", n}};
    json = nlohmann::json{{"device_id", value.deviceID}, {"counts", std::move(counts)}};
    jsonPutOptional(json, "revision", value.revision);
}

void from_json(const nlohmann::json& json, OrvanBackend::TimeSavedMonth::Day& value) {
    value.date = jsonRequire<std::string>(json, "date");
    value.actions = jsonRequire<std::int64_t>(json, "actions");
    value.seconds = jsonRequire<std::int64_t>(json, "seconds");
}

void to_json(nlohmann::json& json, const OrvanBackend::TimeSavedMonth::Day& value) {
    json = nlohmann::json{{"date", value.date}, {"actions", value.actions}, {"seconds", value.seconds}};
}

// Only total and devices are required, which lets one type serve both the month query and the
// from/to query. One malformed device fails the whole decode.
void from_json(const nlohmann::json& json, OrvanBackend::TimeSavedMonth& value) {
    value.total = jsonRequire<OrvanBackend::TimeSavedMonth::Total>(json, "total");
    value.devices = jsonRequire<std::vector<OrvanBackend::TimeSavedMonth::Device>>(json, "devices");
    value.from = jsonOptional<std::string>(json, "from");
    value.to = jsonOptional<std::string>(json, "to");
    value.days = jsonOptional<std::vector<OrvanBackend::TimeSavedMonth::Day>>(json, "days");
    value.month = jsonOptional<std::string>(json, "month");
}

void to_json(nlohmann::json& json, const OrvanBackend::TimeSavedMonth& value) {
    json = nlohmann::json{{"total", value.total}, {"devices", value.devices}};
    jsonPutOptional(json, "from", value.from);
    jsonPutOptional(json, "to", value.to);
    jsonPutOptional(json, "days", value.days);
    jsonPutOptional(json, "month", value.month);
}

// The required revision is why a day put cannot accept an empty reply; the month put reads its
// body itself and can.
void from_json(const nlohmann::json& json, OrvanBackend::TimeSavedWrite& value) {
    value.date = jsonOptional<std::string>(json, "date");
    value.month = jsonOptional<std::string>(json, "month");
    value.revision = jsonRequire<std::int64_t>(json, "revision");
}

void to_json(nlohmann::json& json, const OrvanBackend::TimeSavedWrite& value) {
    json = nlohmann::json{{"revision", value.revision}};
    jsonPutOptional(json, "date", value.date);
    jsonPutOptional(json, "month", value.month);
}

// --- calls ---

Task<OrvanBackend::TimeSavedMonth> OrvanBackend::timeSaved(std::string month, std::string deviceToken) const {
    Query query;
    query.emplace_back("month", std::move(month));
    co_return co_await send<TimeSavedMonth>(kTimeSavedPath, "GET", std::nullopt, std::move(deviceToken), {}, false,
                                            std::move(query));
}

// Only the number of strings separates this overload from the month one, and swapped arguments
// still compile. Strings are taken by value so that the coroutine frame owns them while the
// request is pending.
Task<OrvanBackend::TimeSavedMonth> OrvanBackend::timeSaved(std::string from, std::string to,
                                                           std::string deviceToken) const {
    Query query;
    query.emplace_back("from", std::move(from));
    query.emplace_back("to", std::move(to));
    co_return co_await send<TimeSavedMonth>(kTimeSavedPath, "GET", std::nullopt, std::move(deviceToken), {}, false,
                                            std::move(query));
}

Task<OrvanBackend::TimeSavedWrite> OrvanBackend::putTimeSavedDay(std::string device, std::string day,
                                                                 std::map<std::string, std::int64_t> counts,
                                                                 std::int64_t expectedRevision,
                                                                 std::string putToken) const {
    co_return co_await send<TimeSavedWrite>(putPath(device, day), "PUT", putBody(counts, expectedRevision),
                                            std::move(putToken));
}

Task<std::optional<std::int64_t>> OrvanBackend::putTimeSavedMonth(std::string device, std::string month,
                                                                  std::map<std::string, std::int64_t> counts,
                                                                  std::int64_t expectedRevision,
                                                                  std::string putToken) const {
    // Uses sendRequest because send would have to decode a record, and this reply may be empty.
    // The status is not checked here: error replies have to arrive as a thrown OrvanAPIError,
    // which writeKey needs to see a conflict.
    auto [bytes, response] = co_await sendRequest(putPath(device, month), "PUT", putBody(counts, expectedRevision),
                                                  std::move(putToken), {}, {});
    // An empty body is success; any other body must be JSON (the empty reply record). When it carries the
    // key's new revision, it is handed back so that the next write can expect it.
    if (bytes.empty()) co_return std::nullopt;
    const auto json = tryParseJson(bytes);
    if (!json) throw OrvanAPIError::invalidResponse(response.status);
    if (json->is_object()) {
        // By this point the write has succeeded. An unreadable revision is dropped rather than
        // thrown, because an exception would make writeKey count the write as failed.
        try {
            co_return jsonOptional<std::int64_t>(*json, "revision");
        } catch (const JsonError&) {}
    }
    co_return std::nullopt;
}

// The caller supplies the idempotency key, so it decides whether a repeated call carries the same
// one. No ledger is changed here.
Task<void> OrvanBackend::resetTimeSaved(std::string key, std::string deviceToken) const {
    Headers headers;
    headers.emplace("Idempotency-Key", std::move(key));
    co_await send<Empty>(kTimeSavedPath, "DELETE", std::nullopt, std::move(deviceToken), std::move(headers), true);
}

namespace {

// What one write (with its one retry after a revision conflict) came to.
struct WriteResult {
    // Look at ok first, then cancelled: after a successful or cancelled retry, apiError still
    // holds the first attempt's conflict. All three unset means that some other exception ended
    // the write.
    bool ok = false;
    std::optional<std::int64_t> revision;   // on success: the key's new revision when the reply gives one
    std::optional<OrvanAPIError> apiError;  // on failure, when it was an OrvanAPIError
    bool cancelled = false;
};

// One put of a key: the day put, or in month mode the month put.
Task<std::optional<std::int64_t>> putOnce(const OrvanBackend* backend, bool monthKey, std::string device,
                                          std::string key, TimeSaved::Counts counts, std::int64_t expected,
                                          std::string token) {
    if (monthKey) {
        co_return co_await backend->putTimeSavedMonth(std::move(device), std::move(key), std::move(counts), expected,
                                                      std::move(token));
    }
    const auto written = co_await backend->putTimeSavedDay(std::move(device), std::move(key), std::move(counts),
                                                           expected, std::move(token));
    co_return written.revision;
}

// One write: the put at the revision last seen, and after a revision conflict one more at the revision the
// backend reports (0 when it reports none that reads). There is no third attempt.
Task<WriteResult> writeKey(const OrvanBackend* backend, bool monthKey, std::string device, std::string key,
                           TimeSaved::Counts counts, std::int64_t expected, std::string token) {
    WriteResult result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {  // a catch of its own: a revision conflict is told apart by the error's code
            // device, key, counts and token are copied, not moved, because the second attempt
            // needs them again.
            result.revision = co_await putOnce(backend, monthKey, device, key, counts, expected, token);
            result.ok = true;
            co_return result;
        } catch (const OrvanAPIError& error) {
            // Kept for the check after the handlers, since co_await is not allowed inside a catch
            // block and the retry has to go round the loop.
            result.apiError = error;
        } catch (const CancellationError&) {
            result.cancelled = true;
            co_return result;
        } catch (const std::exception&) {
            // Clears a conflict left by the first attempt, so that a retry ending in, say, a
            // transport error is not reported as a conflict.
            result.apiError.reset();
        }
        if (attempt > 0 || !result.apiError || result.apiError->code() != kTimeSavedRevisionConflict) co_return result;
        const auto detail = result.apiError->detail("revision");
        // With expected 3 and a conflict reporting "12", the second put expects 12. A missing
        // detail or one like "seven" gives 0, the same value used for a key without a known
        // revision.
        expected = (detail ? parseRevisionDetail(*detail) : std::nullopt).value_or(0);
    }
    co_return result;
}

}  // namespace

// The ledger is taken by value, so the caller's own stays untouched and has to take over the
// result itself. The days and their counts come back unchanged.
Task<std::pair<TimeSaved::Ledger, OrvanBackend::TimeSavedSent>> OrvanBackend::sendTimeSaved(
    TimeSaved::Ledger ledger, std::string device, std::string sendToken) const {
    using Counts = TimeSaved::Counts;
    auto revisions = ledger.revisions;
    auto unsent = ledger.unsent;
    auto outcome = TimeSavedSent::days;
    if (unsent.empty()) co_return std::make_pair(std::move(ledger), outcome);
    // Day and month keys share one map, so "2024-03" and "2024-03-01" have separate revisions. The
    // capture by reference lets it see revisions stored during this send.
    auto expectedFor = [&](const std::string& key) -> std::int64_t {
        const auto it = revisions.find(key);
        return it == revisions.end() ? 0 : it->second;
    };

    bool monthMode = false;
    // A copy, because the loop erases from unsent while it walks the keys.
    const std::vector<std::string> keys(unsent.begin(), unsent.end());  // a std::set: ascending text order
    for (const auto& key : keys) {
        const Counts counts = ledger.counts(key);
        const WriteResult result = co_await writeKey(this, false, device, key, counts, expectedFor(key), sendToken);
        if (result.ok) {
            // The day put always reports the revision.
            if (result.revision) revisions[key] = *result.revision;
            if (ledger.counts(key) == counts) unsent.erase(key);
            continue;
        }
        // Cancellation ends the send at once, but revisions and written days gathered so far are
        // still handed back.
        if (result.cancelled) {
            outcome = TimeSavedSent::incomplete;
            ledger.revisions = std::move(revisions);
            ledger.unsent = std::move(unsent);
            co_return std::make_pair(std::move(ledger), outcome);
        }
        // The refused day, the days after it and any that failed earlier are all still unsent
        // here, so the month pass covers them.
        if (result.apiError && meansMonthsOnly(*result.apiError)) {
            monthMode = true;
            break;
        }
        outcome = TimeSavedSent::incomplete;
    }

    if (monthMode) {
        // Replaces an incomplete left by an earlier day, as that day now goes out with its month.
        outcome = TimeSavedSent::months;
        std::set<std::string> months;
        for (const auto& key : unsent) months.insert(TimeSaved::month(key));
        for (const auto& month : months) {
            // The total covers the month's days in the ledger, including those written earlier: 10
            // already written plus 1 and 2 unsent sends 13.
            const Counts counts = ledger.countsOfMonth(month);
            const WriteResult result =
                co_await writeKey(this, true, device, month, counts, expectedFor(month), sendToken);
            if (result.ok) {
                // Without a revision in the reply the stored one stays, and a later put expects
                // that again.
                if (result.revision) revisions[month] = *result.revision;
                // The month's total now holds these days: they leave the unsent set, so they are not
                // written again and age out like written days.
                std::erase_if(unsent, [&](const std::string& key) { return TimeSaved::month(key) == month; });
                continue;
            }
            // The failed month's days stay unsent, and the remaining months are still tried unless
            // the send was cancelled.
            outcome = TimeSavedSent::incomplete;
            if (result.cancelled) break;
        }
    }

    ledger.revisions = std::move(revisions);
    ledger.unsent = std::move(unsent);
    co_return std::make_pair(std::move(ledger), outcome);
}

}  // namespace orvan
