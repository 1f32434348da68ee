/*
 * Runs a real LibraryModel with its surroundings replaced by fakes that answer from fields and
 * record what was asked. Account requests go from the model's request option straight to the
 * fixture's backend routes, and an error thrown there reaches the model as it is. Platform chat
 * requests go through a real PlatformClient and a HandlerTransport to a second set of routes,
 * where errors become HTTP responses. A test sets routes and fields first, drives the model on the
 * fixture's loop with run(), then reads the records. The fakes do not signal their own changes.
 */
#pragma once

// Fakes for the library model's tests, views and snapshots: the account backend and the platform as routing
// tables that record every request, the chat window's list, the recordings of this machine, and a fixture
// that makes a LibraryModel over them with open scenes on a manual clock.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Text.h"
#include "base/URL.h"
#include "base/async/Spawn.h"
#include "core/service/HTTPTransport.h"
#include "core/service/OrvanAPIError.h"
#include "core/service/TokenProviders.h"
#include "tests/support/windows/SceneTesting.h"
#include "windows/library/LibraryModel.h"
#include "windows/scene/WindowModels.h"

namespace orvan::testing {

// One request as a route saw it.
struct SeenRequest {
    std::string method;
    std::string path;  // without the query
    std::vector<QueryItem> query;
    nlohmann::json body;  // null without one
    std::optional<std::string> key;
    std::vector<std::pair<std::string, std::string>> headers;

    // The first item of that name wins. A name present without a value gives "", so a test can
    // tell it from an absent one, which gives none.
    std::optional<std::string> queryValue(std::string_view name) const {
        for (const QueryItem& item : query) {
            if (item.name == name) return item.value.value_or("");
        }
        return std::nullopt;
    }
    // The key routes are looked up by. The query is not part of it, so two pages of one list reach
    // the same handler, which has to look at the query to tell them apart.
    std::string line() const { return method + " " + path; }
};

// Answers "METHOD path" by its handler: a JSON text, or a thrown error. Unrouted requests fail as not found.
struct FakeRoutes {
    using Handler = std::function<std::string(const SeenRequest&)>;
    std::map<std::string, Handler> routes;
    std::vector<SeenRequest> seen;

    // Setting a line again replaces its handler. A handler stays for every later request of that
    // line; it is not used up by the first.
    void on(const std::string& line, Handler handler) { routes[line] = std::move(handler); }
    void reply(const std::string& line, std::string body) {
        on(line, [body = std::move(body)](const SeenRequest&) { return body; });
    }
    void fail(const std::string& line, std::string code = "server_error", int status = 500) {
        on(line, [code, status](const SeenRequest&) -> std::string { throw OrvanAPIError(status, code, false); });
    }
    std::string answer(const SeenRequest& request) {
        // Recorded before the lookup, so requests that fail or have no route still show up in
        // lines() and of().
        seen.push_back(request);
        const auto it = routes.find(request.line());
        if (it == routes.end()) throw OrvanAPIError(404, "not_found", false);
        return it->second(request);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const SeenRequest& r : seen) out.push_back(r.line());
        return out;
    }
    std::vector<SeenRequest> of(const std::string& line) const {
        std::vector<SeenRequest> out;
        for (const SeenRequest& r : seen) {
            if (r.line() == line) out.push_back(r);
        }
        return out;
    }
};

// A transport that hands every request to one function (header-only: the snapshot programs use it too).
struct HandlerTransport final : HTTPTransport {
    // Must be set before the first send(): calling an empty std::function throws
    // std::bad_function_call.
    std::function<std::pair<Bytes, HTTPResponse>(const HTTPRequest&)> handler;
    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override { co_return handler(request); }
};

// The same token before and after invalidate(), so a retry after a refused token sends the same
// one again.
struct StaticTokens final : PlatformTokenProvider {
    Task<std::string> accessToken(double) override { co_return "token"; }
    Task<void> invalidate() override { co_return; }
};

// The platform's chat sessions routed by FakeRoutes ("GET v1/chat/sessions", ...).
struct FakePlatform {
    FakeRoutes routes;
    std::shared_ptr<HandlerTransport> transport = std::make_shared<HandlerTransport>();

    // The handler keeps this object's address, so a FakePlatform must stay where it was made and
    // outlive the chats it gives out.
    FakePlatform() {
        transport->handler = [this](const HTTPRequest& request) {
            const std::optional<URL> url = URL::parse(request.url);
            SeenRequest seen;
            seen.method = request.method;
            std::string path = url ? url->path() : request.url;
            // Drops the five characters of the base address's path: "/api/v1/chat/sessions" is
            // routed as "v1/chat/sessions". A path without that prefix keeps its leading slash.
            if (path.rfind("/api/", 0) == 0) path = path.substr(5);
            seen.path = path;
            if (url) seen.query = url->queryItems();
            seen.key = request.headers.value("Idempotency-Key");
            // A body that isn't JSON is seen as null, the same as no body.
            if (!request.body.empty()) seen.body = tryParseJson(request.body).value_or(nlohmann::json());
            HTTPResponse response;
            response.url = request.url;
            try {
                const std::string body = routes.answer(seen);
                response.status = 200;
                return std::make_pair(toBytes(body), response);
            } catch (const OrvanAPIError& error) {
                response.status = static_cast<int>(error.status());
                return std::make_pair(toBytes(nlohmann::json{{"error", {{"code", error.code()}}}}.dump()), response);
            }
        };
    }
    PlatformChat chat() const {
        // Each call makes a new client over the one shared transport, so the requests of every
        // chat land in the same routes.seen.
        return PlatformChat(
            PlatformClient(*URL::parse("https://platform.test/api/"), std::make_shared<StaticTokens>(), transport));
    }
};

// The platform JSON of one chat session.
inline nlohmann::json chatJSON(const std::string& id, const std::string& title, std::int64_t revision = 1,
                               const std::string& updated = "2026-12-19T10:00:00Z") {
    // Both times come from `updated`, so a session made here was last changed when it was created.
    return {{"id", id},           {"revision", revision},  {"title", title},        {"archived", false},
            {"message_count", 3}, {"created_at", updated}, {"updated_at", updated}, {"search", false}};
}

struct FakeLibraryChats final : LibraryChats {
    std::vector<ChatSessionInfo> list;
    FakePlatform* platformFake = nullptr;  // none: signed out of the platform
    int reloads = 0;
    std::vector<std::string> left;
    // Nothing in this fake signals it: after changing `list`, a test has to signal it itself for
    // observers to hear.
    Observable changed;

    std::vector<ChatSessionInfo> sessions() const override { return list; }
    Task<void> reload() override {
        // Only counts; the list stays as the test set it.
        ++reloads;
        co_return;
    }
    std::optional<PlatformChat> platform() const override {
        if (platformFake == nullptr) return std::nullopt;
        return platformFake->chat();
    }
    void leaveChat(const std::string& id) override { left.push_back(id); }
    const Observable& changes() const override { return changed; }
};

struct FakeLibraryRecordings final : LibraryRecordings {
    std::vector<LocalRecording> local;
    std::optional<UUID> active;
    std::optional<std::vector<ServerRecordingFacts>> server;
    std::optional<bool> accountAnswer;  // what deleteFromAccount answers; none: true
    std::vector<UUID> accountDeletes, localDeletes;
    std::set<UUID> deletedOnServer;
    std::vector<std::string> removals;  // "start <id>", "delete <local id>", "end <id> deleted|kept", in order
    Observable changed;

    std::vector<LocalRecording> recordings() const override { return local; }
    std::optional<UUID> activeID() const override { return active; }
    std::optional<std::vector<ServerRecordingFacts>> serverLibrary() const override { return server; }
    // Records and answers, but leaves `local` and `deletedOnServer` alone, even when the answer is
    // true.
    Task<bool> deleteFromAccount(LocalRecording recording) override {
        accountDeletes.push_back(recording.id);
        removals.push_back("delete " + recording.id.lowercase());
        co_return accountAnswer.value_or(true);
    }
    bool deleteRecording(UUID id) override {
        localDeletes.push_back(id);
        // The active recording is refused, yet the attempt is already in localDeletes. A true
        // answer does not take the recording out of `local` either.
        return !(active && *active == id);
    }
    void markDeletedOnServer(UUID id, bool deleted) override {
        if (deleted) {
            deletedOnServer.insert(id);
        } else {
            deletedOnServer.erase(id);
        }
    }
    void removalStarted(UUID id) override { removals.push_back("start " + id.lowercase()); }
    void removalEnded(UUID id, bool deleted) override {
        removals.push_back("end " + id.lowercase() + (deleted ? " deleted" : " kept"));
    }
    Observable& changes() override { return changed; }
};

// A canvas page whose route and reader a test sets.
struct FakeCanvas final : WindowCanvas {
    CanvasRoute route;
    std::optional<std::string> shownReader;
    std::vector<CanvasRoute> shown;
    Observable changed;
    // Never none: an empty route gives "{}".
    std::optional<std::string> routeText() const override {
        nlohmann::json j = nlohmann::json::object();
        for (const auto& [k, v] : route) j[k] = v;
        return j.dump();
    }
    std::optional<std::string> canvasID() const override {
        const auto it = route.find("canvasId");
        if (it == route.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> reader() const override { return shownReader; }
    void showCanvas(const CanvasRoute& to) override {
        // The route changes too, so canvasID() and routeText() describe the new page at once,
        // while `shown` keeps every page asked for.
        route = to;
        shown.push_back(to);
    }
    void detach() override {}
    void setScene(std::weak_ptr<WindowScene>) override {}
    const Observable& changes() const override { return changed; }
};

// A library model over the fakes, signed in, with the scenes the test opens.
struct LibraryFixture : SceneFixture {
    FakeRoutes backend;
    FakePlatform platform;
    FakeLibraryChats chats;
    FakeLibraryRecordings recordings;
    bool signedIn = true;
    std::optional<std::string> device = "device-1";
    std::vector<std::shared_ptr<WindowScene>> scenes;
    // Its options hold pointers to the fields above and lambdas over this fixture, so it must go
    // before them.
    std::unique_ptr<LibraryModel> library;

    LibraryFixture() {
        // Noon, three hours after the activity time of canvasEntry() and two after the default
        // time of chatJSON(), all on the same UTC day.
        clock.setWall(*parseRFC3339Maybe("2026-12-19T12:00:00Z"));
        chats.platformFake = &platform;
        LibraryModel::Options options;
        options.loop = &loop;
        options.clock = &clock;
        options.request = [this](AuthorizedRequest request) -> Task<Bytes> {
            SeenRequest seen{request.method,         request.path,
                             request.query,          request.body.value_or(nlohmann::json()),
                             request.idempotencyKey, request.headers};
            // Checked before the routes are asked, so a request made while signed out fails with
            // 401 and leaves no trace in backend.seen.
            if (!signedIn) throw OrvanAPIError(401, "not_authenticated", false);
            co_return toBytes(backend.answer(seen));
        };
        // This and the lambdas below read the fields at each call, so a test can sign out, drop
        // the device or change the open scenes midway.
        options.signedIn = [this] { return signedIn; };
        options.deviceID = [this] { return device; };
        options.chats = &chats;
        options.recordings = &recordings;
        options.openScenes = [this] { return scenes; };
        options.locale = "en_US";
        library = std::make_unique<LibraryModel>(std::move(options));
    }
    ~LibraryFixture() {
        // The model goes first, then the loop runs what is still queued while the fakes, the clock
        // and the loop itself exist.
        library.reset();
        loop.runUntilIdle();
    }

    static std::optional<TimePoint> parseRFC3339Maybe(std::string_view text) { return tryParseRFC3339(text); }

    // Opens a window whose canvas page is a FakeCanvas.
    std::pair<std::shared_ptr<WindowScene>, FakeCanvas*> openScene() {
        FakeCanvas* canvas = nullptr;
        SceneServices s = services();
        // Writes to a local by reference, so the canvas has to be made within WindowScene::make()
        // below; otherwise the returned pointer would be null. The fake belongs to whoever
        // receives `made`, and the pointer is good only as long as that owner keeps it.
        s.makeCanvas = [&canvas](const std::optional<std::string>&) {
            auto made = std::make_unique<FakeCanvas>();
            canvas = made.get();
            return made;
        };
        auto scene = WindowScene::make(UUID::random(), std::nullopt, false, s);
        scenes.push_back(scene);
        return {scene, canvas};
    }

    // Runs the task on the loop to its end and gives its value.
    template <class T>
    T run(Task<T> task) {
        TaskHandle<T> handle = spawn(loop, std::move(task));
        loop.runUntilIdle();
        // A task still waiting when the loop has nothing left to run, on a reply that never comes
        // for instance, fails the test here before wait() is reached.
        if (!handle.isDone()) throw Error("task did not finish");
        return handle.wait();
    }
};

// A library page of the entries, with the cursor when given.
inline std::string libraryPage(const std::vector<nlohmann::json>& entries,
                               std::optional<std::string> cursor = std::nullopt) {
    nlohmann::json page = {{"items", entries}};
    // Without a cursor the key is left out, not written as null: no entries give {"items":[]}, and
    // with cursor "c2" {"items":[],"next_cursor":"c2"}.
    if (cursor) page["next_cursor"] = *cursor;
    return page.dump();
}

inline nlohmann::json canvasEntry(const std::string& id, const std::string& title, std::int64_t revision = 1) {
    // Every entry gets the same activity time, so a test of the order by time has to set
    // last_activity_at itself.
    return {{"kind", "canvas"},
            {"id", id},
            {"title", title},
            {"revision", revision},
            {"last_activity_at", "2026-12-19T09:00:00Z"}};
}

}  // namespace orvan::testing
