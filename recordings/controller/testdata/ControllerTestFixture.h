#pragma once

// A recordings controller on a RunLoop with a ManualClock, over a recordings root in a fresh temporary folder,
// a lasting in-memory keychain, manual audio sources and a scripted recordings service.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/Time.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "launcher/foundation/KeychainStore.h"
#include "launcher/foundation/OrvanKeychain.h"
#include "os/defaults/UserDefaults.h"
#include "os/keychain/InMemoryKeychainBackend.h"
#include "recordings/capture/ManualSource.h"
#include "recordings/controller/RecordingIndicator.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/controller/testdata/RecordingsModelStage.h"
#include "recordings/live/LiveStreaming.h"
#include "recordings/store/RecordingStore.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
class CopyTable;
}

namespace orvan::testing {

// The recordings service as the controller reaches it: each route answers from its field, and every request
// is recorded. A route with a queued status answers that first.
struct FakeControllerService {
    std::string userID = "user-1";
    std::string workspaceID = "workspace-1";
    bool iosAccess = true;
    int meStatus = 200;
    std::string meCode;  // "detail"."code" of a refusal
    bool liveTranscription = false;
    std::optional<nlohmann::json> activity;                         // the capture-activity reply (404 when none)
    std::string serverID = "6f9619ff-8b86-d011-b42d-00c04fc964ff";  // as the service writes its ids
    int createStatus = 200;
    bool createUnreachable = false;     // the create fails without an answer
    bool livePreflight = false;         // the create asks for the live preparation (answered 404)
    std::map<std::string, int> counts;  // by "<method> <path>"
    // The access check's native authorization for a request (the same for every one when unset).
    std::function<std::string(const HTTPRequest&)> nativeAuthorization;
    // Replies (status, body) by "<method> <path>", answered before the routes below.
    std::map<std::string, std::pair<int, std::string>> replies;
    std::vector<std::string> urls;  // every request's address, in order
    std::shared_ptr<FakeHTTPTransport> http = std::make_shared<FakeHTTPTransport>();
    std::mutex mutex;

    FakeControllerService() {
        http->setFallback([this](const HTTPRequest& request) { return answer(request); });
    }

    int count(const std::string& route) {
        std::lock_guard lock(mutex);
        return counts[route];
    }

    std::pair<Bytes, HTTPResponse> answer(const HTTPRequest& request) {
        std::lock_guard lock(mutex);
        std::string path = request.url.substr(request.url.find("/api/"));
        if (auto q = path.find('?'); q != std::string::npos) path.resize(q);
        ++counts[request.method + " " + path];
        urls.push_back(request.url);
        if (auto found = replies.find(request.method + " " + path); found != replies.end()) {
            HTTPResponse response;
            response.status = found->second.first;
            response.url = request.url;
            return std::make_pair(toBytes(found->second.second), response);
        }
        auto reply = [&](int status, const nlohmann::json& body) {
            HTTPResponse response;
            response.status = status;
            response.url = request.url;
            response.headers.set("Content-Type", "application/json");
            return std::make_pair(toBytes(body.dump()), response);
        };
        if (path == "/api/v1/me") {
            if (meStatus != 200) return reply(meStatus, {{"detail", {{"code", meCode}}}});
            return reply(200, {{"user_id", userID},
                               {"workspace_id", workspaceID},
                               {"identity", "tallwick"},
                               {"workspace_kind", "personal"},
                               {"ios_access", iosAccess},
                               {"native_authorization", nativeAuthorization ? nativeAuthorization(request) : "nat"},
                               {"valid_until", "2100-01-01T00:00:00Z"}});
        }
        if (path == "/api/v1/capabilities")
            return reply(200, {{"available", true},
                               {"protocol_version", 2},
                               {"range_upload", true},
                               {"transcription", true},
                               {"live_transcription", liveTranscription}});
        if (path == "/api/v1/capture-activity") return activity ? reply(200, *activity) : reply(404, {});
        if (path == "/api/v1/recordings" && request.method == "POST") {
            if (createUnreachable) throw HTTPError(HTTPError::Kind::network, "unreachable");
            if (createStatus != 200) return reply(createStatus, {{"detail", {{"code", "nope"}}}});
            nlohmann::json made = {{"recording_id", serverID}, {"writer_epoch", 3}};
            if (livePreflight) made["live_preflight_required"] = true;
            return reply(200, made);
        }
        return reply(404, {{"detail", {{"code", "not_found"}}}});
    }
};

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest() { model = makeModel(); }
    ~ControllerTest() override {
        model->windDown();
        // A lane holds itself while it streams: as its owner would, end them before letting them go, so that
        // none is still streaming (and so left behind) when the model goes.
        if (model->liveStreaming()) model->liveStreaming()->endAll();
        drain();
        run(model->capture()->settle());
        model.reset();
        loop.runUntilIdle();
    }

    // Sets the controller's published values directly, for a state no operation makes here.
    RecordingsModelStage stage() { return RecordingsModelStage(*model); }

    std::shared_ptr<RecordingsModel> makeModel() {
        RecordingsModel::Options o;
        o.main = &loop;
        o.root = folder.path() / "Orvan" / "Recordings";
        o.keychain = [this] { return keychain; };
        o.defaults = defaults.get();
        o.session = service.http;
        o.backendURL = "http://127.0.0.1:8090/";
        o.deletedOnServerKey = "orvan.recordings.deletedOnServer";
        o.freeSpace = [this] {
            if (onFreeSpaceQuery) onFreeSpaceQuery();
            return freeBytes;
        };
        o.temporaryFolder = folder.path() / "tmp";
        std::filesystem::create_directories(o.temporaryFolder);
        o.makeSource = [this](SourceKind kind, const std::optional<AudioDeviceID>&) -> std::shared_ptr<AudioSource> {
            auto source = std::make_shared<ManualSource>(kind, kind == SourceKind::microphone ? "Desk mic" : "Meeting");
            if (failSourceStart) source->failNextStart = *std::exchange(failSourceStart, std::nullopt);
            sources.push_back(source);
            return source;
        };
        o.requestMicrophone = [this] { return prompt ? prompt() : answer(microphoneGranted); };
        o.systemAudioPermission = [this] { return systemAudio; };
        o.indicator = &recordingIndicator;
        o.log = [this](std::string_view line) { logged.emplace_back(line); };
        o.signInAgain = [this] { ++signInsAsked; };
        o.blocking = &loop;
        o.copyTable = [this] { return statusTexts; };
        return RecordingsModel::create(std::move(o));
    }

    static Task<bool> answer(bool granted) { co_return granted; }
    template <class T>
    T run(Task<T> task) {
        return loop.runUntilDone(std::move(task));
    }
    // Runs until the loop and the capture engine's queues are idle: no task of the controller runs through a
    // few rounds of the queues (work hops between the loop and the queues more than once).
    void drain() {
        int quiet = 0;
        for (int round = 0; round < 100000; ++round) {
            const std::size_t ran = loop.runUntilIdle();
            run(model->capture()->settle());
            loop.runUntilIdle();
            quiet = model->runningTasks() == 0 && ran == 0 ? quiet + 1 : 0;
            if (quiet == 3) return;
        }
        ADD_FAILURE() << "the controller's tasks did not end";
    }

    // Work on the capture engine's storage queue that waits until the test lets it go (and lets itself go
    // however the test ends): what is queued after it waits too.
    struct Gate {
        std::promise<void> open;
        std::shared_future<void> opened = open.get_future().share();
        std::shared_ptr<std::atomic<bool>> reached = std::make_shared<std::atomic<bool>>(false);
        bool let = false;
        void hold(MacCapture& capture, std::shared_ptr<RecordingStore> store) {
            capture.queue<int>(std::move(store), [f = opened, r = reached](RecordingStore&) {
                *r = true;
                f.wait();
                return 0;
            });
        }
        void letGo() {
            if (!std::exchange(let, true)) open.set_value();
        }
        ~Gate() { letGo(); }
    };
    // Turns the loop, letting the queues off it run too, until `until` holds (or for `rounds` turns without one).
    void turn(const std::function<bool()>& until = {}, int rounds = 100000) {
        for (int round = 0; round < rounds && !(until && until()); ++round) {
            loop.runUntilIdle();
            std::this_thread::yield();
        }
        loop.runUntilIdle();
    }

    // Signs in and waits for the access check and the store's loading.
    void signIn(std::string token = "tok", std::optional<std::string> device = "device-1") {
        model->useSession(std::move(token), std::move(device));
        drain();
    }

    // A store of the identity over the controller's keychain item, as the controller opens it.
    std::shared_ptr<RecordingStore> storeOf(const Identity& id) {
        return RecordingsModel::openIdentityStore(keychain, keyName(id), folder.path() / "Orvan" / "Recordings", id,
                                                  clock.wallNow())
            .store;
    }
    static KeychainName keyName(const Identity& id) {
        return KeychainName(RecordingsModel::kKeychainBase, "key." + id.storageID(), "");
    }
    static KeychainName identityName() { return KeychainName(RecordingsModel::kKeychainBase, "identity", ""); }
    void remember(const Identity& id) {
        const std::string text = nlohmann::json{{"userID", id.userID}, {"workspaceID", id.workspaceID}}.dump();
        keychain->write(Bytes(text.begin(), text.end()), identityName());
    }
    RecordingManifest saved(const std::shared_ptr<RecordingStore>& s, CaptureState capture, bool withAudio,
                            std::function<void(RecordingManifest&)> edit = {}) {
        RecordingManifest m =
            RecordingManifest::make(UUID::random(), s->ownerIdentity(), "Earlier", clock.wallNow(), 16000);
        m.capture = CaptureState::recording;
        if (edit) edit(m);
        s->save(m);
        if (withAudio) s->append(Bytes(16000, 7), 8000, m.id, false);
        m = s->load(m.id);
        if (capture != CaptureState::recording) {
            m.capture = capture;
            s->save(m);
        }
        return s->load(m.id);
    }
    std::optional<RecordingManifest> listed(const UUID& id) const {
        for (const RecordingManifest& m : model->recordings().get())
            if (m.id == id) return m;
        return std::nullopt;
    }
    ManualSource& mic() { return *sources.at(0); }
    // Tone into every source, mixed and stored; without `stored`, mixed only (what is stored waits on the storage
    // queue, which a Gate may hold).
    void feed(std::size_t samples, bool stored = true) {
        std::vector<float> tone(samples);
        for (std::size_t i = 0; i < samples; ++i) tone[i] = 0.4f * float(std::sin(0.17 * double(i)));
        for (std::size_t at = 0; at < samples; at += 1600) {
            std::vector<float> block(tone.begin() + long(at), tone.begin() + long(std::min(samples, at + 1600)));
            for (auto& s : sources) s->feed(block, 16000);
            run(model->capture()->settle(stored));
        }
        if (stored) drain();
    }

    AllowBlocking allowBlocking;
    TemporaryDirectory folder;
    ManualClock clock;
    RunLoop loop{clock};
    Identity identity{"user-1", "workspace-1"};
    std::shared_ptr<OrvanKeychain> keychain = std::make_shared<OrvanKeychain>(
        std::make_shared<FileKeychain>(FileKeychain::Access::team, std::make_shared<InMemoryKeychainBackend>(true)),
        std::make_shared<FileKeychain>(FileKeychain::Access::creatorOnly,
                                       std::make_shared<InMemoryKeychainBackend>(true)),
        [](const KeychainName&, const KeychainMove&) {});
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    FakeControllerService service;
    bool microphoneGranted = true;
    std::function<Task<bool>()> prompt;  // the microphone prompt, when it is not answered at once
    SystemAudioPermission systemAudio = SystemAudioPermission::granted;
    std::vector<std::shared_ptr<ManualSource>> sources;
    std::optional<CaptureError> failSourceStart;  // the next source made fails to start with it
    RecordingIndicator recordingIndicator;
    std::vector<bool> indicator;
    Observable::Subscription indicatorWatch =
        recordingIndicator.observe([this] { indicator.push_back(recordingIndicator.isRecording()); });
    std::vector<std::string> logged;
    int signInsAsked = 0;  // the account's sign-in, as "Sign in again" asks for it
    // The log lines that hold `part`.
    std::vector<std::string> loggedWith(std::string_view part) const {
        std::vector<std::string> lines;
        for (const std::string& line : logged)
            if (line.find(part) != std::string::npos) lines.push_back(line);
        return lines;
    }
    std::optional<std::int64_t> freeBytes = 10'000'000'000;  // of the recordings' volume
    // Called on whichever thread asks for the free space (the importer asks before it copies a file and again
    // for each piece it decodes): a test can act at a known point of work that runs off the main loop.
    std::function<void()> onFreeSpaceQuery;
    const CopyTable* statusTexts = nullptr;  // the app's status texts (none: the keys show)
    std::shared_ptr<RecordingsModel> model;
};

}  // namespace orvan::testing
