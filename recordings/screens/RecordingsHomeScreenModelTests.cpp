// The recordings home list's and the section header's screen models over a controller whose published state the
// tests set; no widget.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/jobs/CopyTable.h"
#include "os/monitors/SystemConditions.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/HomeTexts.h"
#include "recordings/screens/RecordingsHeaderModel.h"
#include "recordings/screens/RecordingsHomeScreenModel.h"
#include "recordings/screens/RowTexts.h"
#include "recordings/screens/StorageReading.h"
#include "recordings/screens/testdata/ScreensTest.h"

namespace orvan {
namespace {

using ItemKind = HomeItem::Kind;

// Each test sets what the controller or the service shows, through stage() or service.replies, and
// then reads the values a screen model publishes. The shared loop, clock and navigation come from
// the base fixture.
class RecordingsHomeScreenModelTest : public testing::ScreensTest {
protected:
    // The copy function reads `table` each time it is called, so a table set after the screen
    // model was made is still found. `storage` goes in as a bare pointer: a test that gives one
    // keeps it alive as long as the screen model.
    std::unique_ptr<RecordingsHomeScreenModel> home(StorageReading* storage = nullptr) {
        return std::make_unique<RecordingsHomeScreenModel>(
            RecordingsHomeScreenModel::Options{.shown = model,
                                               .navigation = &navigation,
                                               .main = &loop,
                                               .copy = [this] { return table; },
                                               .storage = storage});
    }

    // The list keys its rows by the uppercase id, while the service's JSON in these tests mostly
    // carries the lowercase one.
    static std::string rowKey(const RecordingManifest& m) { return "row:" + m.id.uppercase(); }
    // The pointer leads into the model's own rows, so look an item up again after each change
    // instead of keeping it. A key the list does not hold gives null, which the tests use to check
    // that an item is gone.
    static const HomeItem* item(const RecordingsHomeScreenModel& home, const std::string& key) {
        for (const HomeItem& i : home.items().rows())
            if (i.key == key) return &i;
        return nullptr;
    }

    // The account as the service describes it, of a personal or a team workspace.
    void accountOf(const std::string& kind) {
        // Replies are keyed by method and path, so a second call replaces the first one's account.
        // Between calls just the workspace kind differs.
        service.replies["GET /api/v1/me"] = {200, nlohmann::json{{"user_id", service.userID},
                                                                 {"workspace_id", service.workspaceID},
                                                                 {"identity", "tallwick"},
                                                                 {"workspace_kind", kind},
                                                                 {"ios_access", true},
                                                                 {"native_authorization", "nat"},
                                                                 {"valid_until", "2100-01-01T00:00:00Z"}}
                                                      .dump()};
    }
    // A page of the account's list with `count` recordings.
    void accountLists(int count) {
        // Every call makes new random ids. A second full page is thus made of recordings the
        // library does not hold yet, not of the first page again.
        nlohmann::json rows = nlohmann::json::array();
        for (int i = 0; i < count; ++i)
            rows.push_back({{"id", UUID::random().lowercase()},
                            {"title", "Call " + std::to_string(i)},
                            {"phase", "ready"},
                            {"created_at", "2026-01-02T10:00:00Z"}});
        service.replies["GET /api/v1/recordings"] = {200, rows.dump()};
    }
    // Counts the list's requests by their URL, in the order they were sent. The question mark
    // belongs to the match: it keeps out paths that merely start alike, and any request without a
    // query.
    std::vector<std::string> listRequests() {
        std::vector<std::string> out;
        for (const std::string& url : service.urls)
            if (url.find("/api/v1/recordings?") != std::string::npos) out.push_back(url);
        return out;
    }

    // Null until a test points it at a table; the screen models then have no words to look up.
    const CopyTable* table = nullptr;
};

TEST_F(RecordingsHomeScreenModelTest, ThePeopleChipShowsForATeamWorkspaceOnly) {
    for (const char* kind : {"personal", "team"}) {
        SCOPED_TRACE(kind);
        accountOf(kind);
        // The reply has to be in place before the sign-in. Each kind signs in with its own token,
        // "tok-personal" and then "tok-team".
        signIn(std::string("tok-") + kind);
        ASSERT_TRUE(model->grant().get());
        const HomePeopleChip chip = home()->people().get();
        // A personal workspace gets a grant as well, so it is the workspace kind that hides the
        // chip and not a missing sign-in. With nobody chosen the count reads as everyone.
        EXPECT_EQ(chip.shown, std::string(kind) == "team");
        if (chip.shown) EXPECT_EQ(chip.count, HomeTexts::everyone);
    }
}

TEST_F(RecordingsHomeScreenModelTest, TheOfflineCardHoldsTheOfflineRecordingsAsTheyAreNow) {
    // A stopped recording with the offline flag is what the card collects; the same recording
    // without the flag would be a plain row.
    auto offline = [&](std::string title) {
        RecordingManifest m = manifest(std::move(title), CaptureState::stopped);
        m.recordedOffline = true;
        return m;
    };
    RecordingManifest a = offline("Walk");
    const RecordingManifest b = offline("Bus");
    stage().recordings({a, b});
    auto page = home();
    // Reads the ids anew from the card at each call. No card and an empty card both give an empty
    // list here, which is why the last check of this test asks for the item itself.
    const auto cardOf = [&]() -> std::vector<UUID> {
        const HomeItem* card = item(*page, "offline");
        std::vector<UUID> ids;
        if (card)
            for (const RecordingManifest& m : *card->offline) ids.push_back(m.id);
        return ids;
    };
    // The card keeps the order in which the recordings were published.
    EXPECT_EQ(cardOf(), (std::vector<UUID>{a.id, b.id}));
    stage().recordings({a});  // one removed
    EXPECT_EQ(cardOf(), std::vector<UUID>{a.id});
    // A new title alone leaves the set of ids as it was, so this step shows that the card's
    // contents are refreshed and not just its membership. The revision goes up with the change, as
    // for a saved edit.
    a.title = "Walk home";
    ++a.revision;
    stage().recordings({a});
    ASSERT_EQ(cardOf().size(), 1u);
    EXPECT_EQ(item(*page, "offline")->offline->front().title, "Walk home");
    a.serverCompletionConfirmed = true;  // sent
    ++a.revision;
    stage().recordings({a});
    // With its last recording gone the whole item leaves the list; no empty card stays behind.
    EXPECT_EQ(item(*page, "offline"), nullptr);
}

// Queued offline and then sent: the card's row no longer waits for a connection, it goes on as the recording's
// entry does (transcribing, then in need of attention on the service), and the card is made again as the entry
// changes, with no new revision.
TEST_F(RecordingsHomeScreenModelTest, AQueuedOfflineRecordingTheServiceTookFollowsItsEntryInTheCard) {
    signIn();
    const UUID serverID = UUID::random();
    RecordingManifest m = manifest("Walk", CaptureState::stopped);
    m.recordedOffline = true;
    m.queuedForTranscription = true;
    // One range covers the whole recording, samples 0 to 16000, equal to totalSamples. Naming that
    // range durable further down therefore accounts for all of the audio.
    AudioRange range;
    range.id = UUID::random();
    range.endSample = 16000;
    m.ranges = {range};
    m.totalSamples = 16000;
    stage().recordings({m});
    auto page = home();
    // Nothing is a valid answer here: it means the row has no tag from an entry. A missing card,
    // or a card with other than one tag, gives the literal "no card" instead, so that it cannot
    // pass for that answer.
    const auto tag = [&]() -> std::optional<StateTagLook> {
        const HomeItem* card = item(*page, "offline");
        if (!card || card->offlineTags.size() != 1) return StateTagLook{.literal = "no card"};
        return card->offlineTags.front();
    };
    EXPECT_EQ(tag(), std::nullopt);  // not on the service yet: the queue's own tag

    // The service's id and the durable range arrive together in one new revision. It is the last
    // one published: whatever changes in the loop below comes from the library's refresh alone.
    m.serverRecordingID = serverID;
    m.durableRangeIDs = {range.id};
    ++m.revision;
    stage().recordings({m});
    for (const auto& [phase, key] : {std::pair{"transcribing", "badge.working.transcribing"},
                                     std::pair{"needs_attention", "badge.attention"}}) {
        SCOPED_TRACE(phase);
        // The row carries the same id as serverRecordingID, which is what joins the service's
        // recording to the local one in a single entry.
        service.replies["GET /api/v1/recordings"] = {
            200, nlohmann::json::array({{{"id", serverID.lowercase()},
                                         {"title", "Walk"},
                                         {"phase", phase},
                                         {"created_at", "2026-01-02T10:00:00Z"}}})
                     .dump()};
        run(model->library().get()->refresh(std::nullopt, false));
        MeetingLibraryEntry entry;
        // If no entry matches, `entry` stays as it was default-made and the assertion on its
        // localID stops the test before the tags are compared.
        for (const MeetingLibraryEntry& e : model->libraryEntries())
            if (e.localID == m.id) entry = e;
        ASSERT_EQ(entry.localID, m.id);
        ASSERT_TRUE(tag());
        // The first check ties the card to the function the entry's own tag comes from; the second
        // pins the actual key, so that both cannot go wrong together unnoticed.
        EXPECT_EQ(*tag(), entryStateTag(*model, entry));
        EXPECT_EQ(tag()->key->key, key);
    }
}

TEST_F(RecordingsHomeScreenModelTest, TheMoreRowShowsWhileTheServiceHasMoreAndAsksForTheNextPage) {
    signIn();
    auto page = home();
    // Ten rows are fewer than a full page, which tells the library that the service has nothing
    // further. Fifty rows, below, leave that open and bring the "more" row.
    accountLists(10);
    run(model->library().get()->refresh(std::nullopt, false));
    EXPECT_EQ(item(*page, "more"), nullptr);  // a page short of full: nothing more

    accountLists(50);  // a full page
    run(model->library().get()->refresh(std::nullopt, false));
    ASSERT_NE(item(*page, "more"), nullptr);
    // The next page is asked for by the id of the last recording held. It is taken in uppercase
    // because the URL is searched letter for letter.
    const std::string last = model->library().get()->recordings().back().id.uppercase();
    // The refreshes above have sent requests of their own, so the checks below count from here.
    const std::size_t asked = listRequests().size();
    // A missing key gives the number of keys, an index past the end, so callers first make sure
    // that the item is there.
    const auto indexOf = [&](const std::string& key) {
        const std::vector<std::string>& keys = page->items().keys();
        return static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
    };
    const std::size_t more = indexOf("more");
    // The loop is drained before the count is read; a request that was merely posted would
    // otherwise be missed.
    page->reached(0);  // a row that is not the end of the page asks nothing
    drain();
    EXPECT_EQ(listRequests().size(), asked);
    // The "more" row built twice while the page is on its way (the list built it, it went, it came back): the
    // model asks once.
    accountLists(50);  // the next page, full too
    // No drain between the two calls: the first request is still on its way when the second call
    // comes. With a drain here the second would rightly ask for another page.
    page->reached(more);
    page->reached(more);
    drain();
    const std::vector<std::string> requests = listRequests();
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_NE(requests.back().find("before=" + last), std::string::npos) << requests.back();
    // Once the page came, the "more" row reached again asks for the one after it.
    ASSERT_NE(item(*page, "more"), nullptr);
    // The index is looked up again because the rows of the new page have moved "more" further
    // down. `asked + 2` counts one request for each page fetched since the count was taken.
    page->reached(indexOf("more"));
    drain();
    EXPECT_EQ(listRequests().size(), asked + 2);
}

TEST_F(RecordingsHomeScreenModelTest, ThePeopleMenuTicksWhoIsChosenAndUntickingTakesThemOut) {
    const UUID ada = *UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // The reply has the nameless recorder first, with a null id, and Ada's id in uppercase. The
    // menu is expected to turn the null into the key "unassigned", write the id in lowercase and
    // put Ada first.
    service.replies["GET /api/v1/recording-people"] = {
        200, R"([{"id":null,"name":"Nobody"},{"id":")" + ada.uppercase() + R"(","name":"Ada"}])"};
    accountLists(3);
    signIn();
    auto page = home();
    // The first opening starts the reading of the recorders and need not list them yet; the menu
    // opened after the drain is the one compared.
    ASSERT_TRUE(page->openPeopleMenu());
    drain();  // the recorders were read as it opened
    using Person = HomePeopleMenu::Person;
    // The last flag says whether there is a choice to clear. It is false while no one is ticked
    // and true at the end of the test, with "unassigned" still chosen.
    EXPECT_EQ(page->openPeopleMenu(),
              (HomePeopleMenu{{Person{"Ada", ada.lowercase(), false}, Person{"Nobody", "unassigned", false}}, false}));

    // Each tick is drained before the next, so that the choices reach the library one by one and
    // the set checked below is the sum of both.
    page->choosePerson(ada.lowercase(), true);
    drain();
    page->choosePerson("unassigned", true);
    drain();
    EXPECT_EQ(model->library().get()->people(), (std::set<std::string>{ada.lowercase(), "unassigned"}));
    page->choosePerson(ada.lowercase(), false);
    drain();
    EXPECT_EQ(model->library().get()->people(), std::set<std::string>{"unassigned"});
    EXPECT_EQ(page->openPeopleMenu(),
              (HomePeopleMenu{{Person{"Ada", ada.lowercase(), false}, Person{"Nobody", "unassigned", true}}, true}));
}

TEST_F(RecordingsHomeScreenModelTest, ItemsAreTheWeekGroupsWithTheirRowsAndARowChangesInPlace) {
    // The last argument orders the recordings in time: the one with 20 is newer than the one with
    // 30, and the list puts the newest first.
    const RecordingManifest a = manifest("Weekly sync", CaptureState::stopped, 30);
    RecordingManifest b = manifest("design review", CaptureState::stopped, 20);
    stage().recordings({a, b});
    auto page = home();
    // Three items for two recordings: both fall in one group, whose header is item 0, and the rows
    // follow at 1 and 2.
    ASSERT_EQ(page->items().size(), 3u);
    EXPECT_EQ(page->items()[0].kind, ItemKind::group);
    EXPECT_TRUE(page->items()[0].first);
    EXPECT_EQ(page->items().keys(),
              (std::vector<std::string>{"group:" + page->items()[0].title, rowKey(b), rowKey(a)}));
    const HomeRow& row = page->items()[1].row;
    EXPECT_EQ(row.initials, "DR");
    EXPECT_EQ(row.subtitle, "You");
    EXPECT_EQ(row.dateText, rowDateText(b.createdAt, clock.wallNow(), "en_US"));
    EXPECT_TRUE(row.previewed);  // the newest is previewed
    EXPECT_EQ(page->previewed().get(), b.id);
    EXPECT_TRUE(page->subtitle().get().ends_with("2 recordings \u00b7 0 m this week."));

    // A renamed recording is the same row, changed; a new one is inserted.
    std::vector<ui::RowDiff> diffs;
    // The diff is read inside the observer, as the view does it, because lastDiff() describes the
    // latest change only. The watch is held in a variable so that it lasts to the end of the test.
    auto watch = page->items().observe([&] { diffs.push_back(page->items().lastDiff()); });
    b.title = "Design review, second round";
    stage().recordings({a, b});
    ASSERT_EQ(diffs.size(), 1u);
    // Index 1 is the row of b, just below the header. A rename that removed and inserted the row
    // would make the view build its widget again.
    EXPECT_EQ(diffs[0], (ui::RowDiff{.changed = {1}}));
    EXPECT_EQ(page->items()[1].row.entry.title, "Design review, second round");
    const RecordingManifest c = manifest("Standup", CaptureState::stopped, 1);
    stage().recordings({a, b, c});
    ASSERT_EQ(diffs.size(), 2u);
    // The new recording is the newest, so it goes in at 1 and pushes b to 2 and a to 3; the header
    // stays at 0.
    EXPECT_EQ(diffs[1].inserted, std::vector<std::size_t>{1});
    EXPECT_TRUE(diffs[1].removed.empty());
    // Nothing the list shows changed: no diff is told.
    stage().recordings({a, b, c});
    EXPECT_EQ(diffs.size(), 2u);
}

TEST_F(RecordingsHomeScreenModelTest, ClicksPreviewOpenThePageOrTheRecorder) {
    const RecordingManifest a = manifest("Weekly sync", CaptureState::stopped, 30);
    const RecordingManifest b = manifest("Design review", CaptureState::stopped, 20);
    RecordingManifest live = manifest("Standup", CaptureState::recording, 1);
    stage().recordings({a, b, live});
    // The recording in progress is the newest, yet the preview skips it and starts with b.
    stage().activeID(live.id);
    auto page = home();
    EXPECT_EQ(page->previewed().get(), b.id);  // the first not being recorded
    int previews = 0;
    auto watch = page->previewed().observe([&] { ++previews; });

    page->click(a.id, false);
    EXPECT_EQ(page->previewed().get(), a.id);
    // One click tells the observers once, and the two rows concerned change their previewed mark
    // with it, while the page stays home.
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(item(*page, rowKey(a))->row.previewed);
    EXPECT_FALSE(item(*page, rowKey(b))->row.previewed);
    EXPECT_EQ(navigation.page(), MainNavigation::Page::home());

    page->click(b.id, true);
    EXPECT_EQ(navigation.page(), MainNavigation::Page::recordingPage(b.id, MainNavigation::RecordingTab::transcript));
    // Back to the home page by hand, so that the next check cannot pass on the page the double
    // click left open.
    navigation.setPage(MainNavigation::Page::home());
    // Without the preview beside the list a click opens the page.
    page->setPreviewShown(false);
    page->click(a.id, false);
    EXPECT_EQ(navigation.page(), MainNavigation::Page::recordingPage(a.id, MainNavigation::RecordingTab::transcript));
    page->click(live.id, false);
    EXPECT_EQ(navigation.page(), MainNavigation::Page::recorder());
    // Neither the double click on b nor the clicks made without a preview moved the previewed
    // recording: the count still stands at the one change from the first click.
    EXPECT_EQ(previews, 1);
}

TEST_F(RecordingsHomeScreenModelTest, ARowKeptHereOffersItsDeleteAndAnUnknownRowNothing) {
    const RecordingManifest a = manifest("Weekly sync", CaptureState::stopped, 30);
    stage().recordings({a});
    auto page = home();
    // Nobody is signed in here, so the row has no account part and its menu offers the local
    // deletion.
    const HomeRowMenu menu = page->rowMenu(a.id);
    EXPECT_EQ(menu.account, std::nullopt);
    ASSERT_EQ(menu.deleteHere, a.id);
    page->deleteHere(*menu.deleteHere);
    // The call leads to an overlay that names the recording.
    EXPECT_EQ(navigation.overlay(), MainNavigation::Overlay::deleteFromThisMac(a.id));
    EXPECT_EQ(page->rowMenu(UUID::random()), HomeRowMenu{});
    EXPECT_EQ(page->openPeopleMenu(), std::nullopt);  // no library: no People menu
    EXPECT_FALSE(page->people().get().shown);
}

TEST_F(RecordingsHomeScreenModelTest, SearchAndFilterEmptyTheListWithTheirOwnLines) {
    const RecordingManifest a = manifest("Weekly sync", CaptureState::stopped, 30);
    const RecordingManifest b = manifest("Design review", CaptureState::stopped, 20);
    stage().recordings({a, b});
    auto page = home();
    // The search ignores letter case: "WEEK" finds "Weekly sync". One header and one row remain,
    // and the preview moves from b, now hidden, to a.
    page->setSearch("WEEK");
    EXPECT_EQ(page->items().size(), 2u);
    EXPECT_EQ(page->items()[1].key, rowKey(a));
    EXPECT_EQ(page->previewed().get(), a.id);
    page->setSearch("zz");
    ASSERT_EQ(page->items().size(), 1u);
    // A search without a match has a key of its own, apart from the plain "empty" below. The two
    // lines are thus different items to the list, one without a scene and one with it.
    EXPECT_EQ(page->items()[0].key, "empty:search");
    EXPECT_EQ(page->items()[0].title, "No recording matches \u201czz\u201d.");
    EXPECT_FALSE(page->items()[0].scene);
    EXPECT_EQ(page->previewed().get(), std::nullopt);
    // The search is cleared before the filter is set, so that the empty list below comes from the
    // filter alone.
    page->setSearch("");
    page->setFilter(HomeFilter::translated);
    EXPECT_EQ(page->filter().get(), HomeFilter::translated);
    ASSERT_EQ(page->items().size(), 1u);
    EXPECT_EQ(page->items()[0].key, "empty");
    EXPECT_TRUE(page->items()[0].scene);
    EXPECT_EQ(page->items()[0].title, "No recordings yet. Record a meeting or import audio to start.");
}

// The list follows no clock (nothing keeps the controller's quarter-second tick running for it); a row's date
// text is worked out again at the moment it changes.
TEST_F(RecordingsHomeScreenModelTest, FollowsNoClockAndRedatesARowWhenItsTextChanges) {
    const RecordingManifest a = manifest("Weekly sync", CaptureState::stopped, 5);
    stage().recordings({a});
    auto page = home();
    // No observer on the controller's clock, although the row shows a time; the date text has to
    // be brought up to date by other means.
    EXPECT_EQ(model->now().observerCount(), 0u);
    EXPECT_EQ(item(*page, rowKey(a))->row.dateText, "now");
    std::vector<ui::RowDiff> diffs;
    auto watch = page->items().observe([&] { diffs.push_back(page->items().lastDiff()); });
    loop.advance(std::chrono::minutes(9));
    EXPECT_EQ(item(*page, rowKey(a))->row.dateText, "now");
    EXPECT_TRUE(diffs.empty());
    // After nine minutes the row still read "now" and no diff had come. One more minute and a
    // second takes the text past its change, and exactly one diff is told for the whole span.
    loop.advance(std::chrono::minutes(1) + std::chrono::seconds(1));
    EXPECT_EQ(item(*page, rowKey(a))->row.dateText, rowDateText(a.createdAt, clock.wallNow(), "en_US"));
    EXPECT_NE(item(*page, rowKey(a))->row.dateText, "now");
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_FALSE(diffs[0].reshaped());
}

// The app reads its status-text table after its start: a model made before then shows the words at its next
// refresh.
TEST_F(RecordingsHomeScreenModelTest, TheStorageBannerShowsWhileTheDiskIsLowInTheTablesWords) {
    SimulatedFreeSpace space;
    space.value = 2'000'000'000;
    StorageReading storage(space, clock, "/tmp");
    const CopyTable words(std::string_view(R"({"keys":{"banner.low_disk":{"en":"Disk almost full \u00b7 n"}}})"),
                          "macos");
    auto page = home(&storage);
    // Without a table the banner falls back to the key itself, so the warning is shown even before
    // the words are there.
    EXPECT_EQ(page->banner().get(), "banner.low_disk");
    // Setting the pointer alone tells nobody; statusTextsLoaded() is what makes the screen model
    // read the words again. The banner shows the table's text without the part from the middle dot
    // on.
    table = &words;
    model->statusTextsLoaded();
    EXPECT_EQ(page->banner().get(), "Disk almost full");

    space.value = 50'000'000'000;
    auto roomy = home(&storage);
    // Both screen models share one StorageReading. The clock moves on before the refresh, so that
    // the new amount of free space is read and not the one from before.
    loop.advance(std::chrono::seconds(11));
    roomy->refresh();
    EXPECT_EQ(roomy->banner().get(), std::nullopt);
}

TEST_F(RecordingsHomeScreenModelTest, TheHeaderFollowsCaptureAndImportAndItsPillTheCapture) {
    RecordingManifest live = manifest("Standup", CaptureState::recording);
    stage().recordings({live});
    const CopyTable words(
        std::string_view(
            R"({"keys":{"recorder.pill.recording":{"en":"Recording"},"recorder.pill.paused":{"en":"Paused"}}})"),
        "macos");
    table = &words;
    RecordingsHeaderModel header(
        {.shown = model, .navigation = &navigation, .copy = [this] { return table; }, .showLivePill = true});
    // At rest the buttons have their default look. An import turns off one of them, the import
    // itself; a capture turns off all three.
    EXPECT_EQ(header.buttons().get(), RecordingsHeaderButtons{});
    EXPECT_EQ(header.pill().get(), std::nullopt);
    stage().importing(RecordingsModel::ImportProgress{UUID::random(), "call.m4a", 0.2, false});
    EXPECT_EQ(header.buttons().get(), (RecordingsHeaderButtons{.importAudio = false}));
    // The import ends before the capture starts, so that the next check shows what the capture
    // does by itself.
    stage().importing(std::nullopt);
    stage().activeID(live.id);
    EXPECT_EQ(header.buttons().get(), (RecordingsHeaderButtons{false, false, false}));
    ASSERT_TRUE(header.pill().get());
    EXPECT_TRUE(header.pill().get()->pulsing);
    EXPECT_EQ(header.pill().get()->words, "Recording");
    EXPECT_EQ(header.pill().get()->clock, "00:00");
    // A paused recording is still the active one: the pill stays, stops pulsing and changes its
    // word.
    live.capture = CaptureState::paused;
    stage().recordings({live});
    EXPECT_FALSE(header.pill().get()->pulsing);
    EXPECT_EQ(header.pill().get()->words, "Paused");
    header.openRecorder();
    EXPECT_EQ(navigation.page(), MainNavigation::Page::recorder());
    header.record();
    EXPECT_EQ(navigation.overlay(), MainNavigation::Overlay::newRecording(false));

    // The recording is still active here, so the missing pill is due to showLivePill alone.
    RecordingsHeaderModel onRecorder({.shown = model, .navigation = &navigation, .showLivePill = false});
    EXPECT_EQ(onRecorder.pill().get(), std::nullopt);
}

}  // namespace
}  // namespace orvan
