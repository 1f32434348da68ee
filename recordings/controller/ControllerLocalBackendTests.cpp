// The controller's own requests against the local backend's recordings service over loopback, with the real
// transports.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "core/jobs/DeliverySteps.h"
#include "os/crypto/Crypto.h"
#include "recordings/controller/ControllerRequests.h"
#include "recordings/controller/MeetingTranslation.h"
#include "recordings/controller/PublicLinks.h"
#include "recordings/controller/RecordingChatOpener.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/SerialRecordingStoreAccess.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/SpokenAudio.h"

namespace orvan {
namespace {

using nlohmann::json;
using testing::LocalBackend;

// The grammar the backend's script is given in the fixture: it accepts "hello meeting" alone, the
// sentence the second test speaks and uploads.
constexpr const char* kGrammar = "#JSGF V1.0;\ngrammar words;\npublic <words> = hello meeting ;\n";

// GoogleTest builds this fixture anew for each test, so the tests share no backend, token or loop.
// The constructor starts the backend before it scripts it and signs the device in; the token from
// that sign-in then goes with the requests. The device id "dev-ctl" has to be the same in the
// sign-in, access() and client().
class ControllerLocalBackendTests : public ::testing::Test {
protected:
    ControllerLocalBackendTests() {
        backend.start();
        backend.useScript({{"name", "controller"}, {"grammar", kGrammar}});
        token = backend.signInDevice("dev-ctl");
    }
    ~ControllerLocalBackendTests() override {
        // Runs what the test left on the loop before the violations are read, so that a request
        // made late still counts.
        loop.runUntilIdle();
        EXPECT_EQ(backend.violations(), std::vector<std::string>{});
    }

    // What the controller's classes get to reach the service. The lambdas hold the fixture's
    // pointer, so an object built from this must not be used after the test. The base ends in a
    // slash, while ServiceClient takes the origin without one.
    ServiceAccess access() {
        ServiceAccess a;
        a.hasValidGrant = [] { return true; };
        a.token = [this] { return std::optional<std::string>(token); };
        a.deviceID = [] { return std::optional<std::string>("dev-ctl"); };
        a.service = [this] { return ServiceClient(backend.origin(), transport, "dev-ctl"); };
        a.backendBase = backend.origin() + "/";
        a.transport = transport;
        return a;
    }
    template <class T>
    T run(Task<T> task) {
        // Turns the loop until the task ends, so a test reads asynchronous calls in order; other
        // tasks spawned on the loop can run meanwhile.
        return loop.runUntilDone(std::move(task));
    }
    ServiceClient client() { return ServiceClient(backend.origin(), transport, "dev-ctl"); }
    // A recording created on the service, its audio not sent.
    RecordingManifest onTheService(std::string title) {
        RecordingManifest m = RecordingManifest::make(UUID::random(), Identity{"user-local", "workspace-local"},
                                                      std::move(title), std::chrono::system_clock::now(), 16000);
        // The service gives its own id, apart from the manifest's random one. Local state such as
        // the recording options goes by m.id, the service's records by this one.
        m.serverRecordingID = *UUID::parse(run(client().create(m, token, false, json::object())).recordingID);
        return m;
    }
    // Fetched again at each call, so an expectation sees the effect of the request just before it.
    json controllerRecord() { return backend.recordingsRecord()["controller"]; }

    LocalBackend backend;
    std::string token;
    std::shared_ptr<HTTPTransport> transport = std::make_shared<URLSessionTransport>();
    // Declared before the loop, which is constructed with it, and so destroyed after it.
    ManualClock clock;
    RunLoop loop{clock};
};

TEST_F(ControllerLocalBackendTests, SettingsLinksAndDeliveryOfARecordingNotYetTranscribed) {
    const RecordingManifest m = onTheService("Planning");
    const UUID serverID = *m.serverRecordingID;

    // Capture activity: one upload waits, below the limit.
    const json activity = run(client().assistant<json>("capture-activity", token, "GET"));
    // The one upload is the recording that onTheService created without audio: 1 of 3, so
    // recording is still allowed.
    EXPECT_EQ(activity, json({{"can_record", true}, {"uploads", 1}, {"upload_limit", 3}}));

    // Translation defaults, written under their revision.
    MeetingTranslation translation(access(), {.activeRecording = [&] { return std::optional(m); }}, clock, loop);
    EXPECT_EQ(run(translation.loadMeetingSettings()), (MeetingTranslation::Defaults{false, "en"}));
    EXPECT_EQ(translation.translationModel(), "local-translate-1");
    run(translation.saveTranslationDefaults(true, "de"));
    EXPECT_EQ(run(translation.loadMeetingSettings()), (MeetingTranslation::Defaults{true, "de"}));
    EXPECT_EQ(controllerRecord()["meeting_settings"]["revision"], 2);
    run(translation.saveTranslationSettings(true, "fr"));
    // The recording is the one the activeRecording hook returns. The call names no model, yet the
    // stored settings carry the one translationModel() gave above.
    EXPECT_EQ(controllerRecord()["translation_settings"][serverID.lowercase()],
              json({{"enabled", true}, {"target_language", "fr"}, {"model", "local-translate-1"}}));
    EXPECT_FALSE(run(translation.translate(serverID, "fr", false)));  // nothing transcribed yet

    // Public links: made, read back and turned off.
    PublicLinks links(access());
    EXPECT_FALSE(run(links.loadPublicLink(serverID))->active);
    const MeetingPublicLink made = run(links.createPublicLink(serverID));
    ASSERT_TRUE(made.active && made.token);
    EXPECT_EQ(links.publicLinkURL(*made.token), backend.origin() + "/v1/public/" + *made.token);
    // Reading the link back gives the token already made, not a new one.
    EXPECT_EQ(run(links.loadPublicLink(serverID))->token, made.token);
    run(links.turnOffPublicLink(serverID));
    EXPECT_FALSE(run(links.loadPublicLink(serverID))->active);

    // The chat link and the delivery facts.
    AllowBlocking test;  // the store's folder, made here
    TemporaryDirectory folder;
    auto store = std::make_shared<RecordingStore>(folder.path(), m.identity, crypto::SymmetricKey::generate(), false);
    // Seeded with a chat and not yet linked: linkChat returns without sending when the options
    // name no chat or are already marked linked.
    RecordingOptionsStore options(folder.path() / "options.json", {{m.id, {.linkChat = "chat-9"}}});
    ControllerRequests requests(access(), std::make_shared<SerialRecordingStoreAccess>(store),
                                {.options = [&] { return &options; }}, loop);
    requests.linkChat(m);
    // linkChat only spawns the request. It marks the recording first, and sendLink removes the
    // mark when it ends, after setting linked, so the wait covers both the reply and the options.
    // Had linkChat returned early, the wait would end at once and the next check fail.
    loop.driveWhile([&] { return requests.linking(m.id); });
    EXPECT_TRUE(options.options(m.id)->linked);
    EXPECT_EQ(controllerRecord()["links"][serverID.lowercase()], "chat-9");
    // Lets the save that sendLink asked for finish while the temporary folder still exists.
    options.waitForWrites();

    auto body = run(requests.authorizedRequest("api/v1/recordings/" + serverID.lowercase(), {{"tail", "1"}}));
    // Empty without a token, after a failed transfer or on a status outside 200 to 299.
    ASSERT_TRUE(body);
    const auto delivery = jsonDecode<DeliverySteps::Server>(parseJson(*body)["delivery"]);
    EXPECT_EQ(delivery.audioSent.state, "waiting");
    EXPECT_EQ(delivery.transcript.state, "transcribing");

    std::vector<std::string> notices;
    RecordingChatOpener chats(
        access(), [&](std::string text) { notices.push_back(text); }, loop);
    EXPECT_EQ(run(chats.chatAbout(serverID)), std::nullopt);
    EXPECT_EQ(notices, std::vector<std::string>{RecordingChatOpener::kNothingTranscribed});
}

TEST_F(ControllerLocalBackendTests, ATranscribedRecordingTranslatesOnceABatchAndOpensOneChat) {
    auto spoken = testing::spokenSentence("hello meeting");
    ASSERT_TRUE(spoken) << "espeak-ng is needed (scripts/setup installs it)";
    std::vector<std::int16_t> audio = *spoken;
    // One second of silence after the words, at the manifest's 16000 samples a second.
    audio.insert(audio.end(), 16000, 0);

    RecordingManifest m = RecordingManifest::make(UUID::random(), Identity{"user-local", "workspace-local"}, "Hello",
                                                  std::chrono::system_clock::now(), 16000);
    // Two bytes a sample: 24000 samples make 48000 bytes. The range below counts samples, but its
    // hash is taken over these bytes, the same ones the upload sends.
    const std::string bytes(reinterpret_cast<const char*>(audio.data()), audio.size() * 2);
    m.ranges.push_back(AudioRange{UUID::random(), 0, std::int64_t(audio.size()),
                                  hexEncode(crypto::sha256(std::string_view(bytes))), std::nullopt});
    m.totalSamples = std::int64_t(audio.size());
    m.revision = 1;
    // The upload and the seal need the grant's native authorization besides the token; creating
    // the recording takes the token alone.
    const AccessGrant grant = run(client().entitlement(token));
    const RemoteRecording remote = run(client().create(m, token, false, json::object()));
    HTTPRequest put = client().uploadRequest(m.ranges[0], remote, token, *grant.nativeAuthorization);
    put.body = toBytes(bytes);
    run(client().response<RangeReceipt>(std::move(put)));
    run(client().seal(m, remote, token, *grant.nativeAuthorization));
    ASSERT_TRUE(backend.waitForTranscripts(120));
    const UUID serverID = *UUID::parse(remote.recordingID);

    // The batch names the transcript's watermark, as the library read it.
    const std::int64_t watermark = run(client().transcript(serverID, token, 0, std::nullopt)).watermark;
    // The hooks stand in for the library: the transcript counts as loaded, and the watermark is
    // the one just read from the service.
    MeetingTranslation translation(access(),
                                   {.hasLibrary = [] { return true; },
                                    .loadTranscript = [](UUID) -> Task<void> { co_return; },
                                    .watermark = [&](UUID) { return std::optional(watermark); }},
                                   clock, loop);
    EXPECT_TRUE(run(translation.translate(serverID, "de", false)));
    EXPECT_TRUE(run(translation.translate(serverID, "fr", true)));
    const json batches = controllerRecord()["batches"][serverID.lowercase()];
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_NE(batches[0]["operation_id"], batches[1]["operation_id"]);
    // Only the second translate passed true, and its language is now the account's default.
    EXPECT_EQ(controllerRecord()["meeting_settings"]["target_language"], "fr");

    RecordingChatOpener chats(access(), nullptr, loop);
    const auto chat = run(chats.chatAbout(serverID));
    ASSERT_TRUE(chat);
    EXPECT_EQ(run(chats.chatAbout(serverID)), chat);  // the same key: the same chat, answered from the first
    // Two calls of chatAbout, one request at the service.
    EXPECT_EQ(controllerRecord()["chats"][serverID.lowercase()]["requests"], 1);
}

}  // namespace
}  // namespace orvan
