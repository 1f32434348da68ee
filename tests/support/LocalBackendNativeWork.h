#pragma once

// The local backend's side of folder work done on the person's computer: the account ("/api/v1/me") and the
// service's capabilities, the canvases and nodes a page attaches folders to (any UUID names one, as an open page
// would) with their announced sources, and the native-work interface ("/api/v1/native/work/…"): questions
// queued by a test or a script are claimed once, each under a lease token and attempt that every later call
// must carry; dispatches hand out a step's access, operations and attention reports are recorded, checkpoints
// build up the growing answer in order (sequence and offset checked, its state read back with the text's
// SHA-256), and a completion is taken once per job. A canvas page asks its own questions over the folders
// attached to its canvas ("canvases/<id>/questions") and reads their answers back, as often as it opens that
// canvas, and lists those folders ("canvases/<id>/sources"). Not thread-safe: the fixture calls it under its lock.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvan::testing {

class LocalBackendNativeWork {
public:
    static constexpr const char* kAccountID = "0b6f7c3e-2d4a-4c1e-9f5b-1a2b3c4d5e6f";

    struct Reply {
        int status = 200;
        nlohmann::json body;  // null: no body
        std::chrono::milliseconds delay{0};
    };

    // Whether this object answers the path (its segments, "api" first).
    static bool serves(const std::vector<std::string>& parts);
    Reply handle(const std::string& method, const std::vector<std::string>& parts, const nlohmann::json& body);

    // Queues a question for the next claim; returns its job id. `plan` is the work's plan as the page made it.
    std::string queue(nlohmann::json plan);
    // While held, a completion is neither taken nor answered until the caller gave up (as when the answer to it
    // is lost): what a crash between sending a result and hearing back looks like.
    void holdCompletions(bool hold) { holdCompletions_ = hold; }
    // Everything seen so far: {"sources": [...], "jobs": {job id: {...}}, "held_completions": n}.
    nlohmann::json record() const;

private:
    struct Job {
        std::string id;
        std::int64_t attempt = 1;
        std::string token;
        nlohmann::json plan;
        bool claimed = false;
        std::int64_t heartbeats = 0;
        nlohmann::json dispatches = nlohmann::json::array();
        nlohmann::json operations = nlohmann::json::array();
        nlohmann::json attention = nlohmann::json::array();
        nlohmann::json checkpoints = nlohmann::json::array();  // events taken, in order
        std::u32string text;                                   // the growing answer, in characters
        std::int64_t sequence = 0;
        nlohmann::json completions = nlohmann::json::array();  // bodies taken (one at most)
        std::int64_t refusedCompletions = 0;
        std::string canvas;    // the canvas whose page asked it, if one did
        std::string question;  // what that page asked
    };

    Reply work(const std::string& method, const std::string& job, const std::string& action,
               const nlohmann::json& body);
    Reply checkpoint(Job& job, const nlohmann::json& body);
    Reply question(const std::string& method, const std::vector<std::string>& parts, const nlohmann::json& body);
    static nlohmann::json questionState(const Job& job);
    nlohmann::json claim();

    std::deque<std::string> queue_;
    std::vector<std::string> asked_;  // the pages' questions, in the order they were asked
    std::map<std::string, Job> jobs_;
    nlohmann::json sources_ = nlohmann::json::array();
    bool holdCompletions_ = false;
    std::int64_t heldCompletions_ = 0;
    std::int64_t next_ = 1;
};

}  // namespace orvan::testing
