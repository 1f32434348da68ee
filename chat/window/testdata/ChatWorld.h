/*
 * Runs a chat model and its turns in one thread and on a clock that moves when a test moves it.
 * SetUp scripts the platform's routes, begins the jobs and then builds the sessions and the turns;
 * makeModel() hands out chat models over them. Requests go through the fake transport to
 * `platform`, and what comes back waits on `loop` or `fileLoop` until pump() or advance() runs it.
 * A test therefore scripts a route first, acts on the model, pumps and then reads the model or the
 * fakes' records. TearDown takes things apart in the reverse order.
 */
#pragma once

// The world a chat model lives in, for its tests: a RunLoop on a ManualClock, the real turn hub over the fake
// platform of the turn engine's tests, a job manager, the recent chats, the shipped status texts, and fakes
// of the launcher, the model choices, the desktop and the file reader that record what they are asked.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatSessions.h"
#include "chat/window/ChatTurns.h"
#include "core/jobs/CopyTable.h"
#include "core/platform/PlatformToolsSupport.h"
#include "core/service/InjectedTime.h"
#include "orvan/BuildInfo.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/chat/TurnPlatform.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/FakeTokenProvider.h"
#include "tests/support/core/ScriptedStreamTransport.h"

namespace orvan::testing::chatwindow {

using nlohmann::json;
using namespace ::orvan::testing::turns;

inline json sessionJSON(const std::string& id, std::int64_t revision, std::optional<std::string> title = std::nullopt,
                        std::optional<std::string> feature = std::nullopt) {
    // The optional keys are left out when not given, and not written as null.
    json j{{"id", id},          {"revision", revision}, {"search", false},
           {"archived", false}, {"message_count", 0},   {"updated_at", "2024-05-01T12:00:00Z"},
           {"file_count", 0}};
    if (title) j["title"] = *title;
    if (feature) j["feature"] = *feature;
    return j;
}

inline json messageJSON(const std::string& id, const std::string& role, const std::string& text) {
    // The innermost braces make one object and those around it an array, so `content` is a list
    // with a single text part that a test can extend with push_back. The message carries no time.
    return json{{"id", id}, {"role", role}, {"content", {{{"type", "text"}, {"text", text}}}}};
}

inline std::string messagesPage(std::vector<json> items, std::int64_t revision) {
    // A vector turns into a JSON array even when it is empty, so a page without messages still has
    // its `items`.
    return json{{"items", items}, {"revision", revision}}.dump();
}

// The signed-in account. Clearing `signedIn` is enough to sign out: no session, no platform chat
// and no runner are given from then on.
class FakeAccount : public ChatAccount {
public:
    std::optional<CachedSession> signedIn;
    std::shared_ptr<JobManager> manager;
    std::function<std::optional<ChatTurnRunner>()> runner;
    std::shared_ptr<FakeHTTPTransport> http;
    std::shared_ptr<FakeTokenProvider> tokens;
    std::vector<TimeSaved::Event> saved;

    std::optional<CachedSession> session() const override { return signedIn; }
    std::string deviceIdentity() const override { return "d0d0d0d0-0000-4000-8000-000000000001"; }
    std::shared_ptr<JobManager> jobs() const override { return manager; }
    std::optional<PlatformChat> makePlatformChat() const override {
        if (!signedIn) return std::nullopt;
        return PlatformChat(PlatformClient(*URL::parse(kBase), tokens, http));
    }
    std::optional<ChatTurnRunner> makeRunner() const override {
        // `signedIn` is tested before the runner is called, and the runner that SetUp installs
        // relies on it when it dereferences makePlatformChat().
        if (!signedIn || !runner) return std::nullopt;
        return runner();
    }
    void recordTimeSaved(TimeSaved::Event event) override { saved.push_back(event); }
};

// Keeps panel, message, link and use calls as strings in `calls`, in the order they came, so a
// test can compare the whole sequence.
class FakeLauncher : public ChatLauncher {
public:
    bool signedInFlag = true;
    std::vector<std::string> calls;
    std::vector<LLMModel> library;
    std::optional<std::string> preferredText;
    std::optional<std::string> preferredVision;
    // Raised and lowered by one, so it is back at 0 when the calls were balanced.
    int modal = 0;
    std::vector<std::pair<std::string, std::string>> inserted;  // text, app id
    std::set<std::string> refusedInserts;                       // texts whose paste does not reach the app

    bool signedIn() const override { return signedInFlag; }
    bool requireSignIn() override {
        if (!signedInFlag) calls.push_back("signInMode");
        return signedInFlag;
    }
    void showPanel() override { calls.push_back("showPanel"); }
    void hidePanel() override { calls.push_back("hidePanel"); }
    void showMessage(std::string message) override { calls.push_back("message " + message); }
    void raiseModalInteractions() override { ++modal; }
    void lowerModalInteractions() override { --modal; }
    Task<void> insert(std::string text, ChatTargetApp app, bool) override {
        // Recorded before the refusal, so a refused text is in `inserted` too. The exception
        // leaves through the task and meets the caller where it awaits.
        inserted.emplace_back(std::move(text), app.id);
        if (refusedInserts.contains(inserted.back().first)) throw std::runtime_error("not pasted");
        co_return;
    }
    std::vector<LLMModel> models() const override { return library; }
    std::optional<std::string> preferredModel(bool vision) const override {
        return vision ? preferredVision : preferredText;
    }
    void openChatWindow() override { calls.push_back("openChatWindow"); }
    void attachCurrentSelection(ChatModel& chat) override {
        chat.attachSelection("picked", "Selection from Editor.txt");
    }
    void openLink(std::string link) override { calls.push_back("link " + link); }
    void noteUse(std::string feature) override { calls.push_back("noteUse " + feature); }
};

// Answers from plain fields and records requests. Loading or showing a model changes neither
// `entries` nor `changed`; a test that needs a new list sets it and notifies by itself.
class FakeChoices : public ChatModelChoices {
public:
    std::map<std::string, OrvanBackend::Settings::ModelChoice> settings;
    std::vector<ModelPicker::Entry> entries;
    std::vector<std::string> calls;
    Observable changed;

    std::optional<OrvanBackend::Settings::ModelChoice> accountChoice(const std::string& feature) const override {
        auto found = settings.find(feature);
        if (found == settings.end()) return std::nullopt;
        return found->second;
    }
    std::vector<ModelPicker::Entry> pickerEntries() const override { return entries; }
    Task<void> loadPicker(bool force) override {
        calls.push_back(force ? "load force" : "load");
        co_return;
    }
    Task<void> setShown(std::string modelID, bool shown) override {
        calls.push_back("shown " + modelID + (shown ? " true" : " false"));
        co_return;
    }
    const Observable& pickerChanged() const override { return changed; }
    void openModelSettings() override { calls.push_back("modelSettings"); }
};

// Stands for the clipboard, the accessibility permission, the file chooser and the screen capture.
class FakeDesktop : public ChatDesktop {
public:
    bool trusted = true;
    std::vector<std::string> copied;
    std::function<void(std::vector<std::filesystem::path>)> chooserDone;
    std::string chooserMessage;
    std::optional<std::filesystem::path> capture;

    void copyText(std::string text) override { copied.push_back(std::move(text)); }
    bool trustedOnRecheck = false;  // what a recheck finds (and keeps)
    int rechecks = 0;
    bool accessibilityTrusted() const override { return trusted; }
    Task<bool> recheckAccessibility() override {
        ++rechecks;
        // A recheck overwrites `trusted`. With the defaults, true becomes false on the first
        // recheck unless the test sets `trustedOnRecheck`.
        trusted = trustedOnRecheck;
        co_return trusted;
    }
    void openAccessibilitySettings() override {}
    void chooseFiles(std::string message, std::function<void(std::vector<std::filesystem::path>)> done) override {
        chooserMessage = std::move(message);
        // The chooser stays open, so to speak: `done` is kept and not called, and the test calls
        // `chooserDone` with the paths it wants chosen.
        chooserDone = std::move(done);
    }
    Task<std::optional<std::filesystem::path>> captureScreenArea() override { co_return capture; }
};

// Reads take one second of the test's clock each; a name mapped to an error fails with it.
class FakeFiles : public ChatFileSource {
public:
    explicit FakeFiles(Clock& clock) : clock_(clock) {}
    std::map<std::string, std::exception_ptr> failures;
    std::map<std::string, ChatAttachment> results;  // by file name; otherwise a small text attachment
    std::vector<std::string> read_;

    Task<ChatAttachment> read(std::filesystem::path file) override {
        // The read stays unfinished until the clock has moved on by a second, which lets a test
        // look at the model while a file is still being read.
        co_await sleepFor(clock_, std::chrono::seconds(1));
        // Only the last part of the path counts, so files of the same name in two folders share
        // one outcome. A failure is looked up before a result and wins over it.
        const std::string name = file.filename().string();
        read_.push_back(name);
        if (auto found = failures.find(name); found != failures.end()) std::rethrow_exception(found->second);
        if (auto found = results.find(name); found != results.end()) {
            ChatAttachment copy = found->second;
            // A fresh id for each read, since the same prepared result may be attached twice and
            // the two have to be told apart.
            copy.id = UUID::random();
            co_return copy;
        }
        co_return ChatAttachment(name, toBytes(std::string("abc")), "text of " + name, std::nullopt, std::nullopt);
    }

private:
    Clock& clock_;
};

// A callable chat model; tests vary the id and the capabilities.
inline LLMModel chatModel(std::string id, std::vector<std::string> capabilities = {}) {
    LLMModel model;
    model.id = id;
    model.display_name = "Model " + id;
    model.kind = "chat";
    model.callable = true;
    model.capabilities = std::move(capabilities);
    return model;
}

// Members are built in the order they stand and destroyed in reverse, and the order matters: the
// loops, the jobs and the files use the clock, and the turn store lies inside the temporary
// directory.
struct ChatWorld : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    // A loop of its own for file work, so that blocking can be allowed there and not on the main
    // loop.
    RunLoop fileLoop{clock};
    std::shared_ptr<FakeHTTPTransport> http = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<FakeTokenProvider> tokens = std::make_shared<FakeTokenProvider>();
    std::shared_ptr<ScriptedStreamTransport> stream = std::make_shared<ScriptedStreamTransport>();
    TemporaryDirectory temp;
    TurnStore store{temp.path() / "Turns"};
    Platform platform;
    std::shared_ptr<JobManager> jobs = JobManager::create(
        BudgetLimits::mac(4), wallNowOn(clock), [this](Duration d) { return sleepFor(clock, d); }, loop);
    FakeAccount account;
    FakeLauncher launcher;
    FakeChoices choices;
    FakeDesktop desktop;
    FakeFiles files{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::optional<CopyTable> copy = CopyTable::load(
        (std::filesystem::path(ORVAN_SOURCE_DIR) / "resources" / "copy" / "copy.json").string(), "macos");
    std::optional<ChatSessions> sessions;
    std::optional<ChatTurns> turns;

    void SetUp() override {
        // This object is shared by the whole process, so it is cleared before and after a test to
        // keep one test's findings out of the next.
        PlatformToolsSupport::shared().forget();
        // Requests with no answer of their own in the transport go to `platform`, where the routes
        // below are scripted.
        http->setFallback([this](const HTTPRequest& request) { return platform.answer(request); });
        account.http = http;
        account.tokens = tokens;
        account.manager = jobs;
        account.signedIn = CachedSession{"iss", "sub", std::nullopt, std::nullopt, *URL::parse(kBase), "dev-1"};
        account.runner = [this]() -> std::optional<ChatTurnRunner> {
            ChatTurnRunner::Extras extras;
            // A fixed factor in place of a random one keeps the waits the same from run to run.
            extras.jitter = [] { return 1.0; };
            extras.boundNow = monotonicNowOn(clock);
            extras.files = &fileLoop;
            return ChatTurnRunner::onClock(*account.makePlatformChat(), tokens, store, stream, clock, extras);
        };
        launcher.library = {chatModel("m1", {"effort"}), chatModel("m2", {"vision"})};
        // Default answers for the usual routes. They are scripted before the jobs, sessions and
        // turns start, so that an early request finds its answer.
        platform.always("GET v1/chat/sessions", 200, json{{"items", json::array()}}.dump());
        platform.always("GET v1/chat/sessions/s1", 200, session(9));
        platform.always("POST v1/chat/sessions/s1/turns", 200, answer());
        platform.always("POST v1/ai/operations/op-1/cancel", 200, "{}");
        platform.always("GET v1/ai/tool-prices", 200,
                        json{{"research_eur_per_thousand", {{"pro", "250"}}}, {"research_input_chars", 1000}}.dump());
        loop.runUntilDone(jobs->begin(AccountKey{"iss", "sub"}));
        // The sessions come first because the turns take a reference to them.
        sessions.emplace(account, loop);
        turns.emplace(account, *sessions, loop, clock, &fileLoop);
    }
    void TearDown() override {
        // The models refer to the turns and the sessions and so have to go first. The hub is then
        // ended and pumped while both still exist, so that work left on the loops does not run
        // after they are gone.
        models.clear();
        turns->hub().end();
        pump();
        turns.reset();
        sessions.reset();
        PlatformToolsSupport::shared().forget();
    }

    std::vector<std::unique_ptr<ChatModel>> models;
    // Where the models parse message pages: the world's loop, so a pump reads them (the thread pool when null).
    Executor* decoder = &loop;
    ChatModel& makeModel(bool launcherModel = false) {
        const CopyTable* table = copy ? &*copy : nullptr;
        // Held by pointer, so a reference given out earlier stays good when the vector grows with
        // a second model.
        models.push_back(std::make_unique<ChatModel>(
            ChatModel::Services{*turns, *sessions, account, launcher, choices, desktop, files, *defaults, loop, clock,
                                [table] { return table; }, decoder},
            launcherModel));
        return *models.back();
    }

    std::size_t runFiles() {
        // Permits blocking until this function returns, which covers the file loop's work and
        // leaves the main loop under the guard.
        AllowBlocking fileWork;
        return fileLoop.runUntilIdle();
    }
    void pump() {
        // Work on one loop can queue work on the other, so both run in turn until a round finds
        // nothing to do. The limit of 1000 rounds keeps two loops that go on feeding each other
        // from hanging the test; pump() then returns with work left.
        for (int i = 0; i < 1000; ++i) {
            if (loop.runUntilIdle() + runFiles() == 0) return;
        }
    }
    // Moves the clock on a tenth of a second at a time, running what comes due.
    void advance(double seconds) {
        // Runs what is ready first, so that waits begun by it are counted from the present time
        // and not from the first step.
        pump();
        // The half rounds to the nearest step: 0.2 seconds give 2.5, cut to 2 steps. Small steps
        // let a wait that was started by an earlier one come due within the same call.
        for (long step = 0; step < static_cast<long>(seconds * 10 + 0.5); ++step) {
            clock.advance(std::chrono::milliseconds(100));
            pump();
        }
    }
    int count(const std::string& route) const {
        // Compares whole strings, method and path together, as in "GET v1/chat/sessions".
        return static_cast<int>(std::count(platform.calls.begin(), platform.calls.end(), route));
    }
    std::string words(const std::string& key, const std::map<std::string, CopyValue>& params = {}) const {
        // Needs the status texts to have loaded, as `copy` is read without a check.
        return copy->words(key, params);
    }
};

}  // namespace orvan::testing::chatwindow
