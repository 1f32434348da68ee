#include <gtest/gtest.h>

#include "os/log/LogCapture.h"
#include "recordings/screens/RecordingsColors.h"
#include "recordings/screens/TranscriptListModel.h"
#include "recordings/screens/TranscriptModel.h"

namespace orvan {
namespace {

namespace T = TranscriptModel;
namespace C = RecordingsColors;

ServerSegment segment(std::optional<std::string> speaker, std::string text = "Hello", double start = 0) {
    ServerSegment s;
    s.id = UUID::random();
    s.speaker = std::move(speaker);
    s.text = std::move(text);
    s.startSeconds = start;
    return s;
}

TEST(TranscriptModelTest, SpeakerOrderAndColours) {
    // Order of first appearance; no speaker skipped; case kept apart; canonically equal names are one.
    const std::vector<ServerSegment> segments = {segment(std::nullopt), segment("Ana"),       segment("ana"),
                                                 segment("Ana"),        segment("Jos\u00e9"), segment("Jose\u0301"),
                                                 segment("Bo"),         segment("Cy"),        segment("Di")};
    const std::vector<std::string> order = T::speakerOrder(segments);
    EXPECT_EQ(order, (std::vector<std::string>{"Ana", "ana", "Jos\u00e9", "Bo", "Cy", "Di"}));
    // Extended passage by passage as they arrive, the order comes out the same (the decomposed José included).
    std::vector<std::string> grown;
    std::vector<ServerSegment> arrived;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        arrived.push_back(segments[i]);
        T::extendSpeakerOrder(grown, arrived, i);
    }
    EXPECT_EQ(grown, order);
    EXPECT_EQ(T::speakerColor(segment(std::nullopt), order), ColorRef(C::indigoInk));
    EXPECT_EQ(T::speakerColor(segment("ana"), order), ColorRef(C::greenInk));
    EXPECT_EQ(T::speakerColor(segment("Jose\u0301"), order), ColorRef(C::saffronInk));  // the decomposed form
    EXPECT_EQ(T::speakerColor(segment("Cy"), order), ColorRef(C::indigoAccent));
    EXPECT_EQ(T::speakerColor(segment("Di"), order), ColorRef(C::indigoInk));  // the sixth wraps round
    EXPECT_EQ(T::speakerColor(segment("Nobody"), order), ColorRef(C::indigoInk));
    EXPECT_EQ(T::speakerName(segment(std::nullopt)), "Speaker");
}

TEST(TranscriptModelTest, PassageTextsAndTranslation) {
    ServerSegment s = segment("Ana", " \tHello there\n", 3725.9);
    EXPECT_EQ(T::passageText(s), "Hello there\n");
    EXPECT_EQ(T::shownTranslation(s, true), nullptr);
    s.translations = std::vector<ServerTranslation>{};
    EXPECT_EQ(T::shownTranslation(s, true), nullptr);
    s.translations = std::vector<ServerTranslation>{{"fr", "Bonjour"}, {"de", "Hallo"}};
    ASSERT_NE(T::shownTranslation(s, true), nullptr);
    EXPECT_EQ(T::shownTranslation(s, true)->language, "fr");
    EXPECT_EQ(T::shownTranslation(s, false), nullptr);
    EXPECT_EQ(T::translationHeader("fr"), "FRENCH \u00b7 TRANSLATION");
    EXPECT_EQ(T::translationHeader("qqz"), "QQZ \u00b7 TRANSLATION");
}

TEST(TranscriptModelTest, MenuOffersPlayOnlyForStoppedLocalAudio) {
    const UUID server = UUID::random();
    RecordingManifest m;
    m.id = UUID::random();
    m.serverRecordingID = server;
    m.capture = CaptureState::stopped;
    m.ranges.push_back(AudioRange{});
    ServerSegment s = segment("Ana", "Hi", 3725.9);
    s.speakerBinding = "spk_1";

    EXPECT_EQ(T::passageMenu(s, server, {m}), (T::PassageMenu{"Play 1:02:05", true}));
    s.startSeconds = 59.99;
    EXPECT_EQ(T::passageMenu(s, server, {m}).play, "Play 0:59");
    // The live pane passes no recording id: neither Play nor Rename.
    EXPECT_EQ(T::passageMenu(s, std::nullopt, {m}), T::PassageMenu{});
    struct Case {
        const char* name;
        std::function<void(RecordingManifest&)> edit;
    };
    const Case cases[] = {
        {"audio removed", [](RecordingManifest& r) { r.localAudioRemoved = true; }},
        {"deleted here", [](RecordingManifest& r) { r.deletedLocally = true; }},
        {"no ranges", [](RecordingManifest& r) { r.ranges.clear(); }},
        {"still capturing", [](RecordingManifest& r) { r.capture = CaptureState::recording; }},
        {"another recording", [](RecordingManifest& r) { r.serverRecordingID = UUID::random(); }},
    };
    for (const Case& c : cases) {
        RecordingManifest edited = m;
        c.edit(edited);
        EXPECT_FALSE(T::passageMenu(s, server, {edited}).play) << c.name;
    }
    s.speakerBinding.reset();
    EXPECT_FALSE(T::passageMenu(s, server, {m}).rename);
    // A rename sends the trimmed name, and nothing for blanks; length is the library's to refuse.
    EXPECT_EQ(T::speakerNameToSend("  Ana Lima \n"), "Ana Lima");
    EXPECT_EQ(T::speakerNameToSend(" \n\t "), std::nullopt);
    EXPECT_EQ(T::speakerNameToSend(std::string(121, 'a'))->size(), 121u);
}

TEST(TranscriptModelTest, DraftAndScrollTarget) {
    TranscriptWindow w;
    EXPECT_EQ(T::scrollTarget(nullptr, true), std::nullopt);
    EXPECT_EQ(T::scrollTarget(&w, true), std::nullopt);
    w.segments = {segment("Ana")};
    EXPECT_EQ(T::scrollTarget(&w, true), w.segments.back().id.uppercase());
    w.live = ServerLiveDraft{.status = "live", .hypothesis = {}};
    EXPECT_FALSE(T::draftShown(&w, true));  // a draft without tokens
    w.live->hypothesis = {{"Hel", 0, 1}, {"lo wor", 1, 2}, {"ld", 2, 3}};
    EXPECT_TRUE(T::draftShown(&w, true));
    EXPECT_EQ(T::draftText(*w.live), "Hello world");
    EXPECT_EQ(T::scrollTarget(&w, true), T::kDraftKey);
    EXPECT_FALSE(T::draftShown(&w, false));
    EXPECT_EQ(T::scrollTarget(&w, false), w.segments.back().id.uppercase());
}

TEST(TranscriptModelTest, PaneValuesAndLogLines) {
    EXPECT_EQ(T::passageCount(nullptr), -1);
    EXPECT_EQ(T::speakersSoFarText(0), "0 speakers so far");
    EXPECT_EQ(T::speakersSoFarText(1), "1 speaker so far");
    EXPECT_EQ(T::speakersSoFarText(3), "3 speakers so far");
    TranscriptWindow w;
    w.segments = {segment(std::nullopt), segment("Ana"), segment("Bo"), segment("Ana")};
    EXPECT_EQ(T::speakersSoFar(&w), 2u);
    EXPECT_FALSE(T::hasTranslations(&w));
    w.segments[0].translations = std::vector<ServerTranslation>{{"de", "Hallo"}};
    EXPECT_TRUE(T::hasTranslations(&w));

    RecordingManifest live;
    live.liveCapture = true;
    EXPECT_EQ(T::waitingNote(live, nullptr), "recorder.line.recording.starting");
    EXPECT_EQ(T::waitingNote(RecordingManifest{}, nullptr), "The transcript is made after the recording uploads.");

    ScopedLogCapture logs;
    w.phase = "transcribing";
    w.live = ServerLiveDraft{.status = "streaming"};
    T::PaneLog::countChanged(4, 3, &w);
    T::PaneLog::countChanged(-1, 4, nullptr);
    T::PaneLog::following(*UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_TRUE(logs->contains("live transcript: 4 passages (was 3), live streaming, phase transcribing"));
    EXPECT_TRUE(logs->contains("live transcript: -1 passages (was 4), live none, phase none"));
    EXPECT_TRUE(logs->contains("live transcript: following 6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    EXPECT_EQ(logs->records().front().category, "transcript");
}

// The list's rows follow the window: each step changes the rows a wrong diff would get wrong (a row rebuilt that
// stayed, a kept row left with its old colour, an append that looks at the rows that stand).
TEST(TranscriptModelTest, ListRowsReportWhatEachWindowChanged) {
    using Diff = ui::RowDiff;
    TranscriptListModel list(false);
    int told = 0;
    auto watch = list.rows().observe([&] { ++told; });
    const auto key = [](const ServerSegment& s) { return s.id.uppercase(); };

    TranscriptWindow w;
    w.segments = {segment("Ana", "One"), segment("Bo", "Two")};
    EXPECT_EQ(list.setWindow(&w).countChanged, false);  // the first window: what later ones compare with
    EXPECT_EQ(list.rows().lastDiff(), Diff::allInserted(2));
    EXPECT_EQ(list.rows().keys(), (std::vector<std::string>{key(w.segments[0]), key(w.segments[1])}));

    // A passage with a new speaker arrives: it alone is added, after the speakers known.
    w.segments.push_back(segment("Cy", "Three"));
    auto taken = list.setWindow(&w);
    EXPECT_TRUE(taken.shown && taken.countChanged);
    EXPECT_EQ(list.rows().lastDiff(), (Diff{.inserted = {2}}));
    EXPECT_EQ(list.speakers(), (std::vector<std::string>{"Ana", "Bo", "Cy"}));
    EXPECT_EQ(list.rows()[2].color, ColorRef(C::saffronInk));

    // Only the draft changes: the rows stay, and nobody hears of them.
    const int before = told;
    w.live = ServerLiveDraft{.status = "live", .hypothesis = {{"and", 0, 1}}};
    taken = list.setWindow(&w);
    EXPECT_TRUE(taken.shown);
    EXPECT_FALSE(taken.countChanged);
    EXPECT_EQ(told, before);
    EXPECT_EQ(list.draft(), w.live);

    // A passage's words are corrected: that row changes where it stands.
    w.segments[1].text = "Two, corrected";
    list.setWindow(&w);
    EXPECT_EQ(list.rows().lastDiff(), (Diff{.changed = {1}}));
    EXPECT_EQ(list.rows()[1].segment.text, "Two, corrected");

    // A passage of Bo's before the others: Bo is now the first speaker. It is inserted, and the kept rows whose
    // speaker moved to another colour change; Cy's, whose colour stays, does not.
    w.segments.insert(w.segments.begin(), segment("Bo", "Zero"));
    taken = list.setWindow(&w);
    EXPECT_TRUE(taken.countChanged);
    EXPECT_EQ(list.speakers(), (std::vector<std::string>{"Bo", "Ana", "Cy"}));
    EXPECT_EQ(list.rows().lastDiff(), (Diff{.inserted = {0}, .changed = {1, 2}}));
    EXPECT_EQ(list.rows()[1].color, ColorRef(C::greenInk));

    // The last passage goes, and the translation switch turns every row.
    w.segments.pop_back();
    list.setWindow(&w);
    EXPECT_EQ(list.rows().lastDiff(), (Diff{.removed = {3}}));
    list.setShowTranslation(true);
    EXPECT_EQ(list.rows().lastDiff(), (Diff{.changed = {0, 1, 2}}));
    EXPECT_TRUE(list.rows()[2].showTranslation);
}

}  // namespace
}  // namespace orvan
