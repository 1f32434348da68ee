// The dialogs' models over fake controller calls on a manual clock: delays stand for slow answers.

#include <gtest/gtest.h>

#include <fstream>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "recordings/dialogs/RecordingDialogModels.h"
#include "recordings/dialogs/DeleteFromComputer.h"
#include "recordings/dialogs/ImportAudioModel.h"
#include "recordings/dialogs/ShareRecordingModel.h"
#include "recordings/dialogs/TranslateDialogModel.h"
#include "recordings/service/ServiceError.h"
#include "tests/support/TempTree.h"
#include "tests/support/recordings/FakeRecordingFaces.h"
#include "tests/support/os/SyntheticMedia.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// Base of the fixtures for the delete, translate, import and share dialogs. Time moves only when a
// test advances the loop, so a test decides which of two slow answers comes first and what the
// model shows in between.
class DialogModelTest : public ::testing::Test {
protected:
    // Runs what is still ready on the loop. By now the test's locals, its model among them, and
    // the members of a derived fixture are gone, so work left until here can count on nothing but
    // the clock, the loop and `closes`.
    ~DialogModelTest() override { loop.runUntilIdle(); }

    // An answer that comes `delay` later. `value` is taken by value and kept in the coroutine, so
    // the answer is fixed when the call is made: `after(2s, accepted)` gives what `accepted` was
    // then, even if the test changes it within the two seconds.
    template <class T>
    Task<T> after(Duration delay, T value) {
        co_await sleepFor(clock, delay);
        co_return value;
    }

    // Declared before the loop that is built on it, and so destroyed after it.
    ManualClock clock;
    RunLoop loop{clock};
    // How often a model asked for its dialog to be closed; the hooks of the derived fixtures count
    // here.
    int closes = 0;
};

// ---- Delete from this computer ----

class DeleteFromComputerTests : public DialogModelTest {};

// One model is asked twice, first with the controller refusing and then with it agreeing, so the
// test also shows that a refusal leaves the model able to ask again.
TEST_F(DeleteFromComputerTests, ClosesAndShowsHomeOnlyWhenTheControllerDeleted) {
    RecordingManifest m;
    m.id = UUID::random();
    m.title = "Weekly";
    bool answer = false;
    std::vector<std::pair<UUID, bool>> calls;
    int homes = 0;
    auto shown = std::make_shared<testing::FakeRecordingsShown>();
    shown->setRecordings({m});
    auto operations = std::make_shared<testing::FakeRecordingOperations>();
    // Captures `answer` by reference and reads it at each call, so the test changes the
    // controller's mind without building a new model.
    operations->onDelete = [&](UUID id, bool also) {
        calls.emplace_back(id, also);
        return after(0s, answer);
    };
    const DialogPlace place{.closeOverlay = [&] { ++closes; }, .showHome = [&] { ++homes; }};

    DeleteFromComputerModel model(m.id, shown, operations, place, loop);
    // The title comes from the recording in `shown` that has the model's id.
    EXPECT_EQ(model.title().get(), "Delete \u201cWeekly\u201d from this computer?");
    // An id that no shown recording has still gives a full question, with "this recording" in
    // place of the title.
    EXPECT_EQ(DeleteFromComputerModel(UUID::random(), shown, operations, place, loop).title().get(),
              "Delete \u201cthis recording\u201d from this computer?");
    // Without a copy table the text is its own key.
    EXPECT_EQ(DeleteFromComputerModel::body(nullptr), "offline.delete_here.confirm");

    model.confirm();  // refused: stays open
    loop.runUntilIdle();
    EXPECT_EQ(closes, 0);
    // Set before the second press, because the fake takes the answer when it is called and not
    // when the loop delivers it.
    answer = true;
    model.confirm();
    loop.runUntilIdle();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(homes, 1);
    ASSERT_EQ(calls.size(), 2u);
    // The recording's own id is passed on, with the second argument true.
    EXPECT_EQ(calls[1], std::make_pair(m.id, true));
}

// ---- Translate ----

class TranslateDialogTests : public DialogModelTest {
protected:
    // The hooks read the fixture's fields through `this` at each call, so a test may change a
    // field after the model is built. A delayed answer is the exception: it keeps the value it had
    // when it was asked for.
    TranslateDialogModel::Hooks hooks() {
        TranslateDialogModel::Hooks h;
        // Slower than the translation's two seconds and slow enough for a test to pick a language
        // before the default arrives.
        h.defaultLanguage = [this] { return after(5s, defaultLanguage); };
        h.translate = [this](UUID id, std::string target, bool makeDefault) {
            // Recorded before the delay, so `sent` counts requests made, answered or not.
            sent.push_back({id, target, makeDefault});
            return after(2s, accepted);
        };
        h.serverID = [this] { return serverID; };
        h.loadedPassages = [this](UUID) { return passages; };
        h.spokenLanguage = [this](UUID) { return spoken; };
        h.close = [this] { ++closes; };
        return h;
    }
    struct Sent {
        UUID id;
        std::string target;
        bool makeDefault;
    };
    std::string defaultLanguage = "sv";
    bool accepted = false;
    // Set by default, as for a recording the service knows; resetting it takes the recording off
    // the service.
    std::optional<UUID> serverID = UUID::random();
    // None means that the number of passages is not known, which is different from 0.
    std::optional<std::size_t> passages;
    std::optional<std::string> spoken;  // the transcript's own language
    std::vector<Sent> sent;
};

// The transcript's own language is never what the dialog offers: a default in it gives way to the first other
// target language; any other default, or a transcript that names no language, keeps the default.
TEST_F(TranslateDialogTests, TheDefaultIsNeverTheTranscriptsOwnLanguage) {
    struct Case {
        std::string preferred;
        std::optional<std::string> spoken;
        std::string offered;
    };
    // The transcript's "en-US" rules out "en", so a region does not make another language, and
    // "DE" rules out "de", so case does not count. English gives way to "de" and German to "en",
    // the first target language that is left.
    for (const Case& c : {Case{"en", "en", "de"}, Case{"en", "en-US", "de"}, Case{"de", "DE", "en"},
                          Case{"en", "fr", "en"}, Case{"en", std::nullopt, "en"}, Case{"", "en", "de"}}) {
        SCOPED_TRACE(c.preferred + " / " + c.spoken.value_or("none"));
        defaultLanguage = c.preferred;
        spoken = c.spoken;
        // A new model for each row, so no target chosen in the row before is left over.
        TranslateDialogModel model(hooks(), loop);
        model.appeared();
        // Exactly the delay of the default language's answer; before it the model could not know
        // what to offer.
        loop.advance(5s);
        EXPECT_EQ(model.target(), c.offered);
    }
}

// The pick of "de" holds until the default arrives at 5 s, and then "sv" replaces it. The title of
// the switch follows the target both times.
TEST_F(TranslateDialogTests, TheDefaultReplacesAnEarlierPickAndUnknownCodesGoUnchanged) {
    TranslateDialogModel model(hooks(), loop);
    model.appeared();
    model.setTarget("de");
    EXPECT_EQ(model.makeDefaultTitle(), "Make German the default for future recordings");
    loop.advance(5s);
    EXPECT_EQ(model.target(), "sv");
    EXPECT_EQ(model.makeDefaultTitle(), "Make Swedish the default for future recordings");
    model.setMakeDefault(true);
    model.translate();
    // `accepted` is false here, so this translation fails; the test looks at what was asked for,
    // not at how it ended.
    loop.advance(2s);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, "sv");
    EXPECT_TRUE(sent[0].makeDefault);
}

// Follows the model through a failed request and a second try: the first ends after 2 s with an
// error and an open dialog, the second with one close.
TEST_F(TranslateDialogTests, OneRequestAtATimeAFailureStaysAndSuccessClosesOnce) {
    TranslateDialogModel model(hooks(), loop);
    model.translate();
    model.translate();  // disabled while working
    EXPECT_TRUE(model.working());
    EXPECT_FALSE(model.canTranslate());
    loop.advance(2s);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(model.working());
    EXPECT_EQ(model.error(), std::string(TranslateDialogModel::kFailure));
    EXPECT_EQ(closes, 0);

    // The third press is a new request, which asks the fake again and so gets the new answer.
    accepted = true;
    model.translate();
    loop.advance(2s);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(model.error(), std::string(TranslateDialogModel::kFailure));  // kept until set again
}

// Here the values change under one model with no notice to it: `scopeText` and `canTranslate` work
// from the hooks each time they are called.
TEST_F(TranslateDialogTests, ScopeAndTheMissingServerID) {
    TranslateDialogModel model(hooks(), loop);
    EXPECT_EQ(model.scopeText(), "Finalized passages");
    passages = 0;
    // Zero is a known number and is written out, with the plural; only 1 takes the singular.
    EXPECT_EQ(model.scopeText(), "0 finalized passages");
    passages = 1;
    EXPECT_EQ(model.scopeText(), "1 finalized passage");
    serverID.reset();
    // Although `passages` is still 1, the number goes away with the server id.
    EXPECT_EQ(model.scopeText(), "Finalized passages");
    EXPECT_FALSE(model.canTranslate());
    // Calls the model directly, past any disabled button: the model itself must hold back the
    // request.
    model.translate();
    loop.runUntilIdle();
    EXPECT_TRUE(sent.empty());
}

// ---- Import ----

class ImportAudioTests : public DialogModelTest {
protected:
    // Fakes for the import dialog. Examinations take as long as the table below says, an import
    // takes 3 s and the default language 1 s.
    ImportAudioModel::Hooks hooks() {
        ImportAudioModel::Hooks h;
        h.examine = [this](std::filesystem::path file) {
            // Looks up the file name without its folder, so "/in" need not exist. `at` throws for
            // a name that is not in the table: a test that chooses another file needs a new entry
            // there.
            const auto found = examinations.at(file.filename().string());
            return after(found.second, found.first);
        };
        h.importAudio = [this](std::filesystem::path file, std::optional<std::string> translateTo,
                               std::optional<std::string> runAction) {
            imports.push_back({file, translateTo, runAction});
            return after(3s, outcome);
        };
        h.importing = [this] { return progress; };
        h.minutesTemplate = [this] { return minutes; };
        h.refreshTemplates = [this] { ++refreshes; };
        // Passes the model's callback to `templatesChanged` and hands the watch back for the model
        // to keep; a test then calls `notify()` to play the arrival of templates.
        h.followTemplates = [this](std::function<void()> changed) {
            std::vector<Observable::Subscription> watches;
            watches.push_back(templatesChanged.observe(std::move(changed)));
            return watches;
        };
        // As slow as the examination of talk.m4a, so one step of 1 s brings both.
        h.defaultLanguage = [this] { return after(1s, std::string("de")); };
        // Counts only. It does not end the import in `progress`; a test does that itself.
        h.cancelImport = [this] { ++cancels; };
        // Taking the file empties `pending`, so it can be taken once.
        h.takePendingFile = [this] { return std::exchange(pending, std::nullopt); };
        h.close = [this] { ++closes; };
        return h;
    }
    struct Import {
        std::filesystem::path file;
        std::optional<std::string> translateTo;
        std::optional<std::string> runAction;
    };
    // Each entry is the refusal, whether there is video, the seconds and the bytes, then the delay
    // of the answer. talk.m4a has 3.5 MB, a half that is shown as 4 MB; long.m4a is one second
    // over 4 hours (14400 s) and has no known size, which is shown as 0 MB.
    std::map<std::string, std::pair<ImportAudioModel::Examination, Duration>> examinations{
        {"talk.m4a", {{std::nullopt, false, 125, 3 * 1048576 + 524288}, 1s}},
        {"slow.mov", {{RecordingImportLimit::Refusal::noSound, true, 30, 1048576}, 10s}},
        {"long.m4a", {{RecordingImportLimit::Refusal::tooLong, false, 14401, std::nullopt}, 1s}},
    };
    // Whether the file was imported, and the message to show if not. The default is a success.
    ImportAudioModel::Outcome outcome{true, std::nullopt};
    // While this is set, an import is running, whoever started it.
    std::optional<ImportAudioModel::Progress> progress;
    std::optional<UUID> minutes;
    Observable templatesChanged;
    std::optional<std::filesystem::path> pending;
    std::vector<Import> imports;
    int refreshes = 0;
    int cancels = 0;
};

// slow.mov would answer at 10 s and talk.m4a at 1 s. The later choice must win although the
// earlier one answers last.
TEST_F(ImportAudioTests, AStaleExaminationNeverOverwritesTheCurrentFile) {
    ImportAudioModel model(hooks(), loop);
    model.choose("/in/slow.mov");
    model.choose("/in/talk.m4a");
    // The name shows at once, while the detail line waits for the examination.
    EXPECT_EQ(model.zoneTitle(), "talk.m4a");
    EXPECT_EQ(model.detail(), "");
    loop.advance(1s);
    EXPECT_EQ(model.detail(), "4 MB · 2 min · from your files");
    // Brings the time to 11 s, past the 10 s of the first examination.
    loop.advance(10s);  // the silent video's answer arrives late and is dropped
    EXPECT_EQ(model.refusal(), std::nullopt);
    EXPECT_TRUE(model.canImport());

    // Chosen again, the file is examined again: now that it is the current one, the same answer
    // does count.
    model.choose("/in/slow.mov");
    loop.advance(10s);
    EXPECT_EQ(model.refusal(), "slow.mov has no sound to transcribe.");
    EXPECT_EQ(model.detail(), "1 MB · 30 s · video: its sound is imported");
    EXPECT_FALSE(model.canImport());
    model.choose("/in/long.m4a");
    EXPECT_EQ(model.refusal(), std::nullopt);  // cleared at once
    loop.advance(1s);
    // The length alone refuses the file; 14401 s still reads as "4 h 0 min" in the detail line,
    // which drops the odd second.
    EXPECT_EQ(model.refusal(), "long.m4a is longer than 4 hours. Choose a file up to 4 hours, or shorten it first.");
    EXPECT_EQ(model.detail(), "0 MB · 4 h 0 min · from your files");
}

TEST_F(ImportAudioTests, APendingDropIsTakenAndTheFollowUpsGoWithTheImport) {
    pending = "/in/talk.m4a";
    ImportAudioModel model(hooks(), loop);
    // Opening takes the dropped file as if it had been chosen and asks for the default language
    // and the templates.
    model.appeared();
    EXPECT_EQ(pending, std::nullopt);
    EXPECT_EQ(refreshes, 1);  // no template known yet
    loop.advance(1s);
    EXPECT_EQ(model.target(), "de");
    EXPECT_EQ(model.translateTitle(), "Translate to German when done");

    model.setMinutes(true);  // no template: no action goes with the import
    // The translation was not switched on, so the import carries no language although the target
    // is already "de".
    model.start();
    model.start();  // a second press while the first runs imports nothing more
    loop.advance(3s);
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].translateTo, std::nullopt);
    EXPECT_EQ(imports[0].runAction, std::nullopt);
    EXPECT_EQ(closes, 1);

    // Written in capitals here on purpose: the import must carry the id in small letters.
    minutes = *UUID::parse("6F1C0B2A-3D4E-4F50-8A6B-7C8D9E0F1A2B");
    model.setTranslate(true);
    // The minutes switch was set before the first import and is not set again: it took no effect
    // then for want of a template and does now.
    model.start();
    loop.advance(3s);
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[1].translateTo, "de");
    EXPECT_EQ(imports[1].runAction, "6f1c0b2a-3d4e-4f50-8a6b-7c8d9e0f1a2b");
}

// The templates asked for when the dialog opens arrive while it is shown: the "Meeting minutes" row comes with
// them, and the dialog is told so that it shows the row.
TEST_F(ImportAudioTests, TemplatesArrivingWhileTheDialogIsShownBringTheMinutesRow) {
    ImportAudioModel model(hooks(), loop);
    int changes = 0;
    // The watch is kept in a variable for the length of the test, so that the changes go on being
    // counted.
    auto watch = model.changed().observe([&] { ++changes; });
    model.appeared();
    // Moves no time, so the default language, due after 1 s, cannot add a change of its own to the
    // count below.
    loop.runUntilIdle();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(model.hasMinutesRow());
    // Opening may itself report changes, so the test compares with the number so far.
    const int before = changes;
    minutes = UUID::random();
    templatesChanged.notify();
    EXPECT_EQ(changes, before + 1);
    EXPECT_TRUE(model.hasMinutesRow());
}

// First a foreign import runs, where cancelling stops it and keeps the dialog; then the dialog's
// own import fails; at last nothing runs and cancelling closes.
TEST_F(ImportAudioTests, TheOutcomeDecidesAndCancelStopsARunningImport) {
    ImportAudioModel model(hooks(), loop);
    model.choose("/in/talk.m4a");
    loop.advance(1s);
    outcome = {false, "Import cancelled. The original file is unchanged."};
    progress = ImportAudioModel::Progress{"talk.m4a", 0.5, false};
    // The file itself is fine, as its examination ended without a refusal; the running import
    // alone holds it back.
    EXPECT_FALSE(model.canImport());  // another import runs
    EXPECT_EQ(ImportAudioModel::progressLabel(*progress), "Preparing talk.m4a\u2026");
    model.cancel();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(closes, 0);
    // The fake cancel did not end the import, so the test does, and the dialog may start its own.
    progress.reset();

    model.start();
    loop.advance(3s);
    // The message of a failed import takes the place of a refusal and, like one, turns the import
    // off.
    EXPECT_EQ(model.refusal(), "Import cancelled. The original file is unchanged.");
    EXPECT_FALSE(model.canImport());
    EXPECT_EQ(closes, 0);
    model.cancel();  // nothing runs: closes
    EXPECT_EQ(closes, 1);
}

// ---- Share ----

class ShareRecordingTests : public DialogModelTest {
protected:
    // Fakes for the share dialog. Loading and creating a link, reading the transcript and saving
    // are separate tasks, so a test can stop between the steps.
    ShareRecordingModel::Hooks hooks() {
        ShareRecordingModel::Hooks h;
        h.serverID = [this] { return serverID; };
        h.title = [this] { return title; };
        h.accountKey = [] { return std::optional<std::string>("user|ws"); };
        // Loading and saving use the same `stored`, whatever the account key, so saved options are
        // what the next load finds.
        h.loadOptions = [this](const std::string&) { return stored; };
        h.saveOptions = [this](const RecordingShareOptions& o, const std::string&) {
            stored = o;
            ++saves;
        };
        h.loadLink = [this](UUID) {
            ++loads;
            return after(1s, serverLink);
        };
        // A coroutine that reads `this` from its closure after the sleep, so the function object
        // that holds it must live until it ends. `failCreate` is read after the 2 s, when the
        // answer is due, and not when the request is made.
        h.createLink = [this](UUID) -> Task<MeetingPublicLink> {
            ++creates;
            co_await sleepFor(clock, 2s);
            if (failCreate) throw ServiceError::unauthorized();
            serverLink = MeetingPublicLink{.active = true, .token = "t"};
            co_return *serverLink;
        };
        // Leaves a default link, which is not active, for the next `loadLink` to find.
        h.turnOffLink = [this](UUID) -> Task<void> {
            co_await sleepFor(clock, 2s);
            serverLink = MeetingPublicLink{};
        };
        h.linkURL = [](std::string_view token) {
            return std::optional<std::string>("https://r.test/" + std::string(token));
        };
        // Ignores the exception and tells only which of the two requests failed.
        h.linkErrorText = [](std::exception_ptr, bool creating) {
            return std::string(creating ? "no create" : "no off");
        };
        // No transcript is open, so an export has to go through `completeTranscript`.
        h.openTranscript = [](UUID) -> const TranscriptWindow* { return nullptr; };
        h.completeTranscript = [this](UUID) -> std::optional<Task<TranscriptWindow>> {
            // No task at all, which the model must tell apart from a task that ends with an empty
            // transcript.
            if (!library) return std::nullopt;
            return after(1s, transcript);
        };
        h.copyText = [this](const std::string& text) { copied.push_back(text); };
        h.confirm = [this](const std::string& text, bool failed) { confirmations.emplace_back(text, failed); };
        h.chooseSaveLocation = [this](std::string proposed) {
            // Keeps the proposed name even when `saveTo` is none, which plays a cancelled save
            // dialog.
            proposals.push_back(proposed);
            return after(0s, saveTo);
        };
        h.writeFile = [this](std::filesystem::path path, std::string text) {
            // Keeps the attempt before the answer, so `written` counts failed writes too.
            written.emplace_back(path, text);
            return after(0s, writes);
        };
        h.close = [this] { ++closes; };
        return h;
    }

    std::optional<UUID> serverID = UUID::random();
    std::string title = "Weekly sync";
    // Text, where the default format is Markdown, so a model that never loaded the stored options
    // would not match them.
    RecordingShareOptions stored{
        .speakerNames = false, .timestamps = true, .translations = true, .format = RecordingShareOptions::Format::text};
    std::optional<MeetingPublicLink> serverLink;
    bool failCreate = false;
    bool library = true;
    TranscriptWindow transcript;
    std::optional<std::filesystem::path> saveTo = "/out/file.txt";
    bool writes = true;
    int saves = 0, loads = 0, creates = 0;
    std::vector<std::string> copied, proposals;
    std::vector<std::pair<std::string, bool>> confirmations;
    std::vector<std::pair<std::filesystem::path, std::string>> written;
};

// The link goes from off to a failed create, a successful one, a copy and off again. Presses made
// while a request runs must do nothing.
TEST_F(ShareRecordingTests, TheLinkIsMadeOneRequestAtATimeAndTurnedOff) {
    ShareRecordingModel model(hooks(), loop);
    model.appeared();
    EXPECT_EQ(model.options(), stored);
    // The options were there at once; the link takes the 1 s of `loadLink`.
    loop.advance(1s);
    EXPECT_FALSE(model.linkOn());
    EXPECT_TRUE(model.canCreate());

    failCreate = true;
    model.createLink();
    model.createLink();  // busy: no second request
    loop.advance(2s);
    EXPECT_EQ(creates, 1);
    EXPECT_EQ(model.error(), "no create");

    failCreate = false;
    model.createLink();
    // The new request clears the old error before it has an answer.
    EXPECT_EQ(model.error(), std::nullopt);
    model.turnOffLink();  // busy: refused until the create answered
    loop.advance(2s);
    EXPECT_TRUE(model.linkOn());
    EXPECT_EQ(model.readerURL(), "https://r.test/t");
    model.copyLink();
    EXPECT_EQ(copied, std::vector<std::string>{"https://r.test/t"});

    model.turnOffLink();
    // Two seconds for turning the link off and one for reading it again.
    loop.advance(3s);
    EXPECT_FALSE(model.linkOn());
    EXPECT_EQ(loads, 2);  // read again after turning off
}

// Two reasons for no link: a recording with no server id, for which the service is not even asked,
// and a service whose answer forbids public links.
TEST_F(ShareRecordingTests, WithoutAServerIDNothingIsAskedAndExportsAreOff) {
    serverID.reset();
    ShareRecordingModel model(hooks(), loop);
    model.appeared();
    loop.runUntilIdle();
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(model.canCreate());
    EXPECT_FALSE(model.canExport());
    MeetingPublicLink refused;
    refused.publicLinksAllowed = false;
    serverID = UUID::random();
    serverLink = refused;
    // A second model, since the link is read when a dialog appears.
    ShareRecordingModel other(hooks(), loop);
    other.appeared();
    loop.advance(1s);
    EXPECT_FALSE(other.linksAllowed());
    EXPECT_FALSE(other.canCreate());
}

// Goes through the ends of an export in turn: empty, copied, not written, cancelled, and no
// transcript to be had.
TEST_F(ShareRecordingTests, CopyAndDownloadExportOrSayWhy) {
    ShareRecordingModel model(hooks(), loop);
    model.setOptions(RecordingShareOptions{});
    EXPECT_EQ(saves, 1);

    ServerSegment blank;
    // Spaces alone count as nothing said.
    blank.text = "   ";
    transcript.title = "Weekly sync";
    transcript.segments = {blank};
    model.copyExport();
    // The transcript takes 1 s to come, and the model says so meanwhile.
    EXPECT_TRUE(model.reading());
    loop.advance(1s);
    EXPECT_FALSE(model.reading());
    EXPECT_EQ(model.error(), "export.empty");
    // The same words go to the confirmation, marked as a failure.
    EXPECT_EQ(confirmations.back(), std::make_pair(std::string("export.empty"), true));

    ServerSegment said;
    said.text = "Hello there";
    said.speaker = "Ada";
    transcript.segments = {said};
    model.copyExport();
    loop.advance(1s);
    EXPECT_EQ(model.error(), std::nullopt);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_NE(copied[0].find("Hello there"), std::string::npos);
    EXPECT_EQ(confirmations.back(), std::make_pair(std::string("copy.done"), false));

    writes = false;
    model.download();
    loop.advance(1s);
    // The title with the ending of the default options set above.
    EXPECT_EQ(proposals.back(), "Weekly sync.md");
    EXPECT_EQ(model.error(), std::string(ShareRecordingModel::kSaveFailed));
    saveTo.reset();  // cancelled: no message
    model.download();
    loop.advance(1s);
    EXPECT_EQ(model.error(), std::nullopt);
    // The one entry is the failed write before; the cancelled save wrote nothing, and it also
    // cleared that write's error.
    EXPECT_EQ(written.size(), 1u);

    library = false;
    model.download();
    // No time needs to pass, because without a library no reading starts.
    loop.runUntilIdle();
    EXPECT_EQ(model.error(), "export.empty");
}

TEST(ShareFileName, TheTitleIsMadeSafeForAFileName) {
    using F = RecordingShareOptions::Format;
    // The slash and the two control characters go, the space stays.
    EXPECT_EQ(ShareRecordingModel::proposedFileName("a/b\x01\n c", F::json), "ab c.json");
    // Nothing but dots and slashes leaves no name, so the fallback "Recording" is used.
    EXPECT_EQ(ShareRecordingModel::proposedFileName("../..", F::text), "Recording.txt");
    // Leading dots go, or the saved file would be a hidden one on Unix systems.
    EXPECT_EQ(ShareRecordingModel::proposedFileName(".hidden", F::markdown), "hidden.md");
    EXPECT_EQ(ShareRecordingModel::proposedFileName("", F::markdown), "Recording.md");
    std::string longTitle = "a";
    for (int i = 0; i < 100; ++i) longTitle += "\u20ac";  // 301 bytes, the euro signs three each
    const std::string cut = ShareRecordingModel::proposedFileName(longTitle, F::markdown);
    // A name of 255 bytes less ".md" leaves 252. One byte for "a" and 83 euro signs of three make
    // 250; one more sign would make 253.
    EXPECT_EQ(cut.size(), 250u + 3u);  // 252 bytes of room, cut back to a whole character
    EXPECT_TRUE(cut.ends_with("\u20ac.md"));
}

// ---- What a chosen file is ----

TEST(ImportExamination, ReadsMediaAndRefusesWhatIsNoPlayableFileWithoutChangingIt) {
    using Refusal = RecordingImportLimit::Refusal;
    testing::TempTree tree;
    const std::filesystem::path audio = tree.root() / "call.m4a";
    // Sound only, to compare with the next file, which keeps the helper's video.
    testing::writeSyntheticMedia(audio, {.seconds = 2.0, .video = false});
    const std::filesystem::path video = tree.root() / "call.mp4";
    testing::writeSyntheticMedia(video, {.seconds = 1.0});
    const std::filesystem::path empty = tree.root() / "empty.wav";
    std::ofstream(empty).close();
    const std::filesystem::path text = tree.root() / "notes.m4a";
    // The name promises sound but the content is plain text, so the ending alone must not be
    // believed. The temporary stream closes, and so writes the file, at the end of this statement.
    std::ofstream(text) << "not a recording";
    const std::filesystem::path folder = tree.root() / "folder.m4a";
    // A folder whose name ends like an audio file's.
    std::filesystem::create_directory(folder);
    // Taken before the examination, to show afterwards that the size did not change.
    const auto before = std::filesystem::file_size(audio);

    const ImportAudioModel::Examination found = examineImport(audio);
    EXPECT_EQ(found.refusal, std::nullopt);
    EXPECT_FALSE(found.hasVideo);
    // Encoded sound need not end exactly at 2 s, hence the tolerance.
    EXPECT_NEAR(found.seconds, 2.0, 0.2);
    EXPECT_EQ(found.bytes, static_cast<std::int64_t>(before));
    EXPECT_TRUE(examineImport(video).hasVideo);
    EXPECT_EQ(std::filesystem::file_size(audio), before);

    // A device is never opened: reading /dev/zero would not end.
    for (const auto& refused : {empty, text, folder, tree.root() / "gone.wav", std::filesystem::path("/dev/zero")})
        EXPECT_EQ(examineImport(refused).refusal, Refusal::unreadable) << refused;
}

}  // namespace
}  // namespace orvan
