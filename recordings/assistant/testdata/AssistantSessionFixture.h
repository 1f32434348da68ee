/*
 * Assembles a session whose requests are answered by route, with the standing replies set in the
 * constructor before anything is activated. The helpers build on one another: selected() calls
 * opened(), which calls activate() and then opens the recording, and run() drives the loop until a
 * task is done. A test changes a reply through service before the step that asks for it. The loop,
 * the session and the dates of the grants share one manual clock.
 */
#pragma once

// The session's tests: a session on a scripted assistant area and stream transport, a journal over a fresh
// store, a main loop on a manual clock, and standard replies for one recording with two chats (the user's
// own and another person's).

#include <gtest/gtest.h>

#include "base/Files.h"
#include "base/Json.h"
#include "base/async/RunLoop.h"
#include "os/crypto/Crypto.h"
#include "recordings/assistant/AssistantSession.h"
#include "recordings/assistant/testdata/ScriptedAssistantService.h"
#include "recordings/store/RecordingStore.h"
#include "tests/support/core/ScriptedStreamTransport.h"

namespace orvan::testing {

using Reply = ScriptedAssistantService::Reply;

// The trailing slash matters: a route is what remains of the URL after this many characters, so a
// GET of this address plus "me" becomes "GET me".
inline constexpr const char* kBase = "https://h.example/api/v1/";

inline std::string upper(const UUID& id) { return id.uppercase(); }

// Everything one session needs; tests that want several independent worlds make more of them.
struct SessionWorld {
    // Members are built from top to bottom and destroyed in reverse. The folder comes before the
    // store kept in it, and the clock, loop and service come before the session that uses them.
    TemporaryDirectory folder;
    Identity identity{"user-1", "workspace-1"};
    crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>(folder.path(), identity, key, false);
    ManualClock clock;
    RunLoop loop{clock};
    ScriptedAssistantService service{kBase};
    std::shared_ptr<ScriptedStreamTransport> streams = std::make_shared<ScriptedStreamTransport>();
    std::shared_ptr<AssistantSession> session =
        AssistantSession::create(ServiceClient("https://h.example", service.transport, std::nullopt, streams),
                                 {.clock = clock, .loop = loop.ref()});
    AssistantJournal journal{store};
    UUID recording = UUID::random();
    UUID chatID = UUID::random();
    UUID otherChat = UUID::random();
    int revoked = 0;

    // The ids already have their values here, which the replies need because they quote them in
    // routes and bodies.
    SessionWorld() {
        session->setOnAccessRevoked([this] { ++revoked; });
        standardReplies();
    }

    // Another user keeps the same workspace, so just the user half of the identity differs. The
    // standard account reply still names user-1.
    AccessGrant grant(std::string token_user = "user-1") {
        return AccessGrant::make(Identity{token_user, "workspace-1"}, clock.wallNow() - std::chrono::hours(1),
                                 clock.wallNow() + std::chrono::hours(1), true, std::nullopt, std::nullopt);
    }

    std::string rec() const { return "recordings/" + upper(recording); }
    std::string chatRoute(const UUID& id) const { return "GET chats/" + upper(id); }

    static std::string account(bool readOnly = false, bool chat = true, bool actions = true) {
        return writeJson({{"user_id", "user-1"},
                          {"workspace_id", "workspace-1"},
                          {"workspace_kind", "team"},
                          {"role", "member"},
                          {"read_only", readOnly},
                          {"features", {{"chat", chat}, {"actions", actions}}}});
    }
    // Without a partial text the field is missing from the JSON, not null.
    static std::string runJSON(const UUID& id, std::string status, std::string kind = "chat",
                               std::optional<std::string> partial = std::nullopt) {
        nlohmann::json run = {{"id", upper(id)}, {"status", status}, {"kind", kind}};
        if (partial) run["partial"] = *partial;
        return writeJson(run);
    }
    // The latest run is pasted in as raw JSON, so pass the result of runJSON or leave "null". The
    // draft goes between quotes without escaping and must be plain text.
    std::string chatJSON(const UUID& id, std::string draft = "", std::string latest = "null") const {
        return R"({"id":")" + upper(id) + R"(","title":"Chat","draft":")" + draft + R"(","latest_run":)" + latest +
               R"(,"messages":[{"id":")" + upper(UUID::random()) + R"(","role":"user","text":"first question"}]})";
    }

    // A later on() for the same route replaces the reply set here. A route with no reply at all is
    // answered with 404 and the code not_scripted.
    void standardReplies() {
        service.on("GET me", 200, account());
        service.on(
            "GET providers/models", 200,
            R"({"cost_source":"tallwick_credit","models":[{"provider":"openai","model":"gpt","hidden":false}]})");
        service.on("GET providers/credentials", 200, R"({"credentials":[]})");
        service.on("GET model-preferences/action", 200, "{}");
        service.on("GET model-preferences/chat", 200, "{}");
        service.on("GET " + rec() + "/chats", 200,
                   R"([{"id":")" + upper(chatID) + R"(","title":"Mine","author_id":"user-1"},{"id":")" +
                       upper(otherChat) + R"(","title":"Theirs","author_id":"user-2"}])");
        service.on("GET action-templates", 200, "[]");
        service.on("GET " + rec() + "/actions", 200, "[]");
        service.on(chatRoute(chatID), 200, chatJSON(chatID));
        service.on(chatRoute(otherChat), 200, chatJSON(otherChat));
    }

    template <class T>
    T run(Task<T> task) {
        return loop.runUntilDone(std::move(task));
    }
    // Waits until the journal's queue has run everything put on it so far (and their reports reached the loop).
    AssistantLocalState stored() { return run(journal.load(recording)); }

    void activate() { session->activate(grant(), "tok", journal); }
    void opened() {
        activate();
        run(session->open(recording));
    }
    // An empty id stands for the user's own chat, since a default argument cannot name the member
    // chatID. The chat is looked up in the session's list, so an id that is not listed selects
    // nothing.
    void selected(const UUID& id = UUID()) {
        opened();
        const UUID which = id == UUID() ? chatID : id;
        for (const AssistantThread& t : session->threads().get())
            if (t.id == which) run(session->select(t));
    }
};

// GoogleTest makes a new object for each test, so every test gets its own folder, ids and session
// and can use the members by name.
class SessionTest : public ::testing::Test, public SessionWorld {};

}  // namespace orvan::testing
