// A recording's actions and the share panel's export against the local backend over loopback, with the real
// transports: a run followed through its scripted snapshots to its saved result, and a transcript written to a
// file exactly as the export rules spell it out.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/async/Continuation.h"
#include "base/async/RunLoop.h"
#include "recordings/detail/RecordingActionsModel.h"
#include "recordings/dialogs/RecordingDialogModels.h"
#include "recordings/dialogs/ShareRecordingModel.h"
#include "recordings/library/ServerLibrary.h"
#include "tests/support/LocalBackend.h"

namespace orvan {
namespace {

using nlohmann::json;
using testing::LocalBackend;

// What each test here runs on: a started backend, a signed-in device and a client for it. The
// order of the members matters, since they are built from top to bottom: the loop needs the clock,
// the token needs the backend, and the client needs the origin of a backend that has started.
struct Backend {
    ManualClock clock;
    RunLoop loop{clock};
    LocalBackend backend;
    std::string token;
    ServiceClient client;

    // The comma operator starts the backend before the sign-in that yields the token. As token is
    // declared before client, origin() is asked for only after the start.
    Backend()
        : token((backend.start(), backend.signInDevice("dev-detail"))),
          client(backend.origin(), std::make_shared<URLSessionTransport>(), "dev-detail") {}
    ~Backend() {
        // Runs the work still queued first, so that violations it causes are counted too. One
        // violation fails a test whose own checks all passed.
        loop.runUntilIdle();
        EXPECT_EQ(backend.violations(), std::vector<std::string>{});
    }
};

// Follows a run from start to end: the observer gathers the partial texts on the way, and the
// checks after it look at the state left behind.
TEST(DetailLocalBackend, AnActionRunsOnARecordingFollowsItsSnapshotsAndLeavesItsResult) {
    Backend b;
    // Two running snapshots, the second with a longer partial, give the model something to report
    // before the run ends.
    b.backend.useScript(
        {{"name", "action snapshots"},
         {"assistant",
          {{"run_snapshots", json::array({{{"status", "running"}, {"partial", "Half"}, {"pause_ms", 5}},
                                          {{"status", "running"}, {"partial", "Half of the minutes"}}})}}}});
    auto model = RecordingActionsModel::create(b.loop);
    std::vector<std::string> partials;
    // The run may be unset or carry no partial when observers are told, so both are checked before
    // the text is read.
    auto watching = model->run().observe([&] {
        if (model->run().get() && model->run().get()->partial) partials.push_back(*model->run().get()->partial);
    });
    const UUID recording = UUID::random();
    b.loop.runUntilDone(model->load(recording, b.client, b.token));
    ASSERT_EQ(model->templates().get().size(), 1u);
    EXPECT_EQ(model->templates().get()[0].name, "Meeting minutes");
    // Empty before the run, so the single result found afterwards must come from it.
    EXPECT_TRUE(model->results().get().empty());

    b.loop.runUntilDone(model->runTemplate(model->templates().get()[0]));
    // The model is idle again, yet run() still holds the finished run, which is no longer pending.
    EXPECT_EQ(model->running().get(), std::nullopt);
    EXPECT_EQ(model->error().get(), std::nullopt);
    ASSERT_TRUE(model->run().get());
    EXPECT_FALSE(model->run().get()->pending());
    // Stops the test before front() could be called on an empty vector. Only the first partial is
    // pinned, not how many were seen.
    ASSERT_FALSE(partials.empty());
    EXPECT_EQ(partials.front(), "Half");
    ASSERT_EQ(model->results().get().size(), 1u);
    EXPECT_TRUE(model->result(model->templates().get()[0]));
    // Following the snapshots must not have started a second run.
    EXPECT_EQ(b.backend.assistantRecord()["runs"], 1);
    model->close();
}

// Takes one transcript through the panel in three formats. The page comes over loopback through
// the library, the hooks stand in for the dialogs, and the file is read back from a temporary
// folder.
TEST(DetailLocalBackend, TheSharePanelWritesTheTranscriptExportByteForByte) {
    Backend b;
    const UUID id = UUID::random();
    // The first passage has outer white space, a speaker, a translation and fractional seconds;
    // the second has no speaker or translation and starts past the hour. Markdown and plain text
    // trim the passage and write "Speaker" for the missing name, while JSON keeps the white space
    // and gives an empty name.
    const json segments = json::array({
        {{"id", UUID::random().uppercase()},
         {"revision", 1},
         {"text", "  Ship it on Friday.\t"},
         {"start_seconds", 5.7},
         {"end_seconds", 9.25},
         {"speaker", "Ana"},
         {"translations", json::array({{{"language", "de"}, {"text", "Am Freitag ausliefern. "}}})}},
        {{"id", UUID::random().uppercase()},
         {"revision", 1},
         {"text", "Notes are at a/b."},
         {"start_seconds", 3725},
         {"end_seconds", 3730}},
    });
    const json page = {{"id", id.uppercase()}, {"title", "Launch/review"}, {"phase", "complete"},
                       {"watermark", 3},       {"can_edit", true},         {"segments", segments}};
    // The fixture's transcript of this recording, in one page.
    b.backend.server().route("GET", "/api/v1/recordings/" + id.uppercase(), 200, page.dump(),
                             {{"Content-Type", "application/json"}});
    std::shared_ptr<ServerLibrary> library =
        ServerLibrary::create(b.client, 50, b.clock, {.loop = b.loop.ref(), .feedExecutor = b.loop.ref()});
    // The grant runs from an hour before the manual clock's time to an hour after it, and the test
    // never moves the clock, so it holds throughout.
    library->activate(
        AccessGrant::make(Identity{"user-local", "workspace-local"}, b.clock.wallNow() - std::chrono::hours(1),
                          b.clock.wallNow() + std::chrono::hours(1), true, std::nullopt, std::nullopt),
        b.token);

    TemporaryDirectory folder;
    std::vector<std::string> proposed;
    ShareRecordingModel::Hooks hooks;
    hooks.serverID = [id] { return std::optional<UUID>(id); };
    // Differs from the page's title by its leading dots, which appear neither in the exported
    // headings nor in the proposed file name.
    hooks.title = [] { return std::string("..Launch/review"); };
    hooks.accountKey = [] { return std::optional<std::string>(); };
    hooks.loadOptions = [](const std::string&) { return RecordingShareOptions{}; };
    hooks.saveOptions = [](const RecordingShareOptions&, const std::string&) {};
    hooks.loadLink = [](UUID) -> Task<std::optional<MeetingPublicLink>> { co_return std::nullopt; };
    hooks.createLink = [](UUID) -> Task<MeetingPublicLink> { co_return MeetingPublicLink{}; };
    hooks.turnOffLink = [](UUID) -> Task<void> { co_return; };
    hooks.linkURL = [](std::string_view) { return std::optional<std::string>(); };
    hooks.linkErrorText = [](std::exception_ptr, bool) { return std::string(); };
    // No transcript is open, which leaves the library's complete read below as the source of the
    // passages.
    hooks.openTranscript = [](UUID) -> const TranscriptWindow* { return nullptr; };
    hooks.completeTranscript = [library](UUID recording) -> std::optional<Task<TranscriptWindow>> {
        return library->completeTranscript(recording, 500);
    };
    hooks.copyText = [](const std::string&) {};
    hooks.confirm = [](const std::string&, bool) {};
    // Answers at once in place of a save dialog and keeps the name, by which the test later finds
    // the file.
    hooks.chooseSaveLocation = [&](std::string name) -> Task<std::optional<std::filesystem::path>> {
        proposed.push_back(name);
        co_return folder.path() / name;
    };
    // The test waits until the file is written or the export says why not.
    std::optional<Continuation<void>> ended;
    // Empties the slot before resuming, so a second call finds nothing and the continuation is
    // resumed only once.
    const auto end = [&ended] {
        if (ended) std::exchange(ended, std::nullopt)->resume();
    };
    // Wraps the real writer and ends the wait only after it has returned, so the test doesn't read
    // a half-written file.
    hooks.writeFile = [end](std::filesystem::path file, std::string text) -> Task<bool> {
        const bool ok = co_await writeExport(std::move(file), std::move(text));
        end();
        co_return ok;
    };
    hooks.close = [] {};
    ShareRecordingModel share(hooks, b.loop);
    // An export that fails before it reaches writeFile would leave the test waiting. This ends the
    // wait once reading has stopped with an error.
    auto failures = share.changed().observe([&] {
        if (!share.reading() && share.error()) end();
    });
    // Exports once and gives back the file's bytes. Only the format is set, so the expected texts
    // also pin the defaults of the other options, under which speakers, times and translations are
    // written.
    const auto exported = [&](RecordingShareOptions::Format format) {
        RecordingShareOptions options;
        options.format = format;
        share.setOptions(options);
        share.download();
        // Parks a task on the slot, which keeps the loop running through the read and the write
        // until end() resumes it.
        b.loop.runUntilDone([](std::optional<Continuation<void>>& slot) -> Task<void> {
            co_await withContinuation<void>([&slot](Continuation<void> done) { slot = done; });
        }(ended));
        EXPECT_EQ(share.error(), std::nullopt);
        // With no name proposed there is no file to open; the empty string then fails the caller's
        // comparison.
        if (proposed.empty()) return std::string();
        // Opened as binary so that line ends are compared exactly as written.
        std::ifstream in(folder.path() / proposed.back(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };

    // Times drop their fraction and show hours only when needed: 5.7 becomes 0:05, and 3725 = 3600
    // + 2 * 60 + 5 becomes 1:02:05. The translation keeps its trailing space, unlike the passage.
    EXPECT_EQ(exported(RecordingShareOptions::Format::markdown),
              "# Launch/review\n"
              "\n"
              "**Ana \u00b7 0:05**\n"
              "Ship it on Friday.\n"
              "> Am Freitag ausliefern. \n"
              "\n"
              "**Speaker \u00b7 1:02:05**\n"
              "Notes are at a/b.\n");               // each passage ends with an empty line: one line feed at the end
    EXPECT_EQ(proposed.back(), "Launchreview.md");  // no "/" and no leading dots in a file name
    // The same passages without markup: the translation is indented by two spaces where Markdown
    // quotes it.
    EXPECT_EQ(exported(RecordingShareOptions::Format::text),
              "Launch/review\n"
              "\n"
              "Ana \u00b7 0:05\n"
              "Ship it on Friday.\n"
              "  Am Freitag ausliefern. \n"
              "\n"
              "Speaker \u00b7 1:02:05\n"
              "Notes are at a/b.\n");  // each passage ends with an empty line: one line feed at the end
    // Pretty printed with two spaces, keys sorted, "/" escaped, the times as the numbers they are.
    EXPECT_EQ(exported(RecordingShareOptions::Format::json), R"({
  "passages": [
    {
      "end_seconds": 9.25,
      "speaker": "Ana",
      "start_seconds": 5.7,
      "text": "  Ship it on Friday.\t",
      "translations": [
        {
          "language": "de",
          "text": "Am Freitag ausliefern. "
        }
      ]
    },
    {
      "end_seconds": 3730.0,
      "speaker": "",
      "start_seconds": 3725.0,
      "text": "Notes are at a\/b."
    }
  ],
  "title": "Launch\/review"
})");
    // The export is a file the person made: readable by others like their other files.
    EXPECT_EQ(
        std::filesystem::status(folder.path() / proposed.back()).permissions() & std::filesystem::perms::others_read,
        std::filesystem::perms::others_read);
}

}  // namespace
}  // namespace orvan
