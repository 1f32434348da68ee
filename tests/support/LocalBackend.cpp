/*
 * Answers HTTP requests on the loopback address as the account backend, the AI platform and the
 * recordings service would, from reply files, a script and state held in memory. The server hands
 * a request to dispatch(), which takes the one mutex and passes it through the run key check,
 * scripted faults and idempotent replays before route() picks a handler. Operations have no worker
 * behind them: their whole event timeline is laid out at creation, and polls, streams and records
 * read it off against the clock. Stream bodies run later, outside that lock, and take it again for
 * short reads. The public methods at the end take the same mutex, so a test can script, inspect or
 * disturb the state while requests are being served.
 */
#include "tests/support/LocalBackend.h"
#include "tests/support/LocalBackendActions.h"
#include "tests/support/LocalBackendActivity.h"
#include "tests/support/LocalBackendAssistant.h"
#include "tests/support/LocalBackendHome.h"
#include "tests/support/LocalBackendLibrary.h"
#include "tests/support/LocalBackendNativeWork.h"
#include "tests/support/LocalBackendRecordings.h"
#include "tests/support/LoopbackRequestReading.h"
#include "tests/support/SampleAnswer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/Encoding.h"
#include "base/Text.h"
#include "base/Time.h"
#include "base/URL.h"
#include "base/UUID.h"
#include "os/crypto/Crypto.h"

#ifndef ORVAN_LOCAL_BACKEND_FOLDER
#error "ORVAN_LOCAL_BACKEND_FOLDER names the folder of the fixture's replies and scripts"
#endif

namespace orvan::testing {

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The one redirect deviceStart() accepts, and where the authorization page sends the browser when
// a hand-off has no redirect of its own.
constexpr const char* kCallback = "orvan://auth/callback";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("local backend: cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Parse errors are turned into a runtime_error that names the file, since the JSON library's own
// message gives only a position in the text.
json readJSONFile(const std::string& path) {
    try {
        return json::parse(readFile(path));
    } catch (const json::exception& e) {
        throw std::runtime_error("local backend: " + path + " is not JSON: " + e.what());
    }
}

// Replaces each "$NAME" in every text of the document.
void fill(json& value, const std::map<std::string, std::string>& vars) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        // Names are applied in the map's sorted order and matched as plain text, so no name in one
        // call may be the beginning of another: with both "ID" and "IDENTITY", "$IDENTITY" would
        // be cut up by the shorter one first.
        for (const auto& [name, replacement] : vars) {
            const std::string mark = "$" + name;
            // The search goes on after the inserted text, so a replacement that itself contains
            // the mark is not expanded again and the loop ends.
            for (std::size_t at = text.find(mark); at != std::string::npos;
                 at = text.find(mark, at + replacement.size())) {
                text.replace(at, mark.size(), replacement);
            }
        }
        value = text;
    } else if (value.is_structured()) {
        // Iterating an object yields its values, so marks are replaced in values at any depth but
        // not in field names.
        for (auto& item : value) fill(item, vars);
    }
}

std::string randomToken(std::size_t bytes) { return base64URLEncode(crypto::randomBytes(bytes)); }

bool isBase64URL43(const std::string& text) {
    // 32 bytes take 43 base64url characters without padding (256 bits at 6 bits each), which is
    // the length of an encoded SHA-256 digest.
    return text.size() == 43 && std::all_of(text.begin(), text.end(), [](char c) {
               return text::isASCIIAlphanumeric(c) || c == '-' || c == '_';
           });
}

std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    // Position 1 skips the leading slash: "/v1/models" gives "v1" and "models". "/" gives one
    // empty segment, "/v1/" gives "v1" and an empty one, and only an empty path gives an empty
    // list.
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string bearer(const LoopbackRequest& request) {
    const auto header = request.header("Authorization");
    // A missing header or another scheme gives an empty token, which matches no entry in the token
    // maps because issued tokens carry a prefix such as "dev_" or "plt_".
    if (!header || !header->starts_with("Bearer ")) return {};
    return header->substr(7);
}

std::string nowText(std::chrono::seconds ahead = std::chrono::seconds(0)) {
    return formatRFC3339(std::chrono::system_clock::now() + ahead, 3);
}

// One server-sent event frame.
std::string frame(std::optional<std::int64_t> id, const std::string& kind, const std::string& data) {
    std::string out;
    // Frames without an id, such as snapshots and the caught-up mark, leave the reader's
    // Last-Event-ID where the last real event put it.
    if (id) out += "id: " + std::to_string(*id) + "\n";
    out += "event: " + kind + "\n";
    // The event stream format ends a field at a line break, so each line of the data gets its own
    // "data:" field: "a\nb" becomes two fields, which a reader joins again with a line break.
    // Empty data still gives one field.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = data.find('\n', start);
        out += "data: " + data.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The blank line is what makes the reader deliver the frame.
    return out + "\n";
}

// The error form of the account backend and the platform: the code and a retry flag under "error",
// with a detail when one is given. The recordings service and the home routes use {"detail":
// {"code": ...}} through reply() instead, so the two must not be swapped between routes.
void refuse(LoopbackResponse& response, int status, const std::string& code, json detail = nullptr,
            std::optional<double> retryAfter = std::nullopt, bool retryable = false) {
    json error = {{"code", code}, {"retryable", retryable}};
    if (!detail.is_null()) error["detail"] = std::move(detail);
    response.status = status;
    // Assigning the whole list drops headers set earlier, so Retry-After is added after this.
    response.headers = {{"Content-Type", "application/json"}};
    if (retryAfter) {
        // Stream formatting keeps the header short: 1.0 is written as "1" and 0.5 as "0.5".
        std::ostringstream text;
        text << *retryAfter;
        response.setHeader("Retry-After", text.str());
    }
    response.body = json{{"error", std::move(error)}}.dump();
}

void reply(LoopbackResponse& response, const json& body, int status = 200) {
    response.status = status;
    // Replaces every header already on the response; a handler that wants an extra one has to set
    // it after this call.
    response.headers = {{"Content-Type", "application/json"}};
    response.body = body.dump();
}

// A fault that a script asks for on one route: an answer instead of the real one, `times` times.
struct Fault {
    int status = 503;
    std::string code = "unavailable";
    std::optional<double> retryAfter;
    bool retryable = false;
    // Counted down by injected() at each use; an entry at zero or below is removed before the next
    // one in the list has its turn.
    int times = 1;
};

Fault readFault(const json& j) {
    Fault fault;
    fault.status = j.value("status", 503);
    // The defaults follow from the status. {"status": 429} alone gives the code "rate_limited",
    // retryable true and one use; {"status": 400} gives "unavailable" and retryable false.
    fault.code = j.value("code", std::string(fault.status == 429 ? "rate_limited" : "unavailable"));
    if (j.contains("retry_after")) fault.retryAfter = j.at("retry_after").get<double>();
    fault.retryable = j.value("retryable", fault.status >= 500 || fault.status == 429);
    fault.times = j.value("times", 1);
    return fault;
}

// The list under `key`, or an empty one, without copying it.
const json& listOf(const json& object, const char* key) {
    // Static, so the reference returned for a missing or mistyped list stays valid after the call.
    // Otherwise the reference points into the object, which has to outlive its use.
    static const json empty = json::array();
    auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : empty;
}

// One event of an operation, timed from the operation's start on the server's clock.
struct OperationEvent {
    std::int64_t id = 0;
    std::string kind;
    std::string data;  // the frame's data text; not always JSON when a script asks for bad input
    milliseconds at{0};
};

// One AI request and its complete, precomputed outcome. The events and the end time are fixed in
// makeOperation(); what has happened so far is worked out from the start time and the time asked
// about, so no thread or timer has to advance it. Only a cancel or a dropped connection changes it
// afterwards.
struct Operation {
    std::string id;
    std::string model;
    std::string question;
    // Set by turn() for a chat's answer. It stays empty for an operation started directly, and
    // syncActivity() lists only those.
    std::optional<std::string> sessionID;
    std::optional<std::string> messageID;
    Clock::time_point start;
    std::vector<OperationEvent> events;
    // The time of the last event, counted from the start; at this point the operation becomes
    // final unless it never ends.
    milliseconds doneAt{0};
    bool neverEnds = false;
    std::string execution = "succeeded";
    std::string funding = "settled";
    std::optional<std::string> errorCode;
    std::optional<std::string> stopReason;
    std::optional<Clock::time_point> cancelledAt;
    int dropAfter = -1;  // events sent before the first connection is dropped; -1: never
    // Belongs to the operation and not to the connection, so the reader's next connection is not
    // dropped as well.
    bool dropped = false;
    bool notAStream = false;
    // Makes the create call answer without an "id", though the operation itself exists.
    bool createMissingID = false;
    milliseconds firstByte{0};
    std::string answerText;
    std::vector<json> sources;
    std::vector<json> files;
    std::map<std::string, std::string> fileTexts;  // by file id: what a download of the file starts with

    milliseconds elapsed(Clock::time_point now) const {
        // Time stops at the cancel: an operation cancelled after 300 ms still reports 300 ms a
        // minute later, so events planned beyond that never come due.
        auto until = cancelledAt ? std::min(now, *cancelledAt) : now;
        return std::chrono::duration_cast<milliseconds>(until - start);
    }
    bool isFinal(Clock::time_point now) const {
        // A cancel is final at once, also for an operation scripted never to end, which has no
        // other way to finish.
        return cancelledAt.has_value() || (!neverEnds && elapsed(now) >= doneAt);
    }
    json info(Clock::time_point now) const {
        json out = {{"id", id}, {"model", model}};
        // A cancel outranks the scripted outcome, so an operation scripted to fail and cancelled
        // before its end reads as canceled with its funding released.
        if (cancelledAt) {
            out["execution"] = "canceled";
            out["funding"] = "released";
            out["stop_reason"] = "canceled";
        } else if (isFinal(now)) {
            out["execution"] = execution;
            out["funding"] = funding;
            if (errorCode) out["error_code"] = *errorCode;
            if (stopReason) out["stop_reason"] = *stopReason;
        } else {
            // Elapsed time is cut to whole milliseconds, so "queued" is seen only within the first
            // one.
            out["execution"] = elapsed(now) <= milliseconds(0) ? "queued" : "running";
            out["funding"] = "reserved";
        }
        return out;
    }
    // The answer text of the deltas sent so far.
    std::string textSoFar(Clock::time_point now) const {
        std::string out;
        for (const auto& event : events) {
            // An event beyond the elapsed time has not happened yet for any reader; skipping it
            // here keeps a chat's stored message in step with what the stream has sent.
            if (event.at > elapsed(now) || event.kind != "delta") continue;
            // Parsed without exceptions, because a script can plant deltas that are not JSON.
            // Those add nothing to the text, and neither does a delta without "text".
            const json data = json::parse(event.data, nullptr, false);
            if (data.is_object() && data.contains("data") && data["data"].is_object()) {
                out += data["data"].value("text", std::string());
            }
        }
        return out;
    }
};

json longAnswerSources() {
    json list = json::array();
    // Numbered from 1 to 20 to go with the 20 citations that the sample answers for runs by hand
    // are asked to contain.
    for (int n = 1; n <= 20; ++n) {
        list.push_back({{"number", n},
                        {"url", "https://news" + std::to_string(n) + ".example.com/articles/2024/report-" +
                                    std::to_string(n) + "?ref=chat"},
                        {"title", "Report number " + std::to_string(n)}});
    }
    return list;
}

struct ChatSession {
    json record;
    std::vector<json> messages;  // the user's messages, and answers with an "operation_id" filled at read time
    // A deleted chat stays in the store, so it can be listed as deleted and restored; only a
    // permanent deletion removes the entry.
    bool deleted = false;
};

struct StreamEventRecord {
    std::int64_t id = 0;
    std::string kind;
    std::string data;
};

}  // namespace

struct LocalBackend::State {
    // The parameter has been moved from by the time the server is built, so the worker count is
    // read from the member. That works because options is declared before server and members are
    // initialized in declaration order.
    explicit State(Options o) : options(std::move(o)), server(options.workers) {
        if (options.repliesFolder.empty()) options.repliesFolder = defaultRepliesFolder();
        // The chat about a recording is one of the person's chats, listed and read as the others.
        recordings.controllerRoutes().useChatStore([this](const std::string& title) { return madeChat(title); });
        for (const char* name : {"session", "device-sign-in", "platform-token", "access", "wallet", "models", "devices",
                                 "action-library", "answer"}) {
            // Read once at construction, so a missing or broken reply file throws here and not in
            // the middle of a test. Later changes, such as hiding a model, are made to this copy.
            replies[name] = readJSONFile(options.repliesFolder + "/" + name + ".json");
        }
    }

    Options options;
    LoopbackServer server;
    std::map<std::string, json> replies;

    // Guards the state below it. Handlers run with it held by dispatch() and must not lock it
    // again, as it is not recursive; stream bodies and the public methods lock it themselves.
    mutable std::mutex mutex;
    std::condition_variable changed;
    json script = json::object();
    std::map<std::string, std::vector<Fault>> faults;  // "METHOD /path" -> what to answer instead

    // A device sign-in in progress. The start call stores the challenge and state, the
    // authorization page adds the code, and the redeem call compares all of them and marks it
    // used.
    struct Handoff {
        std::string id;
        std::string challenge;
        std::string state;
        json device;
        // Empty until the authorization page has been opened; a redeem before that is answered as
        // expired.
        std::optional<std::string> code;
        bool redeemed = false;
        // A hand-off of the recordings service: the browser goes back to this address, and the redeem answers
        // that service's form.
        std::optional<std::string> redirect;
    };
    std::map<std::string, Handoff> handoffs;  // by lower-case id
    // The run's key: any user's program reaches the port, and only the key's holder is signed in or seeds.
    const std::string runKey = hexEncode(crypto::randomBytes(32));
    // Every device token handed out, in order, including those whose session has ended since;
    // devicesByToken holds the live ones.
    std::vector<std::string> deviceTokenList;
    std::map<std::string, json> devicesByToken;  // live device tokens -> the device of the start call
    // Each token with the moment it stops being accepted, on the steady clock, so a change of the
    // system time does not end it early.
    std::map<std::string, Clock::time_point> platformTokens;
    struct Replay {
        std::string request;
        LoopbackResponse response;
    };
    // By Idempotency-Key: the request first seen with it and the answer it got, which a repeat
    // receives unchanged.
    std::map<std::string, Replay> idempotent;
    std::vector<std::string> violations;
    std::vector<StreamEventRecord> accountEvents;
    // The id of the newest event ever published. It keeps its value when the log is emptied, so
    // ids never repeat and old cursors stay comparable.
    std::int64_t accountHead = 0;
    std::int64_t accountFloor = 0;  // events up to here are forgotten
    std::vector<StreamEventRecord> personEvents;
    std::int64_t personHead = 0;
    // Shared, because an event stream keeps using its operation after the handler has returned and
    // the lock is released.
    std::map<std::string, std::shared_ptr<Operation>> operations;
    std::map<std::string, ChatSession> sessions;
    LocalBackendActions actions;
    LocalBackendNativeWork nativeWork;
    LocalBackendRecordings recordings;
    LocalBackendAssistant assistant;
    LocalBackendHome home;
    LocalBackendLibrary library;
    LocalBackendActivity activity;
    std::map<std::string, std::string> questionTitles;  // folder question job id -> its first message
    std::map<std::string, std::string> claimedBy;       // folder question job id -> the claiming device's id
    // The account's settings: the models chosen per purpose and the time-saved estimates, under one revision.
    json settings = {
        {"revision", 1}, {"models", json::object()}, {"time_saved", {{"estimates", json::object()}, {"revision", 1}}}};
    // The tips guidance of the one local person: which tips were shown, used or closed.
    json guidance = {
        {"generation", 0}, {"used", json::array()}, {"shown", json::array()}, {"dismissed", json::array()}};
    // The chat ids in order of creation. listSessions() looks each one up in sessions with at(),
    // so an id has to be added to and removed from both together.
    std::vector<std::string> sessionOrder;
    // One counter for all id prefixes, so the ids of a run might go "ses-1", "msg-2", "op-3":
    // unique, though not consecutive within a kind.
    std::uint64_t counter = 0;
    milliseconds firstByteDelay{0};  // set by a route: wait this long before the status line
    // Atomic because the wait before a slow answer reads it without the mutex.
    std::atomic<bool> stopping{false};

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
    std::string issuer() const { return origin(); }
    static std::string subject() { return "person-local"; }
    std::string next(const std::string& prefix) { return prefix + std::to_string(++counter); }

    // Records something the client under test should not have done, for the test to look at
    // afterwards. The caller holds the mutex.
    void violation(std::string what) {
        violations.push_back(std::move(what));
        changed.notify_all();
    }

    // ---- faults from the script ----

    bool injected(const LoopbackRequest& request, LoopbackResponse& response) {
        // A fault for the exact path is preferred to one for the route's shape, so a script can
        // name one operation or, with "*", whichever one is asked for.
        auto it = faults.find(request.method + " " + request.path);
        if (it == faults.end()) {
            it = faults.find(request.method + " " + routeShape(request.path));
            if (it == faults.end()) return false;
        }
        auto& list = it->second;
        while (!list.empty() && list.front().times <= 0) list.erase(list.begin());
        if (list.empty()) return false;
        // The first entry with uses left answers. With entries of 2 and 1 uses, the first two
        // requests get the first fault, the third gets the second, and the fourth goes through to
        // the real handler.
        Fault& fault = list.front();
        --fault.times;
        // Which error form the client expects depends on the service, so the path is sorted out
        // before the fault is written.
        if (LocalBackendHome::serves(request, segments(request.path))) {
            reply(response, {{"detail", {{"code", fault.code}}}}, fault.status);
            return true;
        }
        if (recordingsService(segments(request.path))) {
            // A status below 300 is not an error here. It arms the recordings service to hold one
            // checkpoint with this code, and returning false lets the request go on to the real
            // handler, where that takes effect.
            if (fault.status < 300) {
                // Taken, but held: "pending_credit" and the like answer on the checkpoint itself.
                recordings.holdCheckpoints(fault.code, 1);
                return false;
            }
            reply(response, {{"detail", {{"code", fault.code}}}}, fault.status);
            return true;
        }
        refuse(response, fault.status, fault.code, nullptr, fault.retryAfter, fault.retryable);
        return true;
    }

    // The recordings service's paths: its recordings and home feeds, and its own device sign-in.
    static bool recordingsService(const std::vector<std::string>& parts) {
        // The sign-in paths of this service lie under "/api/auth", while the account backend's are
        // under "/api/v1/auth"; the second segment tells them apart.
        return LocalBackendRecordings::serves(parts) || LocalBackendAssistant::serves(parts) ||
               (parts.size() >= 2 && parts[0] == "api" && parts[1] == "auth");
    }

    // "/v1/ai/operations/op-3/events" -> "/v1/ai/operations/*/events"
    static std::string routeShape(const std::string& path) {
        auto parts = segments(path);
        std::string out;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // A segment is taken for an id by the word before it. "recordings" counts only when
            // the id is the fourth segment, as in "/api/v1/recordings/<id>", so
            // "/local/recordings/delivered" keeps its last word.
            const bool id =
                i > 0 &&
                (parts[i - 1] == "operations" || parts[i - 1] == "sessions" || parts[i - 1] == "accounts" ||
                 parts[i - 1] == "models" || parts[i - 1] == "turns" || (parts[i - 1] == "recordings" && i == 3) ||
                 parts[i - 1] == "ranges" || parts[i - 1] == "chats" || parts[i - 1] == "assistant-runs" ||
                 parts[i - 1] == "assistant-operations" || parts[i - 1] == "action-templates");
            out += "/" + (id ? std::string("*") : parts[i]);
        }
        return out;
    }

    // ---- tokens ----

    std::optional<json> deviceOf(const LoopbackRequest& request) {
        // Every route that needs a signed-in device goes through this lookup; sign-out and ended
        // sessions work simply by removing the token from the map.
        auto it = devicesByToken.find(bearer(request));
        if (it == devicesByToken.end()) return std::nullopt;
        return it->second;
    }

    bool platformAuthorized(const LoopbackRequest& request) {
        auto it = platformTokens.find(bearer(request));
        // Expired tokens stay in the map and are refused by this comparison. It is strict, so a
        // token whose expiry equals the present moment no longer counts.
        return it != platformTokens.end() && it->second > Clock::now();
    }

    json sessionJSON(const json& device) const {
        SessionFacts facts{issuer(), subject(), device.value("id", std::string()), "ada@example.com", origin()};
        return json::parse(LocalBackend::sessionReply(facts));
    }

    // ---- account backend ----

    void deviceStart(const LoopbackRequest& request, LoopbackResponse& response) {
        const json body = parseBody(request);
        // The challenge and state must each be 43 base64url characters and the redirect must be
        // the app's callback. A client that sends the wrong shape gets a 400 at the start instead
        // of failing at the redeem.
        if (!body.is_object() || !body.contains("challenge") || !body.contains("state") ||
            !body["challenge"].is_string() || !body["state"].is_string() || !isBase64URL43(body["challenge"]) ||
            !isBase64URL43(body["state"]) || body.value("redirect", std::string()) != kCallback ||
            !body.contains("device") || !body["device"].is_object()) {
            return refuse(response, 400, "invalid_request");
        }
        Handoff handoff;
        // Random, so that no other program reaching the port can tell the next hand-off from the last. The page's
        // path has the id in lower case: the capital keeps the app's case-blind reading of ids at work.
        handoff.id = "Handoff-" + hexEncode(crypto::randomBytes(16));
        handoff.challenge = body["challenge"];
        handoff.state = body["state"];
        handoff.device = body["device"];
        // Copied out before the hand-off is moved into the map, as the key, the page address and
        // the reply all still need it.
        const std::string id = handoff.id;
        // Keyed in lower case, and both redeem handlers lower the id they are given, so the client
        // may send it back in any case.
        handoffs[text::asciiLowercased(id)] = std::move(handoff);
        std::string page = origin() + "/auth/device/" + text::asciiLowercased(id);
        const bool reauthenticate = body.value("reauthenticate", false);
        // The page's query shows what the client asked for. A forced new sign-in wins over a hint:
        // with both present the address ends in "?sign_in=again", with only "login_hint" in
        // "?sign_in=hint".
        if (body.contains("login_hint") || reauthenticate)
            page += "?sign_in=" + std::string(reauthenticate ? "again" : "hint");
        reply(response, {{"handoff_id", id}, {"authorization_url", page}});
    }

    // The authorization page: the person is taken as signed in, and the browser goes back to the app.
    void authorizationPage(const std::string& id, LoopbackResponse& response) {
        auto it = handoffs.find(id);
        // An unknown or already used hand-off still answers with a redirect, carrying an error and
        // an empty state, so the app hears of it through its callback.
        if (it == handoffs.end() || it->second.redeemed) {
            response.status = 302;
            response.setHeader("Location", std::string(kCallback) + "?error=handoff_expired&state=&handoff_id=" + id);
            return;
        }
        Handoff& handoff = it->second;
        // Made on the first visit only. Loading the page again repeats the same code, so a
        // browser's reload does not break a redeem already under way.
        if (!handoff.code) handoff.code = randomToken(32);
        response.status = 302;
        // The hand-off id goes back in its original capitals, though the page was found by the
        // lower-case form.
        response.setHeader("Location", handoff.redirect.value_or(kCallback) + "?code=" + *handoff.code +
                                           "&state=" + handoff.state + "&handoff_id=" + handoff.id);
        response.body = "Signed in. You can go back to Orvan.";
    }

    void deviceRedeem(const LoopbackRequest& request, LoopbackResponse& response) {
        const json body = parseBody(request);
        // Exactly four fields: an extra one is refused too, which shows up a client that sends
        // more than the call takes.
        if (!body.is_object() || body.size() != 4 || !body.contains("handoff_id") || !body.contains("code") ||
            !body.contains("verifier") || !body.contains("state")) {
            return refuse(response, 400, "invalid_request");
        }
        auto it = handoffs.find(text::asciiLowercased(body.value("handoff_id", std::string())));
        // Unknown, already used and never opened all get the same answer, so the client cannot
        // tell these cases apart from the reply.
        if (it == handoffs.end() || it->second.redeemed || !it->second.code) {
            return refuse(response, 400, "handoff_expired");
        }
        Handoff& handoff = it->second;
        const std::string verifier = body.value("verifier", std::string());
        // The verifier is checked as in PKCE: its SHA-256 digest, base64url encoded, has to equal
        // the challenge sent at the start, which ties the redeem to the program that opened the
        // hand-off.
        const std::string challenge = base64URLEncode(crypto::sha256(std::string_view(verifier)));
        if (body["code"] != *handoff.code || body["state"] != handoff.state || challenge != handoff.challenge) {
            // Also noted as a violation, since a correct client never gets here. The hand-off is
            // not used up, so a following redeem with the right values still succeeds.
            violation("redeem with a code, state or verifier that does not match the hand-off " + handoff.id);
            return refuse(response, 400, "invalid_request");
        }
        // Set only after all the checks. From here on both the page and a second redeem treat the
        // hand-off as expired.
        handoff.redeemed = true;
        const std::string token = "dev_" + randomToken(24);
        deviceTokenList.push_back(token);
        devicesByToken[token] = handoff.device;
        json out = replies.at("device-sign-in");
        // The reply repeats what the start call said about the device, with its id in lower case
        // and "macos" as the platform when none was given.
        fill(out, {{"DEVICE_TOKEN", token},
                   {"EMAIL", "ada@example.com"},
                   {"DEVICE_ID", text::asciiLowercased(
                                     handoff.device.value("id", std::string("00000000-0000-0000-0000-000000000000")))},
                   {"DEVICE_PLATFORM", handoff.device.value("platform", std::string("macos"))},
                   {"DEVICE_NAME", handoff.device.value("name", std::string())}});
        reply(response, out);
    }

    // The recordings service's device sign-in: "api/auth/device/start" opens a hand-off whose page sends the
    // browser to the "redirect" given; "redeem" trades the code for a device token; "api/auth/logout" ends it.
    void serviceDeviceStart(const LoopbackRequest& request, LoopbackResponse& response) {
        const json body = parseBody(request);
        // Exactly three fields, and the redirect may be any text, unlike at the account backend.
        // Refusals use status 422 and this service's "detail" form.
        if (!body.is_object() || body.size() != 3 || !body.contains("challenge") || !body.contains("state") ||
            !body.contains("redirect") || !body["challenge"].is_string() || !body["state"].is_string() ||
            !body["redirect"].is_string() || !isBase64URL43(body["challenge"]) || !isBase64URL43(body["state"])) {
            return reply(response, {{"detail", {{"code", "invalid_request"}}}}, 422);
        }
        Handoff handoff;
        handoff.id = UUID::random().uppercase();
        handoff.challenge = body["challenge"];
        handoff.state = body["state"];
        // This start call has no device in its body, so the id comes from the request header, with
        // a fixed one when the header is missing.
        handoff.device = {{"id", request.header("X-Orvan-Device").value_or("recordings-device")}};
        // Having a redirect marks the hand-off as this service's own: the page goes back to that
        // address, and serviceDeviceRedeem() accepts no hand-off without one.
        handoff.redirect = body["redirect"].get<std::string>();
        const std::string id = handoff.id;
        handoffs[text::asciiLowercased(id)] = std::move(handoff);
        reply(response,
              {{"handoff_id", id}, {"authorization_url", origin() + "/auth/device/" + text::asciiLowercased(id)}});
    }

    void serviceDeviceRedeem(const LoopbackRequest& request, LoopbackResponse& response) {
        const json body = parseBody(request);
        const auto refused = [&](const std::string& code) { reply(response, {{"detail", {{"code", code}}}}, 400); };
        if (!body.is_object() || body.size() != 4 || !body.contains("handoff_id") || !body["handoff_id"].is_string() ||
            !body.contains("code") || !body.contains("verifier") || !body.contains("state"))
            return refused("invalid_request");
        auto it = handoffs.find(text::asciiLowercased(body["handoff_id"].get<std::string>()));
        // The redirect check keeps a hand-off opened at the account backend from being redeemed
        // here, as both kinds share one map.
        if (it == handoffs.end() || !it->second.redirect || it->second.redeemed || !it->second.code)
            return refused("handoff_expired");
        Handoff& handoff = it->second;
        const std::string verifier = body.value("verifier", std::string());
        const std::string challenge = base64URLEncode(crypto::sha256(std::string_view(verifier)));
        if (body["code"] != *handoff.code || body["state"] != handoff.state || challenge != handoff.challenge) {
            violation("redeem with a code, state or verifier that does not match the hand-off " + handoff.id);
            return refused("invalid_grant");
        }
        handoff.redeemed = true;
        const std::string token = "dev_" + randomToken(24);
        deviceTokenList.push_back(token);
        devicesByToken[token] = handoff.device;
        // The token goes into the same map as the account's, so it opens the account routes as
        // well. The expiry, 720 hours ahead, is what the client is told; the session ends through
        // a logout, a sign-out or endSessions().
        reply(response, {{"device_token", token},
                         {"expires_at", nowText(std::chrono::hours(24 * 30))},
                         {"email", "ada@example.com"}});
    }

    void serviceLogout(const LoopbackRequest& request, LoopbackResponse& response) {
        if (!deviceOf(request)) return reply(response, {{"detail", {{"code", "not_authenticated"}}}}, 401);
        // Ends the calling device's session only and leaves the platform tokens alone, unlike
        // signOut().
        devicesByToken.erase(bearer(request));
        reply(response, {{"ok", true}});
    }

    void session(const LoopbackRequest& request, LoopbackResponse& response) {
        auto device = deviceOf(request);
        // The reason "signed_out" goes with the refusals of the account routes, so the client can
        // tell a lost device session from a refused platform token, which answers "auth_required".
        if (!device) return refuse(response, 401, "not_authenticated", {{"reason", "signed_out"}});
        reply(response, sessionJSON(*device));
    }

    void platformToken(const LoopbackRequest& request, LoopbackResponse& response) {
        if (!deviceOf(request)) return refuse(response, 401, "not_authenticated", {{"reason", "signed_out"}});
        // What a request with an empty body stands for; a body has to ask for more than this.
        double validity = 60;
        if (!request.body.empty()) {
            const json body = parseBody(request);
            // The body holds only "min_validity_s", a whole number from 61 to 240. 60 and 241 are
            // both refused, as is 90.0, which is not an integer in JSON.
            if (!body.is_object() || body.size() != 1 || !body.contains("min_validity_s") ||
                !body["min_validity_s"].is_number_integer() || body["min_validity_s"] < 61 ||
                body["min_validity_s"] > 240) {
                return refuse(response, 400, "invalid_request");
            }
            validity = body["min_validity_s"].get<double>();
        }
        // The token outlives the validity asked for by at least a second, whatever lifetime the
        // options set. With a lifetime option of 5 and no body, it lasts 61 seconds; asked for
        // 240, it lasts 241.
        const double lifetime = std::max(validity + 1, options.platformTokenLifetime);
        const std::string token = "plt_" + randomToken(24);
        // The real expiry keeps fractions of a second, while the text below is cut to whole ones.
        // A lifetime of 90.5 seconds is announced as 90, so the client never believes in the token
        // for longer than it works.
        platformTokens[token] = Clock::now() + std::chrono::milliseconds(static_cast<std::int64_t>(lifetime * 1000));
        json out = replies.at("platform-token");
        fill(out, {{"ACCESS_TOKEN", token},
                   {"EXPIRES_AT", nowText(std::chrono::seconds(static_cast<std::int64_t>(lifetime)))},
                   {"ISSUER", issuer()},
                   {"SUBJECT", subject()}});
        reply(response, out);
    }

    void signOut(const LoopbackRequest& request, LoopbackResponse& response) {
        if (!deviceOf(request)) return refuse(response, 401, "not_authenticated", {{"reason", "signed_out"}});
        devicesByToken.erase(bearer(request));
        // Platform tokens are not tied to a device, so one device's sign-out ends all of them and
        // the other devices have to fetch new ones.
        platformTokens.clear();
        response.status = 204;
    }

    // ---- event streams ----

    // The account stream: a snapshot frame first (resync when the reader's cursor is older than what is
    // kept), then the events after the cursor, a caught-up mark, then new events as they come.
    void accountStream(const LoopbackRequest& request, LoopbackResponse& response, const std::shared_ptr<State>& self) {
        if (!deviceOf(request)) return refuse(response, 401, "auth_required");
        const auto cursor = readInteger(request.header("Last-Event-ID"));
        // With events up to 7 forgotten, a cursor of 5 has missed some and needs a resync, while a
        // cursor of 7 has seen them all and can go on. Without a cursor there is nothing to have
        // missed.
        const bool resync = cursor && *cursor < accountFloor;
        // A reader without a cursor starts at the head and gets only what is published from now
        // on.
        openEventStream(response, self, cursor.value_or(accountHead), resync, &State::accountEvents,
                        &State::accountHead);
    }

    void personStream(const LoopbackRequest& request, LoopbackResponse& response, const std::shared_ptr<State>& self) {
        if (!platformAuthorized(request)) return refuse(response, 401, "auth_required");
        // This log is not compacted, so there is no floor to compare with and the snapshot never
        // asks for a resync.
        const auto cursor = readInteger(request.header("Last-Event-ID"));
        openEventStream(response, self, cursor.value_or(personHead), false, &State::personEvents, &State::personHead);
    }

    // Shared by both event logs, which are chosen by member pointers. The caller holds the mutex,
    // so the snapshot and the starting point belong together; the stream function then keeps the
    // state alive through self.
    void openEventStream(LoopbackResponse& response, const std::shared_ptr<State>& self, std::int64_t cursor,
                         bool resync, std::vector<StreamEventRecord> State::*log, std::int64_t State::*head) {
        response.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
        // After a resync the reader loads everything anew, so events up to the head would only
        // repeat what it is about to fetch.
        const std::int64_t start = resync ? this->*head : cursor;
        const std::string snapshot = json{{"head", this->*head}, {"resync", resync}}.dump();
        const bool quiet = options.quietStreams;
        response.stream = [self, start, snapshot, log, head, quiet](StreamSink& sink) {
            if (!sink.write(frame(std::nullopt, "snapshot", snapshot))) return;
            // Starting from the id seen under the first lock means that events published between
            // the handler's end and the first loop are still picked up.
            std::int64_t sent = start;
            bool caughtUp = false;
            for (int idle = 0;; ++idle) {
                std::vector<StreamEventRecord> due;
                {
                    // Held only while copying. Writing under it would let one slow reader hold up
                    // all the other requests.
                    std::lock_guard lock(self->mutex);
                    for (const auto& event : (*self).*log) {
                        if (event.id > sent) due.push_back(event);
                    }
                }
                std::string batch;
                for (const auto& event : due) {
                    batch += frame(event.id, event.kind, event.data);
                    // Ids in the log rise steadily, so the last one written is all that has to be
                    // remembered to avoid sending an event twice.
                    sent = event.id;
                }
                if (!batch.empty()) {
                    if (!sink.write(batch)) return;
                    idle = 0;
                }
                // Sent once, after the first pass, so that everything the reader had missed is in
                // front of it, even when that was nothing.
                if (!caughtUp) {
                    caughtUp = true;
                    if (!sink.write(frame(std::nullopt, "caught_up", "{}"))) return;
                }
                // A comment now and then finds a reader that has gone.
                if (idle >= 100 && !quiet && !sink.write(":\n")) return;
                if (idle >= 100) idle = 0;
                // At 20 ms a round, 100 idle rounds make about two seconds between comments. A
                // false result ends the stream.
                if (!sink.pause(milliseconds(20))) return;
                (void)head;
            }
        };
    }

    // Appends an event and raises the head, with the mutex held by the caller. The head goes up
    // first, so the first event of a log has id 1 and the head always equals the newest id.
    void publish(std::vector<StreamEventRecord>& log, std::int64_t& head, const std::string& kind, const json& data,
                 bool envelope) {
        ++head;
        // Account events carry their kind and cursor inside the data as well; person events are
        // sent as the bare data, so the flag has to match the log.
        json payload = envelope ? json{{"kind", kind}, {"cursor", head}, {"data", data}} : data;
        log.push_back({head, kind, payload.dump()});
        changed.notify_all();
    }

    // ---- the activity list ----

    std::string queueQuestion(const json& plan) {
        const std::string id = nativeWork.queue(plan);
        // A plan without a usable request gives an empty list here, so the question is still
        // queued and only goes without a title.
        const json messages = plan.contains("request") && plan["request"].is_object()
                                  ? plan["request"].value("messages", json::array())
                                  : json::array();
        if (!messages.empty() && messages[0].is_object() && messages[0].contains("content") &&
            messages[0]["content"].is_string())
            questionTitles[id] = messages[0]["content"];
        return id;
    }

    void jobChanged(const json& job) { publish(accountEvents, accountHead, "job.changed", {{"job", job}}, true); }

    void putJob(json job) {
        // An event goes out only when put() hands back a job. syncActivity() stores the same jobs
        // again at each request, and announcing every one of those would flood the account stream.
        if (auto changed = activity.put(std::move(job))) jobChanged(*changed);
    }

    // The jobs of what the fixture runs: AI operations outside chats (a chat's turns are the chat's) and the
    // folder questions it queued, in their states now.
    void syncActivity() {
        // Nothing tells the activity list when an operation reaches its end, so the states are
        // brought up to date here, just before the list is used. All operations are judged at this
        // one moment.
        const auto now = Clock::now();
        for (const auto& [id, op] : operations) {
            if (op->sessionID) continue;
            const std::string state = op->cancelledAt ? "cancelled" : op->isFinal(now) ? "succeeded" : "running";
            const auto known = activity.job("job-" + id);
            if (!known && state != "running") continue;  // over before anyone listed it
            // A finished job is left as it is, so a job already cancelled in the list does not
            // come back as running or succeeded.
            if (known && LocalBackendActivity::isTerminal(known->value("state", ""))) continue;
            // The job id is the operation's with a prefix, "job-op-3" for "op-3", which lets the
            // next pass find the same job again.
            putJob({{"id", "job-" + id},
                    {"kind", "chat_turn"},
                    {"state", state},
                    {"subject", {{"kind", "chat"}, {"title", op->question.substr(0, 60)}}},
                    {"platform_operation_ids", json::array({id})}});
        }
        const json questions = nativeWork.record()["jobs"];
        for (const auto& [id, record] : questions.items()) {
            const auto known = activity.job(id);
            if (known && LocalBackendActivity::isTerminal(known->value("state", ""))) continue;
            // Completions are looked at before the claim, because a finished question was claimed
            // as well: completed reads succeeded, claimed without completions running, and
            // untouched queued.
            json job = {{"id", id},
                        {"kind", "local_run"},
                        {"state", !record["completions"].empty()  ? "succeeded"
                                  : record["claimed"].get<bool>() ? "running"
                                                                  : "queued"}};
            if (auto title = questionTitles.find(id); title != questionTitles.end())
                job["subject"] = {{"kind", "canvas"}, {"title", title->second}};
            // Recorded when the claim is answered in route(); until then the job names no device.
            if (auto device = claimedBy.find(id); device != claimedBy.end()) job["device_id"] = device->second;
            putJob(std::move(job));
        }
    }

    void activityRoute(const LoopbackRequest& request, LoopbackResponse& response,
                       const std::vector<std::string>& parts) {
        // First, so that a list shows present states and a cancel is decided on what is really
        // still running.
        syncActivity();
        LocalBackendActivity::Reply answer = activity.handle(request, parts);
        if (answer.changed) {
            // A cancelled operation's job stops the operation itself.
            for (const auto& opID : answer.changed->value("platform_operation_ids", json::array()))
                if (auto op = operations.find(opID.get<std::string>()); op != operations.end())
                    if (!op->second->isFinal(Clock::now())) op->second->cancelledAt = Clock::now();
            jobChanged(*answer.changed);
        }
        reply(response, answer.body, answer.status);
    }

    // ---- platform: account records ----

    void paged(const LoopbackRequest& request, LoopbackResponse& response, const json& all) {
        // The cursor is a plain offset written as text. Of 250 items with a limit of 100, cursor
        // "100" returns items 100 to 199 and "200" as the next one; cursor "200" returns the last
        // 50 and no next cursor.
        const auto limit = readInteger(param(request, "limit")).value_or(100);
        const auto cursor = readInteger(param(request, "cursor")).value_or(0);
        // A limit of zero would return an empty page whose next cursor equals the one given, and
        // the client would never get to the end.
        if (limit < 1 || cursor < 0) return refuse(response, 400, "invalid_request");
        json items = json::array();
        std::int64_t index = 0;
        for (const auto& item : all) {
            if (index++ < cursor) continue;
            if (static_cast<std::int64_t>(items.size()) == limit) break;
            items.push_back(item);
        }
        json page = {{"items", items}};
        const std::int64_t end = cursor + static_cast<std::int64_t>(items.size());
        // Left out on the last page, which is how the client knows to stop. A cursor beyond the
        // end gives an empty page without one.
        if (end < static_cast<std::int64_t>(all.size())) page["next_cursor"] = std::to_string(end);
        reply(response, page);
    }

    json filteredModels(const LoopbackRequest& request) const {
        std::vector<std::string> kinds;
        std::vector<std::string> capabilities;
        // A parameter may come several times. Kinds are alternatives, so one match is enough,
        // while a model needs all the capabilities asked for. With neither given, every model
        // passes.
        for (auto [it, end] = request.params.equal_range("kind"); it != end; ++it) kinds.push_back(it->second);
        for (auto [it, end] = request.params.equal_range("capability"); it != end; ++it)
            capabilities.push_back(it->second);
        json out = json::array();
        for (const auto& model : replies.at("models")) {
            if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), model.value("kind", "")) == kinds.end())
                continue;
            bool all = true;
            for (const auto& capability : capabilities) {
                const auto& list = model["capabilities"];
                all = all && std::find(list.begin(), list.end(), capability) != list.end();
            }
            if (all) out.push_back(model);
        }
        return out;
    }

    // Points into the loaded replies and is nullptr for an unknown id. Use it while the mutex is
    // held, as the models there can be changed by a visibility request.
    const json* model(const std::string& id) const {
        for (const auto& model : replies.at("models")) {
            if (model.value("id", "") == id) return &model;
        }
        return nullptr;
    }

    // ---- AI operations ----

    const json& answerFor(const std::string& question, const std::string& modelID) const {
        // The first matching answer wins, so entries go from special to general. The question is
        // matched as a part of the text, and an entry with neither "question" nor "model" matches
        // everything and hides those after it.
        if (script.contains("answers")) {
            for (const auto& answer : script["answers"]) {
                const bool questionMatches = !answer.contains("question") ||
                                             question.find(answer["question"].get<std::string>()) != std::string::npos;
                const bool modelMatches = !answer.contains("model") || answer["model"] == modelID;
                if (questionMatches && modelMatches) return answer;
            }
        }
        // Without a scripted match, the stored answer applies. The reference returned points into
        // the script or the replies, so it must not be kept beyond the lock.
        return replies.at("answer");
    }

    // Folder work's investigation asks for structured replies ({"action": "tool" | "answer", "name", "arguments",
    // "text"}) and runs the folder's tools between them: the fixture lists the files of the first snapshot the
    // system text names (" Snapshots: " and their list), reads the first file, then answers with the scripted
    // answer's text. None for any other operation.
    std::optional<json> investigationStep(const json& body, const std::string& modelID) const {
        const json schema = body.value("output_schema", json());
        // An output schema with an "action" property is what marks a request as an investigation
        // step; any other request gets its ordinary answer.
        if (!schema.is_object() || !schema.value("properties", json::object()).contains("action")) return std::nullopt;
        static constexpr std::string_view toolResult = "Read-only tool result: ";
        static constexpr std::string_view snapshots = " Snapshots: ";
        std::string question;
        json last;
        json scope = json::object();
        for (const auto& message : body["messages"]) {
            if (!message.contains("content") || !message["content"].is_string()) continue;
            const std::string& content = message["content"].get_ref<const std::string&>();
            if (message.value("role", "") == "system") {
                // The last marker in the text is used, and everything after it has to be the JSON
                // list. If it does not parse, the scope stays empty and the tool is called without
                // one.
                const auto at = content.rfind(snapshots);
                const json inventory = at == std::string::npos
                                           ? json()
                                           : json::parse(content.substr(at + snapshots.size()), nullptr, false);
                if (inventory.is_array() && !inventory.empty() && inventory[0].is_object())
                    scope = {{"source_id", inventory[0].value("source_id", "")},
                             {"snapshot_id", inventory[0].value("digest", "")}};
            }
            if (message.value("role", "") != "user") continue;
            // Each new step sends the conversation again, so the latest tool result replaces the
            // earlier ones, while the first other user message stays the question.
            if (content.starts_with(toolResult)) {
                last = json::parse(content.substr(toolResult.size()), nullptr, false);
            } else if (question.empty()) {
                question = content;
            }
        }
        // The first step: nothing has come back from a tool yet, so the files are listed.
        // "arguments" is JSON inside a text, hence the separate dump.
        json reply = {{"action", "tool"}, {"name", "list_files"}, {"arguments", scope.dump()}, {"text", ""}};
        const json items = last.is_object() ? last.value("items", json()) : json();
        // A listing is recognized by entries that have a "path" and nothing else. Its first file
        // is read next; a result of any other form counts as the file's content and moves on to
        // the answer.
        if (!last.is_null() && items.is_array() && !items.empty() && items[0].is_object() && items[0].size() == 1 &&
            items[0].contains("path")) {
            reply["name"] = "read_file";
            json arguments = scope;
            arguments["path"] = items[0]["path"];
            reply["arguments"] = arguments.dump();
        } else if (!last.is_null()) {
            // Reached for every other tool result, also an empty listing or one that is not valid
            // JSON, so an investigation always comes to an end.
            std::string text;
            for (const auto& delta : listOf(answerFor(question, modelID), "deltas")) text += delta.value("text", "");
            // Filled in before the reply is dumped, so that quotes in the question are escaped.
            // Left to makeOperation(), the mark would be replaced inside finished JSON. The 9 is
            // the length of "$QUESTION".
            for (std::size_t at = text.find("$QUESTION"); at != std::string::npos; at = text.find("$QUESTION", at))
                text.replace(at, 9, question);
            reply = {{"action", "answer"}, {"name", ""}, {"arguments", ""}, {"text", text}};
        }
        // Streamed in three pieces, as a model writes it.
        const std::string written = reply.dump();
        // The last piece takes the remainder: 100 bytes are sent as 33, 33 and 34.
        const std::size_t third = written.size() / 3;
        return json{{"deltas", json::array({{{"text", written.substr(0, third)}},
                                            {{"text", written.substr(third, third)}},
                                            {{"text", written.substr(2 * third)}}})}};
    }

    // Lays out the whole timeline of an operation from its scripted answer: accepted, tool steps,
    // text, sources, files and then the closing events. It stores the operation and returns it;
    // turn() adds the chat's ids afterwards. A given answer replaces the lookup by question and
    // model, and is needed only during the call.
    std::shared_ptr<Operation> makeOperation(const std::string& question, const std::string& modelID,
                                             const json* scripted = nullptr) {
        auto op = std::make_shared<Operation>();
        op->id = next("op-");
        op->model = modelID;
        op->question = question;
        op->start = Clock::now();
        const json& answer = scripted ? *scripted : answerFor(question, modelID);
        const json fault = answer.value("fault", json::object());

        std::int64_t nextID = 1;
        milliseconds at{0};
        auto push = [&](const std::string& kind, const json& data, milliseconds pause = milliseconds(0)) {
            // Pauses add up, so each event's time counts from the start: pauses of 100 and 200 ms
            // put two deltas at 100 and 300. An event without a pause comes together with the one
            // before it.
            at += pause;
            // The id stands in the data as well as on the frame, because a poll returns only the
            // data and the reader still needs a cursor.
            op->events.push_back({nextID, kind, json{{"id", nextID}, {"kind", kind}, {"data", data}}.dump(), at});
            ++nextID;
        };
        auto pauseOf = [](const json& step) { return milliseconds(step.value("pause_ms", 0)); };

        op->firstByte = milliseconds(fault.value("first_byte_ms", 0));
        push("accepted", json::object());
        int call = 0;
        for (const auto& step : listOf(answer, "tool_steps")) {
            const std::string callID = "call-" + std::to_string(++call);
            // A tool step makes three events. The pause comes before the first, so start, call and
            // result arrive at once and the wait shows up between steps.
            push("tool_started",
                 {{"call_id", callID},
                  {"name", step.value("name", "web_search")},
                  {"label", step.value("label", "Searching")}},
                 pauseOf(step));
            push("tool_call", {{"name", step.value("name", "web_search")}, {"summary", step.value("summary", "")}});
            push("tool_result",
                 {{"name", step.value("name", "web_search")}, {"sources", step.value("sources", json::array())}});
        }
        std::size_t index = 0;
        for (const auto& delta : listOf(answer, "deltas")) {
            json text = delta.value("text", "");
            // Filled as plain text before it is packed into the event, so a question with quotes
            // or line breaks is escaped correctly by the dump.
            fill(text, {{"QUESTION", question}});
            op->answerText += text.get<std::string>();
            // The fault strips the text from every delta of the answer, not just from the first,
            // so the reader gets well-formed events with nothing in them.
            if (fault.value("delta_missing_text", false)) {
                push("delta", json::object(), pauseOf(delta));
            } else {
                push("delta", {{"text", text}}, pauseOf(delta));
            }
            // After the first delta only, with the id counter passed by reference, so the events
            // that follow carry on from the ids the bad input used up.
            if (index++ == 0) addBadInput(*op, fault, nextID, at);
        }
        if (answer.contains("sources")) {
            for (const auto& source : answer["sources"]) op->sources.push_back(source);
            push("sources", {{"sources", answer["sources"]}});
        }
        for (const auto& file : listOf(answer, "files")) {
            // File ids come from the shared counter, so two answers with a file of the same name
            // still offer separate downloads.
            const std::string fileID = next("file-");
            json made = {{"file_id", fileID},
                         {"name", file.value("name", "file.txt")},
                         {"mime", file.value("mime", "text/plain")},
                         {"size", file.value("size", 0)}};
            op->files.push_back(made);
            // Kept apart from the file's record, since that record is shown to clients as it is.
            op->fileTexts[fileID] = file.value("text", "");
            push("file_ready", {{"call_id", "call-file"},
                                {"file_id", fileID},
                                {"name", made["name"]},
                                {"mime", made["mime"]},
                                {"size", made["size"]}});
        }
        // Without a scripted outcome the operation succeeds and is settled. The error code and
        // stop reason stay absent unless named, and info() then leaves them out.
        const json outcome = answer.value("outcome", json::object());
        op->execution = outcome.value("execution", "succeeded");
        op->funding = outcome.value("funding", "settled");
        if (outcome.contains("error_code")) op->errorCode = outcome["error_code"];
        if (outcome.contains("stop_reason")) op->stopReason = outcome["stop_reason"];
        op->neverEnds = fault.value("never_ends", false);
        op->dropAfter = fault.value("drop_after", -1);
        op->notAStream = fault.value("not_event_stream", false);
        op->createMissingID = fault.value("create_missing_id", false);
        // An operation that never ends sends no closing events: its stream stays open after the
        // last delta until it is cancelled or the reader leaves.
        if (!op->neverEnds) {
            push("funding", {{"charged_units", "3"}});
            push("state", {{"execution", op->execution}, {"funding", op->funding}});
            // The closing event says "completed" where the state says "succeeded"; every other
            // outcome uses the same word in both.
            push("terminal", {{"reason", op->execution == "succeeded" ? "completed" : op->execution}});
        }
        op->doneAt = at;
        operations[op->id] = op;
        return op;
    }

    // Bad input that a script asks for, placed after the first delta.
    static void addBadInput(Operation& op, const json& fault, std::int64_t& nextID, milliseconds at) {
        // Adds the data as given, without going through the JSON library, which could not write a
        // broken or wrongly encoded frame.
        auto raw = [&](std::int64_t id, std::string data) { op.events.push_back({id, "delta", std::move(data), at}); };
        if (fault.value("malformed_frame", false)) {
            // Cut off in the middle of the object. The frame around it is whole, so only the JSON
            // in its data fails to parse.
            raw(nextID, R"({"id":)" + std::to_string(nextID) + R"(,"kind":"delta","data":{"text":)");
            ++nextID;
        }
        if (fault.value("invalid_utf8", false)) {
            // The byte C3 opens a two-byte UTF-8 sequence, and 28 cannot continue it. The JSON is
            // otherwise complete, so the encoding alone is at fault.
            raw(nextID, R"({"id":)" + std::to_string(nextID) + R"(,"kind":"delta","data":{"text":"bad )" +
                            std::string("\xC3\x28") + R"("}})");
            ++nextID;
        }
        if (fault.value("ids", std::string()) == "repeated" && !op.events.empty()) {
            // Same id and same data as the event just sent, and no new id is used up, so the
            // reader has to recognize the repeat by its id.
            op.events.push_back(op.events.back());
            op.events.back().at = at;
        }
        if (fault.value("ids", std::string()) == "out_of_order" && op.events.size() >= 2) {
            // An event with an id below the one before it: a reader must not apply it twice or out of order.
            OperationEvent stale = op.events[op.events.size() - 2];
            // The copy gets the present time, because the stream walks the list in order and stops
            // at an entry that is not yet due. With "accepted" as 1 and the delta as 2, the reader
            // sees 1, 2 and 1 again.
            stale.at = at;
            op.events.push_back(stale);
        }
        if (fault.contains("large_delta_bytes")) {
            // One valid delta of the size the script gives, to test how a reader copes with a very
            // long line.
            const std::string text(fault["large_delta_bytes"].get<std::size_t>(), 'x');
            op.events.push_back(
                {nextID, "delta", json{{"id", nextID}, {"kind", "delta"}, {"data", {{"text", text}}}}.dump(), at});
            ++nextID;
        }
    }

    void createOperation(const LoopbackRequest& request, LoopbackResponse& response) {
        const json body = parseBody(request);
        if (!body.is_object() || !body.contains("model") || !body["model"].is_string() || !body.contains("messages") ||
            !body["messages"].is_array() || body["messages"].empty() || !body.contains("max_output_tokens")) {
            return refuse(response, 400, "invalid_request");
        }
        const json* chosen = model(body["model"]);
        // Only chat models marked as callable can be run; an unknown id gets the same code as one
        // that cannot be used.
        if (!chosen || !(*chosen)["callable"].get<bool>() || (*chosen)["kind"] != "chat") {
            return refuse(response, 400, "model_hidden");
        }
        std::string question;
        for (const auto& message : body["messages"]) {
            // Overwritten at each user message, so the last one counts as the question when the
            // whole conversation is sent.
            if (message.value("role", "") == "user") question = message.value("content", "");
        }
        const std::optional<json> step = investigationStep(body, body["model"]);
        // The step lives in this function and is only read while the operation is built, so
        // handing over a pointer to it is enough.
        auto op = makeOperation(question, body["model"], step ? &*step : nullptr);
        if (op->createMissingID) return reply(response, {{"execution", "queued"}}, 201);
        reply(response, op->info(Clock::now()), 201);
    }

    std::shared_ptr<Operation> operation(const std::string& id) {
        auto it = operations.find(id);
        return it == operations.end() ? nullptr : it->second;
    }

    void pollOperation(const LoopbackRequest& request, LoopbackResponse& response, const Operation& op) {
        const auto now = Clock::now();
        const auto after = readInteger(param(request, "after")).value_or(0);
        json out = op.info(now);
        json events = json::array();
        bool more = false;
        for (const auto& event : op.events) {
            // Skips and does not stop, because planted bad input can put an older id in the middle
            // of the list, with new events behind it.
            if (event.at > op.elapsed(now) || event.id <= after) continue;
            // At most 100 events a reply, and "more" is set only when a further one was found. Of
            // 120 due events with ids 1 to 120, the first poll ends with next cursor 100, and
            // "after=100" returns the other 20 without one.
            if (events.size() == 100) {
                more = true;
                break;
            }
            json record = json::parse(event.data, nullptr, false);
            if (record.is_discarded()) continue;  // a malformed frame exists only on the stream
            events.push_back(record);
        }
        out["events"] = events;
        if (more) out["next_cursor"] = events.back()["id"];
        reply(response, out);
    }

    // Streams an operation's events as their time comes, from the reader's cursor on. The stream
    // function holds both the state and the operation, since it runs after this handler has
    // returned.
    void operationStream(const LoopbackRequest& request, LoopbackResponse& response, const std::shared_ptr<State>& self,
                         const std::shared_ptr<Operation>& op) {
        const auto cursor = readInteger(request.header("Last-Event-ID")).value_or(0);
        // Picked up by dispatch(), which returns it as the time to wait before the answer goes
        // out.
        firstByteDelay = op->firstByte;
        // The fault answers with the JSON of a poll instead, so the reader meets the wrong content
        // type on a successful status.
        if (op->notAStream) return pollOperation(request, response, *op);
        response.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
        response.stream = [self, op, cursor](StreamSink& sink) {
            std::size_t index = 0;
            std::size_t sentHere = 0;
            json first;
            {
                // Passes over the leading events the reader already has and stops at the first
                // newer one. The position in the list counts from there on, not the ids, so
                // repeated and stale events are still sent.
                std::lock_guard lock(self->mutex);
                while (index < op->events.size() && op->events[index].id <= cursor) ++index;
                first = op->info(Clock::now());
            }
            // The present state comes first, so a reader that reconnects knows where the operation
            // stands before any further event.
            if (!sink.write(frame(std::nullopt, "snapshot", json{{"operation", first}}.dump()))) return;
            auto lastWrite = Clock::now();
            for (;;) {
                std::vector<OperationEvent> due;
                bool final = false;
                json finalInfo;
                bool drop = false;
                milliseconds wait{50};  // at most: a cancel is noticed within it
                {
                    std::lock_guard lock(self->mutex);
                    const auto now = Clock::now();
                    const auto elapsed = op->elapsed(now);
                    // The list is in order of time, so the first event that is not due ends the
                    // round.
                    while (index < op->events.size() && op->events[index].at <= elapsed) {
                        due.push_back(op->events[index++]);
                        ++sentHere;
                        // Counts the events of this connection. With a drop after 2, the second
                        // event still goes out and then the connection breaks; the flag lets the
                        // next connection run to the end.
                        if (op->dropAfter >= 0 && !op->dropped && static_cast<int>(sentHere) >= op->dropAfter) {
                            op->dropped = true;
                            drop = true;
                            break;
                        }
                    }
                    // Being over is not enough: all events must have been taken as well, or the
                    // closing frames would overtake the last ones.
                    final = !drop && op->isFinal(now) && index >= op->events.size();
                    if (final) finalInfo = op->info(now);
                    // A cancelled operation stops the clock, so its remaining events never come
                    // due and the condition above might never hold. The stream therefore ends on
                    // the cancel itself, after the events due before it.
                    if (op->cancelledAt) final = true, finalInfo = op->info(now);
                    if (index < op->events.size()) {
                        // Sleeps until the next event, but for at least 1 ms, so the loop does not
                        // spin, and for no more than 50. An event 400 ms away is met after several
                        // short waits.
                        wait = std::clamp(op->events[index].at - elapsed, milliseconds(1), milliseconds(50));
                    }
                }
                // Events due together go out in one write.
                std::string batch;
                for (const auto& event : due) batch += frame(event.id, event.kind, event.data);
                if (!batch.empty()) {
                    if (!sink.write(batch)) return;
                    lastWrite = Clock::now();
                }
                // After the write, so the reader has received those events when the connection
                // breaks and can resume from the last id.
                if (drop) return sink.abort();
                if (final) {
                    // The strictest reading: "caught_up" comes only once the operation is over, right after a
                    // snapshot of its final state on the same connection.
                    if (!sink.write(frame(std::nullopt, "snapshot", json{{"operation", finalInfo}}.dump()))) return;
                    sink.write(frame(std::nullopt, "caught_up", "{}"));
                    return;
                }
                // A comment now and then finds a reader that has gone.
                if (Clock::now() - lastWrite > std::chrono::seconds(5)) {
                    if (!sink.write(":\n")) return;
                    lastWrite = Clock::now();
                }
                if (!sink.pause(wait)) return;
            }
        };
    }

    void cancelOperation(LoopbackResponse& response, Operation& op) {
        // An operation that is already over keeps its outcome and time, so a late or repeated
        // cancel changes nothing and just reports the final state.
        if (!op.isFinal(Clock::now())) op.cancelledAt = Clock::now();
        reply(response, op.info(Clock::now()));
    }

    // ---- chat sessions ----

    json sessionRecord(const ChatSession& session) const {
        json out = session.record;
        // Counted at each reading and not stored, so it cannot drift from the message list.
        out["message_count"] = session.messages.size();
        return out;
    }

    json messageRecord(const json& message) const {
        // An answer in a chat stores only the id of its operation. Its text, outcome, sources and
        // files are filled in here at every read, so a message read halfway through shows the text
        // sent up to then. Messages with content of their own are returned unchanged.
        json out = message;
        if (message.contains("operation_id")) {
            auto it = operations.find(message["operation_id"]);
            if (it != operations.end()) {
                const auto now = Clock::now();
                const Operation& op = *it->second;
                out["content"] = json::array({{{"type", "text"}, {"text", op.textSoFar(now)}}});
                const json info = op.info(now);
                // Missing while the answer is still running, which lets a client tell an
                // unfinished message from a finished one.
                if (op.isFinal(now)) out["outcome"] = info["execution"];
                if (info.contains("stop_reason")) out["stop_reason"] = info["stop_reason"];
                out["sources"] = op.sources;
                for (const auto& file : op.files) {
                    out["content"].push_back({{"type", "file"},
                                              {"file_id", file["file_id"]},
                                              {"name", file["name"]},
                                              {"mime", file["mime"]},
                                              {"size", file["size"]}});
                }
            }
        }
        return out;
    }

    // A file an answer of the session made: its script's text, repeated or cut to the size the answer declared.
    void madeFile(LoopbackResponse& response, const ChatSession& session, const std::string& fileID) const {
        for (const json& message : session.messages) {
            if (!message.contains("operation_id")) continue;
            auto it = operations.find(message["operation_id"]);
            if (it == operations.end()) continue;
            const Operation& op = *it->second;
            for (const json& file : op.files) {
                if (file["file_id"] != fileID) continue;
                const auto size = file["size"].get<std::size_t>();
                std::string text = op.fileTexts.count(fileID) ? op.fileTexts.at(fileID) : std::string();
                // A file without a scripted text gets a short one. It must not stay empty, or the
                // loop that repeats it up to the size would never end.
                if (text.empty()) text = "# " + file["name"].get<std::string>() + "\n\nMade by the local backend.\n";
                std::string body;
                while (body.size() < size) body += text;
                // The loop overshoots by up to one copy and this trims it: a size of 10 with the
                // text "abcd" gives 12 bytes, cut to "abcdabcdab". A size of 0 gives an empty
                // body.
                body.resize(size);
                response.status = 200;
                response.setHeader("Content-Type", file["mime"].get<std::string>());
                response.body = std::move(body);
                return;
            }
        }
        refuse(response, 404, "file_not_found");
    }

    bool busy(const ChatSession& session) const {
        // A chat is busy while any of its answers is still running, a regenerated one included, as
        // its message then names the new operation. A session whose answer never ends stays busy
        // until a cancel.
        for (const auto& message : session.messages) {
            if (!message.contains("operation_id")) continue;
            auto it = operations.find(message["operation_id"]);
            if (it != operations.end() && !it->second->isFinal(Clock::now())) return true;
        }
        return false;
    }

    void createSession(const LoopbackRequest& request, LoopbackResponse& response) {
        const json body = parseBody(request);
        if (!body.is_object() || !body.contains("model") || !body.contains("device_id") || !body.contains("feature") ||
            !body.contains("search")) {
            return refuse(response, 400, "invalid_request");
        }
        ChatSession session;
        const std::string now = nowText();
        session.record = {{"id", next("ses-")},          {"revision", 1},
                          {"feature", body["feature"]},  {"created_on_device", body["device_id"]},
                          {"last_model", body["model"]}, {"search", body["search"]},
                          {"archived", false},           {"file_count", 0},
                          {"created_at", now},           {"updated_at", now}};
        // Copied only when sent. A missing title matters: turn() then names the chat after its
        // first question.
        for (const char* key : {"title", "system"}) {
            if (body.contains(key)) session.record[key] = body[key];
        }
        if (body.contains("context") && body["context"].is_object()) {
            const std::string text = body["context"].value("text", "");
            // The context's text is not kept in the record, only its title and size.
            session.record["context"] = {
                {"title", body["context"].value("title", "")}, {"chars", text.size()}, {"bytes", text.size()}};
        }
        const std::string id = session.record["id"];
        sessions[id] = session;
        sessionOrder.push_back(id);
        // Announced in the same locked step as the store, so a client that reacts to the event
        // finds the chat in the list.
        publish(personEvents, personHead, "session.created", {{"session_id", id}, {"revision", 1}}, false);
        reply(response, sessionRecord(sessions[id]), 201);
    }

    // A chat as another device made it: its id.
    std::string madeChat(const std::string& title) {
        // Shared by the recordings chat, canvas pages and the runs by hand. The record has no
        // "last_model", so a first turn that names no model falls back to the built-in default in
        // turn().
        ChatSession session;
        const std::string now = nowText();
        session.record = {{"id", next("ses-")}, {"revision", 1},      {"feature", "chat"}, {"title", title},
                          {"search", false},    {"archived", false},  {"file_count", 0},   {"created_at", now},
                          {"updated_at", now},  {"last_turn_at", now}};
        const std::string id = session.record["id"];
        sessions[id] = session;
        sessionOrder.push_back(id);
        publish(personEvents, personHead, "session.created", {{"session_id", id}, {"revision", 1}}, false);
        return id;
    }

    void listSessions(const LoopbackRequest& request, LoopbackResponse& response) {
        const auto archived = param(request, "archived");
        // Without the parameter only chats that are not deleted are listed; deleted and live ones
        // never come in one list. A missing "archived", by contrast, leaves both kinds in.
        const bool deleted = param(request, "deleted") == "true";
        json all = json::array();
        // From the back, so the newest chat comes first. The order is by creation, and a later
        // turn does not move a chat up.
        for (auto it = sessionOrder.rbegin(); it != sessionOrder.rend(); ++it) {
            const ChatSession& session = sessions.at(*it);
            if (session.deleted != deleted) continue;
            if (archived && session.record["archived"].get<bool>() != (*archived == "true")) continue;
            all.push_back(sessionRecord(session));
        }
        paged(request, response, all);
    }

    // ---- the library's side of the service's recordings ----

    // The recordings service renamed or deleted `held`: the library's row takes the title, or goes to Recently
    // deleted for its 30 days.
    void followInLibrary(const LoopbackRequest& request, const std::vector<std::string>& parts,
                         const LocalBackendRecordings::Held& held) {
        if (parts.size() == 4 && request.method == "DELETE") {
            library.recordingDeleted(held.id, held.title, held.seconds);
        } else if (parts.size() == 5 && parts[4] == "title" && request.method == "PUT") {
            // Read again after the change, so the library takes the title the service really
            // stored and not the one in the request.
            const std::optional<LocalBackendRecordings::Held> now = recordings.held(held.id);
            if (!now) return;
            library.recordingRenamed(held.id, now->title);
        } else {
            return;
        }
        libraryChanged("recording");
    }

    // ---- the library's side of chats ----

    void libraryChanged(const std::string& what) {
        // Two events for one change, as both kinds are part of what clients listen to on the
        // account stream. Callers change the library first, so a client that reloads on the event
        // sees the new state.
        publish(accountEvents, accountHead, "lifecycle.updated", {{"kind", what}}, true);
        publish(accountEvents, accountHead, "library.item_changed", {{"kind", what}}, true);
    }

    void touch(ChatSession& session) {
        // Every change of a chat goes through here. Raising the revision is what makes another
        // client's save, based on the older one, fail with a conflict.
        session.record["revision"] = session.record["revision"].get<std::int64_t>() + 1;
        session.record["updated_at"] = nowText();
        publish(personEvents, personHead, "session.updated",
                {{"session_id", session.record["id"]}, {"revision", session.record["revision"]}}, false);
    }

    // DELETE "api/v1/chats/<id>" moves the chat to Recently deleted; its impact says until when it can come back.
    void chatLibraryRoute(const LoopbackRequest& request, LoopbackResponse& response,
                          const std::vector<std::string>& parts) {
        // The route checks that the chat exists before calling this, so at() does not throw.
        ChatSession& session = sessions.at(parts[3]);
        if (parts.size() == 5 && request.method == "GET")
            return reply(response, LocalBackendLibrary::chatImpact(library.now() + std::chrono::hours(24 * 30)));
        if (parts.size() == 4 && request.method == "DELETE") {
            if (session.deleted) return refuse(response, 404, "not_found");
            session.deleted = true;
            // Stamped with the library's clock, which tests can move ahead; restoreSession()
            // measures the 30 days on the same clock.
            session.record["deleted_at"] = formatRFC3339(library.now(), 3);
            touch(session);
            libraryChanged("chat");
            return reply(response, {{"deleted", true}});
        }
        refuse(response, 404, "not_found");
    }

    void updateSession(const LoopbackRequest& request, LoopbackResponse& response, ChatSession& session) {
        const json body = parseBody(request);
        if (!body.is_object() || !body.contains("expected_revision") || !body["expected_revision"].is_number_integer())
            return refuse(response, 422, "invalid_request");
        if (session.deleted) return refuse(response, 404, "not_found");
        // The client states which revision it edited. If the chat is at 5 and the request expects
        // 4, someone else changed it in between, and nothing is written.
        if (body["expected_revision"] != session.record["revision"]) return refuse(response, 409, "revision_conflict");
        if (body.contains("title")) session.record["title"] = body["title"];
        if (body.contains("archived")) session.record["archived"] = body["archived"];
        if (body.contains("search")) session.record["search"] = body["search"];
        touch(session);
        reply(response, sessionRecord(session));
    }

    void deleteSession(const LoopbackRequest& request, LoopbackResponse& response, const std::string& id) {
        ChatSession& session = sessions.at(id);
        if (param(request, "permanently") == "true") {
            // The id leaves the map and the order list together, or the next listing would fail on
            // a chat that is gone. The reference taken above is not valid after this.
            sessions.erase(id);
            std::erase(sessionOrder, id);
            libraryChanged("chat");
            response.status = 204;
            return;
        }
        session.deleted = true;
        session.record["deleted_at"] = formatRFC3339(library.now(), 3);
        touch(session);
        response.status = 204;
    }

    void restoreSession(LoopbackResponse& response, ChatSession& session) {
        if (!session.deleted) return refuse(response, 409, "not_deleted");
        const auto deletedAt = tryParseRFC3339(session.record.value("deleted_at", ""));
        // The window ends at exactly 720 hours: a restore at that moment is refused. A deletion
        // time that cannot be read does not block the restore.
        if (deletedAt && library.now() >= *deletedAt + std::chrono::hours(24 * 30))
            return refuse(response, 410, "restore_expired");
        session.deleted = false;
        session.record.erase("deleted_at");
        touch(session);
        libraryChanged("chat");
        reply(response, sessionRecord(session));
    }

    void messages(const LoopbackRequest& request, LoopbackResponse& response, const ChatSession& session) {
        json all = json::array();
        for (const auto& message : session.messages) all.push_back(messageRecord(message));
        paged(request, response, all);
        // paged() has already written the page as text, so it is parsed again to add the chat's
        // revision. A refused page is left as it is.
        if (response.status == 200) {
            json page = json::parse(response.body);
            page["revision"] = session.record["revision"];
            reply(response, page);
        }
    }

    // A turn or a regeneration: checks the expected revision, starts an operation and answers at once.
    void turn(const LoopbackRequest& request, LoopbackResponse& response, ChatSession& session,
              const std::optional<std::string>& regenerating) {
        const json body = parseBody(request);
        if (!body.is_object() || !body.contains("expected_revision") ||
            !body["expected_revision"].is_number_integer() || !body.contains("device_id") ||
            (!regenerating && (!body.contains("text") || !body["text"].is_string()))) {
            return refuse(response, 400, "invalid_request");
        }
        const std::int64_t revision = session.record["revision"];
        // The present revision is sent back with the conflict, so the client can catch up and try
        // again.
        if (body["expected_revision"] != revision) {
            return refuse(response, 409, "session_revision_conflict", {{"revision", revision}});
        }
        // Marked as retryable after one second, because the running answer ends by itself; checked
        // before anything is added, so a refused turn leaves no message behind.
        if (busy(session)) return refuse(response, 409, "session_busy", nullptr, 1.0, true);
        // The model is the one asked for, else the chat's last one, else the built-in default. The
        // result becomes the chat's last model further down.
        const std::string modelID = body.value("model", session.record.value("last_model", std::string("local-swift")));
        if (!model(modelID)) return refuse(response, 400, "model_hidden");
        std::string question;
        // Used only when regenerating, where no message is added. In the other branch push_back()
        // may move the list, and this iterator must not be touched after that.
        auto answered = session.messages.end();  // the answer a regeneration makes again
        if (regenerating) {
            // The id names the question whose answer is made again (the app's form), or that answer itself.
            answered = std::find_if(session.messages.begin(), session.messages.end(),
                                    [&](const json& m) { return m["id"] == *regenerating; });
            // Given the id of a question, the search goes on to the first assistant message behind
            // it; given an answer's id, that answer is taken as it is.
            if (answered != session.messages.end() && (*answered)["role"] == "user") {
                answered = std::find_if(std::next(answered), session.messages.end(),
                                        [](const json& m) { return m["role"] == "assistant"; });
            }
            if (answered == session.messages.end() || (*answered)["role"] != "assistant") {
                return refuse(response, 404, "not_found");
            }
            // Runs up to the answer and keeps the last user message met, which is the question
            // this answer belongs to.
            for (auto it = session.messages.begin(); it != answered; ++it) {
                if ((*it)["role"] == "user") question = (*it)["content"][0].value("text", "");
            }
        } else {
            question = body["text"];
            // The sequence is worked out before the message is added, so the first one in an empty
            // chat gets 1.
            session.messages.push_back({{"id", next("msg-")},
                                        {"role", "user"},
                                        {"sequence", session.messages.size() + 1},
                                        {"content", json::array({{{"type", "text"}, {"text", question}}})},
                                        {"device_id", body["device_id"]},
                                        {"created_at", nowText()}});
        }
        auto op = makeOperation(question, modelID);
        std::string messageID;
        if (regenerating) {
            (*answered)["operation_id"] = op->id;
            // A regenerated answer keeps its message id and place and only points to a new
            // operation, so its old text is gone from the next read on.
            messageID = (*answered)["id"];
        } else {
            messageID = next("msg-");
            session.messages.push_back({{"id", messageID},
                                        {"role", "assistant"},
                                        {"sequence", session.messages.size() + 1},
                                        {"model", modelID},
                                        {"operation_id", op->id},
                                        {"created_at", nowText()}});
        }
        // Ties the operation to the chat, which also keeps it out of the activity list.
        op->sessionID = session.record["id"];
        op->messageID = messageID;
        // One step for the whole turn, though it adds two messages. The client's next request must
        // expect this revision.
        session.record["revision"] = revision + 1;
        session.record["last_model"] = modelID;
        session.record["last_turn_at"] = nowText();
        session.record["updated_at"] = nowText();
        // Only a chat without a title gets one, from the first 60 bytes of the question, so a name
        // the person gave is not overwritten.
        if (!session.record.contains("title")) session.record["title"] = question.substr(0, 60);
        publish(personEvents, personHead, "session.updated",
                {{"session_id", session.record["id"]}, {"revision", revision + 1}}, false);
        // Always "queued", whatever the clock says by now; the client learns about progress from
        // the operation itself.
        json answer = {{"session", sessionRecord(session)},
                       {"operation", {{"id", op->id}, {"execution", "queued"}, {"funding", "reserved"}}},
                       {"message_id", messageID},
                       {"search", body.value("search", false)},
                       {"compacting", false}};
        if (body.contains("tools")) answer["tools"] = body["tools"];
        reply(response, answer, 201);
    }

    // ---- dispatch ----

    // Answers one request; returns how long to wait before the answer goes out (a slow first byte).
    milliseconds dispatch(const LoopbackRequest& request, LoopbackResponse& response,
                          const std::shared_ptr<State>& self) {
        // Held for the whole answer, so handlers see and change the state as one step and need no
        // locks of their own. It is released on return, before the wait and before any stream
        // runs.
        std::unique_lock lock(mutex);
        // Reset for each request, or the delay of an earlier one would slow down this answer.
        firstByteDelay = milliseconds(0);
        answer(request, response, self);
        return firstByteDelay;
    }

    // The authorization page (which signs the person in) and every route for runs by hand take only a request
    // that carries the run's key ("key" in the query): another user's program on this computer reaches the port
    // as well as the person's browser does.
    bool keyMissing(const LoopbackRequest& request) const {
        static constexpr std::string_view kPage = "/auth/device/";
        const bool page = (request.method == "GET" || request.method == "HEAD") && request.path.starts_with(kPage);
        if (!page && !request.path.starts_with("/local/")) return false;
        // A page takes its own hand-off's key only: the address a browser was started with, which other users
        // may read in the list of processes, opens no other hand-off.
        const std::string expected = page ? pageKey(request.path.substr(kPage.size())) : runKey;
        const std::string given = param(request, "key").value_or("");
        // Adds up all differences and does not stop at the first, so the time taken does not tell
        // how many characters were right. A different length counts as a difference by itself; for
        // "ab" against "abc" the loop finds none, but the result is already 1.
        unsigned differs = given.size() != expected.size() ? 1 : 0;
        for (std::size_t i = 0; i < given.size() && i < expected.size(); ++i)
            differs |= static_cast<unsigned>(given[i] ^ expected[i]);
        return differs != 0;
    }

    std::string pageKey(const std::string& handoff) const {
        // An HMAC of the hand-off id under the run's key, so each page has its own key and none of
        // them gives away the run's. It covers the exact characters, so the id has to be in lower
        // case, as it is in the page's path.
        return base64URLEncode(crypto::hmacSHA256(toBytes(runKey), toBytes(handoff)));
    }

    void answer(const LoopbackRequest& request, LoopbackResponse& response, const std::shared_ptr<State>& self) {
        if (keyMissing(request)) return refuse(response, 403, "local_backend_key_required");
        // Before the idempotency check, and a scripted fault is not stored under the key. A client
        // that repeats the request with the same key after a scripted 503 therefore gets the real
        // answer.
        if (injected(request, response)) return;
        const auto key = request.header("Idempotency-Key");
        // What has to be equal for a repeat to count as the same request: the method, the path and
        // the body.
        const std::string fingerprint = request.method + " " + request.path + "\n" + request.body;
        if (key && request.method != "GET") {
            auto it = idempotent.find(*key);
            if (it != idempotent.end()) {
                if (it->second.request == fingerprint) {
                    // The stored answer goes out again and the handler does not run, so a repeated
                    // turn adds no second message.
                    response = it->second.response;
                    return;
                }
                // One key for two different requests is a mistake of the client, so it is noted
                // for the test and answered with a 500 that is not stored.
                violation("Idempotency-Key " + *key + " reused with another request: " + request.method + " " +
                          request.path);
                response.status = 500;
                response.body = "local backend: this Idempotency-Key was used before with another request";
                return;
            }
        }
        route(request, response, self);
        // Refusals below 500 are stored too and repeat as they were. Server errors are not, so
        // they can be retried, nor are streams, whose body is a function that belongs to one
        // connection.
        if (key && request.method != "GET" && response.status < 500 && !response.stream) {
            idempotent[*key] = {fingerprint, response};
        }
    }

    // GET and PUT "api/v1/guidance", POST "api/v1/guidance/reset": a PUT or reset naming an older generation is
    // refused with "guidance_reset_conflict"; a reset starts a new generation with nothing marked.
    // GET and PATCH "/api/v1/settings": a PATCH names the revision it was made against; a stale one is refused with
    // "settings_revision_conflict" (the newest revision in the detail), a taken one bumps the revision and tells
    // the account's event stream "settings.changed".
    void settingsRoute(const LoopbackRequest& request, LoopbackResponse& response) {
        if (!deviceOf(request)) return refuse(response, 401, "not_authenticated", {{"reason", "signed_out"}});
        if (request.method == "GET") return reply(response, settings);
        if (request.method != "PATCH") return refuse(response, 405, "method_not_allowed");
        const json body = parseBody(request);
        if (!body.is_object() || !body.contains("expected_revision") || !body["expected_revision"].is_number_integer())
            return refuse(response, 400, "invalid_request");
        if (body["expected_revision"] != settings["revision"])
            return refuse(response, 409, "settings_revision_conflict", {{"revision", settings["revision"]}});
        // Changes are made on a copy. If a later field turns out to be invalid, the return leaves
        // the settings, their revision and the event stream untouched.
        json next = settings;
        if (body.contains("models")) {
            if (!body["models"].is_object()) return refuse(response, 400, "invalid_request");
            for (const auto& [purpose, choice] : body["models"].items()) {
                // Null takes the choice for this purpose away, a text sets it, and purposes that
                // are not named keep what they had.
                if (choice.is_null()) {
                    next["models"].erase(purpose);
                } else if (choice.is_string()) {
                    // The chosen id stands for the resolved model and the display name too;
                    // nothing is looked up.
                    next["models"][purpose] = {{"choice", choice}, {"resolved", choice}, {"display_name", choice}};
                } else {
                    return refuse(response, 400, "invalid_request");
                }
            }
        }
        if (body.contains("time_saved")) {
            const json& saved = body["time_saved"];
            if (!saved.is_object() || !saved.contains("estimates") || !saved["estimates"].is_object())
                return refuse(response, 400, "invalid_request");
            for (const auto& [kind, seconds] : saved["estimates"].items()) {
                if (!seconds.is_number_integer() || seconds.get<std::int64_t>() < 0)
                    return refuse(response, 400, "invalid_request");
                next["time_saved"]["estimates"][kind] = seconds;
            }
            // The estimates have a revision of their own, which rises only when they are sent,
            // while the one for all settings rises with every save.
            next["time_saved"]["revision"] = next["time_saved"]["revision"].get<std::int64_t>() + 1;
        }
        // Raised also by a PATCH that changes nothing, so every accepted save makes older copies
        // stale.
        next["revision"] = settings["revision"].get<std::int64_t>() + 1;
        settings = std::move(next);
        publish(accountEvents, accountHead, "settings.changed", {{"revision", settings["revision"]}}, true);
        return reply(response, settings);
    }

    void guidanceRoute(const LoopbackRequest& request, LoopbackResponse& response) {
        if (!deviceOf(request)) return refuse(response, 401, "not_authenticated", {{"reason", "signed_out"}});
        if (request.method == "GET" && request.path == "/api/v1/guidance") return reply(response, guidance);
        const json body = parseBody(request);
        if (!body.is_object() || !body.contains("generation") || !body["generation"].is_number_integer())
            return refuse(response, 400, "invalid_request");
        // The generation changes only with a reset. Marks collected before it are thus refused and
        // cannot bring back tips that the reset cleared.
        if (body["generation"] != guidance["generation"]) return refuse(response, 409, "guidance_reset_conflict");
        if (request.method == "POST" && request.path == "/api/v1/guidance/reset") {
            // A whole new object, so "last_shown_at" goes as well.
            guidance = {{"generation", guidance["generation"].get<std::int64_t>() + 1},
                        {"used", json::array()},
                        {"shown", json::array()},
                        {"dismissed", json::array()}};
            return reply(response, guidance);
        }
        if (request.method != "PUT" || request.path != "/api/v1/guidance") return refuse(response, 404, "not_found");
        for (const char* set : {"used", "shown", "dismissed"}) {
            if (!body.contains(set) || !body[set].is_array()) return refuse(response, 400, "invalid_request");
            guidance[set] = body[set];
        }
        if (body.contains("last_shown_at")) guidance["last_shown_at"] = body["last_shown_at"];
        return reply(response, guidance);
    }

    // A reply of the recordings service: a JSON body, none, or an event stream.
    static void send(LoopbackResponse& response, LocalBackendRecordings::Reply answer) {
        // Looked at before the body, as a stream answer carries its content in the function.
        if (answer.stream) {
            response.status = answer.status;
            response.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
            // Moved and not copied, since the reply is not used again after this.
            response.stream = std::move(answer.stream);
        } else if (answer.body.is_string()) {  // a page, as a proxy in between answers
            response.status = answer.status;
            response.headers = {{"Content-Type", "text/html"}};
            response.body = answer.body.get<std::string>();
        } else if (answer.body.is_null()) {
            // Only the status is set; the response gets no JSON body, not even "null".
            response.status = answer.status;
        } else {
            reply(response, answer.body, answer.status);
        }
    }

    // Goes through the routes from top to bottom and the first match answers, so the order counts:
    // exact paths stand before the services that claim whole groups, and everything under "/v1"
    // comes after the check for a platform token. Each group checks its own sign-in, because the
    // error form differs.
    void route(const LoopbackRequest& request, LoopbackResponse& response, const std::shared_ptr<State>& self) {
        const auto& m = request.method;
        const auto& p = request.path;
        const auto parts = segments(p);

        // The account backend.
        if (m == "POST" && p == "/api/v1/auth/device/start") return deviceStart(request, response);
        if (m == "POST" && p == "/api/v1/auth/device/redeem") return deviceRedeem(request, response);
        if (m == "GET" && parts.size() == 3 && parts[0] == "auth" && parts[1] == "device")
            return authorizationPage(parts[2], response);
        // HEAD of the page: whether it would take its key (403 when not), signing nobody in.
        if (m == "HEAD" && parts.size() == 3 && parts[0] == "auth" && parts[1] == "device") {
            response.status = 204;
            return;
        }
        if (m == "GET" && p == "/api/v1/session") return session(request, response);
        if (m == "POST" && p == "/api/v1/session/platform-token") return platformToken(request, response);
        if (m == "POST" && p == "/api/v1/session/sign-out") return signOut(request, response);
        if (m == "GET" && p == "/api/v1/events") return accountStream(request, response, self);
        if (m == "GET" && p == "/api/v1/action-library") return reply(response, replies.at("action-library"));
        if (m == "POST" && p == "/api/auth/device/start") return serviceDeviceStart(request, response);
        if (m == "POST" && p == "/api/auth/device/redeem") return serviceDeviceRedeem(request, response);
        if (m == "POST" && p == "/api/auth/logout") return serviceLogout(request, response);
        // Only chats this fixture holds are taken here; with an unknown id the request moves on to
        // the library's own handling of chats.
        if (parts.size() >= 4 && parts[0] == "api" && parts[1] == "v1" && parts[2] == "chats" &&
            sessions.count(parts[3]) > 0 && (parts.size() == 4 || parts[4] == "deletion-impact")) {
            if (!deviceOf(request)) return refuse(response, 401, "not_authenticated", {{"reason", "signed_out"}});
            return chatLibraryRoute(request, response, parts);
        }
        // Ahead of the general library route, because creating from a page needs madeChat() and
        // may return a file instead of JSON.
        if (library.servesCanvasPage(request, parts)) {
            if (!deviceOf(request)) return refuse(response, 401, "not_authenticated", {{"reason", "signed_out"}});
            LocalBackendLibrary::Reply answer =
                library.handleCanvasPage(request, parts, [this](const std::string& title) { return madeChat(title); });
            if (answer.file) {
                response.status = answer.status;
                response.headers = {{"Content-Type", answer.file->first}};
                response.body = std::move(answer.file->second);
            } else {
                reply(response, answer.body, answer.status);
            }
            // Announced after the reply is written but under the same lock, so no other request
            // can see the canvas before its event is in the log.
            if (answer.created) {
                publish(accountEvents, accountHead, "canvas.created", {{"canvas_id", *answer.created}}, true);
                libraryChanged("canvas");
            }
            return;
        }
        if (LocalBackendActivity::serves(parts)) {
            if (!deviceOf(request)) return refuse(response, 401, "not_authenticated", {{"reason", "signed_out"}});
            return activityRoute(request, response, parts);
        }
        if (m == "POST" && p == "/local/activity/job") {
            // For runs by hand: a job on the service, as another part of the account started it.
            json job = parseBody(request);
            if (!job.is_object()) return refuse(response, 400, "invalid_request");
            // Goes through the same path as the fixture's own jobs, so it is announced on the
            // account stream when it changed.
            putJob(job);
            return reply(response, {{"ok", true}});
        }
        // A recording the recordings service holds is one recording, the library's row of it too: the service
        // answers its title and its deletion, and the library follows.
        const bool serviceRecording = parts.size() >= 4 && parts[0] == "api" && parts[1] == "v1" &&
                                      parts[2] == "recordings" && recordings.held(parts[3]).has_value();
        // For a recording the service holds, the request falls through to the recordings route
        // below, which carries a rename or deletion over to the library.
        if (!serviceRecording && library.serves(request, parts)) {
            if (!deviceOf(request)) return refuse(response, 401, "not_authenticated", {{"reason", "signed_out"}});
            const LocalBackendLibrary::Reply answer = library.handle(request, parts);
            if (answer.body.is_null()) {
                response.status = answer.status;
            } else {
                reply(response, answer.body, answer.status);
            }
            if (answer.changed) {
                // What kind of item changed: "library/<kind>/<id>", or the kind's own route.
                const std::string& top = parts[2];
                // For "/api/v1/library/<kind>/<id>" the kind is in the path. The other routes give
                // it by their plural name, so "chats" becomes "chat", and what is left is a
                // recording.
                libraryChanged(top == "library"    ? (parts.size() > 3 ? parts[3] : "")
                               : top == "chats"    ? "chat"
                               : top == "canvases" ? "canvas"
                                                   : "recording");
            }
            return;
        }
        if (m == "POST" && parts.size() == 2 && parts[0] == "local" && parts[1] == "chat") {
            // For runs by hand: a chat as another device made it, with a title and `messages` messages (none
            // unless asked), questions and answers in turn, each answer `answer_bytes` of Markdown (2,000
            // unless asked) citing 20 sources.
            const auto count = readInteger(param(request, "messages")).value_or(0);
            const auto bytes = readInteger(param(request, "answer_bytes")).value_or(2000);
            // Upper bounds keep a typing error in a run by hand from filling the memory.
            if (count < 0 || count > 100'000 || bytes < 0 || bytes > 10'000'000)
                return refuse(response, 400, "invalid_request");
            const std::string id = madeChat(param(request, "title").value_or("Chat"));
            ChatSession& session = sessions[id];
            const std::string now = nowText();
            for (std::int64_t i = 0; i < count; ++i) {
                json message = {{"id", next("msg-")}, {"sequence", i + 1}, {"created_at", now}};
                // Even positions are questions and odd ones answers: 4 messages give questions 0
                // and 1, each with an answer behind it. An odd count ends with an unanswered
                // question.
                if (i % 2 == 0) {
                    message["role"] = "user";
                    message["content"] = json::array(
                        {{{"type", "text"},
                          {"text", "Question " + std::to_string(i / 2) + ": what changed in the figures?"}}});
                } else {
                    message["role"] = "assistant";
                    message["model"] = "local-swift";
                    // The answer is stored as finished content without an operation id, so
                    // messageRecord() returns it as it stands and the chat never counts as busy.
                    message["content"] = json::array(
                        {{{"type", "text"}, {"text", sampleAnswerMarkdown(i, static_cast<std::size_t>(bytes), 20)}}});
                    message["sources"] = longAnswerSources();
                    message["outcome"] = "succeeded";
                }
                session.messages.push_back(std::move(message));
            }
            return reply(response, sessionRecord(session), 201);
        }
        if (m == "POST" && p == "/local/library/deleted") {
            // For runs by hand: `count` canvases in Recently deleted.
            const auto count = readInteger(param(request, "count")).value_or(1);
            if (count < 0 || count > 100'000) return refuse(response, 400, "invalid_request");
            library.addDeleted(static_cast<int>(count));
            libraryChanged("canvas");
            return reply(response, {{"added", count}});
        }
        if (m == "POST" && p == "/local/recordings") {
            // For runs by hand: a finished recording on the service and in the library with a transcript of
            // `passages` passages (5,000 unless asked: four hours).
            const auto passages = readInteger(param(request, "passages")).value_or(5000);
            if (passages < 0 || passages > 1'000'000) return refuse(response, 400, "invalid_request");
            const std::string title = param(request, "title").value_or("Quarterly planning");
            const auto made = recordings.addTranscribed(title, static_cast<int>(passages));
            // Stored under the service's id, so that a later rename or deletion at the service
            // finds this row.
            library.addRecording(made.id, title, made.seconds);
            libraryChanged("recording");
            return reply(response, {{"id", made.id}, {"duration_seconds", made.seconds}}, 201);
        }
        if (m == "POST" && p == "/local/recordings/delivered") {
            // For the bench's stored recordings: a recording made on a computer and delivered from it, as the
            // service keeps it once done (LocalBackendRecordings::addDelivered), and its row in the library.
            const json body = parseBody(request);
            const auto made = recordings.addDelivered(body);
            if (!made) return refuse(response, 400, "invalid_request");
            // The title and the time are read from the body only after addDelivered() has accepted
            // it.
            library.addRecording(made->id, body["title"].get<std::string>(), made->seconds,
                                 parseRFC3339(body["recorded_at"].get<std::string>()));
            libraryChanged("recording");
            return reply(response, {{"id", made->id}, {"duration_seconds", made->seconds}}, 201);
        }
        if (m == "POST" && parts.size() == 3 && parts[0] == "local" && parts[1] == "library" && parts[2] == "advance") {
            const auto days = readInteger(param(request, "days")).value_or(30);
            // Moves the library's clock and not the real one, so the 30 days of Recently deleted
            // can pass at once.
            library.advance(std::chrono::hours(24 * days));
            return reply(response, {{"now", formatRFC3339(library.now(), 3)}});
        }
        if (LocalBackendNativeWork::serves(parts)) {
            // What the service offers is no secret: the recordings service asks for it before any sign-in.
            const bool open = m == "GET" && p == "/api/v1/capabilities";
            if (!open && !deviceOf(request))
                return refuse(response, 401, "not_authenticated", {{"reason", "signed_out"}});
            LocalBackendNativeWork::Reply answer = nativeWork.handle(m, parts, parseBody(request));
            // The activity list names the device that runs a folder question.
            if (m == "POST" && parts.size() == 5 && parts[4] == "claim" && answer.body.is_object() &&
                answer.body.contains("data") && answer.body["data"].is_object() &&
                answer.body["data"].contains("job_id"))
                if (auto device = deviceOf(request)) claimedBy[answer.body["data"]["job_id"]] = device->value("id", "");
            // A page's question is named in the activity list by its text.
            if (m == "POST" && parts.size() == 5 && parts[4] == "questions" && answer.status == 201)
                questionTitles[answer.body["data"]["question"]["id"]] = parseBody(request)["question"];
            // One account and one capabilities reply serve folder work and the recordings service alike.
            if (m == "GET" && parts.size() == 3 && answer.status == 200 && answer.body.is_object()) {
                if (parts[2] == "me") {
                    // The service's account fields are merged in first, so accountReply() gets the
                    // combined reply to work on.
                    answer.body.update(recordings.accountKeys());
                    answer.body = recordings.accountReply(std::move(answer.body));
                }
                if (parts[2] == "capabilities") answer.body.update(LocalBackendRecordings::capabilityKeys());
            }
            // Set on its own first, since an answer without a body skips reply(), which would
            // otherwise set it.
            response.status = answer.status;
            if (!answer.body.is_null()) reply(response, answer.body, answer.status);
            firstByteDelay = answer.delay;
            return;
        }
        if (LocalBackendHome::serves(request, parts)) {
            if (!deviceOf(request)) return reply(response, {{"detail", {{"code", "not_authenticated"}}}}, 401);
            // A scripted answer comes before the normal handling, but after the sign-in check, so
            // a script does not open the route to a signed-out device.
            if (auto answer = recordings.scripted(request, parts)) return send(response, std::move(*answer));
            auto answer = home.handle(request, parts);
            return reply(response, answer.body, answer.status);
        }
        if (LocalBackendAssistant::serves(parts)) {
            if (!deviceOf(request)) return reply(response, {{"detail", {{"code", "not_authenticated"}}}}, 401);
            if (auto answer = recordings.scripted(request, parts)) return send(response, std::move(*answer));
            return send(response, assistant.handle(request, parts));
        }
        if (LocalBackendRecordings::serves(parts)) {
            if (!deviceOf(request)) return reply(response, {{"detail", {{"code", "not_authenticated"}}}}, 401);
            // Taken before the request is handled, because after a deletion the service may no
            // longer give the title and length that the library's row needs.
            const std::optional<LocalBackendRecordings::Held> before =
                serviceRecording ? recordings.held(parts[3]) : std::nullopt;
            LocalBackendRecordings::Reply answer = recordings.handle(request, parts);
            // Only after a success; a refused rename or deletion must not change the library.
            if (before && answer.status >= 200 && answer.status < 300) followInLibrary(request, parts, *before);
            // Sent before the clock header is added, because filling in the response replaces all
            // its headers.
            send(response, std::move(answer));
            // The service's clock, which live lanes learn their offset from.
            response.setHeader("x-server-time-ms",
                               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::system_clock::now().time_since_epoch())
                                                  .count()));
            return;
        }
        if (parts.size() >= 3 && parts[0] == "api" && parts[1] == "v2" && parts[2] == "actions") {
            if (!deviceOf(request)) return refuse(response, 401, "not_authenticated", {{"reason", "signed_out"}});
            // The handler gets only the segments after "api/v2/actions", so the list itself is an
            // empty path to it.
            auto [status, body] =
                actions.handle(m, {parts.begin() + 3, parts.end()}, parseBody(request), param(request, "place"));
            if (body.is_null()) {
                response.status = status;
            } else {
                reply(response, body, status);
            }
            // Reading and failed changes are not announced, so a client that reloads on the event
            // does not set off another one by its own GET.
            if (status < 300 && m != "GET")
                publish(accountEvents, accountHead, "actions.changed", json::object(), true);
            return;
        }

        // The fixture's own hand: another device changes an action.
        if (m == "POST" && parts.size() == 4 && parts[0] == "local" && parts[1] == "actions" && parts[3] == "change") {
            auto changed = actions.changeElsewhere(parts[2]);
            if (!changed) return refuse(response, 404, "action_not_found");
            publish(accountEvents, accountHead, "actions.changed", json::object(), true);
            return reply(response, *changed);
        }
        if (p == "/api/v1/guidance" || p == "/api/v1/guidance/reset") return guidanceRoute(request, response);
        if (p == "/api/v1/settings") return settingsRoute(request, response);
        // The fixture's own hand: another device saves the settings (the next stale save meets a conflict).
        if (m == "POST" && p == "/local/settings/change") {
            // Only the revision changes. That is enough to make the copy another client holds
            // stale.
            settings["revision"] = settings["revision"].get<std::int64_t>() + 1;
            publish(accountEvents, accountHead, "settings.changed", {{"revision", settings["revision"]}}, true);
            return reply(response, settings);
        }
        // The fixture's own hand, for runs by hand: another device of the person signs in, as signInDevice() does;
        // its token reaches the account's routes as that device ("?id=" names it, "dev-2" unless asked).
        if (m == "POST" && p == "/local/devices") {
            const std::string token = "dev_" + randomToken(24);
            deviceTokenList.push_back(token);
            // Stored the same way as a redeemed sign-in, so the routes see no difference between
            // the two.
            devicesByToken[token] =
                json{{"platform", "linux"}, {"id", param(request, "id").value_or("dev-2")}, {"name", "test"}};
            return reply(response, {{"device_token", token}}, 201);
        }
        // The fixture's own hand, for runs by hand: every device's session ends, as endSessions() does.
        if (m == "POST" && p == "/local/sessions/end") {
            // Clearing the maps is all it takes: the next request with any old token is refused.
            // Streams already open checked their token at the start and go on.
            devicesByToken.clear();
            platformTokens.clear();
            return reply(response, json::object());
        }
        // Asked once more at the end, for scripted paths that none of the services above claims.
        if (auto answer = recordings.scripted(request, parts)) {
            if (!deviceOf(request)) return reply(response, {{"detail", {{"code", "not_authenticated"}}}}, 401);
            return send(response, std::move(*answer));
        }

        // The empty check comes first, as a path without segments has no first one to look at.
        if (parts.empty() || parts[0] != "v1") {
            response.status = 404;
            response.headers = {{"Content-Type", "application/json"}};
            response.body = R"({"error":{"code":"not_found"}})";
            return;
        }

        // The platform: every call carries a live platform token.
        if (!platformAuthorized(request)) return refuse(response, 401, "auth_required");
        if (m == "GET" && p == "/v1/me/events") return personStream(request, response, self);
        if (m == "GET" && p == "/v1/me/access") {
            json access = replies.at("access");
            fill(access, {{"USER_ID", "user-local"}, {"VALID_UNTIL", nowText(std::chrono::seconds(3600))}});
            return reply(response, access);
        }
        if (m == "GET" && parts.size() == 4 && parts[1] == "accounts" && parts[3] == "wallet") {
            // Only the account named in the access reply has a wallet, so a client that mixes up
            // its account id gets a 404.
            const std::string known = replies.at("access").value("account_id", "");
            if (parts[2] != known) return refuse(response, 404, "not_found");
            return reply(response, replies.at("wallet"));
        }
        if (m == "GET" && p == "/v1/models") return paged(request, response, filteredModels(request));
        if (m == "PUT" && parts.size() == 4 && parts[1] == "models" && parts[3] == "visibility") {
            const json body = parseBody(request);
            if (!model(parts[2])) return refuse(response, 404, "not_found");
            if (!body.is_object() || body.size() != 1 || !body.contains("hidden") || !body["hidden"].is_boolean())
                return refuse(response, 400, "invalid_request");
            // Changes the loaded models themselves, so later lists and lookups show the new value
            // for the rest of the run.
            for (auto& entry : replies.at("models")) {
                if (entry["id"] == parts[2]) entry["hidden"] = body["hidden"];
            }
            publish(personEvents, personHead, "models.changed", {{"model", parts[2]}, {"hidden", body["hidden"]}},
                    false);
            response.status = 204;
            return;
        }
        if (m == "GET" && p == "/v1/devices") return paged(request, response, replies.at("devices"));
        if (m == "POST" && p == "/v1/devices") {
            const json body = parseBody(request);
            if (!body.is_object() || !body.contains("id") || !body.contains("name") || !body.contains("platform"))
                return refuse(response, 400, "invalid_request");
            // Echoes the device with two fresh times. The list of devices comes from the reply
            // file and does not grow.
            return reply(response, {{"id", body["id"]},
                                    {"platform", body["platform"]},
                                    {"name", body["name"]},
                                    {"created_at", nowText()},
                                    {"last_seen_at", nowText()}});
        }
        if (m == "GET" && p == "/v1/ai/tool-prices")
            return reply(response, {{"research_eur_per_thousand", {{"pro", "100"}, {"ultra", "300"}}},
                                    {"research_input_chars", 15000}});
        if (m == "POST" && p == "/v1/ai/operations") return createOperation(request, response);
        if (parts.size() >= 4 && parts[1] == "ai" && parts[2] == "operations") {
            // The pointer keeps the operation alive while it is answered, and the stream takes its
            // own share of it.
            auto op = operation(parts[3]);
            if (!op) return refuse(response, 404, "not_found");
            if (m == "GET" && parts.size() == 4) return pollOperation(request, response, *op);
            if (m == "GET" && parts.size() == 5 && parts[4] == "events")
                return operationStream(request, response, self, op);
            if (m == "POST" && parts.size() == 5 && parts[4] == "cancel") return cancelOperation(response, *op);
        }
        if (parts.size() >= 3 && parts[1] == "chat" && parts[2] == "sessions") {
            if (parts.size() == 3 && m == "POST") return createSession(request, response);
            if (parts.size() == 3 && m == "GET") return listSessions(request, response);
            auto it = sessions.find(parts[3]);
            if (it == sessions.end()) return refuse(response, 404, "not_found");
            // A reference into the map, so handlers change the stored chat directly.
            // deleteSession() gets the id instead, because it may remove the entry.
            ChatSession& session = it->second;
            if (parts.size() == 4 && m == "GET") return reply(response, sessionRecord(session));
            if (parts.size() == 4 && m == "PATCH") return updateSession(request, response, session);
            if (parts.size() == 4 && m == "DELETE") return deleteSession(request, response, parts[3]);
            if (parts.size() == 5 && parts[4] == "restore" && m == "POST") return restoreSession(response, session);
            if (parts.size() == 5 && parts[4] == "messages" && m == "GET") return messages(request, response, session);
            if (parts.size() == 5 && parts[4] == "turns" && m == "POST")
                return turn(request, response, session, std::nullopt);
            // The sixth segment is the message to answer again: in
            // "/v1/chat/sessions/ses-1/turns/msg-2/regenerate" it is "msg-2".
            if (parts.size() == 7 && parts[4] == "turns" && parts[6] == "regenerate" && m == "POST")
                return turn(request, response, session, parts[5]);
            if (parts.size() == 6 && parts[4] == "files" && m == "GET") return madeFile(response, session, parts[5]);
        }
        // Also reached by known paths with a method they do not take, which therefore answer 404
        // and not 405.
        refuse(response, 404, "not_found");
    }
};

// ---- LocalBackend ----

LocalBackend::LocalBackend(Options options) : state_(std::make_shared<State>(std::move(options))) {
    // The server is part of the state and keeps this handler. Holding the state by a shared
    // pointer here would make the two own each other, and neither would be freed.
    std::weak_ptr<State> weak = state_;
    state_->server.fallback([weak](const LoopbackRequest& request, LoopbackResponse& response) {
        auto self = weak.lock();
        if (!self) {
            response.status = 503;
            return;
        }
        try {
            // The wait runs on the server's own clock, outside the lock, and ends early when the server stops.
            const auto until = Clock::now() + self->dispatch(request, response, self);
            while (Clock::now() < until && !self->stopping) std::this_thread::sleep_for(milliseconds(5));
        } catch (const std::exception& e) {
            // The lock taken in dispatch() was released while the exception passed through it, so
            // locking again here does not block.
            std::lock_guard lock(self->mutex);
            self->violation(request.method + " " + request.path + " broke the local backend: " + e.what());
            // Throws away whatever the handler had filled in before it failed, so no half-made
            // answer or stream goes out with the 500.
            response = {};
            response.status = 500;
            response.body = "local backend: " + std::string(e.what());
        }
    });
}

LocalBackend::LocalBackend() : LocalBackend(Options{}) {}

// Stops the server before the last share of the state is given up, so no request is being served
// on an object that is going away.
LocalBackend::~LocalBackend() { stop(); }

void LocalBackend::start() {
    // Reset, so that waits work again when the backend is started after a stop.
    state_->stopping = false;
    state_->server.start(state_->options.port);
}

void LocalBackend::stop() {
    // Set before the server is stopped, so a wait for a slow first byte, which checks it every 5
    // ms, ends soon and does not hold up the stop.
    state_->stopping = true;
    state_->server.stop();
}

int LocalBackend::port() const { return state_->server.port(); }

std::string LocalBackend::origin() const { return state_->origin(); }

const std::string& LocalBackend::key() const { return state_->runKey; }

// For a test or tool that plays the browser: it needs this value as "key" in the query to open a
// hand-off's page. Pass the id in lower case, as the page's address has it.
std::string LocalBackend::pageKey(const std::string& handoff) const { return state_->pageKey(handoff); }

namespace {

// Writes `text` to `path`, a file made afresh that only this user may read: one this user's earlier run left is
// replaced; a link or another user's file there is refused with std::runtime_error (`what` names the contents).
void writePrivateFile(const std::string& path, std::string_view text, const std::string& what) {
    struct stat found {};
    // lstat looks at the entry itself, so a symbolic link is seen as a link and refused, and not
    // judged by the file it leads to.
    if (::lstat(path.c_str(), &found) == 0) {
        if (!S_ISREG(found.st_mode) || found.st_uid != ::geteuid())
            throw std::runtime_error(path + " is not a file of yours; the " + what + " is not written there");
        ::unlink(path.c_str());
    }
    // O_EXCL makes the open fail if anything has appeared at the path since the check, so the text
    // goes only into a file this call has made.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("the " + what + " cannot be written to " + path + ": " + std::strerror(errno));
    // The mode given to open is reduced by the process's umask; this sets it to exactly 0600,
    // before any of the text is written.
    bool written = ::fchmod(fd, 0600) == 0;
    // A write may take only a part, so the loop goes on from where the last one ended. An
    // interrupted call is repeated; any other failure, or a write of nothing, ends the loop and is
    // reported below.
    for (std::size_t at = 0; written && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) at += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!written) throw std::runtime_error("the " + what + " cannot be written to " + path);
}

// Whether a header, query item or JSON field of that name carries a secret: a token, a key, a verifier, a
// password, credentials or a cookie.
bool namesASecret(std::string_view name) {
    const std::string lower = text::asciiLowercased(name);
    for (const char* word : {"token", "secret", "verifier", "password", "authorization", "cookie"}) {
        // Matches anywhere in the name, so "device_token" and "Set-Cookie" are both covered.
        if (lower.find(word) != std::string::npos) return true;
    }
    // "key" is matched only as the whole name or the last word. "Idempotency-Key" and "api_key"
    // count, "keyboard" does not.
    return lower == "key" || lower.ends_with("_key") || lower.ends_with("-key");
}

constexpr std::string_view kRedacted = "<redacted>";

// A secret header's value: its scheme ("Bearer") kept, the rest redacted.
std::string redactedField(std::string_view value) {
    const std::size_t space = value.find(' ');
    if (space == std::string_view::npos) return std::string(kRedacted);
    // "Bearer abc" becomes "Bearer <redacted>", so the log still shows which scheme was used. A
    // value without a space is replaced whole.
    return std::string(value.substr(0, space + 1)) + std::string(kRedacted);
}

// The raw query with the values of secret items redacted.
std::string redactedQuery(std::string_view query) {
    std::string kept;
    while (!query.empty()) {
        // find() gives npos for the last item, and the smaller value turns that into the end of
        // the text. The minimum below does the same when no "&" is left to skip.
        const std::size_t amp = std::min(query.find('&'), query.size());
        const std::string_view item = query.substr(0, amp);
        query.remove_prefix(std::min(amp + 1, query.size()));
        if (!kept.empty()) kept += '&';
        const std::size_t equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        // The name is judged in its decoded form, so "%6Bey=1" is recognized as "key", but it is
        // written to the log the way it was sent. A name that cannot be decoded is judged as it
        // stands.
        const std::string decoded = percentDecode(name).value_or(std::string(name));
        // An item without "=" has no value to hide. "a=1&key=xyz" comes out as
        // "a=1&key=<redacted>".
        if (equals == std::string_view::npos || !namesASecret(decoded)) {
            kept += item;
        } else {
            kept += std::string(name) + "=" + std::string(kRedacted);
        }
    }
    return kept;
}

// A JSON body with the values of secret fields redacted, at any depth.
void redactFields(json& value) {
    if (value.is_array()) {
        for (json& item : value) redactFields(item);
        return;
    }
    if (!value.is_object()) return;
    for (auto& [name, field] : value.items()) {
        if (namesASecret(name)) {
            // Replaces the whole value, also an object or a list, so nothing below a secret name
            // is kept.
            field = kRedacted;
        } else {
            redactFields(field);
        }
    }
}

}  // namespace

void LocalBackend::writeKey(const std::string& path) const { writePrivateFile(path, state_->runKey, "key"); }

void LocalBackend::writeLog(const std::string& path) const {
    std::string lines;
    for (const LoopbackRequest& request : requests()) {
        json headers = json::array();
        for (const auto& [name, value] : request.headers)
            headers.push_back({name, namesASecret(name) ? redactedField(value) : value});
        json body = request.body;
        // Only an object or a list is redacted field by field and written again. Any other body,
        // plain text for example, stays the text it was.
        if (json parsed = json::parse(request.body, nullptr, false); !parsed.is_discarded() && parsed.is_structured()) {
            redactFields(parsed);
            body = parsed.dump();
        }
        // One compact JSON object per line. Requests can contain bytes that are not UTF-8, on
        // which dump() throws by default; the replace handler puts a substitute character there
        // and the log still gets written.
        lines += json{
            {"method", request.method},
            {"path", request.path},
            {"query", redactedQuery(request.query)},
            {"headers", headers},
            {"body",
             body}}.dump(-1, ' ', false, json::error_handler_t::replace);
        lines += "\n";
    }
    writePrivateFile(path, lines, "log");
}

std::optional<std::string> LocalBackend::keyFile(int port) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Without a runtime folder there is no agreed place for the key, so the caller has to choose
    // one. The port in the name keeps backends running side by side apart: port 8080 gives
    // "orvan-local-backend-8080.key".
    if (runtime == nullptr || *runtime == '\0') return std::nullopt;
    return std::string(runtime) + "/orvan-local-backend-" + std::to_string(port) + ".key";
}

std::string LocalBackend::url(std::string_view path) const { return state_->server.url(path); }

LoopbackServer& LocalBackend::server() { return state_->server; }

std::string LocalBackend::defaultRepliesFolder() { return std::string(ORVAN_LOCAL_BACKEND_FOLDER) + "/replies"; }

std::string LocalBackend::scriptsFolder() { return std::string(ORVAN_LOCAL_BACKEND_FOLDER) + "/scripts"; }

nlohmann::json LocalBackend::readScript(const std::string& path) { return readJSONFile(path); }

// Checks the script first, outside the lock, and collects the faults in a local map. A script
// refused by these checks throws before anything is replaced, so the one in use stays in force.
void LocalBackend::useScript(const nlohmann::json& script) {
    if (!script.is_object()) throw std::invalid_argument("a script is a JSON object");
    std::map<std::string, std::vector<Fault>> faults;
    if (script.contains("answers")) {
        if (!script["answers"].is_array()) throw std::invalid_argument("\"answers\" is a list");
        for (const auto& answer : script["answers"]) {
            if (!answer.is_object()) throw std::invalid_argument("each answer is an object");
            for (const char* key : {"question", "model"}) {
                if (answer.contains(key) && !answer[key].is_string())
                    throw std::invalid_argument(std::string("an answer's \"") + key + "\" is a text");
            }
            for (const char* key : {"deltas", "tool_steps", "sources", "files"}) {
                if (answer.contains(key) && !answer[key].is_array())
                    throw std::invalid_argument(std::string("an answer's \"") + key + "\" is a list");
            }
            // The texts are checked here because the handlers read them later without checking,
            // where a wrong type would surface as a 500 in the middle of a test.
            for (const auto& delta : answer.value("deltas", json::array())) {
                if (!delta.is_object() || !delta.contains("text") || !delta["text"].is_string())
                    throw std::invalid_argument("each delta is an object with a \"text\"");
            }
            if (answer.contains("fault") && !answer["fault"].is_object())
                throw std::invalid_argument("an answer's \"fault\" is an object");
        }
    }
    if (script.contains("faults")) {
        if (!script["faults"].is_object()) throw std::invalid_argument("\"faults\" maps \"METHOD /path\" to a list");
        for (const auto& [route, list] : script["faults"].items()) {
            if (!list.is_array()) throw std::invalid_argument("faults of " + route + " are a list");
            // Kept in the order of the list, which is the order injected() uses them up in.
            for (const auto& fault : list) faults[route].push_back(readFault(fault));
        }
    }
    if (script.contains("folder_questions")) {
        if (!script["folder_questions"].is_array()) throw std::invalid_argument("\"folder_questions\" is a list");
        for (const auto& plan : script["folder_questions"])
            if (!plan.is_object()) throw std::invalid_argument("each folder question is a work plan object");
    }
    // From here on everything is replaced in one step, so no request sees the new answers with the
    // old faults.
    std::lock_guard lock(state_->mutex);
    state_->recordings.useScript(script);
    state_->assistant.useScript(script);
    state_->home.useScript(script);
    state_->script = script;
    state_->faults = std::move(faults);
    // Queued anew with every call: using the same script twice leaves two jobs for each question,
    // while answers and faults are replaced.
    for (const auto& plan : script.value("folder_questions", json::array())) state_->queueQuestion(plan);
}

std::string LocalBackend::sessionReply(const SessionFacts& facts) {
    json out = readJSONFile(defaultRepliesFolder() + "/session.json");
    // Static and built from the facts alone, so a test can make the same session reply without a
    // running backend. sessionJSON() uses it for the live route.
    fill(out, {{"USER_ID", "u-" + facts.subject},
               {"EMAIL", facts.email},
               {"ISSUER", facts.issuer},
               {"SUBJECT", facts.subject},
               {"DEVICE_ID", facts.deviceID.value_or("")},
               {"DEVICE_PLATFORM", "macos"},
               {"API", facts.api}});
    // Without a device id the whole "device" object is left out. An empty id is still an id and
    // keeps it.
    if (!facts.deviceID) out.erase("device");
    return out.dump();
}

void LocalBackend::expireNativeAuthorizations() {
    std::lock_guard lock(state_->mutex);
    state_->recordings.expireNativeAuthorizations();
}

// The record is made under the lock and returned by value, so the test can read it while requests
// go on. The other record calls work the same way.
nlohmann::json LocalBackend::recordingsRecord() const {
    std::lock_guard lock(state_->mutex);
    return state_->recordings.record();
}

nlohmann::json LocalBackend::homeRecord() const {
    std::lock_guard lock(state_->mutex);
    return state_->home.record();
}

// Changes the service's state without a request from the client, as if another device had done it,
// so a test can check how the client catches up.
void LocalBackend::completeHomeItemElsewhere(std::size_t index) {
    std::lock_guard lock(state_->mutex);
    state_->recordings.completeHomeItemElsewhere(index);
}

void LocalBackend::resetHomeGuidanceElsewhere() {
    std::lock_guard lock(state_->mutex);
    state_->home.resetGuidanceElsewhere();
}

nlohmann::json LocalBackend::assistantRecord() const {
    std::lock_guard lock(state_->mutex);
    return state_->assistant.record();
}

std::optional<std::string> LocalBackend::serviceRecordingFor(const std::string& localID) const {
    std::lock_guard lock(state_->mutex);
    return state_->recordings.recordingFor(localID);
}

bool LocalBackend::waitForTranscripts(double timeoutSeconds) const {
    LocalTranscriber* transcriber = nullptr;
    {
        // Locked only to get the transcriber. Waiting with the lock held would block every
        // request, including those the transcripts may depend on.
        std::lock_guard lock(state_->mutex);
        transcriber = &state_->recordings.transcriber();
    }
    return transcriber->waitUntilIdle(timeoutSeconds);
}

std::vector<LoopbackRequest> LocalBackend::requests() const { return state_->server.requests(); }

std::size_t LocalBackend::requestsTo(std::string_view method, std::string_view path) const {
    std::size_t n = 0;
    // Each comparison adds 0 or 1. The path has to match exactly, without "*" and without a query.
    for (const auto& request : requests()) n += request.method == method && request.path == path;
    return n;
}

std::vector<std::string> LocalBackend::violations() const {
    std::lock_guard lock(state_->mutex);
    return state_->violations;
}

std::vector<std::string> LocalBackend::deviceTokens() const {
    std::lock_guard lock(state_->mutex);
    // Includes tokens whose session has ended, so a test can look for any token ever issued, in a
    // log for example.
    return state_->deviceTokenList;
}

// Signs a device in without the hand-off. The returned token works on every route that asks for a
// device until a sign-out or endSessions().
std::string LocalBackend::signInDevice(const std::string& deviceID) {
    std::lock_guard lock(state_->mutex);
    const std::string token = "dev_" + randomToken(24);
    state_->deviceTokenList.push_back(token);
    state_->devicesByToken[token] = json{{"platform", "linux"}, {"id", deviceID}, {"name", "test"}};
    return token;
}

void LocalBackend::endSessions() {
    std::lock_guard lock(state_->mutex);
    // Hand-offs in progress are kept, so a sign-in that has already begun can still be completed
    // afterwards.
    state_->devicesByToken.clear();
    state_->platformTokens.clear();
}

void LocalBackend::advanceLibraryClock(std::chrono::seconds by) {
    std::lock_guard lock(state_->mutex);
    // Only the library's clock moves. Platform tokens and operations run on the steady clock and
    // do not notice.
    state_->library.advance(by);
}

nlohmann::json LocalBackend::libraryRecord() const {
    std::lock_guard lock(state_->mutex);
    return state_->library.record();
}

void LocalBackend::expirePlatformTokens() {
    std::lock_guard lock(state_->mutex);
    // The tokens stay known but are refused from now on, as the check needs an expiry later than
    // the present. Device sessions stay live, so a client can fetch a new token at once.
    for (auto& [token, expiry] : state_->platformTokens) expiry = Clock::now();
}

void LocalBackend::publishAccountEvent(const std::string& kind, const nlohmann::json& data) {
    std::lock_guard lock(state_->mutex);
    // Wrapped with its kind and cursor, as all account events are; the event is also kept for
    // readers that connect later with an older cursor.
    state_->publish(state_->accountEvents, state_->accountHead, kind, data, true);
}

bool LocalBackend::changeActionElsewhere(const std::string& id) {
    std::lock_guard lock(state_->mutex);
    // Nothing is published for an unknown id, so a false result also means that no client was told
    // anything.
    if (!state_->actions.changeElsewhere(id)) return false;
    state_->publish(state_->accountEvents, state_->accountHead, "actions.changed", json::object(), true);
    return true;
}

void LocalBackend::publishPersonEvent(const std::string& kind, const nlohmann::json& data) {
    std::lock_guard lock(state_->mutex);
    // Sent as the bare data without the wrapping of account events.
    state_->publish(state_->personEvents, state_->personHead, kind, data, false);
}

void LocalBackend::compactAccountEvents() {
    std::lock_guard lock(state_->mutex);
    // With the head at 12, a reader that returns with cursor 9 is told to resync, while one with
    // 12 carries on. The head itself stays, so the next event gets 13.
    state_->accountFloor = state_->accountHead;
    state_->accountEvents.clear();
}

std::size_t LocalBackend::operationCount() const {
    std::lock_guard lock(state_->mutex);
    // Counts every operation since the start, chat answers and cancelled ones included, because
    // none is ever removed.
    return state_->operations.size();
}

std::string LocalBackend::queueFolderQuestion(const nlohmann::json& plan) {
    std::lock_guard lock(state_->mutex);
    // Goes through the same call as scripted questions, so the job gets its title in the activity
    // list here too.
    return state_->queueQuestion(plan);
}

void LocalBackend::putActivityJob(const nlohmann::json& job) {
    std::lock_guard lock(state_->mutex);
    state_->putJob(job);
}

std::optional<nlohmann::json> LocalBackend::activityJob(const std::string& id) const {
    std::lock_guard lock(state_->mutex);
    // The job as last stored. Operations and folder questions are brought up to date only when a
    // client asks for the activity list, so a state read here can be older than theirs.
    return state_->activity.job(id);
}

void LocalBackend::holdFolderCompletions(bool hold) {
    std::lock_guard lock(state_->mutex);
    state_->nativeWork.holdCompletions(hold);
}

nlohmann::json LocalBackend::folderWork() const {
    std::lock_guard lock(state_->mutex);
    return state_->nativeWork.record();
}

}  // namespace orvan::testing
