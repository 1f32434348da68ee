/*
 * Turns requests for text, research and images into platform operations over HTTP and hands their
 * results to a sink as events. The public calls check their input, partly against a model
 * catalogue cached for the whole process, and then go through operation, which creates the remote
 * operation or takes up the one named in the access. From there follow reads an event stream and
 * reconnects after failures, while image_result polls pages. A sink that returns false ends the
 * reading. The code "result_pending" means that waiting ended without a known outcome, so the
 * operation may still finish.
 */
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
// The guard lets a build define another default address on the compiler command line.
#define ORVAN_WORKER_PLATFORM_BASE "https://platform.orvan.app"
#endif

namespace orvan::worker {

namespace {

// Times here are in seconds on the clock of now(). This one is 14 hours and bounds a whole follow,
// however many connections it takes.
constexpr double kFollowDeadline = 50'400;
// Bounds one unbroken stretch of failures. Each frame that arrives starts the count again.
constexpr double kOutageLimit = 60;
// Waits before reconnecting. Once the list is used up, its last entry repeats.
constexpr std::array<double, 4> kFollowBackoff = {0.5, 1, 2, 4};
constexpr double kCatalogueLifetime = 300;
constexpr double kImageDeadline = 600;
// Counts retries after the first attempt, so a create is sent at most four times.
constexpr int kCreateRetries = 3;

using Json = nlohmann::json;

// Every byte as %XX: an id in a path never leaves a character unencoded.
std::string encode_id(std::string_view id) {
    // The id "a1" becomes "%61%31". A slash or question mark in an id therefore cannot change the
    // path it is put into.
    std::string out;
    out.reserve(id.size() * 3);
    // The unsigned type matters: a byte above 0x7F would be negative as a plain char on many
    // platforms.
    for (unsigned char c : id) {
        out.push_back('%');
        appendHexByte(out, c, true);
    }
    return out;
}

// A missing member, a member of another type and a value that is no object all read as empty, so
// callers treat absent and empty alike.
std::string text_member(const Json& object, const char* name) {
    if (!object.is_object()) return {};
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A JSON true is required. The text "true" or the number 1 reads as false, as does a missing
// member.
bool is_true(const Json& object, const char* name) {
    if (!object.is_object()) return false;
    const auto it = object.find(name);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool has_capability(const Json& row, std::string_view capability) {
    const auto it = row.find("capabilities");
    if (it == row.end() || !it->is_array()) return false;
    return std::any_of(it->begin(), it->end(),
                       [&](const Json& c) { return c.is_string() && c.get<std::string>() == capability; });
}

// A positive whole number that is not a boolean.
std::optional<std::int64_t> positive_integer(const Json& row, const char* name) {
    const auto it = row.find(name);
    if (it == row.end() || !it->is_number_integer()) return std::nullopt;
    // The library stores parsed non-negative integers as unsigned. Values above INT64_MAX are
    // lowered to it, so the cast cannot turn them negative.
    if (it->is_number_unsigned())
        return static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), INT64_MAX));
    const auto v = it->get<std::int64_t>();
    return v > 0 ? std::optional(v) : std::nullopt;
}

// Decimal event ids compared as numbers of any length.
bool id_above(const std::string& id, const std::string& cursor) {
    // Leading zeros go first, so that length can decide: "10" is above "9", although plain text
    // comparison says otherwise, and "007" equals "7". Equal ids give false, which makes follow
    // skip an event it has already handled.
    auto strip = [](const std::string& s) {
        const auto first = s.find_first_not_of('0');
        return first == std::string::npos ? std::string() : s.substr(first);
    };
    const std::string a = strip(id), b = strip(cursor);
    if (a.size() != b.size()) return a.size() > b.size();
    return a > b;
}

// The expiry is a point on the clock of now(), not a calendar time.
struct CatalogueEntry {
    double expires;
    Json rows;
};

// Guards catalogue_cache, which is shared by all Providers objects, so hold it for each access to
// the map. Being a local static, the mutex is created on first use, even when several threads
// arrive together.
std::mutex& catalogue_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, CatalogueEntry>& catalogue_cache() {
    static std::map<std::string, CatalogueEntry> cache;
    return cache;
}

// The access value is either the bare token or an object with an "access_token" member. Anything
// else gives an empty token.
std::string access_token(const Access& access) {
    if (access.value.is_string()) return access.value.get<std::string>();
    return text_member(access.value, "access_token");
}

// Throws a "broken frame": the follow treats it like a dropped connection.
[[noreturn]] void broken_frame() { throw EventStreamError("Broken operation event"); }

// The body may carry the id as text or as a number. Unsigned is tested before integer because the
// integer test is true for both, and a value above INT64_MAX would come out wrong when read as
// signed. Fractions never match.
bool frame_id_matches(const Json& value, const std::string& id) {
    if (value.is_string()) return value.get<std::string>() == id;
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>()) == id;
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>()) == id;
    return false;
}

}  // namespace

std::string platform_base(const std::optional<std::string>& value) {
    if (!value || value->empty()) return ORVAN_WORKER_PLATFORM_BASE;
    const auto url = URL::parse(*value);
    // Request paths are appended to this address as text, so a query in it would swallow them.
    if (!url || url->userInfo() || url->query()) throw PlatformAddressError();
    // Plain http is accepted for these two host names alone; every other host needs https.
    const bool loopback = url->host() == "127.0.0.1" || url->host() == "localhost";
    if (!(url->scheme() == "https" || (url->scheme() == "http" && loopback))) throw PlatformAddressError();
    std::string out = *value;
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

// Each callback holds its own share of dispatch, so it lives as long as any copy of the access. It
// must not be null, because the callbacks use it without checking.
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
    // A steady clock does not jump when the system time is set, which keeps deadlines and expiries
    // right. Its zero point is arbitrary, so compare its values only with each other.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Providers::sleep(double seconds) const {
    // The loops in follow and image_result end by now(), so a replaced sleep needs a clock that
    // still moves on.
    if (environment_.sleep) return environment_.sleep(seconds);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::pair<std::string, std::string> Providers::headers(const Access& access) const {
    return {"Authorization", "Bearer " + access_token(access)};
}

void Providers::check(long status, std::string_view body) {
    if (status >= 200 && status < 300) return;
    // These statuses make the error retryable whatever the body says: a 503 whose body has
    // "retryable": false is still retryable.
    const bool retry_status = status == 429 || status == 502 || status == 503 || status == 504;
    const auto parsed = tryParseJson(body);
    // A body without an error object, such as a proxy's HTML page, gives the general code. Whether
    // to retry then rests on the status alone, so a bare 500 is final.
    if (!parsed || !parsed->is_object() || !parsed->contains("error") || !(*parsed)["error"].is_object())
        throw ProviderError("platform_unavailable", retry_status);
    const Json& error = (*parsed)["error"];
    std::string code = "platform_unavailable";
    if (const auto it = error.find("code"); it != error.end() && it->is_string()) code = it->get<std::string>();
    const Json detail = error.contains("detail") && error["detail"].is_object() ? error["detail"] : Json::object();
    throw ProviderError(code, is_true(error, "retryable") || retry_status, detail);
}

// Lets TransportError through, because its meaning depends on the caller: request reports the
// platform as unavailable, follow reconnects, and operation reports a pending result.
Json Providers::call(const Access& access, std::string_view method, const std::string& path,
                     const std::optional<Json>& body, std::vector<std::pair<std::string, std::string>> extra) {
    HttpRequest request;
    request.method = std::string(method);
    request.url = base_ + path;
    request.headers.push_back(headers(access));
    for (auto& header : extra) request.headers.push_back(std::move(header));
    if (body) {
        request.headers.emplace_back("Content-Type", "application/json");
        // dump throws when a text in the body is not valid UTF-8, so that failure comes before
        // anything is sent.
        request.body = body->dump();
    }
    const HttpResponse response = http_->send(request);
    check(response.status, response.body);
    // An empty success reply is valid and becomes JSON null, while one that does not parse is an
    // error that is not retried.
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
    // Entries are kept per token, and hashing it keeps the token itself out of the map.
    const std::string key = sha256_hex(access_token(access));
    if (!force) {
        // The lock covers the lookup and the copy of the rows, not the request below. A slow fetch
        // therefore blocks nobody, but two threads may fetch the same catalogue, and the later one
        // to store wins.
        std::lock_guard lock(catalogue_mutex());
        const auto it = catalogue_cache().find(key);
        if (it != catalogue_cache().end() && it->second.expires > now()) return it->second.rows;
    }
    const Json body = request(access, "GET", "/v1/models");
    Json rows = Json::array();
    if (body.is_array()) {
        rows = body;
    } else if (body.is_object()) {
        // The first of these names that is present is taken, even if its value is not an array,
        // which is why model checks the type again. A reply of any other shape leaves an empty
        // list, and that is cached too.
        for (const char* name : {"items", "models", "data"}) {
            if (body.contains(name)) {
                rows = body[name];
                break;
            }
        }
    }
    std::lock_guard lock(catalogue_mutex());
    auto& cache = catalogue_cache();
    const double at = now();
    // Removes expired entries of all tokens. Without this, entries of tokens no longer in use
    // would stay in the map.
    std::erase_if(cache, [&](const auto& entry) { return entry.second.expires <= at; });
    cache[key] = CatalogueEntry{at + kCatalogueLifetime, rows};
    return rows;
}

Json Providers::model_record(const Json& row) {
    const bool text = text_member(row, "kind") == "chat";
    const bool effort = has_capability(row, "effort");
    // Starts from the whole row, so members unknown here are passed on, and the ones set below
    // replace any of the same name.
    Json capabilities = row.is_object() ? row : Json::object();
    capabilities["available"] = is_true(row, "callable");
    capabilities["text"] = text;
    capabilities["image"] = text_member(row, "kind") == "image";
    for (const char* name : {"diagram", "animation", "custom"}) capabilities[name] = text;
    capabilities["walkthrough"] = text && has_capability(row, "structured_output");
    capabilities["effort_levels"] = effort ? Json({"low", "medium", "high"}) : Json::array();
    const std::string default_effort = text_member(row, "default_effort");
    // With the effort capability but no default in the row this is "medium"; without the
    // capability it is null and the list of levels is empty.
    capabilities["default_effort"] = effort ? Json(default_effort.empty() ? "medium" : default_effort) : Json();
    capabilities["search"] = text && has_capability(row, "tools");
    capabilities["vision"] = text && has_capability(row, "vision");
    // value throws on anything but an object, so the row must be one, as discover ensures. A
    // missing member becomes null. A row without "hidden" counts as visible, but one without
    // "callable" is not available.
    return {{"provider", row.value("family", Json())},
            {"provider_model_id", row.value("id", Json())},
            {"label", row.value("display_name", Json())},
            {"visible", !is_true(row, "hidden")},
            {"capabilities", capabilities}};
}

Json Providers::discover(const Access& access) {
    Json out = Json::array();
    // Forces a fresh fetch, which also renews the cached rows that model reads.
    for (const Json& row : catalogue(access, true))
        if (row.is_object()) out.push_back(model_record(row));
    return out;
}

Json Providers::visibility(const Access& access, std::string_view model, bool hidden) {
    Json reply = request(access, "PUT", "/v1/models/" + encode_id(model) + "/visibility", Json{{"hidden", hidden}});
    // Reads the catalogue again so that model sees the new hidden state at once and not up to five
    // minutes later. If this fetch throws, the change has already been made on the platform.
    catalogue(access, true);
    return reply;
}

Json Providers::model(const Access& access, std::string_view model, std::string_view kind,
                      const std::vector<std::string>& required) {
    const Json rows = catalogue(access);
    // Points into rows, so rows must stay alive and unchanged while it is used.
    const Json* found = nullptr;
    if (rows.is_array())
        for (const Json& row : rows)
            if (row.is_object() && text_member(row, "id") == model) {
                found = &row;
                break;
            }
    if (!found) throw ProviderError("model_not_found");
    const Json& row = *found;
    // The order decides which code is reported: a hidden model that is also not callable gives
    // "model_hidden".
    if (is_true(row, "hidden")) throw ProviderError("model_hidden");
    if (!is_true(row, "callable")) {
        // The platform's own reason becomes the error code. ProviderError replaces it if it does
        // not have the form of a code.
        const std::string reason = text_member(row, "reason");
        throw ProviderError(reason.empty() ? "model_paused" : reason);
    }
    if (text_member(row, "kind") != kind) throw ProviderError("parameter_unsupported");
    for (const auto& capability : required)
        if (!has_capability(row, capability)) throw ProviderError("parameter_unsupported");
    return row;
}

bool Providers::completion(const Json& snapshot, const EventSink& sink) {
    const bool exists = snapshot.is_object();
    const std::string error_code = text_member(snapshot, "error_code");
    const bool stop_reason_absent = !exists || !snapshot.contains("stop_reason") || snapshot["stop_reason"].is_null();
    // Output cut off at the token limit counts as a completion, not a failure. With error code
    // "output_incomplete", a missing stop reason or "max_output_tokens" qualifies; any other stop
    // reason makes it an error.
    const bool partial = exists && error_code == "output_incomplete" &&
                         (stop_reason_absent || text_member(snapshot, "stop_reason") == "max_output_tokens");
    if (!(exists && (text_member(snapshot, "execution") == "succeeded" || partial)))
        throw ProviderError(error_code.empty() ? "output_incomplete" : error_code);
    // The snapshot is known to be an object from here on. The charge goes out before the
    // completion, and a sink that refuses it never gets the completion.
    if (const auto usage = snapshot.find("usage"); usage != snapshot.end() && !usage->is_null() && !usage->empty()) {
        if (!sink({"charge", *usage})) return false;
    }
    // A partial result reports "max_output_tokens" even if the snapshot gave no reason, and a
    // success without a reason reports "end".
    std::string stop_reason = partial ? "max_output_tokens" : text_member(snapshot, "stop_reason");
    if (stop_reason.empty()) stop_reason = "end";
    return sink({"completion",
                 {{"stop_reason", stop_reason}, {"max_output_tokens", snapshot.value("max_output_tokens", Json())}}});
}

bool Providers::follow(Access& access, const std::string& operation_id, std::optional<std::string> after,
                       const EventSink& sink) {
    const double deadline = now() + kFollowDeadline;
    // Set at the first failure and cleared by the next frame, so it measures time without any sign
    // of life, not the age of the connection.
    std::optional<double> outage_start;
    std::size_t retries = 0;
    // Allows one token refresh for the whole follow, so a token that is refused again cannot cause
    // an endless loop.
    bool refreshed = false;
    // Lives outside the loop because "caught_up" judges the latest snapshot received, and a
    // reconnect must not lose it.
    Json snapshot;
    std::optional<std::string> cursor = std::move(after);
    // Built before the loop, because operation_id may refer into access.value, which a refresh can
    // replace.
    const std::string path = "/v1/ai/operations/" + encode_id(operation_id) + "/events";

    while (now() < deadline) {
        enum class End { dropped, caught_up, stopped, reconnect };
        // A stream that ends without a closing frame leaves this at dropped and is handled as a
        // failure.
        End end = End::dropped;
        try {
            HttpRequest request;
            request.url = base_ + path;
            request.headers.push_back(headers(access));
            request.headers.emplace_back("Accept", "text/event-stream");
            // Asks the server to go on after the last handled event. Without a cursor the stream
            // is read from its start.
            if (cursor) request.headers.emplace_back("Last-Event-ID", *cursor);
            // A new reader for each connection, so that half a frame from a dropped one is not
            // joined to the first bytes of the next.
            FrameReader reader;
            std::string error_body;
            const auto handle_frame = [&](Frame frame) {
                // One chunk can hold several frames. Those after the frame that ended the reading
                // are ignored.
                if (end != End::dropped) return;
                // Frames of every kind, even "error" and "reconnect", show that the server
                // answers, so the outage and the waits start over.
                outage_start.reset();
                retries = 0;
                const Json& data = frame.data;
                if (frame.event == "snapshot") {
                    snapshot = data.is_object() ? data.value("operation", Json()) : Json();
                } else if (frame.event == "caught_up") {
                    // For an operation that did not succeed, completion throws. That error is not
                    // retryable and leaves follow.
                    end = completion(snapshot, sink) ? End::caught_up : End::stopped;
                } else if (frame.event == "reconnect") {
                    end = End::reconnect;
                } else if (frame.event == "error") {
                    const std::string code = text_member(data, "code");
                    throw ProviderError(code.empty() ? "platform_unavailable" : code, is_true(data, "retryable"));
                } else if (frame.id) {
                    // Events sent again after a reconnect have ids at or below the cursor and are
                    // skipped, so the sink does not get the same text twice.
                    if (cursor && !id_above(*frame.id, *cursor)) return;
                    // The id and kind inside the data must agree with those of the frame.
                    // Otherwise the connection is given up and the stream resumes after the last
                    // good event.
                    if (!data.is_object() || !data.contains("id") || !frame_id_matches(data["id"], *frame.id) ||
                        text_member(data, "kind") != frame.event)
                        broken_frame();
                    const Json inner = data.value("data", Json());
                    std::optional<StreamEvent> event;
                    if (frame.event == "delta") {
                        event = StreamEvent{"text", text_member(inner, "text")};
                    } else if (frame.event == "tool_call") {
                        Json arguments =
                            inner.is_object() && inner.contains("arguments") ? inner["arguments"] : Json::object();
                        event =
                            StreamEvent{"tool_step", {{"name", text_member(inner, "name")}, {"arguments", arguments}}};
                    } else if (frame.event == "sources") {
                        Json sources =
                            inner.is_object() && inner.contains("sources") ? inner["sources"] : Json::array();
                        event = StreamEvent{"sources", sources};
                    } else if (frame.event == "progress") {
                        event = StreamEvent{"progress", inner.is_object() ? inner : Json::object()};
                    } else if (frame.event == "accepted" && is_true(inner, "research_input")) {
                        event = StreamEvent{"accepted", inner};
                    }
                    // Moves before the sink is called, so an event counts as delivered even if the
                    // sink answers false.
                    cursor = *frame.id;
                    if (event && !sink(*event)) end = End::stopped;
                }
            };
            const long status = http_->stream(request, [&](long code, std::string_view chunk) {
                if (code < 200 || code >= 300) {
                    // An error reply is read for its code only: a body past the reply limit is cut there.
                    if (chunk.size() > HttpClient::kMaxReplyBytes - error_body.size()) return false;
                    error_body.append(chunk);
                    return true;
                }
                reader.feed(chunk, handle_frame);
                // Returning false ends the transfer as soon as a frame has settled the outcome.
                return end == End::dropped;
            });
            // An error reply becomes a ProviderError here, inside the try, so it gets the same
            // refresh and retry handling as an "error" frame.
            if (status < 200 || status >= 300) check(status, error_body);
            if (end == End::caught_up) return true;
            if (end == End::stopped) return false;
        } catch (const ProviderError& error) {
            if (error.is_sign_in() && !refreshed && access.refresh) {
                Json fresh = access.refresh();
                // Merges into an object so that members such as the run id survive. A bare token
                // is replaced as a whole.
                if (fresh.is_object() && access.value.is_object()) access.value.update(fresh);
                else access.value = std::move(fresh);
                refreshed = true;
                // Reconnects at once with the new token, without a wait and without starting an
                // outage.
                continue;
            }
            if (!error.retryable()) throw;
        } catch (const TransportError&) {
        } catch (const EventStreamError&) {}
        // A retryable failure, a dropped or broken stream, or a reconnect request: back off within the outage.
        if (!outage_start) outage_start = now();
        // Example: failures without a frame between them wait 0.5, 1, 2, 4 and then 4 seconds each
        // time, until 60 seconds have passed since the first.
        if (now() - *outage_start >= kOutageLimit) break;
        sleep(kFollowBackoff[std::min(retries, kFollowBackoff.size() - 1)]);
        ++retries;
    }
    throw ProviderError("result_pending");
}

bool Providers::image_result(const Access& access, const std::string& operation_id, const EventSink& sink) {
    const double deadline = now() + kImageDeadline;
    std::optional<std::string> cursor;
    while (now() < deadline) {
        std::string path = "/v1/ai/operations/" + encode_id(operation_id);
        if (cursor) path += "?after=" + percentEncodeQueryComponent(*cursor);
        // Uses call and not request, so a lost connection reaches operation as TransportError and
        // is reported as a pending result.
        const Json page = call(access, "GET", path, std::nullopt);
        const std::string execution = text_member(page, "execution");
        if (execution == "failed" || execution == "canceled" || execution == "outcome_unknown") {
            const std::string code = text_member(page, "error_code");
            throw ProviderError(code.empty() ? "output_incomplete" : code);
        }
        if (page.is_object() && page.contains("events") && page["events"].is_array()) {
            for (const Json& event : page["events"]) {
                if (!event.is_object()) continue;
                if (event.contains("id"))
                    cursor = event["id"].is_string() ? event["id"].get<std::string>() : event["id"].dump();
                // The first result ends the polling, and later events on the page are not read.
                if (text_member(event, "kind") == "result") return sink({"result", event.value("data", Json())});
            }
        }
        // A next_cursor means that more events are waiting, so the next page is fetched without a
        // pause.
        if (!page.is_object() || !page.contains("next_cursor") || page["next_cursor"].is_null()) sleep(0.5);
    }
    throw ProviderError("result_pending");
}

bool Providers::operation(Access& access, std::string_view path, const Json& payload, const EventSink& sink) {
    const Json& value = access.value;
    const std::string token = text_member(value, "access_token");
    const std::string run_id = text_member(value, "run_id");
    if (!value.is_object() || token.empty() || run_id.empty()) throw ProviderError("auth_required");
    std::string source = text_member(value, "source_id");
    // The default comes from the run id, so repeating a run gives the same source and with it the
    // same idempotency key.
    if (source.empty()) source = std::string(kSourcePrefix) + run_id;
    std::string feature = text_member(value, "feature");
    if (feature.empty()) feature = std::string(kOperationFeature);
    Json body = {{"source_id", source}, {"feature", feature}};
    // The payload wins over the two members set above. The idempotency key below still uses
    // source.
    if (payload.is_object()) body.update(payload);
    // Removed after the merge, so that a payload cannot bring it in either.
    body.erase("account_id");

    try {
        std::string id = text_member(value, "operation_id");
        // An operation named in the access is taken up again, and nothing is created.
        if (id.empty()) {
            for (int retry = 0;; ++retry) {
                try {
                    // Every attempt carries the same key, which lets the platform recognise a
                    // repeated create.
                    const Json reply = call(access, "POST", std::string(path), body, {{"Idempotency-Key", source}});
                    id = text_member(reply, "id");
                    if (id.empty()) throw ProviderError("platform_unavailable");
                    break;
                } catch (const ProviderError& error) {
                    const bool busy = error.code() == "rate_limited" || error.code() == "service_restarting";
                    if (!busy || retry >= kCreateRetries) throw;
                    // Waits 1, 2 and 4 seconds; a fourth busy reply is thrown to the caller.
                    sleep(std::ldexp(1.0, retry));
                }
            }
            // Announced before any result is read, so the caller can keep the id and take the
            // operation up again after an interruption.
            if (access.on_operation) access.on_operation(id);
        }
        if (!sink({"operation", id})) return false;
        if (path == "/v1/ai/images") return image_result(access, id, sink);
        const std::string after = text_member(access.value, "after");
        return follow(access, id, after.empty() ? std::nullopt : std::optional(after), sink);
    } catch (const TransportError&) {
        // A connection lost during the create leaves open whether the operation exists, so it is
        // reported as pending and not as failed. follow handles its own lost connections, so the
        // other source is image polling.
        throw ProviderError("result_pending");
    }
}

namespace {

// A conversation of 1 to 64 turns whose last turn is the user's.
void check_turns(const Json& turns) {
    // Emptiness is tested before back(), which needs an element. The count includes the system
    // turn that events puts in front.
    if (!turns.is_array() || turns.empty() || turns.size() > 64 || !turns.back().is_object() ||
        text_member(turns.back(), "role") != "user")
        throw ProviderError("model_limit_exceeded");
}

// The result points into access.value and becomes invalid when that changes. Null means there is
// no operation to take up.
const std::string* operation_id_of(const Access& access) {
    if (!access.value.is_object()) return nullptr;
    const auto it = access.value.find("operation_id");
    return it != access.value.end() && it->is_string() && !it->get_ref<const std::string&>().empty()
               ? &it->get_ref<const std::string&>()
               : nullptr;
}

}  // namespace

bool Providers::events(Access& access, std::string_view model, const Json& messages, const EventsOptions& options,
                       const EventSink& sink) {
    // Taking up an operation skips all the checks below: model, messages and options were settled
    // when it was created.
    if (const std::string* id = operation_id_of(access)) {
        const std::string after = text_member(access.value, "after");
        return follow(access, *id, after.empty() ? std::nullopt : std::optional(after), sink);
    }
    Json turns = Json::array();
    if (!options.system.empty()) turns.push_back({{"role", "system"}, {"content", options.system}});
    if (messages.is_array())
        for (const Json& message : messages) turns.push_back(message);
    // The shape of the conversation is checked before any request is made.
    check_turns(turns);

    std::vector<std::string> required;
    // A schema or images need a model that supports them, or the call fails. Effort and search are
    // left out further down if the model lacks them.
    if (options.output_schema) required.emplace_back("structured_output");
    if (options.images) required.emplace_back("vision");
    const Json row = this->model(access, model, "chat", required);

    std::size_t input_bytes = 0;
    for (const Json& turn : turns) {
        if (!turn.is_object() || !turn.contains("content") || !turn["content"].is_string())
            throw ProviderError("parameter_unsupported");
        // Counts bytes, not characters: an "é" in UTF-8 adds two.
        input_bytes += turn["content"].get_ref<const std::string&>().size();
    }
    if (const auto limit = row.find("max_input_bytes"); limit != row.end() && limit->is_number_integer()) {
        // Signed and unsigned limits are compared separately. In a mixed comparison a negative
        // limit would turn into a huge one and let everything pass.
        if (limit->is_number_unsigned() ? input_bytes > limit->get<std::uint64_t>()
                                        : static_cast<std::int64_t>(input_bytes) > limit->get<std::int64_t>())
            throw ProviderError("model_limit_exceeded");
    }

    Json payload = {{"model", model}, {"messages", turns}};
    const auto ceiling = positive_integer(row, "max_output_tokens");
    std::optional<std::int64_t> budget = options.max_tokens;
    // The smaller value wins: 8000 asked for with a ceiling of 4096 gives 4096. With neither a
    // wish nor a ceiling the member is left out.
    if (budget && ceiling) budget = std::min(*budget, *ceiling);
    else if (ceiling) budget = ceiling;
    if (budget) payload["max_output_tokens"] = *budget;
    if (!options.system.empty()) payload["cache_system"] = true;
    if (options.effort && has_capability(row, "effort")) {
        const std::string& effort = *options.effort;
        // The level is checked only for models that have the capability; for others even an
        // unknown level is ignored.
        if (effort != "low" && effort != "medium" && effort != "high") throw ProviderError("parameter_unsupported");
        payload["effort"] = effort;
    }
    if (options.output_schema) payload["output_schema"] = *options.output_schema;
    if (options.search && has_capability(row, "tools")) payload["search"] = true;
    if (options.images) payload["images"] = *options.images;
    return operation(access, "/v1/ai/operations", payload, sink);
}

// For callers that need whole output, this turns a completion that events accepts into an error.
// It is not retryable, so follow passes it on.
void check_output_complete(const StreamEvent& event) {
    if (event.kind == "completion" && text_member(event.value, "stop_reason") == "max_output_tokens")
        throw ProviderError("output_incomplete", false, Json{{"stop_reason", "max_output_tokens"}});
}

bool Providers::text(Access& access, std::string_view model, const Json& messages, const EventsOptions& options,
                     const std::function<bool(std::string_view)>& on_text) {
    return events(access, model, messages, options, [&](const StreamEvent& event) {
        if (event.kind == "text" && event.value.is_string()) return on_text(event.value.get_ref<const std::string&>());
        // The completion comes after the text, so on_text has already received the cut text when
        // this throws.
        check_output_complete(event);
        return true;
    });
}

bool Providers::research(Access& access, const Json& messages, std::string_view processor, const EventSink& sink) {
    if (const std::string* id = operation_id_of(access)) {
        const std::string after = text_member(access.value, "after");
        return follow(access, *id, after.empty() ? std::nullopt : std::optional(after), sink);
    }
    // Unlike events, this adds no system turn and does not consult the catalogue.
    check_turns(messages);
    return operation(access, "/v1/ai/research", {{"messages", messages}, {"processor", processor}}, sink);
}

std::pair<Bytes, std::string> Providers::image(Access& access, std::string_view model, std::string_view prompt) {
    // Called for its checks, which throw; the row itself is not needed. They run even when the
    // access already names an operation.
    this->model(access, model, "image");
    std::optional<Json> result;
    operation(access, "/v1/ai/images", {{"model", model}, {"mode", "generation"}, {"prompt", prompt}, {"n", 1}},
              [&](const StreamEvent& event) {
                  if (event.kind == "result") result = event.value;
                  // This sink never stops the reading, so the return value of operation says
                  // nothing here, and whether a result came is checked instead.
                  return true;
              });
    if (!result || !result->is_object()) throw ProviderError("output_incomplete");
    Json images;
    // "images" takes precedence over "data", and within the first image "b64_json" over "data".
    // Any images after the first are ignored.
    if (result->contains("images")) images = (*result)["images"];
    else if (result->contains("data")) images = (*result)["data"];
    if (!images.is_array() || images.empty() || !images[0].is_object()) throw ProviderError("output_incomplete");
    const Json& first = images[0];
    std::string encoded = text_member(first, "b64_json");
    if (encoded.empty()) encoded = text_member(first, "data");
    auto bytes = base64Decode(encoded);
    // The test for an empty text is needed because decoding it may succeed and would give an image
    // of zero bytes.
    if (!bytes || encoded.empty()) throw ProviderError("output_incomplete");
    std::string mime = text_member(first, "mime_type");
    // The type is what the reply states, with PNG as the default. The bytes are not inspected.
    return {std::move(*bytes), mime.empty() ? std::string("image/png") : mime};
}

}  // namespace orvan::worker
