// The page's, the cards' and the preview's rules over small fixtures, without Qt.

#include <gtest/gtest.h>

#include "base/Time.h"
#include "core/jobs/CopyTable.h"
#include "recordings/detail/DetailModels.h"

namespace orvan {
namespace {

using StepState = DeliverySteps::State;

// The table is built on the first call and shared by the tests, which pass its address where the
// code takes an optional table. It holds only a few keys, so a text that a test expects and that
// is not listed here, such as the title for recorder.stop.mic_silent, does not come from it.
const CopyTable& table() {
    static const CopyTable t(R"({"keys": {
        "delivery.transcript.done": {"en": "{n} passages · ready"},
        "delivery.audio.waiting.network": {"en": "Waiting for a connection · {done} of {total} parts"},
        "source.microphone_lost": {"en": "Microphone lost · {device} went away · {when} · plug it back in"},
        "recorder.stop.mic_silent": {"en": "Nothing reached the microphone for {minutes} minutes."},
        "badge.waiting.audio": {"en": "Waiting for audio"},
        "delivery.transcript.attention.team_signin": {"en": "Your team asks you to sign in again."}
    }})",
                             "macos");
    return t;
}

// Gives a stopped recording with one audio range, a fresh id and no server id. Tests add only the
// facts they are about, such as serverRecordingID or recordedOffline, and can rely on two
// manifests having different ids.
RecordingManifest manifest(const std::string& title) {
    RecordingManifest m;
    m.id = UUID::random();
    m.title = title;
    m.capture = CaptureState::stopped;
    m.ranges = {AudioRange{UUID::random(), 0, 16000, {}, {}}};
    return m;
}

// Each pair is a raw text and what is left of it once nothing more can be filled in. Spaces inside
// a phrase stay as they are, which is why the first case expects two of them in a row.
TEST(DetailTexts, AStatusTextLosesItsUnfilledPlaceholdersAndTheSeparatorsTheyLeave) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Saved {duration} ago", "Saved  ago"},          // in a phrase only the placeholder goes
        {"Sent · {n} · ready", "Sent · ready"},          // between separators one stays
        {"{n} · ready", "ready"},                        // at the start the separator goes too
        {"ready · {n}", "ready"},                        // and at the end
        {"{Name} keeps · {a1}", "{Name} keeps · {a1}"},  // not a placeholder of lower-case letters
        {" · ·  ready · ", "ready"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(cleanStatusText(in), out) << in;
    // With no table the key itself is the text. With one, the arguments are filled in first, so 42
    // takes the place of {n} and there is no placeholder left to remove.
    EXPECT_EQ(statusText(nullptr, CopyRef{"delivery.audio.done", {}}), "delivery.audio.done");
    EXPECT_EQ(statusText(&table(), CopyRef{"delivery.transcript.done", {{"n", 42}}}), "42 passages · ready");
}

TEST(DeliveryCard, BuildsItsRowsFromTheLocalAndTheServiceFacts) {
    // Only on the account: three boxes that follow the service, never a retry; compact is two columns.
    DeliveryInputs account;
    // Only the service's facts are set and local stays null, so whatever the rows say must come
    // from these three states.
    DeliverySteps::Server server;
    server.audioSent.state = "done";
    server.transcript.state = "done";
    server.transcript.passages = 12;
    server.actions.state = "available";
    account.server = server;
    const auto rows = deliveryRows(account);
    // This one is an ASSERT because the lines below index up to rows[2]; with a shorter list they
    // would read past its end.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, "Audio sent");
    EXPECT_EQ(rows[0].step->state, StepState::done);
    EXPECT_FALSE(rows[0].retry);
    // The count travels from the server's transcript step into the {n} of
    // delivery.transcript.done, so 12 passages give this text.
    EXPECT_EQ(stepDetail(rows[1], &table()), "12 passages · ready");
    EXPECT_EQ(stepWord(rows[2].step), "Done");  // available reads as done
    EXPECT_EQ(stepIcon(rows[2].step), StepIcon::check);
    // Without a width the choice rests on the header form and the row count alone: two columns
    // when compact, otherwise one for each row.
    EXPECT_EQ(deliveryColumns(true, rows.size()), 2);
    EXPECT_EQ(deliveryColumns(false, rows.size()), 3);
    // A card too narrow for its boxes side by side stacks them: two a row, then one.
    struct Width {
        bool compact;
        std::size_t rows;
        int width;
        int columns;
    };
    // The widths lie close to the switching points and fit a minimum of 150 a box. Four boxes in
    // 599 would get 149.75 each, so they go two a row; three in 450 get exactly 150 and stay; two
    // in 299 or in 280 would get less, so one column is left. A single row keeps its one column
    // even at 100.
    for (const Width& w :
         {Width{false, 4, 1300, 4}, Width{false, 4, 599, 2}, Width{false, 4, 535, 2}, Width{false, 3, 450, 3},
          Width{false, 4, 299, 1}, Width{true, 4, 360, 2}, Width{true, 3, 280, 1}, Width{false, 1, 100, 1}})
        EXPECT_EQ(deliveryColumns(w.compact, w.rows, w.width), w.columns) << w.rows << " rows, " << w.width;

    // Held here: the saved row, unless the recording was imported from a file.
    DeliveryInputs here;
    RecordingManifest standup = manifest("Standup");
    // The inputs hold a pointer, so standup has to outlive them. It also means that a later change
    // to standup shows in the next deliveryRows call without setting local again.
    here.local = &standup;
    here.facts.holdsAudio = true;
    here.facts.allRangesStored = true;
    // The fourth row is the saved one, placed in front of the three that follow the service.
    EXPECT_EQ(deliveryRows(here).size(), 4u);
    // An imported source name takes the saved row away, so the audio row becomes the first. It
    // stays set for the rest of the test, and the front() calls below depend on that.
    standup.importedSourceName = "call.m4a";
    EXPECT_EQ(deliveryRows(here).front().label, "Audio sent");

    // A paused upload's line: its text unchanged, and a retry although its state is not attention, but not
    // while that recording is being captured.
    here.lineStep = DeliverySteps::Step{StepState::notStarted, CopyRef{"delivery.audio.attention.parts", {}}};
    // {raw} looks just like a placeholder that the cleaning would remove. That it survives in the
    // detail shows that a line text is passed on as given, neither looked up in the table nor
    // cleaned.
    here.lineText = "3 of 9 parts · {raw}";
    here.waitsHere = true;
    DeliveryRow audio = deliveryRows(here).front();
    EXPECT_EQ(stepDetail(audio, &table()), "3 of 9 parts · {raw}");
    EXPECT_TRUE(audio.retry);
    here.capturingThis = true;
    EXPECT_FALSE(deliveryRows(here).front().retry);

    // Tones and words of the states.
    const DeliverySteps::Step waiting{StepState::waiting, CopyRef{"delivery.audio.waiting.network", {}}};
    EXPECT_EQ(stepTone(waiting), StepTone::amber);
    EXPECT_EQ(stepWord(waiting), "Waiting");
    // The step carries no arguments, so the part "{done} of {total} parts" cannot be filled. All
    // of that part goes, its plain words included, and so does the separator before it.
    EXPECT_EQ(stepDetail(DeliveryRow{"Audio sent", waiting, std::nullopt, false}, &table()),
              "Waiting for a connection");
    // A row may have no step at all; it then gets the muted tone instead of one taken from a
    // state.
    EXPECT_EQ(stepTone(std::nullopt), StepTone::muted);
    EXPECT_FALSE(stepLabelInked(DeliverySteps::Step{StepState::notStarted, {}}));
}

TEST(StopCard, TitlesExplanationsAndButtonsFollowTheKey) {
    const std::map<std::string, std::string> none;
    // The fixture table has only the longer sentence for this key, so the short title is found
    // without it. The explanation on the next line is the table's sentence with {minutes} filled
    // in.
    EXPECT_EQ(stopTitle("recorder.stop.mic_silent", none, &table()), "No sound reached the microphone");
    EXPECT_EQ(stopExplanation("recorder.stop.mic_silent", {{"minutes", "5"}}, &table()),
              "Nothing reached the microphone for 5 minutes.");
    using A = StopButton::Action;
    using K = StopButton::Kind;
    const StopButton recordAgain{"Record again", K::quiet, A::newRecording};
    const StopButton soundSettings{"Open Sound settings", K::secondary, A::openSoundSettings};
    // Each case gives a key, whether a sound settings page exists, and the full list of buttons
    // expected. Without that page the settings button is left out, not disabled, while "Record
    // again" for a silent microphone remains.
    const struct {
        const char* key;
        bool page;  // the desktop has a sound settings page
        std::vector<StopButton> buttons;
    } cases[] = {
        {"recorder.stop.mic_silent", true, {{"Open Sound settings", K::secondary, A::openSoundSettings}, recordAgain}},
        {"recorder.stop.mic_silent", false, {recordAgain}},
        {"source.microphone_lost", true, {soundSettings}},
        {"source.meeting_audio_lost", true, {soundSettings}},
        {"source.microphone_lost", false, {}},
        {"source.meeting_audio_lost", false, {}},
        {"recorder.stop.budget", true, {}},
        {"recorder.stop.stopped_elsewhere", true, {}},
        {"recorder.stop.unavailable", true, {}},
        {"source.microphone_lost.", true, {}},  // keys are compared whole
        {"recorder.stop.deleted_elsewhere", true, {{"Retry upload", K::secondary, A::retryUpload}}},
    };
    // Whole lists are compared, so an extra button, a missing one or another order fails, as does
    // a different label, kind or action. The message names the key and the flag, since the cases
    // share one line.
    for (const auto& c : cases) EXPECT_EQ(stopButtons(c.key, c.page), c.buttons) << c.key << " " << c.page;
    EXPECT_EQ(stopTitle("recorder.stop.budget", none, &table()), "The recording reached its limit");
    EXPECT_EQ(stopButtons("recorder.stop.signed_out", false).front().action, StopButton::Action::signIn);

    // A source text: its first part titles, the rest explains, an unfilled placeholder goes.
    EXPECT_EQ(stopTitle("source.microphone_lost", {{"device", "USB mic"}}, &table()), "Microphone lost");
    EXPECT_EQ(stopExplanation("source.microphone_lost", {{"device", "USB mic"}}, &table()),
              "USB mic went away · plug it back in");
    // Keys nobody knows, and no table at all.
    EXPECT_EQ(stopTitle("recorder.stop.novel", none, &table()), "recorder");
    EXPECT_EQ(stopExplanation("recorder.stop.novel", none, &table()), "recorder.stop.novel");
    // Without a table the text is the key. It holds no separator, so all of it becomes the title
    // and the explanation is left empty.
    EXPECT_EQ(stopTitle("source.meeting_audio_lost", none, nullptr), "source.meeting_audio_lost");
    EXPECT_EQ(stopExplanation("source.meeting_audio_lost", none, nullptr), "");
    EXPECT_EQ(audioElsewhereTitle(std::nullopt), "This recording");
}

// One test follows pageFacts from an id known nowhere, to a recording kept only here, to one that
// is both here and on the account. The later steps change the same inputs bit by bit, so their
// order matters.
TEST(RecordingPage, WorksOutWhichRecordingItShowsAndWhatIsOffered) {
    const UUID serverID = UUID::random();
    // Transcript windows are keyed by server id, and the inputs take a pointer to the map, which
    // therefore has to live as long as they are used.
    std::map<UUID, TranscriptWindow> windows;
    windows[serverID].title = "Board review";

    // Known nowhere: the id is taken as a server id, the title comes from its transcript.
    PageInputs unknown;
    unknown.entryID = serverID;
    unknown.windows = &windows;
    PageFacts facts = pageFacts(unknown);
    EXPECT_EQ(facts.serverID, serverID);
    EXPECT_EQ(facts.title, "Board review");
    EXPECT_EQ(deleteItem(facts), DeleteItem::deleteOnAccount);
    // With no windows to look in there is no title to find, so the page falls back to a general
    // word.
    unknown.windows = nullptr;
    EXPECT_EQ(pageFacts(unknown).title, "Recording");

    // On this computer, recorded offline, not on the account: no server id, delete here, the offline text.
    PageInputs offline;
    RecordingManifest m = manifest("Site visit");
    m.recordedOffline = true;
    offline.entryID = m.id;
    // This copy of m is made before m gets a server id below. It therefore goes on standing for a
    // recording that is only on this computer, which the alone case near the end needs.
    const std::vector<RecordingManifest> offlineList{m};
    offline.recordings = offlineList;
    facts = pageFacts(offline);
    EXPECT_EQ(facts.serverID, std::nullopt);
    EXPECT_TRUE(facts.offlineOnly);
    EXPECT_EQ(deleteItem(facts), DeleteItem::deleteHere);
    EXPECT_EQ(emptyTranscriptText(facts),
              "Not transcribed yet. Queue for transcription sends the audio to your account.");
    EXPECT_TRUE(offersPlayback(facts));
    EXPECT_TRUE(offersRetryUpload(facts, true, false));
    EXPECT_FALSE(offersRetryUpload(facts, true, true));  // being captured

    // On the account too, in Recently deleted, audio waiting on another device, a team sign-in to redo.
    m.serverRecordingID = serverID;
    MeetingLibraryEntry entry;
    entry.localID = m.id;
    entry.serverID = serverID;
    entry.title = "Site visit";
    entry.state = MeetingLibraryEntry::State::transcribing;
    PageInputs both;
    both.entryID = m.id;
    std::vector<RecordingManifest> bothList{m};
    both.recordings = bothList;
    both.entries = {entry};
    both.deviceID = "this-device";
    DeliverySteps::Server server;
    // Waiting audio counts as being elsewhere only if the device named here differs from
    // both.deviceID. The same state with "this-device" is tried further down and gives no device.
    server.audioSent = {"waiting", std::string("other-device"), std::nullopt};
    server.transcript.state = "needs_attention";
    server.transcript.errorCode = "organization_sso_required";
    both.server = server;
    facts = pageFacts(both);
    EXPECT_EQ(facts.local->id, m.id);
    // The recording is here and on the account, and the server id decides: the delete offered is
    // the account's, not the one for this computer.
    EXPECT_EQ(deleteItem(facts), DeleteItem::deleteOnAccount);
    EXPECT_EQ(facts.audioElsewhereDevice, "other-device");
    EXPECT_TRUE(facts.transcriptNeedsAttention);
    EXPECT_EQ(teamSignInKey(*facts.teamSignInCode), "delivery.transcript.attention.team_signin");
    EXPECT_EQ(teamSignInKey("organization_sso_unavailable"), "delivery.transcript.attention.team_signin_unavailable");
    // Recently deleted is looked up by server id. The server still reports needs_attention, but a
    // deleted recording no longer asks for it.
    both.deletedRecordings = {serverID};
    facts = pageFacts(both);
    EXPECT_TRUE(facts.deleted);
    EXPECT_FALSE(facts.transcriptNeedsAttention);
    // Waiting on this very device is no audio elsewhere.
    both.server->audioSent.onDeviceID = "this-device";
    EXPECT_EQ(pageFacts(both).audioElsewhereDevice, std::nullopt);
    // Opened by its server id, the local recording is found by it too.
    both.entryID = serverID;
    EXPECT_EQ(pageFacts(both).local->id, m.id);
    // Its audio gone from this computer after delivery, the list has only its row on the service: opened by its
    // local id, the page shows that row.
    both.entryID = m.id;
    bothList[0].localAudioRemoved = true;
    // This row has no local id, so opening the page by m.id can reach it only through the
    // manifest's serverRecordingID.
    MeetingLibraryEntry serviceRow;
    serviceRow.serverID = serverID;
    serviceRow.title = "Site visit";
    serviceRow.state = MeetingLibraryEntry::State::ready;
    both.entries = {serviceRow};
    facts = pageFacts(both);
    // The entry is optional and is dereferenced next, so the test has to stop here if it is empty.
    ASSERT_TRUE(facts.entry);
    EXPECT_EQ(facts.entry->serverID, serverID);
    EXPECT_EQ(facts.local->id, m.id);
    // A recording kept here and not on the account has no such row to take.
    PageInputs alone = offline;
    // The same service row is in the list, but this manifest has no server id that could match it,
    // so the page must not pick it up.
    alone.entries = {serviceRow};
    EXPECT_FALSE(pageFacts(alone).entry);

    // The id is parsed from capitals and the link has it in small letters, so the form of a link
    // does not depend on how the id was written.
    EXPECT_EQ(recordingLink(*UUID::parse("6E9F1C0A-1B2C-4D3E-8F40-5A6B7C8D9E0F")),
              "orvan://recording/6e9f1c0a-1b2c-4d3e-8f40-5a6b7c8d9e0f");
    // Parts of a second are cut off, not rounded: 75.9 counts as 75 seconds, which is 1:15. From
    // an hour on, the hour leads and the minutes get two digits, so 3725 seconds are 1:02:05.
    EXPECT_EQ(playbackLabel(false, 75.9), "Play from 1:15");
    EXPECT_EQ(playbackLabel(true, 3725), "Pause \u00b7 1:02:05");
}

// The menus' items as text: "-" for a separator, "(off)" after an item that cannot be given.
std::vector<std::string> menuLines(const std::vector<PageMenuItem>& items) {
    std::vector<std::string> lines;
    // An item without a command is a separator, whatever its text. Turning items into strings lets
    // a test compare a whole menu, order and enabled state included, in one step.
    for (const PageMenuItem& item : items)
        lines.push_back(!item.command ? std::string("-") : item.text + (item.enabled ? "" : " (off)"));
    return lines;
}

// Which items the title menu and More offer, where the recording is, on which tab and in which header.
TEST(RecordingPage, ItsMenusOfferWhatWorksWhereTheRecordingIs) {
    const UUID serverID = UUID::random();
    RecordingManifest offline = manifest("Site visit");
    offline.recordedOffline = true;
    RecordingManifest uploaded = manifest("Stand-up");
    uploaded.serverRecordingID = serverID;
    PageFacts here;  // recorded offline, on this computer only
    here.local = offline;
    PageFacts account;  // on the account only
    account.serverID = serverID;
    PageFacts deleted = account;
    deleted.deleted = true;
    PageFacts both;  // on this computer and the account
    both.local = uploaded;
    both.serverID = serverID;

    // The shortcut follows the label after a tab. A case that gives no chatKeys expects the bare
    // label without the tab.
    const std::string chat = "Chat about this\tCtrl+Shift+C";
    struct Case {
        const char* name;
        PageFacts facts;
        PageMenuInputs in;
        std::vector<std::string> title;
        std::vector<std::string> more;
    };
    // Fields left out of the inputs keep their defaults, and the tab defaults to the transcript,
    // as "Copy link" shows. Off that tab, "Copy link" and "Share" are left out, while in Recently
    // deleted chat, translate and share stay but are off. The separator appears only when
    // something follows the compact header's commands. Deleting on the account needs
    // canDeleteOnAccount; deleting from this computer does not.
    const std::vector<Case> cases = {
        {"offline, audio waiting here",
         here,
         {.waitsHere = true, .canDeleteOnAccount = true},
         {"Rename\u2026"},
         {"Retry upload", "Delete from this computer\u2026"}},
        {"offline, being captured",
         here,
         {.waitsHere = true, .capturingThis = true},
         {"Rename\u2026"},
         {"Delete from this computer\u2026"}},
        {"on the account", account, {.canDeleteOnAccount = true}, {"Rename\u2026", "Copy link"}, {"Delete\u2026"}},
        {"on the account, actions tab",
         account,
         {.transcriptTab = false, .canDeleteOnAccount = true},
         {"Rename\u2026"},
         {"Delete\u2026"}},
        {"no delete confirmation", account, {}, {"Rename\u2026", "Copy link"}, {}},
        {"uploaded from here",
         both,
         {.waitsHere = true, .canDeleteOnAccount = true},
         {"Rename\u2026", "Copy link"},
         {"Retry upload", "Delete\u2026"}},
        {"compact header",
         account,
         {.compactHeader = true, .canDeleteOnAccount = true, .chatKeys = "Ctrl+Shift+C"},
         {"Rename\u2026", "Copy link"},
         {chat, "Translate\u2026", "Share\u2026", "-", "Delete\u2026"}},
        {"compact header, actions tab",
         account,
         {.transcriptTab = false, .compactHeader = true, .canDeleteOnAccount = true, .chatKeys = "Ctrl+Shift+C"},
         {"Rename\u2026"},
         {chat, "Translate\u2026", "-", "Delete\u2026"}},
        {"compact header, nothing after the commands",
         account,
         {.compactHeader = true},
         {"Rename\u2026", "Copy link"},
         {"Chat about this", "Translate\u2026", "Share\u2026"}},
        {"compact header, in Recently deleted",
         deleted,
         {.compactHeader = true, .canDeleteOnAccount = true, .chatKeys = "Ctrl+Shift+C"},
         {"Rename\u2026", "Copy link"},
         {chat + " (off)", "Translate\u2026 (off)", "Share\u2026 (off)", "-", "Delete\u2026"}},
        {"compact header, no server id",
         here,
         {.compactHeader = true},
         {"Rename\u2026"},
         {"Delete from this computer\u2026"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(menuLines(titleMenuItems(c.facts, c.in)), c.title);
        EXPECT_EQ(menuLines(moreMenuItems(c.facts, c.in)), c.more);
    }
}

// The header's buttons, the menus' items and the page's keys agree on what can be given.
TEST(RecordingPage, ItsCommandsNeedTheAccountAndWaitOutRecentlyDeleted) {
    PageFacts here;
    here.local = manifest("Site visit");
    PageFacts account;
    account.serverID = UUID::random();
    PageFacts deleted = account;
    deleted.deleted = true;
    // Each case asks about one command on one tab and gives the answer expected for a recording
    // only here, one on the account and one in Recently deleted.
    struct Case {
        PageCommand command;
        bool transcriptTab;
        bool here, account, deleted;
    };
    const Case cases[] = {
        {PageCommand::rename, true, true, true, false},      {PageCommand::copyLink, true, false, true, true},
        {PageCommand::copyLink, false, false, false, false}, {PageCommand::chatAbout, true, false, true, false},
        {PageCommand::chatAbout, false, false, true, false}, {PageCommand::translate, true, false, true, false},
        {PageCommand::share, true, false, true, false},      {PageCommand::share, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Folds command and tab into one number for the failure message: halved and rounded down
        // it is the command, and an odd number means the transcript tab. A command of value 3 on
        // that tab prints 7.
        SCOPED_TRACE(static_cast<int>(c.command) * 2 + c.transcriptTab);
        EXPECT_EQ(pageCommandEnabled(c.command, here, c.transcriptTab), c.here);
        EXPECT_EQ(pageCommandEnabled(c.command, account, c.transcriptTab), c.account);
        EXPECT_EQ(pageCommandEnabled(c.command, deleted, c.transcriptTab), c.deleted);
    }
    EXPECT_EQ(teamSignInButton("organization_sso_reauthentication_required"), "Sign in again");
    EXPECT_EQ(teamSignInButton("organization_sso_required"), "Open Orvan Account");
    EXPECT_EQ(deliveryRetryBox(4), 1u);  // after the recording's own box
    // Three boxes means that there is no saved row in front, so the box that can offer the retry
    // is the first.
    EXPECT_EQ(deliveryRetryBox(3), 0u);
}

// The first segment is French and the second German, yet German is named first: the order is that
// of the codes, de before fr, not that of the passages. The third segment has no language and
// still counts as a passage.
TEST(TranscriptTexts, SummaryAndLanguagesNameTheLanguagesInCodeOrder) {
    std::vector<ServerSegment> segments(3);
    segments[0].language = "fr";
    segments[1].language = "de";
    segments[1].translations = std::vector<ServerTranslation>{{"en", "Hello"}};
    EXPECT_EQ(transcriptSummary(segments, false), "3 passages \u00b7 German, French");
    EXPECT_EQ(transcriptSummary(segments, true), "3 passages \u00b7 German, French \u00b7 English translation shown");
    EXPECT_EQ(previewLanguages(segments), "German, French \u00b7 English translation");
    // A code without a known name is shown as it is, and it is still sorted by code, so zz comes
    // after de.
    segments[0].language = "zz";
    EXPECT_EQ(previewLanguages(segments), "German, zz \u00b7 English translation");
    std::vector<ServerSegment> unspoken(1);
    unspoken[0].translations = std::vector<ServerTranslation>{{"en", "Hi"}};
    // A translation alone is not enough: with no spoken language known there is no languages line
    // at all.
    EXPECT_EQ(previewLanguages(unspoken), std::nullopt);
    EXPECT_EQ(transcriptSummary(std::vector<ServerSegment>(1), true), "1 passages");
    EXPECT_EQ(transcriptSummary({}, false), "0 passages");
}

TEST(ActionsTexts, StatusResultAndCurrentTemplate) {
    AssistantResult result;
    result.templateId = UUID::random();
    // A run in progress wins over a result that already exists, so an old "Ready" does not show
    // while the action runs again.
    EXPECT_EQ(actionStatusLine(true, &result, false, "en_US"), "Running\u2026");
    EXPECT_EQ(actionStatusLine(false, nullptr, true, "en_US"), "Not run yet \u00b7 team action");
    // The result has no creation time yet, so the line ends after the word, with no separator left
    // hanging.
    EXPECT_EQ(actionStatusLine(false, &result, false, "en_US"), "Ready");
    result.createdAt = "2026-12-19T14:05:00Z";
    EXPECT_EQ(actionStatusLine(false, &result, false, "en_GB"), "Ready \u00b7 14:05");
    // Fractions of a second in the time stamp are accepted and do not change the minute shown.
    result.createdAt = "2026-12-19T14:05:00.123456Z";
    EXPECT_EQ(actionStatusLine(false, &result, false, "en_GB"), "Ready \u00b7 14:05");
    // A time stamp that cannot be read drops the time and keeps the status.
    result.createdAt = "yesterday";
    EXPECT_EQ(actionStatusLine(false, &result, false, "en_GB"), "Ready");

    result.body = "";
    // With an empty body the text is put together from the document: the summary, then the
    // decisions, then the next steps. "B" follows its step in brackets, and a step without it,
    // such as "C", gets no brackets.
    result.document = AssistantOutputDocument{"S", {"D"}, {{"A", std::string("B"), std::nullopt}, {"C", {}, {}}}};
    EXPECT_EQ(resultText(&result), "S\n\nDecisions\n- D\n\nNext steps\n- A (B)\n- C");
    // Sections without entries lose their headings too, so only the summary remains.
    result.document->decisions.clear();
    result.document->nextSteps.clear();
    EXPECT_EQ(resultText(&result), "S");
    result.document.reset();
    EXPECT_EQ(resultText(&result), "");
    EXPECT_EQ(actionsCount(1), "1 action");
    EXPECT_EQ(actionsCount(0), "0 actions");

    std::vector<AssistantTemplate> templates(3);
    for (auto& t : templates) t.id = UUID::random();
    templates[2].model = "claude-x";
    EXPECT_EQ(actionSubtitle(templates[0]), "Automatic \u00b7 from the original transcript");
    EXPECT_EQ(actionSubtitle(templates[2]), "claude-x \u00b7 from the original transcript");
    std::vector<AssistantResult> results(1);
    results[0].templateId = templates[1].id;
    // The choice goes in order: the selected template if it is still listed, then one that has a
    // result, then the first. The function returns a pointer into the list passed in, so the tests
    // compare addresses and the list must outlive the pointer.
    EXPECT_EQ(currentTemplate(templates, std::nullopt, results), &templates[1]);
    EXPECT_EQ(currentTemplate(templates, templates[2].id, results), &templates[2]);
    EXPECT_EQ(currentTemplate(templates, UUID::random(), {}), &templates[0]);  // a selection no longer listed
    // With no templates there is nothing to point to, even though a result exists, so callers have
    // to expect null.
    EXPECT_EQ(currentTemplate({}, std::nullopt, results), nullptr);
}

TEST(PreviewTexts, StorageAndMeta) {
    RecordingManifest m = manifest("Standup");
    EXPECT_EQ(previewStorage(nullptr, false), "On your account");
    EXPECT_EQ(previewStorage(&m, true), "Saved on this device \u00b7 not uploaded yet");
    // Some of its parts sent: it is being uploaded, as its delivery step says.
    EXPECT_EQ(previewStorage(&m, true, 3), "Saved on this device \u00b7 partly uploaded");
    // The number of parts sent matters only while the upload is still pending; with the flag false
    // the recording counts as uploaded.
    EXPECT_EQ(previewStorage(&m, false, 3), "Saved on this device \u00b7 uploaded");
    EXPECT_EQ(previewStorage(&m, false), "Saved on this device \u00b7 uploaded");
    // Once the local copy is gone this decides the text, even with the pending flag still true.
    m.localAudioRemoved = true;
    EXPECT_EQ(previewStorage(&m, true), "Uploaded \u00b7 this computer's copy released");

    MeetingLibraryEntry entry;
    entry.date = parseRFC3339("2026-12-19T10:00:00Z");
    EXPECT_EQ(previewMeta(entry, "en_US"), "Sat, Dec 19 \u00b7 ");
    entry.savedSeconds = 125;
    EXPECT_EQ(previewMeta(entry, "en_US"), "Sat, Dec 19 \u00b7 2 min of audio kept \u00b7 ");
    // The subtitle shares the date and the length with the meta line but leaves out the weekday.
    EXPECT_EQ(pageSubtitle(entry, "en_US"), "Dec 19 \u00b7 2 min of audio kept");
}

TEST(PreviewTexts, TheLengthNamesWhatItCountsAndOutlivesTheCopyHere) {
    TranscriptWindow window;
    window.glance = MeetingGlance{};
    window.glance->durationSeconds = 61;
    MeetingLibraryEntry delivered;  // this computer's copy released: a row of the service alone
    delivered.date = parseRFC3339("2026-12-19T10:00:00Z");
    // A length from the service stands alone, 61 seconds as "1 min". The words "of audio kept" are
    // saved for audio counted on this computer, so the two cannot be confused.
    EXPECT_EQ(pageSubtitle(delivered, "en_US", &window), "Dec 19 \u00b7 1 min");
    EXPECT_EQ(pageSubtitle(delivered, "en_US"), "Dec 19");
    // Zero seconds is treated as no known length, so the subtitle is the date only.
    window.glance->durationSeconds = 0;
    EXPECT_EQ(pageSubtitle(delivered, "en_US", &window), "Dec 19");

    MeetingLibraryEntry kept = delivered;  // the audio kept here wins over the service's length, and says so
    kept.savedSeconds = 10;
    // The service's length is set back from zero so that both lengths are present; otherwise the
    // kept audio would win merely for want of another.
    window.glance->durationSeconds = 61;
    EXPECT_EQ(pageSubtitle(kept, "en_US", &window), "Dec 19 \u00b7 10 s of audio kept");
    EXPECT_EQ(lengthText(kept, std::nullopt), "10 s of audio kept");
    EXPECT_EQ(lengthText(delivered, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace orvan
