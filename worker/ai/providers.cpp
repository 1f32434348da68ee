#include "worker/ai/providers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "base/Encoding.h"
#include "base/Json.h"
#include "base/URL.h"
#include "worker/ai/event_stream.h"
#include "worker/ai/http_client.h"
#include "worker/ai/provider_error.h"
#include "worker/ai/sha256.h"

#ifndef ORVAN_WORKER_PLATFORM_BASE
#define ORVAN_WORKER_PLATFORM_BASE "https://platform.orvan.app"
#endif

namespace orvan::worker {

namespace {

constexpr double kFollowDeadline = 50'400;
constexpr double kOutageLimit = 60;
constexpr std::array<double, 4> kFollowBackoff = {0.5, 1, 2, 4};
constexpr double kCatalogueLifetime = 300;
constexpr double kImageDeadline = 600;
constexpr int kCreateRetries = 3;

using Json = nlohmann::json;

// Every byte as %XX: an id in a path never leaves a character unencoded.
std::string encodeId(std::string_view id) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(id.size() * 3);
    for (unsigned char c : id) {
        out.push_back('%');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string textMember(const Json& object, const char* name) {
    if (!object.is_object()) return {};
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool isTrue(const Json& object, const char* name) {
    if (!object.is_object()) return false;
    const auto it = object.find(name);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool hasCapability(const Json& row, std::string_view capability) {
    const auto it = row.find("capabilities");
    if (it == row.end() || !it->is_array()) return false;
    return std::any_of(it->begin(), it->end(),
                       [&](const Json& c) { return c.is_string() && c.get<std::string>() == capability; });
}

// A positive whole number that is not a boolean.
std::optional<std::int64_t> positiveInteger(const Json& row, const char* name) {
    const auto it = row.find(name);
    if (it == row.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned())
        return static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), INT64_MAX));
    const auto v = it->get<std::int64_t>();
    return v > 0 ? std::optional(v) : std::nullopt;
}

// Decimal event ids compared as numbers of any length.
bool idAbove(const std::string& id, const std::string& cursor) {
    auto strip = [](const std::string& s) {
        const auto first = s.find_first_not_of('0');
        return first == std::string::npos ? std::string() : s.substr(first);
    };
    const std::string a = strip(id), b = strip(cursor);
    if (a.size() != b.size()) return a.size() > b.size();
    return a > b;
}

struct CatalogueEntry {
    double expires;
    Json rows;
};

std::mutex& catalogueMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, CatalogueEntry>& catalogueCache() {
    static std::map<std::string, CatalogueEntry> cache;
    return cache;
}

std::string accessToken(const Access& access) {
    if (access.value.is_string()) return access.value.get<std::string>();
    return textMember(access.value, "access_token");
}

// Throws a "broken frame": the follow treats it like a dropped connection.
[[noreturn]] void brokenFrame() { throw EventStreamError("Broken operation event"); }

bool frameIdMatches(const Json& value, const std::string& id) {
    if (value.is_string()) return value.get<std::string>() == id;
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>()) == id;
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>()) == id;
    return false;
}

}  // namespace

std::string platform_base(const std::optional<std::string>& value) {
    if (!value || value->empty()) return ORVAN_WORKER_PLATFORM_BASE;
    const auto url = URL::parse(*value);
    if (!url || url->userInfo() || url->query()) throw PlatformAddressError();
    const bool loopback = url->host() == "127.0.0.1" || url->host() == "localhost";
    if (!(url->scheme() == "https" || (url->scheme() == "http" && loopback))) throw PlatformAddressError();
    std::string out = *value;
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

Access Access::through(nlohmann::ordered_json value, std::shared_ptr<AccessDispatch> dispatch) {
    Access access;
    access.value = std::move(value);
    access.refresh = [dispatch] { return dispatch->refresh_access(); };
    access.on_operation = [dispatch](const std::string& id) { dispatch->remember(id); };
    return access;
}

Providers::Providers(std::string base, Environment environment)
    : base_(std::move(base)),
      http_(environment.http ? environment.http : &HttpClient::shared()),
      environment_(std::move(environment)) {}

double Providers::now() const {
    if (environment_.now) return environment_.now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Providers::sleep(double seconds) const {
    if (environment_.sleep) return environment_.sleep(seconds);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::pair<std::string, std::string> Providers::headers(const Access& access) const {
    return {"Authorization", "Bearer " + accessToken(access)};
}

void Providers::check(long status, std::string_view body) {
    if (status >= 200 && status < 300) return;
    const bool retryStatus = status == 429 || status == 502 || status == 503 || status == 504;
    const auto parsed = tryParseJson(body);
    if (!parsed || !parsed->is_object() || !parsed->contains("error") || !(*parsed)["error"].is_object())
        throw ProviderError("platform_unavailable", retryStatus);
    const Json& error = (*parsed)["error"];
    std::string code = "platform_unavailable";
    if (const auto it = error.find("code"); it != error.end() && it->is_string()) code = it->get<std::string>();
    const Json detail = error.contains("detail") && error["detail"].is_object() ? error["detail"] : Json::object();
    throw ProviderError(code, isTrue(error, "retryable") || retryStatus, detail);
}

Json Providers::call(const Access& access, std::string_view method, const std::string& path,
                     const std::optional<Json>& body, std::vector<std::pair<std::string, std::string>> extra) {
    HttpRequest request;
    request.method = std::string(method);
    request.url = base_ + path;
    request.headers.push_back(headers(access));
    for (auto& header : extra) request.headers.push_back(std::move(header));
    if (body) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = body->dump();
    }
    const HttpResponse response = http_->send(request);
    check(response.status, response.body);
    if (response.body.empty()) return Json();
    auto parsed = tryParseJson(response.body);
    if (!parsed) throw ProviderError("platform_unavailable");
    return std::move(*parsed);
}

Json Providers::request(const Access& access, std::string_view method, std::string_view path,
                        const std::optional<Json>& body) {
    try {
        return call(access, method, std::string(path), body);
    } catch (const TransportError&) {
        throw ProviderError("platform_unavailable");
    }
}

Json Providers::catalogue(const Access& access, bool force) {
    const std::string key = sha256_hex(accessToken(access));
    if (!force) {
        std::lock_guard lock(catalogueMutex());
        const auto it = catalogueCache().find(key);
        if (it != catalogueCache().end() && it->second.expires > now()) return it->second.rows;
    }
    const Json body = request(access, "GET", "/v1/models");
    Json rows = Json::array();
    if (body.is_array()) {
        rows = body;
    } else if (body.is_object()) {
        for (const char* name : {"items", "models", "data"}) {
            if (body.contains(name)) {
                rows = body[name];
                break;
            }
        }
    }
    std::lock_guard lock(catalogueMutex());
    auto& cache = catalogueCache();
    const double at = now();
    std::erase_if(cache, [&](const auto& entry) { return entry.second.expires <= at; });
    cache[key] = CatalogueEntry{at + kCatalogueLifetime, rows};
    return rows;
}

Json Providers::model_record(const Json& row) {
    const bool text = textMember(row, "kind") == "chat";
    const bool effort = hasCapability(row, "effort");
    Json capabilities = row.is_object() ? row : Json::object();
    capabilities["available"] = isTrue(row, "callable");
    capabilities["text"] = text;
    capabilities["image"] = textMember(row, "kind") == "image";
    for (const char* name : {"diagram", "animation", "custom"}) capabilities[name] = text;
    capabilities["walkthrough"] = text && hasCapability(row, "structured_output");
    capabilities["effort_levels"] = effort ? Json({"low", "medium", "high"}) : Json::array();
    const std::string defaultEffort = textMember(row, "default_effort");
    capabilities["default_effort"] = effort ? Json(defaultEffort.empty() ? "medium" : defaultEffort) : Json();
    capabilities["search"] = text && hasCapability(row, "tools");
    capabilities["vision"] = text && hasCapability(row, "vision");
    return {{"provider", row.value("family", Json())},
            {"provider_model_id", row.value("id", Json())},
            {"label", row.value("display_name", Json())},
            {"visible", !isTrue(row, "hidden")},
            {"capabilities", capabilities}};
}

Json Providers::discover(const Access& access) {
    Json out = Json::array();
    for (const Json& row : catalogue(access, true))
        if (row.is_object()) out.push_back(model_record(row));
    return out;
}

Json Providers::visibility(const Access& access, std::string_view model, bool hidden) {
    Json reply = request(access, "PUT", "/v1/models/" + encodeId(model) + "/visibility", Json{{"hidden", hidden}});
    catalogue(access, true);
    return reply;
}

Json Providers::model(const Access& access, std::string_view model, std::string_view kind,
                      const std::vector<std::string>& required) {
    const Json rows = catalogue(access);
    const Json* found = nullptr;
    if (rows.is_array())
        for (const Json& row : rows)
            if (row.is_object() && textMember(row, "id") == model) {
                found = &row;
                break;
            }
    if (!found) throw ProviderError("model_not_found");
    const Json& row = *found;
    if (isTrue(row, "hidden")) throw ProviderError("model_hidden");
    if (!isTrue(row, "callable")) {
        const std::string reason = textMember(row, "reason");
        throw ProviderError(reason.empty() ? "model_paused" : reason);
    }
    if (textMember(row, "kind") != kind) throw ProviderError("parameter_unsupported");
    for (const auto& capability : required)
        if (!hasCapability(row, capability)) throw ProviderError("parameter_unsupported");
    return row;
}

bool Providers::completion(const Json& snapshot, const EventSink& sink) {
    const bool exists = snapshot.is_object();
    const std::string errorCode = textMember(snapshot, "error_code");
    const bool stopReasonAbsent = !exists || !snapshot.contains("stop_reason") || snapshot["stop_reason"].is_null();
    const bool partial = exists && errorCode == "output_incomplete" &&
                         (stopReasonAbsent || textMember(snapshot, "stop_reason") == "max_output_tokens");
    if (!(exists && (textMember(snapshot, "execution") == "succeeded" || partial)))
        throw ProviderError(errorCode.empty() ? "output_incomplete" : errorCode);
    if (const auto usage = snapshot.find("usage"); usage != snapshot.end() && !usage->is_null() && !usage->empty()) {
        if (!sink({"charge", *usage})) return false;
    }
    std::string stopReason = partial ? "max_output_tokens" : textMember(snapshot, "stop_reason");
    if (stopReason.empty()) stopReason = "end";
    return sink({"completion",
                 {{"stop_reason", stopReason}, {"max_output_tokens", snapshot.value("max_output_tokens", Json())}}});
}

bool Providers::follow(Access& access, const std::string& operationId, std::optional<std::string> after,
                       const EventSink& sink) {
    const double deadline = now() + kFollowDeadline;
    std::optional<double> outageStart;
    std::size_t retries = 0;
    bool refreshed = false;
    Json snapshot;
    std::optional<std::string> cursor = std::move(after);
    const std::string path = "/v1/ai/operations/" + encodeId(operationId) + "/events";

    while (now() < deadline) {
        enum class End { dropped, caughtUp, stopped, reconnect };
        End end = End::dropped;
        try {
            HttpRequest request;
            request.url = base_ + path;
            request.headers.push_back(headers(access));
            request.headers.emplace_back("Accept", "text/event-stream");
            if (cursor) request.headers.emplace_back("Last-Event-ID", *cursor);
            FrameReader reader;
            std::string errorBody;
            const auto handleFrame = [&](Frame frame) {
                if (end != End::dropped) return;
                outageStart.reset();
                retries = 0;
                const Json& data = frame.data;
                if (frame.event == "snapshot") {
                    snapshot = data.is_object() ? data.value("operation", Json()) : Json();
                } else if (frame.event == "caught_up") {
                    end = completion(snapshot, sink) ? End::caughtUp : End::stopped;
                } else if (frame.event == "reconnect") {
                    end = End::reconnect;
                } else if (frame.event == "error") {
                    const std::string code = textMember(data, "code");
                    throw ProviderError(code.empty() ? "platform_unavailable" : code, isTrue(data, "retryable"));
                } else if (frame.id) {
                    if (cursor && !idAbove(*frame.id, *cursor)) return;
                    if (!data.is_object() || !data.contains("id") || !frameIdMatches(data["id"], *frame.id) ||
                        textMember(data, "kind") != frame.event)
                        brokenFrame();
                    const Json inner = data.value("data", Json());
                    std::optional<StreamEvent> event;
                    if (frame.event == "delta") {
                        event = StreamEvent{"text", textMember(inner, "text")};
                    } else if (frame.event == "tool_call") {
                        Json arguments =
                            inner.is_object() && inner.contains("arguments") ? inner["arguments"] : Json::object();
                        event =
                            StreamEvent{"tool_step", {{"name", textMember(inner, "name")}, {"arguments", arguments}}};
                    } else if (frame.event == "sources") {
                        Json sources =
                            inner.is_object() && inner.contains("sources") ? inner["sources"] : Json::array();
                        event = StreamEvent{"sources", sources};
                    } else if (frame.event == "progress") {
                        event = StreamEvent{"progress", inner.is_object() ? inner : Json::object()};
                    } else if (frame.event == "accepted" && isTrue(inner, "research_input")) {
                        event = StreamEvent{"accepted", inner};
                    }
                    cursor = *frame.id;
                    if (event && !sink(*event)) end = End::stopped;
                }
            };
            const long status = http_->stream(request, [&](long code, std::string_view chunk) {
                if (code < 200 || code >= 300) {
                    errorBody.append(chunk);
                    return true;
                }
                reader.feed(chunk, handleFrame);
                return end == End::dropped;
            });
            if (status < 200 || status >= 300) check(status, errorBody);
            if (end == End::caughtUp) return true;
            if (end == End::stopped) return false;
        } catch (const ProviderError& error) {
            if (error.isSignIn() && !refreshed && access.refresh) {
                Json fresh = access.refresh();
                if (fresh.is_object() && access.value.is_object()) access.value.update(fresh);
                else access.value = std::move(fresh);
                refreshed = true;
                continue;
            }
            if (!error.retryable()) throw;
        } catch (const TransportError&) {
        } catch (const EventStreamError&) {}
        // A retryable failure, a dropped or broken stream, or a reconnect request: back off within the outage.
        if (!outageStart) outageStart = now();
        if (now() - *outageStart >= kOutageLimit) break;
        sleep(kFollowBackoff[std::min(retries, kFollowBackoff.size() - 1)]);
        ++retries;
    }
    throw ProviderError("result_pending");
}

bool Providers::image_result(const Access& access, const std::string& operationId, const EventSink& sink) {
    const double deadline = now() + kImageDeadline;
    std::optional<std::string> cursor;
    while (now() < deadline) {
        std::string path = "/v1/ai/operations/" + encodeId(operationId);
        if (cursor) path += "?after=" + percentEncodeQueryComponent(*cursor);
        const Json page = call(access, "GET", path, std::nullopt);
        const std::string execution = textMember(page, "execution");
        if (execution == "failed" || execution == "canceled" || execution == "outcome_unknown") {
            const std::string code = textMember(page, "error_code");
            throw ProviderError(code.empty() ? "output_incomplete" : code);
        }
        if (page.is_object() && page.contains("events") && page["events"].is_array()) {
            for (const Json& event : page["events"]) {
                if (!event.is_object()) continue;
                if (event.contains("id"))
                    cursor = event["id"].is_string() ? event["id"].get<std::string>() : event["id"].dump();
                if (textMember(event, "kind") == "result") return sink({"result", event.value("data", Json())});
            }
        }
        if (!page.is_object() || !page.contains("next_cursor") || page["next_cursor"].is_null()) sleep(0.5);
    }
    throw ProviderError("result_pending");
}

bool Providers::operation(Access& access, std::string_view path, const Json& payload, const EventSink& sink) {
    const Json& value = access.value;
    const std::string token = textMember(value, "access_token");
    const std::string runId = textMember(value, "run_id");
    if (!value.is_object() || token.empty() || runId.empty()) throw ProviderError("auth_required");
    std::string source = textMember(value, "source_id");
    if (source.empty()) source = std::string(kSourcePrefix) + runId;
    std::string feature = textMember(value, "feature");
    if (feature.empty()) feature = std::string(kOperationFeature);
    Json body = {{"source_id", source}, {"feature", feature}};
    if (payload.is_object()) body.update(payload);
    body.erase("account_id");

    try {
        std::string id = textMember(value, "operation_id");
        if (id.empty()) {
            for (int retry = 0;; ++retry) {
                try {
                    const Json reply = call(access, "POST", std::string(path), body, {{"Idempotency-Key", source}});
                    id = textMember(reply, "id");
                    if (id.empty()) throw ProviderError("platform_unavailable");
                    break;
                } catch (const ProviderError& error) {
                    const bool busy = error.code() == "rate_limited" || error.code() == "service_restarting";
                    if (!busy || retry >= kCreateRetries) throw;
                    sleep(std::ldexp(1.0, retry));
                }
            }
            if (access.on_operation) access.on_operation(id);
        }
        if (!sink({"operation", id})) return false;
        if (path == "/v1/ai/images") return image_result(access, id, sink);
        const std::string after = textMember(access.value, "after");
        return follow(access, id, after.empty() ? std::nullopt : std::optional(after), sink);
    } catch (const TransportError&) {
        throw ProviderError("result_pending");
    }
}

namespace {

// A conversation of 1 to 64 turns whose last turn is the user's.
void checkTurns(const Json& turns) {
    if (!turns.is_array() || turns.empty() || turns.size() > 64 || !turns.back().is_object() ||
        textMember(turns.back(), "role") != "user")
        throw ProviderError("model_limit_exceeded");
}

const std::string* operationIdOf(const Access& access) {
    if (!access.value.is_object()) return nullptr;
    const auto it = access.value.find("operation_id");
    return it != access.value.end() && it->is_string() && !it->get_ref<const std::string&>().empty()
               ? &it->get_ref<const std::string&>()
               : nullptr;
}

}  // namespace

bool Providers::events(Access& access, std::string_view model, const Json& messages, const EventsOptions& options,
                       const EventSink& sink) {
    if (const std::string* id = operationIdOf(access)) {
        const std::string after = textMember(access.value, "after");
        return follow(access, *id, after.empty() ? std::nullopt : std::optional(after), sink);
    }
    Json turns = Json::array();
    if (!options.system.empty()) turns.push_back({{"role", "system"}, {"content", options.system}});
    if (messages.is_array())
        for (const Json& message : messages) turns.push_back(message);
    // The shape of the conversation is checked before any request is made.
    checkTurns(turns);

    std::vector<std::string> required;
    if (options.output_schema) required.emplace_back("structured_output");
    if (options.images) required.emplace_back("vision");
    const Json row = this->model(access, model, "chat", required);

    std::size_t inputBytes = 0;
    for (const Json& turn : turns) {
        if (!turn.is_object() || !turn.contains("content") || !turn["content"].is_string())
            throw ProviderError("parameter_unsupported");
        inputBytes += turn["content"].get_ref<const std::string&>().size();
    }
    if (const auto limit = row.find("max_input_bytes"); limit != row.end() && limit->is_number_integer()) {
        if (limit->is_number_unsigned() ? inputBytes > limit->get<std::uint64_t>()
                                        : static_cast<std::int64_t>(inputBytes) > limit->get<std::int64_t>())
            throw ProviderError("model_limit_exceeded");
    }

    Json payload = {{"model", model}, {"messages", turns}};
    const auto ceiling = positiveInteger(row, "max_output_tokens");
    std::optional<std::int64_t> budget = options.max_tokens;
    if (budget && ceiling) budget = std::min(*budget, *ceiling);
    else if (ceiling) budget = ceiling;
    if (budget) payload["max_output_tokens"] = *budget;
    if (!options.system.empty()) payload["cache_system"] = true;
    if (options.effort && hasCapability(row, "effort")) {
        const std::string& effort = *options.effort;
        if (effort != "low" && effort != "medium" && effort != "high") throw ProviderError("parameter_unsupported");
        payload["effort"] = effort;
    }
    if (options.output_schema) payload["output_schema"] = *options.output_schema;
    if (options.search && hasCapability(row, "tools")) payload["search"] = true;
    if (options.images) payload["images"] = *options.images;
    return operation(access, "/v1/ai/operations", payload, sink);
}

void check_output_complete(const StreamEvent& event) {
    if (event.kind == "completion" && textMember(event.value, "stop_reason") == "max_output_tokens")
        throw ProviderError("output_incomplete", false, Json{{"stop_reason", "max_output_tokens"}});
}

bool Providers::text(Access& access, std::string_view model, const Json& messages, const EventsOptions& options,
                     const std::function<bool(std::string_view)>& onText) {
    return events(access, model, messages, options, [&](const StreamEvent& event) {
        if (event.kind == "text" && event.value.is_string()) return onText(event.value.get_ref<const std::string&>());
        check_output_complete(event);
        return true;
    });
}

bool Providers::research(Access& access, const Json& messages, std::string_view processor, const EventSink& sink) {
    if (const std::string* id = operationIdOf(access)) {
        const std::string after = textMember(access.value, "after");
        return follow(access, *id, after.empty() ? std::nullopt : std::optional(after), sink);
    }
    checkTurns(messages);
    return operation(access, "/v1/ai/research", {{"messages", messages}, {"processor", processor}}, sink);
}

std::pair<Bytes, std::string> Providers::image(Access& access, std::string_view model, std::string_view prompt) {
    this->model(access, model, "image");
    std::optional<Json> result;
    operation(access, "/v1/ai/images", {{"model", model}, {"mode", "generation"}, {"prompt", prompt}, {"n", 1}},
              [&](const StreamEvent& event) {
                  if (event.kind == "result") result = event.value;
                  return true;
              });
    if (!result || !result->is_object()) throw ProviderError("output_incomplete");
    Json images;
    if (result->contains("images")) images = (*result)["images"];
    else if (result->contains("data")) images = (*result)["data"];
    if (!images.is_array() || images.empty() || !images[0].is_object()) throw ProviderError("output_incomplete");
    const Json& first = images[0];
    std::string encoded = textMember(first, "b64_json");
    if (encoded.empty()) encoded = textMember(first, "data");
    auto bytes = base64Decode(encoded);
    if (!bytes || encoded.empty()) throw ProviderError("output_incomplete");
    std::string mime = textMember(first, "mime_type");
    return {std::move(*bytes), mime.empty() ? std::string("image/png") : mime};
}

}  // namespace orvan::worker
