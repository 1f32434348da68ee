/*
 * Turns a checkpoint into compact JSON text and back, and derives from it the turn request and the
 * keys. putHead and putBodyHead name the members to write, and both writers share them: encode,
 * which joins pieces of text by hand, and the to_json overloads, which build a JSON tree. decode
 * goes the other way: it parses the text into a tree, and the from_json overloads fill the
 * checkpoint, its body and the nested records from it. A member added to the checkpoint or its
 * body therefore needs one line in the matching put function and one in the matching from_json.
 */
#include "chat/turns/TurnCheckpoint.h"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Json.h"

namespace orvan {

namespace {

// The one member of a step case: {"_0": value}.
std::string stepValue(const nlohmann::json& j, std::string_view key) {
    // Both levels are checked: {"searching": {"_0": "cats"}} gives "cats", while {"searching":
    // "cats"} does not pass the object check.
    const auto inner = jsonRequire<nlohmann::json>(j, key);
    requireJsonObject(inner);
    return jsonRequire<std::string>(inner, "_0");
}

// Every member of a body but its images, and of a checkpoint but its body: the parts the JSON writer writes.
void putBodyHead(nlohmann::json& j, const TurnCheckpoint::Body& body) {
    j["text"] = body.text;
    jsonPutOptional(j, "model", body.model);
    jsonPutOptional(j, "search", body.search);
    jsonPutOptional(j, "effort", body.effort);
    jsonPutOptional(j, "research", body.research);
    jsonPutOptional(j, "tools", body.tools);
}

// Leaves the body out because encode appends it as text after these members, while to_json adds it
// to the tree. The "text" here is the answer; the user's own text is the body's "text".
void putHead(nlohmann::json& j, const TurnCheckpoint& c) {
    // The file holds the id in upper case, while the keys built from it use lower case.
    j["id"] = c.id.uppercase();
    j["issuer"] = c.issuer;
    j["subject"] = c.subject;
    j["deviceID"] = c.deviceID;
    jsonPutOptional(j, "sessionID", c.sessionID);
    jsonPutOptional(j, "newSession", c.newSession);
    j["expectedRevision"] = c.expectedRevision;
    j["key"] = c.key;
    j["conflictRetries"] = c.conflictRetries;
    j["turnSent"] = c.turnSent;
    jsonPutOptional(j, "operationID", c.operationID);
    jsonPutOptional(j, "messageID", c.messageID);
    jsonPutOptional(j, "cursor", c.cursor);
    j["text"] = c.text;
    j["cancelRequested"] = c.cancelRequested;
    j["created"] = toReferenceSeconds(c.created);
    jsonPutOptional(j, "regenerate", c.regenerate);
    jsonPutOptional(j, "files", c.files);
    jsonPutOptional(j, "making", c.making);
    jsonPutOptional(j, "steps", c.steps);
    jsonPutOptional(j, "sources", c.sources);
    jsonPutOptional(j, "tools", c.tools);
}

// Compact JSON text; invalid UTF-8 (from text the user pasted) is written as U+FFFD rather than failing.
std::string dumpText(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Standard Base64 with padding, appended in place.
void appendBase64(std::string& out, const Bytes& data) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t start = out.size();
    // Each started group of 3 bytes takes 4 characters: 5 bytes give (5 + 2) / 3 * 4 = 8. The
    // resize must come before the pointer is taken, since growing the string can move its buffer.
    out.resize(start + (data.size() + 2) / 3 * 4);
    char* to = out.data() + start;
    const std::uint8_t* from = data.data();
    std::size_t left = data.size();
    for (; left >= 3; left -= 3, from += 3, to += 4) {
        // Three bytes become one 24-bit number, cut into four 6-bit indexes. The bytes of "Man"
        // are 0x4D616E, whose top six bits are 19, or 'T', and the whole gives "TWFu". The top
        // index needs no mask because n stays below 2^24.
        const std::uint32_t n = (std::uint32_t(from[0]) << 16) | (std::uint32_t(from[1]) << 8) | from[2];
        to[0] = alphabet[n >> 18];
        to[1] = alphabet[(n >> 12) & 63];
        to[2] = alphabet[(n >> 6) & 63];
        to[3] = alphabet[n & 63];
    }
    // One or two bytes remain; the missing ones count as zero bits and '=' fills the group up to
    // four characters. The single byte 0xFF gives indexes 63 and 48, so "/w==".
    if (left > 0) {
        const std::uint32_t n = (std::uint32_t(from[0]) << 16) | (left == 2 ? std::uint32_t(from[1]) << 8 : 0);
        to[0] = alphabet[n >> 18];
        to[1] = alphabet[(n >> 12) & 63];
        to[2] = left == 2 ? alphabet[(n >> 6) & 63] : '=';
        to[3] = '=';
    }
}

}  // namespace

TurnCheckpoint TurnCheckpoint::make(UUID id, std::string issuer, std::string subject, std::string deviceID,
                                    std::optional<std::string> sessionID, std::optional<NewSession> newSession,
                                    Body body, std::int64_t expectedRevision, TimePoint created) {
    TurnCheckpoint checkpoint;
    checkpoint.id = id;
    checkpoint.issuer = std::move(issuer);
    checkpoint.subject = std::move(subject);
    checkpoint.deviceID = std::move(deviceID);
    checkpoint.sessionID = std::move(sessionID);
    checkpoint.newSession = std::move(newSession);
    checkpoint.body = std::move(body);
    checkpoint.expectedRevision = expectedRevision;
    // Has the same form as the keys of nextKey, so the first call of nextKey on it gives the same
    // key ending in ":1".
    checkpoint.key = std::string(keyPrefix) + id.lowercase() + ":0";
    checkpoint.created = created;
    return checkpoint;
}

// Copies from the checkpoint and changes nothing in it, so the same request can be built again for
// another post. The key and the session ID are not put into the request.
ChatTurnRequest TurnCheckpoint::turnRequest() const {
    ChatTurnRequest request;
    request.expectedRevision = expectedRevision;
    request.text = body.text;
    request.deviceID = deviceID;
    request.model = body.model;
    request.search = body.search;
    request.effort = body.effort;
    request.research = body.research;
    request.images = body.images;
    request.tools = body.tools;
    return request;
}

// Only the counter is taken from the old key; prefix and id are written anew, so a key of another
// form still leads to one of this turn. A key ending in ":7" gives ":8", and one without a number
// at its end gives ":1". At the largest counter the result keeps that same counter.
std::string TurnCheckpoint::nextKey(std::string_view key, const UUID& id) {
    // The last piece that is not empty: trailing and doubled colons do not count.
    std::string_view last;
    std::size_t end = key.size();
    // Walks from the right, with end just past the piece under test. For "x:7::" end goes from 5
    // to 4 to 3, as the first two pieces are empty, and then "7" is found. For ":" it reaches 0
    // and last stays empty. The test also keeps end - 1 from wrapping around.
    while (end > 0) {
        const std::size_t colon = key.rfind(':', end - 1);
        const std::size_t begin = colon == std::string_view::npos ? 0 : colon + 1;
        if (begin < end) {
            last = key.substr(begin, end - begin);
            break;
        }
        if (colon == std::string_view::npos) break;
        end = colon;
    }
    std::int64_t counter = parseDecimalInteger(last).value_or(0);
    // The counter never reaches the top in use; saturate rather than overflow.
    if (counter < std::numeric_limits<std::int64_t>::max()) ++counter;
    return std::string(keyPrefix) + id.lowercase() + ":" + std::to_string(counter);
}

std::string TurnCheckpoint::cancelKey() const { return std::string(cancelKeyPrefix) + id.lowercase(); }

// The JSON writer sorts members by name, but here the body comes after all the others and the
// images come last in the body. Reading looks members up by name, so the order makes no difference
// to decode.
std::string TurnCheckpoint::encode() const {
    // The images are most of a checkpoint (megabytes of Base64): they are written straight into the output;
    // everything else goes through the JSON writer. The result is the one object to_json describes.
    nlohmann::json head = nlohmann::json::object();
    putHead(head, *this);
    nlohmann::json bodyHead = nlohmann::json::object();
    putBodyHead(bodyHead, body);

    // Only an estimate to save reallocations while megabytes are appended; a longer result still
    // fits because the string grows. An image of 300 bytes counts as 300 / 3 * 4 + 128 = 528.
    std::size_t size = 64;
    for (const auto& image : body.images) size += image.data.size() / 3 * 4 + 128;
    std::string out;
    out.reserve(size + text.size() + body.text.size() + 4096);
    out += dumpText(head);
    out.pop_back();  // the closing brace; the object always has members before it
    out += ",\"body\":";
    out += dumpText(bodyHead);
    // Reopens the body object in the same way. putBodyHead always writes "text", so the comma that
    // follows has a member before it.
    out.pop_back();
    out += ",\"images\":[";
    for (std::size_t i = 0; i < body.images.size(); ++i) {
        const Body::Image& image = body.images[i];
        if (i > 0) out += ',';
        out += "{\"mimeType\":";
        // The type goes through the JSON writer for its quotes and escapes. The Base64 below can
        // be appended raw because its alphabet has no quote, backslash or control character.
        out += dumpText(nlohmann::json(image.mimeType));
        out += ",\"width\":" + std::to_string(image.width) + ",\"height\":" + std::to_string(image.height);
        out += ",\"data\":\"";
        appendBase64(out, image.data);
        out += "\"}";
    }
    // Closes the image list, the body and the checkpoint, in that order. Without images the list
    // is still written as [], which the reader of the body requires.
    out += "]}}";
    return out;
}

TurnCheckpoint TurnCheckpoint::decode(std::string_view text) {
    const nlohmann::json j = parseJson(text);
    return jsonDecode<TurnCheckpoint>(j);
}

// --- JSON ---

void to_json(nlohmann::json& j, const TurnStep& step) {
    // Any kind other than searching is written as "reading", so a new kind needs its own case here
    // and in from_json.
    const char* name = step.kind == TurnStep::Kind::searching ? "searching" : "reading";
    j = nlohmann::json::object();
    // The inner braces hold one pair that starts with a string, which the library reads as an
    // object, {"_0": value}, and not as an array.
    j[name] = nlohmann::json{{"_0", step.value}};
}

void from_json(const nlohmann::json& j, TurnStep& step) {
    requireJsonObject(j);
    const bool searching = j.contains("searching");
    const bool reading = j.contains("reading");
    // Equal flags cover both bad cases: neither name present, or both. Other members beside the
    // one name are ignored.
    if (searching == reading) throw JsonError::invalidValue("", "a step holds exactly one of searching and reading");
    step.kind = searching ? TurnStep::Kind::searching : TurnStep::Kind::reading;
    step.value = stepValue(j, searching ? "searching" : "reading");
}

void to_json(nlohmann::json& j, const TurnMaking& making) {
    j = nlohmann::json{{"callID", making.callID}, {"name", making.name}, {"label", making.label}};
}

void from_json(const nlohmann::json& j, TurnMaking& making) {
    requireJsonObject(j);
    making.callID = jsonRequire<std::string>(j, "callID");
    making.name = jsonRequire<std::string>(j, "name");
    making.label = jsonRequire<std::string>(j, "label");
}

void to_json(nlohmann::json& j, const TurnCheckpoint::NewSession& session) {
    j = nlohmann::json{
        {"model", session.model}, {"system", session.system}, {"search", session.search}, {"key", session.key}};
    // Put in separately so that a session without a title has no "title" member at all.
    jsonPutOptional(j, "title", session.title);
}

void from_json(const nlohmann::json& j, TurnCheckpoint::NewSession& session) {
    requireJsonObject(j);
    session.model = jsonRequire<std::string>(j, "model");
    session.system = jsonRequire<std::string>(j, "system");
    session.title = jsonOptional<std::string>(j, "title");
    session.search = jsonRequire<bool>(j, "search");
    session.key = jsonRequire<std::string>(j, "key");
}

// encode writes these same four members by hand, so a change here must be made there too, or the
// two forms drift apart.
void to_json(nlohmann::json& j, const TurnCheckpoint::Body::Image& image) {
    j = nlohmann::json{{"mimeType", image.mimeType},
                       {"width", image.width},
                       {"height", image.height},
                       {"data", base64Encode(image.data)}};
}

void from_json(const nlohmann::json& j, TurnCheckpoint::Body::Image& image) {
    requireJsonObject(j);
    image.mimeType = jsonRequire<std::string>(j, "mimeType");
    image.width = jsonRequire<std::int64_t>(j, "width");
    image.height = jsonRequire<std::int64_t>(j, "height");
    auto data = base64Decode(jsonRequire<std::string>(j, "data"));
    // Bad Base64 makes the whole decode fail instead of giving an image without its bytes.
    if (!data) throw JsonError::invalidValue("data", "not standard Base64");
    image.data = std::move(*data);
}

void to_json(nlohmann::json& j, const TurnCheckpoint::Body& body) {
    j = nlohmann::json::object();
    putBodyHead(j, body);
    // Each image goes through its own to_json, so the tree holds all the Base64 text as well as
    // the images; encode avoids that copy.
    j["images"] = body.images;
}

void from_json(const nlohmann::json& j, TurnCheckpoint::Body& body) {
    requireJsonObject(j);
    body.text = jsonRequire<std::string>(j, "text");
    body.model = jsonOptional<std::string>(j, "model");
    body.search = jsonOptional<bool>(j, "search");
    body.effort = jsonOptional<std::string>(j, "effort");
    body.research = jsonOptional<std::string>(j, "research");
    // Required even when there are no images: the empty list must be present, unlike the optional
    // members around it.
    body.images = jsonRequire<std::vector<TurnCheckpoint::Body::Image>>(j, "images");
    body.tools = jsonOptional<std::vector<std::string>>(j, "tools");
}

void to_json(nlohmann::json& j, const TurnCheckpoint& c) {
    j = nlohmann::json::object();
    putHead(j, c);
    j["body"] = c.body;
}

// Fills the checkpoint member by member, so an error halfway leaves it partly overwritten; a
// caller must not use the object after a throw.
void from_json(const nlohmann::json& j, TurnCheckpoint& c) {
    requireJsonObject(j);
    auto id = UUID::parse(jsonRequire<std::string>(j, "id"));
    if (!id) throw JsonError::invalidValue("id", "not a UUID");
    c.id = *id;
    c.issuer = jsonRequire<std::string>(j, "issuer");
    c.subject = jsonRequire<std::string>(j, "subject");
    c.deviceID = jsonRequire<std::string>(j, "deviceID");
    c.sessionID = jsonOptional<std::string>(j, "sessionID");
    c.newSession = jsonOptional<TurnCheckpoint::NewSession>(j, "newSession");
    c.body = jsonRequire<TurnCheckpoint::Body>(j, "body");
    c.expectedRevision = jsonRequire<std::int64_t>(j, "expectedRevision");
    // Taken as stored and not rebuilt from the id, so the counter that nextKey has reached
    // survives saving and loading.
    c.key = jsonRequire<std::string>(j, "key");
    c.conflictRetries = jsonRequire<std::int64_t>(j, "conflictRetries");
    c.turnSent = jsonRequire<bool>(j, "turnSent");
    c.operationID = jsonOptional<std::string>(j, "operationID");
    c.messageID = jsonOptional<std::string>(j, "messageID");
    c.cursor = jsonOptional<std::int64_t>(j, "cursor");
    c.text = jsonRequire<std::string>(j, "text");
    c.cancelRequested = jsonRequire<bool>(j, "cancelRequested");
    // Undoes toReferenceSeconds from putHead; the two must keep the same epoch and unit, or stored
    // turns would change their time on loading.
    c.created = fromReferenceSeconds(jsonRequire<double>(j, "created"));
    c.regenerate = jsonOptional<std::string>(j, "regenerate");
    c.files = jsonOptional<std::vector<ChatFile>>(j, "files");
    c.making = jsonOptional<TurnMaking>(j, "making");
    c.steps = jsonOptional<std::vector<TurnStep>>(j, "steps");
    c.sources = jsonOptional<std::vector<ChatSource>>(j, "sources");
    c.tools = jsonOptional<std::vector<std::string>>(j, "tools");
}

}  // namespace orvan
