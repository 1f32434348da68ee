#pragma once

// The local backend's assistant area of the recordings service, with state: action templates (pages of 200 with
// "after", PUT with "expected_version", DELETE), a recording's chats (pages, creation with the proposed id,
// draft and title, deletion, the transcript attached), messages and action runs keyed by "operation_id" (a
// repeat answers with the first run), the lookup of an operation, run events with scripted snapshots, stopping,
// the model preferences, and the provider models and keys with visibility. Refusals carry {"detail": {"code"}}.
//
// The script's part: "assistant": {"run_snapshots": [{"status", "partial", "pause_ms"}] (what a run's events
// show before its end; default one "running" snapshot), "answer_pause_ms": n (how long a message or a run waits
// between taking the request and answering), "drop_replies": {"METHOD /api/v1/path": n} (the next n such
// requests are carried out and then their replies dropped; "*" stands for one segment)}.
//
// Not thread-safe: the fixture calls it under its lock; the streams it hands out hold copies only.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/LocalBackendRecordings.h"
#include "tests/support/LoopbackServer.h"

namespace orvan::testing {

class LocalBackendAssistant {
public:
    using Reply = LocalBackendRecordings::Reply;

    // The name of the template that the app's import dialog offers as the minutes choice.
    static constexpr const char* kMinutesTemplate = "Meeting minutes";

    LocalBackendAssistant();

    // Whether this object answers the path (its segments, "api" first).
    static bool serves(const std::vector<std::string>& parts);
    Reply handle(const LoopbackRequest& request, const std::vector<std::string>& parts);
    void useScript(const nlohmann::json& script);

    // What it holds: {"messages": {operation id: how many messages it made}, "texts": {text: how many of the
    // person's messages carry it}, "runs": n, "chats": n,
    // "templates": n, "keys": {id: {"provider", "label", "version", "secret_sha256"}}}.
    nlohmann::json record() const;

private:
    struct Chat {
        std::string id;  // upper case
        std::string recording;
        std::string title;
        std::string draft;
        std::string authorID;
        std::optional<std::string> model;
        bool attached = false;
        nlohmann::json messages = nlohmann::json::array();
        std::vector<std::string> runs;  // in order
    };
    struct Run {
        nlohmann::json value;  // as sent: id, status, kind, partial, charged_eur, error_code
        std::string chat;      // the chat of a chat run
        std::string recording;
        std::string templateID;
        std::string question;
    };

    Reply templates(const LoopbackRequest& request, const std::vector<std::string>& rest);
    Reply chats(const LoopbackRequest& request, const std::vector<std::string>& rest);
    Reply recordingRoute(const LoopbackRequest& request, const std::string& recording,
                         const std::vector<std::string>& rest);
    Reply runEvents(const std::string& id);
    Reply stop(const std::string& id);
    Reply preference(const LoopbackRequest& request, const std::string& purpose);
    Reply providers(const LoopbackRequest& request, const std::vector<std::string>& rest);
    // Starts a run for an operation id, or answers with the run it started before.
    Reply startRun(const std::string& operationID, Run run);
    // Ends a run: a chat run adds the answer to its chat, an action run leaves a result.
    void finish(Run& run, const std::string& status);
    nlohmann::json chatJSON(const Chat& chat) const;
    bool dropReply(const LoopbackRequest& request, const std::vector<std::string>& parts);

    std::vector<nlohmann::json> templates_;  // in creation order
    std::map<std::string, Chat> chats_;      // by upper-case id
    std::vector<std::string> chatOrder_;
    std::map<std::string, Run> runs_;                             // by upper-case id
    std::map<std::string, std::string> operations_;               // operation id -> run id
    std::map<std::string, int> messagesByOperation_;              // operation id -> messages made
    std::map<std::string, std::vector<nlohmann::json>> results_;  // recording -> results
    std::map<std::string, nlohmann::json> preferences_;           // purpose -> selection
    nlohmann::json models_;
    std::map<std::string, nlohmann::json> keys_;  // by upper-case id
    std::set<std::string> hidden_;                // "provider/model"
    std::map<std::string, std::string> secrets_;  // key id -> SHA-256 of its secret (never the secret)
    std::optional<std::string> costSource_ = std::string("tallwick_credit");
    nlohmann::json snapshots_;
    int answerPauseMs_ = 0;
    std::map<std::string, int> drops_;
};

}  // namespace orvan::testing
