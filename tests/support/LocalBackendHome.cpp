/*
 * Answers the account's credit, usage report and guidance requests from memory. serves picks the
 * requests, and handle rebuilds the path after "api/v1", refuses the denied ones and passes the
 * rest to guidance, to report or to the stored credit and limits. guidance_ is the state that
 * requests change: a write must name its current generation, writes merge into it, and a reset
 * begins the next generation. A script can replace the credit and the limits and deny paths.
 */
#include "tests/support/LocalBackendHome.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>

#include "tests/support/LocalBackendRefusal.h"
#include "tests/support/LoopbackRequestReading.h"

namespace orvan::testing {

using json = nlohmann::json;
using HomeReply = LocalBackendHome::Reply;

namespace {

// These names are keys both of guidance_ and of the body of a PUT, which must carry all three.
constexpr const char* kSets[] = {"used", "shown", "dismissed"};

// The last shown time and the last version are left out on purpose: their absence means that none
// has been set, and the writes test for it with contains.
json freshGuidance(std::int64_t generation) {
    return {
        {"generation", generation}, {"used", json::array()}, {"shown", json::array()}, {"dismissed", json::array()}};
}

// Release versions compared with their digit runs read as numbers: "0.9.0" < "0.10.0", "1.0" < "1.0.0".
bool olderVersion(const std::string& a, const std::string& b) {
    // Each text has its own position because digit runs may differ in length. For "0.9.0" and
    // "0.10.0" the runs "0" and the dots match, then "9" has fewer digits than "10", so the first
    // is older.
    std::size_t i = 0, j = 0;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            const std::string ra = a.substr(i, ei - i), rb = b.substr(j, ej - j);
            // Drops leading zeros: "007" becomes "7" and "0" becomes an empty text. For a run of
            // zeros find_first_not_of gives npos, which substr would refuse with an exception; min
            // brings it down to the length.
            const std::string na = ra.substr(std::min(ra.find_first_not_of('0'), ra.size()));
            const std::string nb = rb.substr(std::min(rb.find_first_not_of('0'), rb.size()));
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // order as text. Nothing is converted to an integer, so a run of any length cannot
            // overflow.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
        } else {
            // Compared as unsigned, so bytes above 127 order the same way whether or not the
            // platform's char is signed.
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    // Everything compared so far was equal, so the first is older only if it ended while the
    // second goes on. Equal versions give false, and so do "1.01" and "1.1" in either order.
    return i == a.size() && j < b.size();
}

// An empty array passes. PUT relies on this check before it reads the entries as strings.
bool stringArray(const json& value) {
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_string(); });
}

// The account's usage, in micro-euros, by who, what and which model.
struct Usage {
    const char* usageType;
    const char* model;
    const char* person;
    // Whole micro-euros keep the sums exact; they become decimal text only in the reply.
    std::int64_t microEuros;
    std::int64_t operations;
};
constexpr Usage kUsage[] = {
    {"transcription", "local-whisper", "Ada Lovelace", 1'250'000, 3},
    {"assistant", "m1", "Ada Lovelace", 500'000, 2},
    {"assistant", "m2", "Grace Hopper", 125'000, 1},
};

// Writes six decimals and pads the fraction on the left: 1,250,000 gives "1.250000" and 50 gives
// "0.000050". The amount must not be negative, as a minus sign would upset the padding width.
std::string euros(std::int64_t micro) {
    std::string fraction = std::to_string(micro % 1'000'000);
    fraction.insert(0, 6 - fraction.size(), '0');
    return std::to_string(micro / 1'000'000) + "." + fraction;
}

}  // namespace

// The first write has to name generation 0.
LocalBackendHome::LocalBackendHome() : guidance_(freshGuidance(0)) {
    // Defaults that a script may replace whole. In the first limit the used, running and remaining
    // units add up to the limit; the second has a null limit and therefore names no remaining
    // units.
    credit_ = {{"payer_label", "Ada Lovelace"},
               {"available_eur", "12.500000"},
               {"held_eur", "0.750000"},
               {"payment_hold", false},
               {"portal_url", "https://account.orvan.test/credit"}};
    // 230,400,000 units make a euro: a limit of 10 euros of transcription, 8.5 of them used or running.
    limits_ = {{"period_end", "2027-01-01T00:00:00Z"},
               {"limits",
                {{{"usage_type", "transcription"},
                  {"limit_units", "2304000000"},
                  {"used_units", "1843200000"},
                  {"in_progress_units", "115200000"},
                  {"remaining_units", "345600000"},
                  {"over_units", "0"}},
                 {{"usage_type", "assistant"},
                  {"limit_units", nullptr},
                  {"used_units", "144000000"},
                  {"in_progress_units", "0"},
                  {"over_units", "0"}}}}};
}

bool LocalBackendHome::serves(const LoopbackRequest& request, const std::vector<std::string>& parts) {
    // The length is tested before the parts are read, and handle relies on it when it reads
    // parts[2] unchecked.
    if (parts.size() < 3 || parts[0] != "api" || parts[1] != "v1") return false;
    if (parts[2] == "credit" || parts[2] == "usage") return true;
    // The account backend's tips guidance shares the path; the recordings client names its library scope.
    return parts[2] == "guidance" && request.header("X-Parvels-Library-Scope").has_value();
}

void LocalBackendHome::useScript(const json& script) {
    const json home = script.value("home", json::object());
    if (!home.is_object()) throw std::invalid_argument("local backend: \"home\" must be an object");
    // Cleared for each script, so one without "denied" lifts earlier denials. Credit and limits
    // differ: they keep their last value when the script does not name them.
    denied_.clear();
    for (const auto& path : home.value("denied", json::array())) {
        if (!path.is_string()) throw std::invalid_argument("local backend: \"home.denied\" holds paths");
        denied_.insert(path.get<std::string>());
    }
    if (home.contains("credit")) credit_ = home["credit"];
    if (home.contains("limits")) limits_ = home["limits"];
}

// Empties the three sets and forgets the last shown time, but keeps the last version, so a version
// already claimed cannot be claimed again after a reset. Writes that still name the old generation
// are refused from here on. The reset request uses this too.
void LocalBackendHome::resetGuidanceElsewhere() {
    json next = freshGuidance(guidance_["generation"].get<std::int64_t>() + 1);
    if (guidance_.contains("last_whats_new_version"))
        next["last_whats_new_version"] = guidance_["last_whats_new_version"];
    guidance_ = std::move(next);
}

json LocalBackendHome::record() const { return {{"guidance", guidance_}, {"claims", claims_}}; }

HomeReply LocalBackendHome::handle(const LoopbackRequest& request, const std::vector<std::string>& parts) {
    std::string path;
    for (std::size_t i = 2; i < parts.size(); ++i) path += (i > 2 ? "/" : "") + parts[i];
    // Tested before the method and before the path is known to exist, so a denied path answers 403
    // to any method. The match is exact: denying "credit" leaves "credit/limits" open.
    if (denied_.contains(path)) return detailRefusal<HomeReply>(403, "insufficient_role");
    // Has to come before the GET check, since guidance also takes PUT and POST.
    if (parts[2] == "guidance") return guidance(request, path);
    if (request.method != "GET") return detailRefusal<HomeReply>(405, "method_not_allowed");
    if (path == "credit") return {200, credit_};
    if (path == "credit/limits") return {200, limits_};
    if (path == "usage/report") return report(request);
    return detailRefusal<HomeReply>(404, "not_found");
}

HomeReply LocalBackendHome::guidance(const LoopbackRequest& request, const std::string& path) {
    const std::string& m = request.method;
    if (m == "GET" && path == "guidance") return {200, guidance_};
    const bool put = m == "PUT" && path == "guidance";
    const bool claim = m == "POST" && path == "guidance/whats-new/claim";
    const bool reset = m == "POST" && path == "guidance/reset";
    if (!put && !claim && !reset) return detailRefusal<HomeReply>(404, "not_found");

    const json body = parseBody(request);
    if (!body.is_object() || !body.contains("generation") || !body["generation"].is_number_integer())
        return detailRefusal<HomeReply>(422, "invalid_request");
    // Guards all three writes. After a reset from generation 0 to 1, a body naming 0 gets 409 and
    // changes nothing.
    if (body["generation"] != guidance_["generation"])
        return detailRefusal<HomeReply>(409, "guidance_generation_conflict");

    if (reset) {
        resetGuidanceElsewhere();
        return {200, guidance_};
    }
    if (claim) {
        if (!body.contains("version") || !body["version"].is_string())
            return detailRefusal<HomeReply>(422, "invalid_request");
        const std::string version = body["version"];
        // Granted when no version is recorded or the recorded one is older. After "1.9.0", a claim
        // of "1.10.0" is granted, and the same claim repeated is not.
        const bool claimed = !guidance_.contains("last_whats_new_version") ||
                             olderVersion(guidance_["last_whats_new_version"].get<std::string>(), version);
        if (claimed) guidance_["last_whats_new_version"] = version;
        // Refused claims are kept as well, so the record shows each well-formed claim of the
        // current generation in order of arrival.
        claims_.push_back({{"version", version}, {"claimed", claimed}});
        return {200, {{"claimed", claimed}, {"flags", guidance_}}};
    }
    // All fields are checked before the first one is merged, so a refused PUT leaves the guidance
    // as it was.
    for (const char* set : kSets) {
        if (!body.contains(set) || !stringArray(body[set])) return detailRefusal<HomeReply>(422, "invalid_request");
    }
    // Both are optional, and null counts as not given.
    for (const char* key : {"last_shown_at", "last_whats_new_version"}) {
        if (body.contains(key) && !body[key].is_string() && !body[key].is_null())
            return detailRefusal<HomeReply>(422, "invalid_request");
    }
    // A union, so a PUT can add names but not remove them: stored ["b"] and sent ["a", "b"] give
    // ["a", "b"]. The set drops duplicates and sorts the names.
    for (const char* set : kSets) {
        std::set<std::string> names(guidance_[set].begin(), guidance_[set].end());
        for (const auto& name : body[set]) names.insert(name.get<std::string>());
        guidance_[set] = json(names);
    }
    // Both in the UTC form with whole seconds: the later one is the larger text.
    if (body.contains("last_shown_at") && body["last_shown_at"].is_string() &&
        (!guidance_.contains("last_shown_at") || guidance_["last_shown_at"] < body["last_shown_at"]))
        guidance_["last_shown_at"] = body["last_shown_at"];
    // The version only moves forward; an older or equal one is ignored without an error. Unlike a
    // claim, this adds nothing to claims_.
    if (body.contains("last_whats_new_version") && body["last_whats_new_version"].is_string() &&
        (!guidance_.contains("last_whats_new_version") ||
         olderVersion(guidance_["last_whats_new_version"].get<std::string>(), body["last_whats_new_version"])))
        guidance_["last_whats_new_version"] = body["last_whats_new_version"];
    return {200, guidance_};
}

HomeReply LocalBackendHome::report(const LoopbackRequest& request) const {
    const auto group = param(request, "group_by");
    // The time zone must be given, but its value does not affect the report.
    if (!group || !param(request, "tz")) return detailRefusal<HomeReply>(422, "invalid_request");
    const auto keyOf = [&](const Usage& usage) -> const char* {
        if (*group == "usage_type") return usage.usageType;
        if (*group == "model") return usage.model;
        if (*group == "person") return usage.person;
        return nullptr;
    };
    // Whether a key exists depends on the group alone, so testing one entry settles it for all.
    // The loop below needs this, as it builds a string from the key.
    if (!keyOf(kUsage[0])) return detailRefusal<HomeReply>(422, "invalid_group");
    // Rows in the order their group first appears; each names only what it is grouped by.
    std::vector<std::string> order;
    // The map sorts its keys, so the order of appearance is kept apart: by usage type,
    // "transcription" comes before "assistant".
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> sums;
    std::int64_t total = 0, operations = 0;
    for (const Usage& usage : kUsage) {
        const std::string key = keyOf(usage);
        // Must run before the sums are touched, because sums[key] creates the entry.
        if (!sums.contains(key)) order.push_back(key);
        sums[key].first += usage.microEuros;
        sums[key].second += usage.operations;
        total += usage.microEuros;
        operations += usage.operations;
    }
    json rows = json::array();
    for (const auto& key : order) {
        rows.push_back({{*group, key}, {"eur", euros(sums[key].first)}, {"operations", sums[key].second}});
    }
    // The totals do not depend on the grouping: "1.875000" euros and 6 operations. By usage type
    // the rows are "1.250000" and "0.625000", with 3 operations each.
    return {200,
            {{"scope", "workspace"},
             {"total_eur", euros(total)},
             {"operations", operations},
             {"rows", rows},
             {"portal_url", "https://account.orvan.test/usage"}}};
}

}  // namespace orvan::testing
