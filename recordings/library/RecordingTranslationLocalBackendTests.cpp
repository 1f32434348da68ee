// The translation store against the local backend's recordings service over loopback: a batch followed through
// its event stream; a batch request whose reply is lost after the service accepted it is found again by its
// operation id when the store starts anew over the same journal; and a client killed with SIGKILL at its batch
// request, started again over the same journal, settles the request without losing or repeating it.

#include <gtest/gtest.h>

#include <csignal>

#include "base/Encoding.h"
#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/crypto/Crypto.h"
#include "recordings/library/RecordingTranslation.h"
#include "recordings/store/RecordingStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/RunTask.h"
#include "tests/support/SpokenAudio.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

using json = nlohmann::json;
using testing::runTask;

constexpr const char* kSentence = "hello meeting";
constexpr const char* kDevice = "dev-translate";

// The store of an identity, made as the app makes it, off the loop's work.
std::shared_ptr<RecordingStore> opened(const std::filesystem::path& root, const Identity& identity,
                                       const crypto::SymmetricKey& key) {
    AllowBlocking makingFolders;
    return std::make_shared<RecordingStore>(root, identity, key, false);
}

// A signed-in device and one finished recording of the service with its whole transcript.
class TranslationAgainstLocalBackend : public ::testing::Test {
protected:
    void SetUp() override {
        backend.start();
        backend.useScript({{"name", "recordings"},
                           {"grammar", "#JSGF V1.0;\ngrammar words;\npublic <words> = hello meeting ;\n"},
                           {"translation_faults", {{"drop_accepted_replies", dropAccepted()}}}});
        token = backend.signInDevice(kDevice);
        client.emplace(backend.origin(), std::make_shared<URLSessionTransport>(), kDevice);
        grant = runTask(client->entitlement(token));

        const auto speech = testing::spokenSentence(kSentence);
        ASSERT_TRUE(speech) << "espeak-ng is needed (scripts/setup installs it)";
        std::vector<std::int16_t> audio = *speech;
        audio.insert(audio.end(), 8000, 0);
        RecordingManifest manifest =
            RecordingManifest::make(UUID::random(), grant.identity, "Hello", std::chrono::system_clock::now(), 16000);
        const std::string bytes(reinterpret_cast<const char*>(audio.data()), audio.size() * 2);
        manifest.ranges.push_back(AudioRange{UUID::random(), 0, static_cast<std::int64_t>(audio.size()),
                                             hexEncode(crypto::sha256(std::string_view(bytes))), std::nullopt});
        manifest.totalSamples = static_cast<std::int64_t>(audio.size());
        manifest.revision = 1;
        const RemoteRecording remote = runTask(client->create(manifest, token, false, nullptr));
        serverID = remote.recordingID;
        HTTPRequest upload = client->uploadRequest(manifest.ranges[0], remote, token, *grant.nativeAuthorization);
        upload.body = toBytes(bytes);
        runTask(client->response<RangeReceipt>(std::move(upload)));
        runTask(client->seal(manifest, remote, token, *grant.nativeAuthorization));
        ASSERT_TRUE(backend.waitForTranscripts(120));
        id = *UUID::parse(remote.recordingID);
        watermark = runTask(client->transcript(id, token, 0, std::nullopt)).watermark;
    }
    void TearDown() override { EXPECT_EQ(backend.violations(), std::vector<std::string>{}); }
    virtual int dropAccepted() const { return 0; }

    std::shared_ptr<RecordingTranslation> translationOver(const std::shared_ptr<RecordingStore>& store) {
        auto translation = RecordingTranslation::create(*client, systemClock());
        translation->activate(grant, token, store);
        return translation;
    }
    // The batches the service holds for the recording, each with the requests that named its operation.
    json batches() { return backend.recordingsRecord()["controller"]["batches"].value(serverID, json::array()); }

    testing::LocalBackend backend;
    std::string token;
    std::optional<ServiceClient> client;
    AccessGrant grant;
    std::string serverID;
    UUID id;
    std::int64_t watermark = 0;
    testing::TempTree folder;
    const crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    const RecordingTranslation::Providers providers{true, {}, {ProviderModel{.provider = "local", .model = "m1"}}};
    RunLoop loop;
};

TEST_F(TranslationAgainstLocalBackend, ABatchIsFollowedThroughItsEventStreamUntilItEnds) {
    auto translation = translationOver(opened(folder.root(), grant.identity, key));
    loop.runUntilDone(translation->open(id));
    translation->setModel("m1");
    translation->setLanguage("de");
    loop.runUntilDone(translation->start(watermark, providers));
    ASSERT_TRUE(translation->batch());
    EXPECT_EQ(translation->batch()->status, "queued");  // the read after the receipt
    EXPECT_EQ(translation->pollDelay(), RecordingTranslation::initialPollDelay);

    std::vector<std::string> seen;
    auto watching = translation->observe([&] {
        if (translation->batch() && (seen.empty() || seen.back() != translation->batch()->status))
            seen.push_back(translation->batch()->status);
    });
    loop.runUntilDone(translation->poll(true));
    EXPECT_EQ(seen, (std::vector<std::string>{"running", "done"}));
    EXPECT_EQ(translation->batch()->counts.at("translated"), watermark);
    EXPECT_EQ(translation->pollDelay(), RecordingTranslation::streamPollDelay);
    EXPECT_FALSE(translation->error());
    EXPECT_TRUE(translation->canStart());
    EXPECT_EQ(batches().size(), 1u);
}

class LostReplyAgainstLocalBackend : public TranslationAgainstLocalBackend {
    int dropAccepted() const override { return 1; }
};

TEST_F(LostReplyAgainstLocalBackend, ALostReplyIsReconciledByItsOperation) {
    {
        auto store = opened(folder.root(), grant.identity, key);
        auto translation = translationOver(store);
        loop.runUntilDone(translation->open(id));
        ASSERT_TRUE(translation->canStart());
        translation->setModel("m1");
        translation->setLanguage("de");
        loop.runUntilDone(translation->start(watermark, providers));
        // The service took the request; its answer was lost on the way.
        EXPECT_TRUE(translation->uncertain());
        EXPECT_FALSE(translation->saved()->batchID);
        EXPECT_EQ(translation->error(), RecordingTranslation::Texts::failed("reply_dropped"));
    }
    // The app starts again over the same journal.
    auto store = opened(folder.root(), grant.identity, key);
    auto translation = translationOver(store);
    loop.runUntilDone(translation->open(id));
    ASSERT_TRUE(translation->saved());
    EXPECT_TRUE(translation->saved()->batchID);
    EXPECT_TRUE(translation->reconciled());
    EXPECT_FALSE(translation->uncertain());
    ASSERT_TRUE(translation->batch());
    EXPECT_EQ(translation->batch()->id, *translation->saved()->batchID);
    while (translation->batch()->pending()) loop.runUntilDone(translation->poll(false));
    EXPECT_EQ(translation->batch()->status, "done");
    EXPECT_TRUE(translation->canStart());
    EXPECT_EQ(batches().size(), 1u);
}

// Killed at the batch request, then started again over the same journal: before the request left, the restart
// finds the journal's record unknown to the service and sends its stored bytes; after the service answered, it
// finds the batch by the operation id and sends nothing. Either way the service holds one batch, named by the
// first request's operation and reached by exactly one request, whose bytes are the ones written first.
TEST_F(TranslationAgainstLocalBackend, AKillAtTheBatchRequestLosesNothingAndSendsItOnce) {
    struct Row {
        const char* point;
        std::size_t heldBefore;  // the batches the service holds while the host is held still
        const char* opened;      // how the restart finds the journal's record once it is settled with the service
    };
    for (const Row& row : {Row{"send", 0, "opened request 1"}, Row{"answer", 1, "opened batch 0"}}) {
        SCOPED_TRACE(row.point);
        // Rounds share the recording, each with its own store and journal.
        const std::size_t earlier = batches().size();
        const std::filesystem::path root = folder.root() / row.point;
        const std::filesystem::path keyFile = folder.root() / (std::string(row.point) + ".key");
        {
            AllowBlocking writing;
            writeFileAtomic(keyFile, key.bytes());
        }
        auto start = [&](const std::string& point) {
            std::vector<std::string> arguments = {
                ORVAN_TRANSLATION_HOST, backend.origin(), kDevice,        token,
                root.string(),          keyFile.string(), id.lowercase(), std::to_string(watermark)};
            if (!point.empty()) arguments.push_back(point);
            return std::make_unique<testing::ChildProcess>(arguments);
        };
        auto lines = [](testing::ChildProcess& child, const std::string& prefix) -> std::optional<std::string> {
            while (auto line = child.readLine(120)) {
                if (line->starts_with("failed")) {
                    ADD_FAILURE() << *line;
                    return std::nullopt;
                }
                if (line->starts_with(prefix)) return line;
            }
            ADD_FAILURE() << "the host stopped before \"" << prefix << "\"";
            return std::nullopt;
        };

        auto child = start(row.point);
        const auto pid = lines(*child, "pid ");
        ASSERT_TRUE(pid);
        const auto held = lines(*child, std::string("at ") + row.point + " ");
        ASSERT_TRUE(held);
        const std::string body = held->substr(std::string("at ").size() + std::string(row.point).size() + 1);
        ASSERT_EQ(::kill(std::stoi(pid->substr(4)), SIGKILL), 0);
        EXPECT_EQ(child->waitForSignal(), SIGKILL);
        const json sent = json::parse(body);
        const std::string operation = sent["operation_id"];
        EXPECT_EQ(batches().size(), earlier + row.heldBefore);

        child = start("");
        const auto opened = lines(*child, "opened ");
        ASSERT_TRUE(opened);
        EXPECT_EQ(*opened, row.opened);  // the journal held the record, without its batch
        if (row.heldBefore == 0) ASSERT_TRUE(lines(*child, "retried"));
        const auto ended = lines(*child, "batch ");
        ASSERT_TRUE(ended);
        EXPECT_TRUE(ended->ends_with(" done")) << *ended;
        EXPECT_EQ(child->waitForSignal(), 0);

        const json all = batches();
        ASSERT_EQ(all.size(), earlier + 1);
        const json& batch = all.back();
        EXPECT_EQ(batch["operation_id"], operation);
        EXPECT_EQ(batch["bodies"], json::array({body}));
        EXPECT_EQ(batch["expected_watermark"], watermark);
    }
}

}  // namespace
}  // namespace orvan
