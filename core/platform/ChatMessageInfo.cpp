/*
 * Decodes chat messages and their nested records from JSON and computes the values derived from
 * them. The message reader reaches the part, step and source readers through the vectors it
 * decodes, so an exception from one element fails the whole message. File parts and step arguments
 * pass through local helpers that turn faults into absent values instead. The derived getters walk
 * the decoded vectors anew on each call and cache nothing. Cited sources can also be written back
 * and hashed.
 */
#include "core/platform/ChatMessageInfo.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Text.h"
#include "base/URL.h"

namespace orvan {

namespace {

// Besides decoding, this refuses an empty ID and a negative size; a size of 0 passes. Every
// standard exception becomes nullopt, which lets the part reader fall back to `Other`.
std::optional<ChatFile> readFile(const nlohmann::json& j) {
    try {
        ChatFile file = jsonDecode<ChatFile>(j);
        if (file.fileID.empty() || file.size < 0) return std::nullopt;
        return file;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The string members of a tool step's "arguments": read from an object for the four argument keys, or from
// a JSON text that holds an object (every string member). Nothing here ever fails.
std::map<std::string, std::string> readArguments(const nlohmann::json& step) {
    std::map<std::string, std::string> out;
    const auto found = step.find("arguments");
    if (found == step.end()) return out;
    const nlohmann::json& arguments = *found;
    if (arguments.is_object()) {
        using Keys = ChatMessageInfo::ToolStep::ArgumentKeys;
        for (const char* key : {Keys::processor, Keys::url, Keys::fileID, Keys::error}) {
            const auto value = arguments.find(key);
            // Values that are not strings are skipped, so a number under "url" reads as if the key
            // were missing.
            if (value != arguments.end() && value->is_string()) out[key] = value->get<std::string>();
        }
        return out;
    }
    if (!arguments.is_string()) return out;
    const auto parsed = tryParseJson(arguments.get_ref<const std::string&>());
    if (!parsed || !parsed->is_object()) return out;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (it.value().is_string()) out[it.key()] = it.value().get<std::string>();
    }
    return out;
}

// Keeps a missing key (nullopt) distinct from a key whose value is an empty string.
std::optional<std::string> entry(const std::map<std::string, std::string>& map, const char* key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

}  // namespace

// --- ChatSource ---

void from_json(const nlohmann::json& j, ChatSource& source) {
    requireJsonObject(j);
    source.number = jsonRequire<std::int64_t>(j, "number");
    source.url = jsonRequire<std::string>(j, "url");
    source.title = jsonRequire<std::string>(j, "title");
    source.published = jsonOptional<std::string>(j, "published");
}

void to_json(nlohmann::json& j, const ChatSource& source) {
    j = nlohmann::json{{"number", source.number}, {"url", source.url}, {"title", source.title}};
    // An absent date leaves the key out of the object rather than writing null.
    jsonPutOptional(j, "published", source.published);
}

// --- parts and steps ---

void from_json(const nlohmann::json& j, ChatMessageInfo::Part& part) {
    using Part = ChatMessageInfo::Part;
    // A missing or null type matches none of the texts below and ends as `Other`, as does an
    // unknown one. A type that is not a string throws instead.
    const auto type = jsonOptional<std::string>(j, "type");
    if (type == "text") {
        part.value = Part::Text{jsonRequire<std::string>(j, "text")};
    } else if (type == "image") {
        Part::Image image;
        image.blobID = jsonRequire<std::string>(j, "blob_id");
        // These fallbacks repeat the member initializers of Image. Keep the two in step, or a
        // decoded image without these keys will differ from a default one.
        image.mediaType = jsonOptional<std::string>(j, "media_type").value_or("image/png");
        image.width = jsonOptional<std::int64_t>(j, "width").value_or(0);
        image.height = jsonOptional<std::int64_t>(j, "height").value_or(0);
        part.value = std::move(image);
    } else if (type == "file") {
        // A faulty file costs only this part, which stays in the list as `Other`, so the positions
        // of later parts do not shift.
        if (auto file = readFile(j)) part.value = Part::File{std::move(*file)};
        else part.value = Part::Other{};
    } else {
        part.value = Part::Other{};
    }
}

void from_json(const nlohmann::json& j, ChatMessageInfo::ToolStep& step) {
    requireJsonObject(j);
    step.name = jsonRequire<std::string>(j, "name");
    const auto arguments = readArguments(j);
    using Keys = ChatMessageInfo::ToolStep::ArgumentKeys;
    step.processor = entry(arguments, Keys::processor);
    step.url = entry(arguments, Keys::url);
    step.fileID = entry(arguments, Keys::fileID);
    std::optional<std::string> topError;
    const auto error = j.find("error");
    if (error != j.end() && error->is_string()) topError = error->get<std::string>();
    // The step's own error wins over the one in its arguments: "outer" beside an inner "inner"
    // gives "outer". Presence decides, not content, so an empty outer string wins too. An outer
    // error that is not a string was ignored above, which lets the inner one through.
    step.error = topError ? topError : entry(arguments, Keys::error);
}

// --- the message ---

void from_json(const nlohmann::json& j, ChatMessageInfo& m) {
    requireJsonObject(j);
    m.id = jsonRequire<std::string>(j, "id");
    m.role = jsonRequire<std::string>(j, "role");
    // A message without a sequence gets 0 and cannot be told apart from one that was sent with 0.
    m.sequence = jsonOptional<std::int64_t>(j, "sequence").value_or(0);
    // A missing or null list becomes an empty one, so the getters can loop without a check. The
    // same goes for sources and tool steps below.
    m.content =
        jsonOptional<std::vector<ChatMessageInfo::Part>>(j, "content").value_or(std::vector<ChatMessageInfo::Part>{});
    m.model = jsonOptional<std::string>(j, "model");
    m.operationID = jsonOptional<std::string>(j, "operation_id");
    m.outcome = jsonOptional<std::string>(j, "outcome");
    m.stopReason = jsonOptional<std::string>(j, "stop_reason");
    m.sources = jsonOptional<std::vector<ChatSource>>(j, "sources").value_or(std::vector<ChatSource>{});
    m.toolSteps = jsonOptional<std::vector<ChatMessageInfo::ToolStep>>(j, "tool_steps")
                      .value_or(std::vector<ChatMessageInfo::ToolStep>{});
    m.units = jsonOptional<std::string>(j, "units");
    m.createdAt = jsonOptional<TimePoint>(j, "created_at");
    m.deviceID = jsonOptional<std::string>(j, "device_id");
    m.appID = jsonOptional<std::string>(j, "app_id");
    m.mode = jsonOptional<std::string>(j, "mode");
}

std::string ChatMessageInfo::text() const {
    std::string out;
    for (const auto& part : content) {
        if (const auto* t = std::get_if<Part::Text>(&part.value)) out += t->text;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ChatMessageInfo::images() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& part : content) {
        if (const auto* image = std::get_if<Part::Image>(&part.value))
            out.emplace_back(image->blobID, image->mediaType);
    }
    return out;
}

std::vector<ChatFile> ChatMessageInfo::files() const {
    std::vector<ChatFile> out;
    for (const auto& part : content) {
        if (const auto* file = std::get_if<Part::File>(&part.value)) out.push_back(file->file);
    }
    return out;
}

std::vector<std::string> ChatMessageInfo::readHosts() const {
    std::vector<std::string> hosts;
    for (const auto& step : toolSteps) {
        if (step.name != "web_fetch" || !step.url) continue;
        const auto address = URL::parse(*step.url);
        if (!address) continue;
        std::string host = text::asciiLowercased(address->host());
        if (host.empty()) continue;
        if (host.rfind("www.", 0) == 0) host.erase(0, 4);
        // A linear search keeps the order of first appearance, which a set would lose.
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(std::move(host));
    }
    return hosts;
}

bool ChatMessageInfo::isResearch() const {
    // A mode settles the answer alone, whatever the role and steps: "chat" with a research step is
    // false, and "research" on a user message is true.
    if (mode) return *mode == "research";
    if (role != "assistant") return false;
    return std::any_of(toolSteps.begin(), toolSteps.end(), [](const ToolStep& s) { return s.name == "research"; });
}

std::optional<std::string> ChatMessageInfo::researchProcessor() const {
    for (const auto& step : toolSteps) {
        // The search ends at the first research step even if that step has no processor; later
        // ones are not consulted.
        if (step.name == "research") return step.processor;
    }
    return std::nullopt;
}

}  // namespace orvan

// Mixes in each member that operator== compares and nothing else, so equal sources hash alike. A
// member that equality ignores must not be added here, or equal sources could land in different
// buckets.
std::size_t std::hash<orvan::ChatSource>::operator()(const orvan::ChatSource& source) const noexcept {
    std::size_t seed = std::hash<std::int64_t>{}(source.number);
    // The running seed feeds into each step, so order matters: swapping url and title normally
    // gives another hash.
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string>{}(source.url));
    mix(std::hash<std::string>{}(source.title));
    mix(source.published ? std::hash<std::string>{}(*source.published) : 0x51ed27);
    return seed;
}
