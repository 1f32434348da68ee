// Importing audio and video files as recordings of this computer.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <memory>

#include "base/async/Spawn.h"
#include "recordings/controller/RecordingOptions.h"
#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "recordings/live/AudioImporter.h"
#include "recordings/store/VideoAudioExtractor.h"
#include "tests/support/os/SyntheticMedia.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing::ControllerTest;
using testing::SyntheticMedia;
using Refusal = RecordingImportLimit::Refusal;
using Inspection = RecordingsModel::ImportInspection;

class ImportControllerTest : public ControllerTest {
protected:
    fs::path make(const std::string& name, const SyntheticMedia& media) {
        const fs::path file = picked.path() / name;
        testing::writeSyntheticMedia(file, media);
        return file;
    }
    // Every progress the import published, in order.
    std::vector<std::optional<RecordingsModel::ImportProgress>> progress;
    Observable::Subscription watch =
        model->importing().observe([this] { progress.push_back(model->importing().get()); });
    TemporaryDirectory picked;
};

TEST_F(ImportControllerTest, InspectionCountsTracksAndDurationAndWhatCannotBeReadAsNothing) {
    std::ofstream(picked.path() / "notes.m4a") << "just some text";
    // Named like sound files: a link to an endless device, a pipe nobody writes to, a playlist of another file.
    fs::create_symlink("/dev/zero", picked.path() / "meeting.mp3");
    ASSERT_EQ(::mkfifo((picked.path() / "meeting.m4a").c_str(), 0600), 0);
    const fs::path other = make("other.m4a", {.seconds = 1.0, .video = false});
    std::ofstream(picked.path() / "meeting.wav")
        << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nfile://" << other.string() << "\n#EXT-X-ENDLIST\n";
    struct Case {
        const char* name;
        fs::path file;
        Inspection expected;
    };
    const std::vector<Case> cases = {
        {"audio", make("call.m4a", {.seconds = 1.0, .video = false}), {std::nullopt, false}},
        {"video with sound", make("call.mp4", {.seconds = 1.0}), {std::nullopt, true}},
        {"silent video", make("mute.mp4", {.sound = SyntheticMedia::Sound::none}), {Refusal::noSound, true}},
        {"over four hours",
         make("long.mkv",
              {.seconds = 0.2, .video = false, .sound = SyntheticMedia::Sound::pcm, .lastSoundAt = 14401.0}),
         {Refusal::tooLong, false}},
        {"not media", picked.path() / "notes.m4a", {Refusal::unreadable, false}},
        {"missing", picked.path() / "gone.wav", {Refusal::unreadable, false}},
        {"link to a device", picked.path() / "meeting.mp3", {Refusal::unreadable, false}},
        {"pipe", picked.path() / "meeting.m4a", {Refusal::unreadable, false}},
        {"playlist", picked.path() / "meeting.wav", {Refusal::unreadable, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(model->inspectImport(c.file)), c.expected) << c.name;

    signIn();
    const auto refused = run(model->importAudio(picked.path() / "notes.m4a", std::nullopt, std::nullopt));
    EXPECT_EQ(model->notice().get(), "notes.m4a isn\u2019t an audio or video file Orvan can read.");
    EXPECT_EQ(refused, (RecordingsModel::ImportOutcome{false, model->notice().get()}));
    run(model->importAudio(picked.path() / "meeting.m4a", std::nullopt, std::nullopt));
    EXPECT_EQ(model->notice().get(), "meeting.m4a isn\u2019t an audio or video file Orvan can read.");
    run(model->importAudio(cases[3].file, std::nullopt, std::nullopt));
    EXPECT_EQ(model->notice().get(),
              "long.mkv is longer than 4 hours. Choose a file up to 4 hours, or shorten it first.");
    run(model->importAudio(cases[2].file, std::nullopt, std::nullopt));
    EXPECT_EQ(model->notice().get(), "mute.mp4 has no sound to transcribe.");
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(model->recordings()->empty());
}

TEST_F(ImportControllerTest, AnImportNeedsTheAccountTheStoreAndNothingElseRunning) {
    const fs::path file = make("call.m4a", {.seconds = 1.0, .video = false});
    run(model->importAudio(file, std::nullopt, std::nullopt));  // not signed in
    EXPECT_EQ(model->notice().get(), "Finish the current recording or import first, and check your account.");
    signIn();
    stage().importing(RecordingsModel::ImportProgress{UUID::random(), "other.m4a", 0.3, false});
    progress.clear();
    model->setNotice(std::nullopt);
    run(model->importAudio(file, std::nullopt, std::nullopt));
    EXPECT_EQ(model->notice().get(), "Finish the current recording or import first, and check your account.");
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(model->recordings()->empty());
}

TEST_F(ImportControllerTest, AnAudioFileBecomesARecordingWithItsOptionsAndIsSent) {
    signIn();
    const fs::path file = make("Team call.m4a", {.seconds = 2.0, .video = false});
    const auto before = fs::file_size(file);
    // The outcome is the import's own: the sending's later notice does not make it look failed.
    EXPECT_EQ(run(model->importAudio(file, "de", std::nullopt)), (RecordingsModel::ImportOutcome{true, std::nullopt}));
    drain();
    ASSERT_EQ(model->recordings()->size(), 1u);
    const RecordingManifest m = model->recordings()->front();
    EXPECT_EQ(m.title, "Team call");
    EXPECT_FALSE(m.ranges.empty());
    EXPECT_TRUE(audioWaitsOnThisMac(m));
    EXPECT_EQ(model->options()->options(m.id), (RecordingOptions{std::nullopt, false, "de", std::nullopt}));
    // Sending was asked for: without a network it waits.
    EXPECT_EQ(model->notice().get(), "Waiting for a connection. The audio stays on this computer.");
    EXPECT_EQ(fs::file_size(file), before);

    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), (RecordingsModel::ImportProgress{m.id, "Team call.m4a", 0, false}));
    EXPECT_EQ(progress.back(), std::nullopt);
    double last = 0;
    for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
        ASSERT_TRUE(progress[i]);
        EXPECT_FALSE(progress[i]->extracting);
        EXPECT_GE(progress[i]->fraction, last);
        last = progress[i]->fraction;
    }
    EXPECT_DOUBLE_EQ(last, 1.0);

    // No language and no action: no options are written.
    run(model->importAudio(make("plain.m4a", {.seconds = 1.0, .video = false}), std::nullopt, std::nullopt));
    drain();
    EXPECT_EQ(model->options()->items.size(), 1u);
}

TEST_F(ImportControllerTest, ReportsThatOnlyMoveTheFractionLeaveTheRecordingsListAsItIs) {
    signIn();
    const fs::path file = make("Long call.m4a", {.seconds = 30.0, .video = false});
    int listChanges = 0;
    const Observable::Subscription counting = model->recordings().observe([&] { ++listChanges; });
    ASSERT_TRUE(run(model->importAudio(file, std::nullopt, std::nullopt)).imported);
    drain();
    // Every chunk moved the bar; the list changed with the stored manifest only (its first chunk, its end).
    EXPECT_GT(progress.size(), 40u);
    EXPECT_LE(listChanges, 4);
    ASSERT_EQ(model->recordings()->size(), 1u);
    const RecordingManifest listedNow = model->recordings()->front();
    const RecordingManifest stored = storeOf(identity)->load(listedNow.id);
    EXPECT_EQ(listedNow.revision, stored.revision);
    EXPECT_EQ(listedNow.ranges, stored.ranges);
    EXPECT_GT(listedNow.totalSamples.value_or(0), 29 * 16000);
}

TEST_F(ImportControllerTest, TheImportEndsOnceTheAudioIsStoredAndItsSendingGoesOnAfter) {
    signIn();
    model->networkPathChanged(true);
    drain();
    auto import =
        spawn(loop, model->importAudio(make("call.m4a", {.seconds = 1.0, .video = false}), std::nullopt, std::nullopt));
    loop.driveWhile([&] { return !import.isDone(); });
    // Whoever waits for the import (the dialog) is not held by the upload: nothing was sent yet.
    EXPECT_EQ(import.wait(), (RecordingsModel::ImportOutcome{true, std::nullopt}));
    EXPECT_EQ(model->importing().get(), std::nullopt);
    EXPECT_EQ(service.count("POST /api/v1/recordings"), 0);
    drain();
    EXPECT_EQ(service.count("POST /api/v1/recordings"), 1);
}

TEST_F(ImportControllerTest, AVideosSoundIsExtractedFirstAndItsFolderRemoved) {
    signIn();
    run(model->importAudio(make("Demo.mp4", {.seconds = 2.0}), std::nullopt, std::nullopt));
    drain();
    ASSERT_EQ(model->notice().get(), "Waiting for a connection. The audio stays on this computer.");
    ASSERT_EQ(model->recordings()->size(), 1u);
    EXPECT_EQ(model->recordings()->front().title, "Demo");
    ASSERT_GE(progress.size(), 3u);
    EXPECT_TRUE(progress.front()->extracting);
    bool decoding = false;
    for (const auto& p : progress) {
        if (!p) continue;
        if (p->extracting) {
            EXPECT_FALSE(decoding) << "extraction reported after decoding began";
            EXPECT_LE(p->fraction, 0.5);
        } else {
            decoding = true;
            EXPECT_GE(p->fraction, 0.5);
        }
    }
    EXPECT_TRUE(decoding);
    EXPECT_EQ(progress.back(), std::nullopt);
    const fs::path temporary = folder.path() / "tmp";
    EXPECT_TRUE(fs::is_empty(temporary));
}

TEST_F(ImportControllerTest, CancellingSaysWhatWasKept) {
    signIn();
    // Both are cancelled as the import dialog's Cancel does it, through the controller's cancelImport().
    // The video's extraction is cancelled as soon as it shows itself, from the loop's next turn as a person's
    // click would be: the import shows its extraction just before the run begins, and a run forgets a cancel
    // that came before it. The run's first step off the loop comes back behind the cancel, so a short file
    // cannot finish first.
    bool cancelled = false;
    Observable::Subscription cancelling = model->importing().observe([this, &cancelled] {
        const auto& p = model->importing().get();
        if (!p || !p->extracting || cancelled) return;
        cancelled = true;
        loop.post([this] { model->cancelImport(); });
    });
    run(model->importAudio(make("Demo.mp4", {.seconds = 2.0}), std::nullopt, std::nullopt));
    drain();
    EXPECT_EQ(model->notice().get(), "Import cancelled. Your video is unchanged.");
    EXPECT_TRUE(fs::is_empty(folder.path() / "tmp"));
    EXPECT_TRUE(model->recordings()->empty());

    // An audio file's decoding is cancelled while it runs: at the first piece decoded (the importer's second
    // look at the free space, after the one before its copy), so a short file cannot finish first.
    auto queries = std::make_shared<std::atomic<int>>(0);
    onFreeSpaceQuery = [controller = model.get(), queries] {
        if (++*queries == 2) controller->cancelImport();
    };
    run(model->importAudio(make("call.m4a", {.seconds = 2.0, .video = false}), std::nullopt, std::nullopt));
    drain();
    ASSERT_EQ(model->recordings()->size(), 1u);  // the store keeps what was prepared
    EXPECT_EQ(model->notice().get(),
              "Import paused. The original file is unchanged; what was prepared can be retried.");
    EXPECT_EQ(model->importing().get(), std::nullopt);
    EXPECT_EQ(service.count("POST /api/v1/recordings"), 0);
}

// A Stop pressed once the import shows itself and before the importer runs (an audio file the moment its row
// appears; a video the moment its sound is taken out, before its decoding begins) stops it: the importer's run
// forgets a cancel that came before it, the import does not.
TEST_F(ImportControllerTest, AStopBeforeTheImportersRunBeginsStopsTheImport) {
    signIn();
    struct Case {
        const char* name;
        SyntheticMedia media;
        std::string file;
        std::function<bool(const RecordingsModel::ImportProgress&)> stopAt;
    };
    const std::vector<Case> cases = {
        {"audio file, as it shows", {.seconds = 2.0, .video = false}, "call.m4a",
         [](const RecordingsModel::ImportProgress& p) { return p.fraction == 0; }},
        {"video, its sound taken", {.seconds = 2.0}, "Demo.mp4",
         [](const RecordingsModel::ImportProgress& p) { return p.extracting && p.fraction == 0.5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool stopped = false;
        Observable::Subscription stopping = model->importing().observe([&] {
            const auto& p = model->importing().get();
            if (!p || stopped || !c.stopAt(*p)) return;
            stopped = true;
            model->cancelImport();
        });
        run(model->importAudio(make(c.file, c.media), std::nullopt, std::nullopt));
        drain();
        ASSERT_TRUE(stopped);
        EXPECT_EQ(model->notice().get(), "Import cancelled. The original file is unchanged.");
        EXPECT_TRUE(model->recordings()->empty());
        EXPECT_EQ(model->importing().get(), std::nullopt);
        EXPECT_EQ(service.count("POST /api/v1/recordings"), 0);
    }
    // The next import, stopped by nobody, is made.
    EXPECT_TRUE(run(model->importAudio(make("next.m4a", {.seconds = 1.0, .video = false}), std::nullopt,
                                       std::nullopt))
                    .imported);
}

// Its last step, where the store makes the recording, cannot be stopped: the import says so before it, and a
// Stop then changes nothing.
TEST_F(ImportControllerTest, AtItsLastStepTheImportSaysItCanNoLongerBeStoppedAndIsMade) {
    signIn();
    bool stopped = false;
    Observable::Subscription stopping = model->importing().observe([&] {
        const auto& p = model->importing().get();
        if (!p || !p->lastStep || stopped) return;
        stopped = true;
        model->cancelImport();
    });
    const auto outcome = run(model->importAudio(make("call.m4a", {.seconds = 2.0, .video = false}), std::nullopt,
                                                std::nullopt));
    drain();
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(outcome.imported);
    ASSERT_EQ(model->recordings()->size(), 1u);
    EXPECT_EQ(model->recordings()->front().capture, CaptureState::stopped);
    // Once it says so it says nothing else: no report brings the Stop back.
    bool last = false;
    for (const auto& p : progress) {
        if (!p) continue;
        if (last) EXPECT_TRUE(p->lastStep);
        last = last || p->lastStep;
    }
    EXPECT_TRUE(last);
}

TEST_F(ImportControllerTest, TooLittleFreeSpaceIsSaidAndNothingIsSent) {
    signIn();
    freeBytes = 1000;
    run(model->importAudio(make("call.m4a", {.seconds = 1.0, .video = false}), std::nullopt, std::nullopt));
    drain();
    EXPECT_EQ(model->notice().get(),
              "There isn't enough free space on this computer to prepare this audio. The original file is unchanged.");
    EXPECT_EQ(model->importing().get(), std::nullopt);
    EXPECT_EQ(service.count("POST /api/v1/recordings"), 0);
}

}  // namespace
}  // namespace orvan
