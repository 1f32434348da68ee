/*
 * Checks how a meeting's state is derived, how local and service rows merge into one list, and how
 * opened marks are stored. Small helpers build recordings from a single number that sets the id,
 * the title and the date together, so a higher number means a newer recording with a greater id.
 * The expected orders in the merge tests rest on this. UserDefaults are kept in memory, so no test
 * touches real settings.
 */
#include "recordings/meeting/MeetingLibraryEntry.h"

#include <gtest/gtest.h>

#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

using State = MeetingLibraryEntry::State;

// The number is padded to the twelve digits of the last group, so the ids sort in the order of
// their numbers. It has to be zero or more.
UUID uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", n);
    return *UUID::parse(text);
}

TimePoint unixAt(int seconds) { return fromUnixSeconds(1'700'000'000 + seconds); }

// Has no ranges and no service id, so when stopped it derives as empty until a test adds
// something. The rate of 16000 samples a second is the base for the seconds expected below.
RecordingManifest numberedManifest(int n, CaptureState capture = CaptureState::stopped) {
    RecordingManifest m =
        RecordingManifest::make(uuid(n), Identity{"u", "w"}, "Local " + std::to_string(n), unixAt(n), 16000);
    m.capture = capture;
    return m;
}

// Adding 1000 keeps the range ids apart from the small numbers used for recordings.
AudioRange numberedRange(int n, std::int64_t start, std::int64_t end) {
    return AudioRange{uuid(1000 + n), start, end, "", {}};
}

ServerRecording server(int n, std::string phase, std::string title = "") {
    return ServerRecording{
        uuid(n), title.empty() ? "Server " + std::to_string(n) : title, std::move(phase), {}, unixAt(n)};
}

TEST(MeetingLibraryEntryTest, DeriveStateRules) {
    struct Case {
        const char* name;
        RecordingManifest m;
        std::optional<std::string> phase;
        State state;
    };
    // Takes the manifest by value, so every case changes its own copy and the shared one stays as
    // it was.
    auto with = [](RecordingManifest m, auto change) {
        change(m);
        return m;
    };
    // One range of ten samples is enough to get past the empty state. With no service id, it
    // derives as saved unless a case changes more.
    const RecordingManifest stopped =
        with(numberedManifest(1), [](RecordingManifest& m) { m.ranges = {numberedRange(1, 0, 10)}; });
    // Several cases set two signals at once to fix which one wins, for example a live error over
    // "complete", or "pending_credit" over waiting for the network.
    const Case cases[] = {
        {"recording", numberedManifest(1, CaptureState::recording), "complete", State::recording},
        {"paused", numberedManifest(1, CaptureState::paused), {}, State::paused},
        {"interrupted", numberedManifest(1, CaptureState::interrupted), {}, State::interrupted},
        {"importing", numberedManifest(1, CaptureState::importing), {}, State::preparing},
        {"live error", with(stopped, [](auto& m) { m.liveError = "x"; }), "complete", State::attention},
        {"needs attention",
         with(stopped, [](auto& m) { m.processing = ProcessingState::needsAttention; }),
         {},
         State::attention},
        {"access", with(stopped, [](auto& m) { m.processing = ProcessingState::waitingForAccess; }), {}, State::access},
        {"credit", with(stopped, [](auto& m) { m.processing = ProcessingState::waitingForCredit; }), {}, State::credit},
        {"server credit before network",
         with(stopped, [](auto& m) { m.processing = ProcessingState::waitingForNetwork; }), "pending_credit",
         State::credit},
        {"network", with(stopped, [](auto& m) { m.processing = ProcessingState::waitingForNetwork; }), "complete",
         State::connection},
        {"complete on the service", stopped, "complete", State::ready},
        {"confirmed", with(stopped, [](auto& m) { m.serverCompletionConfirmed = true; }), {}, State::ready},
        {"nothing recorded", numberedManifest(1), {}, State::empty},
        {"imported without ranges",
         with(numberedManifest(1), [](auto& m) { m.importedSourceName = "a.m4a"; }),
         {},
         State::saved},
        {"never on the service", stopped, {}, State::saved},
        {"all durable",
         with(stopped,
              [](auto& m) {
                  // Local processing being complete does not make the meeting ready; that takes
                  // the service's phase or a confirmed completion.
                  m.processing = ProcessingState::complete;
                  m.serverRecordingID = uuid(9);
                  // Names the only range as durable. Without this line the case would derive as
                  // sending, like the one after it.
                  m.durableRangeIDs = {m.ranges[0].id};
              }),
         "processing", State::transcribing},
        {"still sending", with(stopped, [](auto& m) { m.serverRecordingID = uuid(9); }), "processing", State::sending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingLibraryEntry::deriveState(c.m, c.phase), c.state);
    }
}

TEST(MeetingLibraryEntryTest, StatesHaveNamesLabelsAndAttention) {
    EXPECT_EQ(label(State::saved), "Saved on this computer");
    EXPECT_EQ(label(State::ready), "");
    EXPECT_TRUE(needsAttention(State::empty));
    EXPECT_FALSE(needsAttention(State::connection));
    EXPECT_EQ(parseMeetingLibraryState("transcribing"), State::transcribing);
    EXPECT_EQ(parseMeetingLibraryState("Ready"), std::nullopt);
    // Starts at 0 and ends at empty, the last enumerator, so it covers every state. A table row
    // out of step with the enum fails here, because the row's name would parse back to a different
    // state.
    for (int i = 0; i <= static_cast<int>(State::empty); ++i)
        EXPECT_EQ(parseMeetingLibraryState(toString(static_cast<State>(i))), static_cast<State>(i));
}

TEST(MeetingLibraryEntryTest, MergeLinksFiltersAndSorts) {
    RecordingManifest linked = numberedManifest(5);
    linked.serverRecordingID = uuid(50);
    linked.ranges = {numberedRange(1, 0, 8000), numberedRange(2, 8000, 16000), numberedRange(3, 16000, 24000),
                     numberedRange(4, 24000, 32000)};
    // Three of the four equal ranges are durable, 24000 of 32000 samples, which gives the 75
    // percent expected below.
    linked.durableRangeIDs = {linked.ranges[0].id, linked.ranges[1].id, linked.ranges[2].id};
    linked.sharedSourceBytes = 1234;
    RecordingManifest unlinked = numberedManifest(4);
    // The service list has no row 99, so this recording keeps its local title and gets no phase.
    unlinked.serverRecordingID = uuid(99);
    RecordingManifest deleted = numberedManifest(3);
    deleted.deletedLocally = true;
    // Points to the service rows numbered 30. Since a deleted recording makes no link, both of
    // them still appear as separate rows.
    deleted.serverRecordingID = uuid(30);
    RecordingManifest removed = numberedManifest(2);
    removed.localAudioRemoved = true;

    const std::vector<ServerRecording> remote = {server(50, "complete", "Weekly sync"), server(30, "pending_credit"),
                                                 server(30, "complete", "Duplicate"), server(60, "recording")};
    const auto rows = MeetingLibraryEntry::merge({linked, unlinked, deleted, removed}, remote, "", false, "en_US");
    // The five rows are 60, 30 twice, and the local recordings 5 and 4. Service row 50 has gone
    // into recording 5, and the deleted and the removed recording are left out.
    ASSERT_EQ(rows.size(), 5u);
    // Newest first: 60, 30, 30, 5, 4.
    EXPECT_EQ(rows[0].serverID, uuid(60));
    EXPECT_EQ(rows[0].state, State::transcribing);
    // The rows numbered 30 have equal dates and ids, so only the stable sort keeps them in the
    // order of the service list.
    EXPECT_EQ(rows[1].title, "Server 30");
    EXPECT_EQ(rows[1].state, State::credit);
    EXPECT_EQ(rows[2].title, "Duplicate");
    EXPECT_EQ(rows[2].state, State::ready);
    // The linked row keeps the local date, so it stands below 30 although its service row is dated
    // 50. The title and the phase come from the service.
    EXPECT_EQ(rows[3].localID, uuid(5));
    EXPECT_EQ(rows[3].title, "Weekly sync");
    EXPECT_EQ(rows[3].state, State::ready);
    EXPECT_EQ(rows[3].savedSeconds, 2.0);
    EXPECT_EQ(rows[3].deliveryPercent, 75);
    EXPECT_TRUE(rows[3].hasSavedAudio);
    EXPECT_TRUE(rows[3].justShared);
    EXPECT_EQ(rows[4].title, "Local 4");
    // Having a service id does not help here: without ranges or an imported source the state is
    // empty before the id is looked at.
    EXPECT_EQ(rows[4].state, State::empty);
    EXPECT_EQ(rows[4].deliveryPercent, std::nullopt);
    EXPECT_EQ(rows[4].savedSeconds, 0.0);
    // A row known only to the service has no value here, unlike the 0.0 of a local recording
    // without audio.
    EXPECT_FALSE(rows[0].savedSeconds);

    RecordingManifest none = numberedManifest(7);
    none.ranges = {numberedRange(1, 0, 10)};
    // Ten samples with none durable give 0, not an unset value.
    EXPECT_EQ(MeetingLibraryEntry::merge({none}, {}, "", false)[0].deliveryPercent, 0);

    // Equal dates: ascending id text.
    ServerRecording a = server(71, "complete"), b = server(70, "complete");
    // Gives both rows the same date, so the ids alone decide and 70 goes before 71, although it
    // came second.
    a.createdAt = b.createdAt;
    const auto same = MeetingLibraryEntry::merge({}, {a, b}, "", false);
    EXPECT_EQ(same[0].serverID, uuid(70));
}

TEST(MeetingLibraryEntryTest, SearchIgnoresCaseAndTrustsTheServiceWhenAsked) {
    RecordingManifest local = numberedManifest(1);
    local.title = "Café planning";
    const std::vector<ServerRecording> remote = {server(2, "complete", "Budget review")};
    auto titles = [](const std::vector<MeetingLibraryEntry>& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row.title);
        return out;
    };
    // A query made only of blanks is trimmed to nothing and filters nothing.
    EXPECT_EQ(MeetingLibraryEntry::merge({local}, remote, " \n\t", false, "en_US").size(), 2u);
    EXPECT_EQ(titles(MeetingLibraryEntry::merge({local}, remote, " CAFÉ ", false, "en_US")),
              std::vector<std::string>{"Café planning"});
    // The accent counts even though case does not, so plain "cafe" finds neither title.
    EXPECT_TRUE(MeetingLibraryEntry::merge({local}, remote, "cafe", false, "en_US").empty());
    // Neither title contains the word. The service row stays because the service is said to have
    // matched it, while the local recording has no service row and has to match by its own title.
    EXPECT_EQ(titles(MeetingLibraryEntry::merge({local}, remote, "quarterly", true, "en_US")),
              std::vector<std::string>{"Budget review"});
}

TEST(SharedMeetingReadStateTest, MarksPerIdentityAndRecording) {
    auto defaults = UserDefaults::inMemory();
    const Identity me{"user", "space"};
    // The half second shows that fractions of a second survive being stored and read back.
    const TimePoint when = fromReferenceSeconds(800'000'000.5);
    SharedMeetingReadState::mark(uuid(1), me, *defaults, when);
    EXPECT_EQ(SharedMeetingReadState::opened(uuid(1), me, *defaults), when);
    EXPECT_EQ(SharedMeetingReadState::opened(uuid(2), me, *defaults), std::nullopt);
    EXPECT_EQ(SharedMeetingReadState::opened(uuid(1), Identity{"user", "other"}, *defaults), std::nullopt);
    EXPECT_EQ(SharedMeetingReadState::key(uuid(1), me),
              "parvels.shared.opened." + me.storageID() + ".00000000-0000-0000-0000-000000000001");
    // Puts a string where a date belongs. Reading it gives no time instead of failing.
    defaults->set(SharedMeetingReadState::key(uuid(2), me), "yesterday");
    EXPECT_EQ(SharedMeetingReadState::opened(uuid(2), me, *defaults), std::nullopt);
}

}  // namespace
}  // namespace orvan
