// The translation store against the local backend's recordings service over loopback: a batch request whose
// reply is lost after the service accepted it is found again by its operation id when the store starts anew
// over the same journal, and the service holds one batch.

#include <gtest/gtest.h>

#include "base/Encoding.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/crypto/Crypto.h"
#include "recordings/library/RecordingTranslation.h"
#include "recordings/store/RecordingStore.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/RunTask.h"
#include "tests/support/SpokenAudio.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

using testing::runTask;

constexpr const char* kSentence = "hello meeting";

// The store of an identity, made as the app makes it, off the loop's work.
std::shared_ptr<RecordingStore> opened(const std::filesystem::path& root, const Identity& identity,
                                       const crypto::SymmetricKey& key) {
    AllowBlocking makingFolders;
    return std::make_shared<RecordingStore>(root, identity, key, false);
}

TEST(RecordingTranslationLocalBackend, ALostReplyIsReconciledByItsOperation) {
    testing::LocalBackend backend;
    backend.start();
    backend.useScript({{"name", "recordings"},
                       {"grammar", "#JSGF V1.0;\ngrammar words;\npublic <words> = hello meeting ;\n"},
                       {"translation_faults", {{"drop_accepted_replies", 1}}}});
    const std::string token = backend.signInDevice("dev-translate");
    ServiceClient client(backend.origin(), std::make_shared<URLSessionTransport>(), "dev-translate");
    const AccessGrant grant = runTask(client.entitlement(token));

    // A finished recording.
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
    const RemoteRecording remote = runTask(client.create(manifest, token, false, nullptr));
    HTTPRequest upload = client.uploadRequest(manifest.ranges[0], remote, token, *grant.nativeAuthorization);
    upload.body = toBytes(bytes);
    runTask(client.response<RangeReceipt>(std::move(upload)));
    runTask(client.seal(manifest, remote, token, *grant.nativeAuthorization));
    ASSERT_TRUE(backend.waitForTranscripts(120));
    const UUID id = *UUID::parse(remote.recordingID);
    const std::int64_t watermark = runTask(client.transcript(id, token, 0, std::nullopt)).watermark;

    testing::TempTree folder;
    const crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    const RecordingTranslation::Providers providers{true, {}, {ProviderModel{.provider = "local", .model = "m1"}}};
    RunLoop loop;
    {
        auto store = opened(folder.root(), grant.identity, key);
        auto translation = RecordingTranslation::create(client, systemClock());
        translation->activate(grant, token, store);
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
    auto translation = RecordingTranslation::create(client, systemClock());
    translation->activate(grant, token, store);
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
    const auto batches = backend.recordingsRecord()["controller"]["batches"][remote.recordingID];
    EXPECT_EQ(batches.size(), 1u);
    EXPECT_EQ(backend.violations(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvan
