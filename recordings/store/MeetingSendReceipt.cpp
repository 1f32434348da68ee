/*
 * Turns send receipts into the store's JSON and back, and digests into hex text. Both enums are
 * stored as words, and the toString functions are the one source of their spelling: writing calls
 * them directly, and reading compares the stored text with their results. Required keys, wrong
 * types and unknown words are handled strictly, while outputID may be missing.
 */
#include "recordings/store/MeetingSendReceipt.h"

#include "base/Encoding.h"
#include "base/Json.h"
#include "recordings/store/StoreJson.h"

namespace orvan {

namespace {

// Tries the given cases in turn and returns the one whose toString equals the text exactly, so
// "Mail" is not read as mail. A value that is no string throws before its text is touched.
template <class E>
E readWord(const nlohmann::json& value, std::initializer_list<E> cases) {
    if (!value.is_string()) throw JsonError::wrongType("", "string");
    const auto& text = value.get_ref<const std::string&>();
    for (E c : cases)
        if (toString(c) == text) return c;
    throw JsonError::invalidValue("", "unknown value \"" + text + "\"");
}

}  // namespace

std::string_view toString(MeetingSendReceipt::Destination destination) {
    switch (destination) {
        case MeetingSendReceipt::Destination::reminders: return "reminders";
        case MeetingSendReceipt::Destination::mail: return "mail";
        case MeetingSendReceipt::Destination::share: return "share";
        case MeetingSendReceipt::Destination::calendar: return "calendar";
    }
    return "";
}

std::string_view toString(MeetingSendReceipt::Outcome outcome) {
    switch (outcome) {
        case MeetingSendReceipt::Outcome::added: return "added";
        case MeetingSendReceipt::Outcome::opened: return "opened";
        case MeetingSendReceipt::Outcome::shared: return "shared";
        case MeetingSendReceipt::Outcome::updated: return "updated";
    }
    return "";
}

void to_json(nlohmann::ordered_json& j, const MeetingSendReceipt& r) {
    j = nlohmann::ordered_json::object();
    j["id"] = r.id.uppercase();
    j["recordingID"] = r.recordingID.uppercase();
    // An absent output leaves the key out and writes no null.
    if (r.outputID) j["outputID"] = r.outputID->uppercase();
    j["destination"] = toString(r.destination);
    j["outcome"] = toString(r.outcome);
    j["target"] = r.target;
    j["count"] = r.count;
    j["createdAt"] = storejson::date(r.createdAt);
}

void from_json(const nlohmann::json& j, MeetingSendReceipt& r) {
    using D = MeetingSendReceipt::Destination;
    using O = MeetingSendReceipt::Outcome;
    // The fields are filled one after another, so an exception part way leaves r with some new and
    // some old values.
    r.id = storejson::require(j, "id", storejson::readUUID);
    r.recordingID = storejson::require(j, "recordingID", storejson::readUUID);
    r.outputID = storejson::optional(j, "outputID", storejson::readUUID);
    r.destination = storejson::require(j, "destination", [](const nlohmann::json& v) {
        // A new destination needs a place in this list as well as in toString: without it the word
        // could be written but not read back. The same holds for the outcomes below.
        return readWord<D>(v, {D::reminders, D::mail, D::share, D::calendar});
    });
    r.outcome = storejson::require(j, "outcome", [](const nlohmann::json& v) {
        return readWord<O>(v, {O::added, O::opened, O::shared, O::updated});
    });
    r.target = jsonRequire<std::string>(j, "target");
    r.count = jsonRequire<std::int64_t>(j, "count");
    r.createdAt = storejson::require(j, "createdAt", storejson::readDate);
}

// Views the bytes as characters without copying them. The length is not checked: 32 bytes give 64
// digits, an empty span gives none.
std::string hexDigest(std::span<const std::uint8_t> digest) {
    return hexEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace orvan
