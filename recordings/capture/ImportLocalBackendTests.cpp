// Imported audio end to end: a spoken sentence encoded into M4A and FLAC is imported, cancelled midway, resumed
// from the saved copy, sent by upload delivery to the local backend and transcribed there.

#include <gtest/gtest.h>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "core/service/HTTPTransport.h"
#include "os/crypto/Crypto.h"
#include "os/monitors/SystemConditions.h"
#include "recordings/capture/UploadDelivery.h"
#include "recordings/live/AudioImporter.h"
#include "recordings/live/ForegroundTransfers.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/SerialRecordingStoreAccess.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/RunTask.h"
#include "tests/support/SpokenAudio.h"
#include "tests/support/os/SyntheticMedia.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing::kFoxGrammar;
using testing::kFoxWords;
using testing::wordsOf;

// Plenty of room; the import is cancelled at the read numbered `cancelAt` (0 is the check before the copy).
class CancellingFreeSpace final : public FreeSpace {
public:
    // While this is empty, reads are counted but nothing is cancelled.
    std::function<void()> cancel;
    // Reads are numbered from 0 upwards, so -1 matches none and turns cancelling off.
    int cancelAt = -1;
    int reads = 0;
    std::optional<std::int64_t> availableBytes(const fs::path&) override {
        // The count is compared before it goes up: with cancelAt 3, the fourth call cancels. The
        // answer is still ample space, so the run ends because of the cancel and not for lack of
        // room.
        if (reads++ == cancelAt && cancel) cancel();
        return 10'000'000'000;
    }
};

TEST(ImportLocalBackend, AnImportCancelledAndResumedIsSentOnceAndTranscribed) {
    AllowBlocking allowBlocking;  // the test prepares and reads the store on the loop's thread
    const auto spoken = testing::spokenSentence(kFoxWords);
    ASSERT_TRUE(spoken) << "espeak-ng is needed (scripts/setup installs it)";
    std::vector<std::int16_t> speech = *spoken;
    // At 16000 Hz these 24000 zero samples add 1.5 seconds of quiet after the sentence.
    speech.insert(speech.end(), 24000, 0);

    testing::LocalBackend backend;
    backend.start();
    backend.useScript({{"name", "imports"}, {"grammar", kFoxGrammar}});
    const std::string token = backend.signInDevice("dev-import");
    auto http = std::make_shared<URLSessionTransport>();
    const ServiceClient client(backend.origin(), http, "dev-import");
    RunLoop loop;
    const AccessGrant grant = testing::runTask(loop, client.entitlement(token));
    // Fatal, because the upload context below dereferences this authorization.
    ASSERT_TRUE(grant.nativeAuthorization);
    TemporaryDirectory folder;
    // The store, the manifests and the upload context all carry this one identity.
    auto store = std::make_shared<RecordingStore>(folder.path() / "store", grant.identity,
                                                  crypto::SymmetricKey::generate(), false);
    auto space = std::make_shared<CancellingFreeSpace>();
    auto importer = AudioImporter::create(loop, space);
    // Set after both objects exist, since the importer is created with the space object that calls
    // back into it. The importer is captured by reference and must outlive every run that checks
    // the space.
    space->cancel = [&] { importer->cancel(); };
    auto delivery = std::make_shared<UploadDelivery>(client, std::make_shared<SerialRecordingStoreAccess>(store),
                                                     std::make_shared<ForegroundTransfers>(http),
                                                     std::make_shared<LiveFirst>(loop));
    const UploadDelivery::Context context{token, grant.identity, *grant.nativeAuthorization, grant.validUntil};

    // Both files go through the same store, importer and backend, so whatever one round changes in
    // them is still there in the next.
    for (const auto& [name, sound, channels] :
         std::vector<std::tuple<std::string, testing::SyntheticMedia::Sound, int>>{
             {"meeting.m4a", testing::SyntheticMedia::Sound::aac, 2},
             {"meeting.flac", testing::SyntheticMedia::Sound::flac, 1}}) {
        SCOPED_TRACE(name);
        testing::SyntheticMedia media;
        media.video = false;
        media.sound = sound;
        media.sampleRate = 16000;
        media.channels = channels;
        media.samples = speech;
        const fs::path source = folder.path() / name;
        testing::writeSyntheticMedia(source, media);

        const RecordingManifest m =
            RecordingManifest::make(UUID::random(), grant.identity, name, std::chrono::system_clock::now(), 16000);
        // The counter is shared by all runs, so it starts again at 0 for each file; otherwise read
        // 3 would already have passed in the second round.
        space->reads = 0;
        space->cancelAt = 3;
        EXPECT_THROW(loop.runUntilDone(importer->run(source, m, store, std::numeric_limits<std::int64_t>::max())),
                     CancellationError);
        const RecordingManifest paused = store->load(m.id);
        // Proves that the cancel came after some audio was stored. With no ranges yet, the second
        // run would be a fresh start and not a resume.
        ASSERT_FALSE(paused.ranges.empty());
        EXPECT_EQ(paused.capture, CaptureState::interrupted);
        EXPECT_FALSE(UploadDelivery::eligible(paused));  // nothing is sent before the import ends

        // Must come before the second run, which goes through the same space object and could
        // otherwise be cancelled too.
        space->cancelAt = -1;
        // No source path is given, so the audio has to come from what the first run saved under
        // the same manifest id.
        const RecordingManifest done =
            loop.runUntilDone(importer->run(std::nullopt, m, store, std::numeric_limits<std::int64_t>::max()));
        ASSERT_EQ(done.capture, CaptureState::stopped);
        std::set<std::pair<std::int64_t, std::int64_t>> spans;
        // insert() reports false for a pair already in the set, so a stretch stored again by the
        // resumed run fails here: a second {0, 16000}, for example, would not go in.
        for (const AudioRange& r : done.ranges) EXPECT_TRUE(spans.insert({r.startSample, r.endSample}).second);
        ASSERT_TRUE(UploadDelivery::eligible(done));

        const UploadDelivery::Outcome outcome = loop.runUntilDone(delivery->run({done}, context, [] { return true; }));
        EXPECT_EQ(outcome.kind, UploadDelivery::Outcome::Kind::delivered);
        // Delivery ends with the upload, so the transcript is asked for only after the backend has
        // finished its own work.
        ASSERT_TRUE(backend.waitForTranscripts(120));

        // Loaded afresh because `done` was taken before delivery, and the server's id is read from
        // the stored manifest.
        const RecordingManifest sent = store->load(m.id);
        ASSERT_TRUE(sent.serverRecordingID);
        const nlohmann::json record = backend.recordingsRecord()["recordings"][sent.serverRecordingID->lowercase()];
        EXPECT_TRUE(record["sealed"].get<bool>());
        // Together with the count below, this shows that each range arrived and that none was
        // uploaded twice.
        EXPECT_EQ(record["repeated_puts"], 0);
        EXPECT_EQ(record["ranges"].size(), done.ranges.size());
        const ServerTranscriptPage page =
            testing::runTask(loop, client.transcript(*sent.serverRecordingID, token, 0, std::nullopt));
        std::set<std::string> heard;
        // Words are pooled over all segments, so neither their order nor the way the text is split
        // matters. Extra words are accepted, missing ones are not.
        for (const auto& segment : page.segments) heard.merge(wordsOf(segment.text));
        for (const auto& word : wordsOf(kFoxWords)) EXPECT_TRUE(heard.contains(word)) << word;
    }
    // Lets work still queued on the loop finish first, so that any request it makes is included in
    // the violations check.
    loop.runUntilIdle();
    EXPECT_EQ(backend.violations(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvan
