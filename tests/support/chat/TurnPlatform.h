/*
 * Stands in for the account platform by turning each HTTPRequest into a status and body held in
 * memory. The builder functions return finished JSON or event-stream text, which a test registers
 * with a Platform under a route. Platform::answer() then records the request and looks its route
 * up, so replies must be registered before the request they serve arrives. Nothing is locked:
 * registering, answering and reading the records must not overlap across threads.
 */
#pragma once

// A fake account platform for the chat turn engine's tests: replies chosen by "METHOD path" (queued ones
// first, then a standing one, else 404), every call recorded with its query, JSON body and idempotency key,
// and builders of the platform's replies and of operation event-stream frames.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Bytes.h"
#include "base/Json.h"
#include "base/UUID.h"
#include "os/http/HTTPRecords.h"

namespace orvan::testing::turns {

using nlohmann::json;

inline const std::string kBase = "https://platform.example.com/";
inline const UUID kID = *UUID::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
// Holds kID's digits in lower case, since string comparison, unlike UUID parsing, is
// case-sensitive.
inline const std::string kKey = "orvan:chat:turn:6ba7b810-9dad-11d1-80b4-00c04fd430c8:";

// --- platform replies ---

inline std::string session(std::int64_t revision, bool fileCount = true) {
    json j{{"id", "s1"},        {"revision", revision}, {"search", false},
           {"archived", false}, {"message_count", 2},   {"updated_at", "2024-05-01T12:00:00Z"}};
    // When false, the key is absent altogether, not null.
    if (fileCount) j["file_count"] = 0;
    return j.dump();
}

inline std::string answer(const std::string& execution = "running", bool compacting = false,
                          std::int64_t revision = 5) {
    // The session text is parsed back so that it nests as an object; embedding the string itself
    // would give a quoted value.
    json j{{"session", json::parse(session(revision))},
           {"operation", {{"id", "op-1"}, {"execution", execution}}},
           {"message_id", "m9"},
           {"search", false},
           {"compacting", compacting},
           {"tools", {"web_search"}}};
    return j.dump();
}

inline std::string messages(std::int64_t revision) {
    return json{{"items", {{{"id", "m1"}, {"role", "user"}}, {{"id", "m2"}, {"role", "assistant"}}}},
                {"revision", revision}}
        .dump();
}

inline std::string refusal(const std::string& code, bool retryable = false, json detail = nullptr) {
    json error{{"code", code}, {"retryable", retryable}};
    if (!detail.is_null()) error["detail"] = std::move(detail);
    return json{{"error", error}}.dump();
}

// The payload is wrapped under a "data" key, and dump() escapes newlines, so it stays on one data
// line. delta(3, "Hi") gives id 3, event delta and data {"data":{"text":"Hi"}}; the blank line
// ends the frame.
inline std::string frame(std::int64_t id, const std::string& kind, json data) {
    return "id: " + std::to_string(id) + "\nevent: " + kind + "\ndata: " + json{{"data", data}}.dump() + "\n\n";
}
inline std::string delta(std::int64_t id, const std::string& text) { return frame(id, "delta", {{"text", text}}); }
// Unlike frame(), carries no id and puts "operation" at the top level.
inline std::string snapshot(const std::string& execution, const std::string& funding = "settled") {
    return "event: snapshot\ndata: " + json{{"operation", {{"execution", execution}, {"funding", funding}}}}.dump() +
           "\n\n";
}
inline const std::string kCaughtUp = "event: caught_up\ndata:\n\n";
// Must stay below kCaughtUp, which has to be initialised before it is read here.
inline const std::string kDone = snapshot("succeeded") + kCaughtUp;

// The platform: replies by "METHOD path", queued ones first, then a standing one.
class Platform {
public:
    void on(const std::string& route, int status, std::string body) { queued_[route].push_back({status, body}); }
    // A later call for the same route replaces the reply, whereas on() adds to a queue.
    void always(const std::string& route, int status, std::string body) { standing_[route] = {status, body}; }

    std::pair<Bytes, HTTPResponse> answer(const HTTPRequest& request) {
        // The URL must begin with kBase, as only its length is cut off. A GET of kBase +
        // "v1/x?limit=2" gives route "GET v1/x", without a leading slash, and query "limit=2".
        std::string path = request.url.substr(kBase.size());
        const std::string query = path.find('?') == std::string::npos ? "" : path.substr(path.find('?') + 1);
        path = path.substr(0, path.find('?'));
        const std::string route = request.method + " " + path;
        // The four records grow together, even for a 404, so one index describes one request. A
        // missing body is stored as null and a missing key as "".
        calls.push_back(route);
        queries.push_back(query);
        bodies.push_back(request.body.empty() ? json() : parseJson(request.body));
        keys.push_back(request.headers.value("Idempotency-Key").value_or(""));
        // The reply's body is copied once, into the bytes returned (a standing reply may be megabytes).
        HTTPResponse response;
        response.url = request.url;
        if (auto& queue = queued_[route]; !queue.empty()) {
            // Moved out first because pop_front() destroys the queue's element.
            const Reply reply = std::move(queue.front());
            queue.pop_front();
            response.status = reply.status;
            return {toBytes(reply.body), response};
        }
        if (auto found = standing_.find(route); found != standing_.end()) {
            response.status = found->second.status;
            return {toBytes(found->second.body), response};
        }
        response.status = 404;
        return {toBytes(refusal("not_found")), response};
    }

    std::vector<std::string> calls;
    std::vector<std::string> queries;
    std::vector<json> bodies;
    std::vector<std::string> keys;

private:
    struct Reply {
        int status;
        std::string body;
    };
    std::map<std::string, std::deque<Reply>> queued_;
    std::map<std::string, Reply> standing_;
};

}  // namespace orvan::testing::turns
