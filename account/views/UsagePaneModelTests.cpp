/*
 * Runs the pane model against the fakes of UsageWorld: a stored ledger, held estimates, chat
 * sessions and a scripted transport. The tests cover the month's figures, the order and shares of
 * the rows, the diffs the rows report as counts change, the wording of estimates, and the reset
 * and fetch flows. Spawned work moves only when the loop is run, so requests are checked after
 * runUntilIdle().
 */
#include "account/views/UsagePaneModel.h"

#include <gtest/gtest.h>

#include "account/usage/UsageModel.h"
#include "tests/support/account/UsageFakes.h"

namespace orvan {
namespace {

using Row = UsagePaneModel::Row;
using TimeSaved::Ledger;

// Uses recorded on this day fall in the month the tests expect the pane to show, December 2026.
constexpr const char* kPaneToday = "2026-12-15";

struct UsagePaneModelTest : ::testing::Test, testing::UsageWorld {
    std::unique_ptr<UsagePaneModel> pane;

    // The pane builds its rows in its constructor, so estimates and actions that should show in
    // the first rows are set before this call.
    UsagePaneModel& makePane(const Ledger& ledger = {}) {
        store(ledger);
        make();
        pane = std::make_unique<UsagePaneModel>(*usage, settings, sources, clock, loop, calendar);
        return *pane;
    }
    // The pane refers to the world's usage, settings, sources and clock, so it goes while they
    // still exist.
    void TearDown() override { pane.reset(); }
};

// A nullopt leaves that date unset, which lets a test choose which of the three dates
// chatsThisMonth() falls back to.
ChatSessionInfo chat(std::optional<const char*> lastTurn, std::optional<const char*> created, const char* updated) {
    ChatSessionInfo session;
    if (lastTurn) session.lastTurnAt = parseRFC3339(*lastTurn);
    if (created) session.createdAt = parseRFC3339(*created);
    session.updatedAt = parseRFC3339(updated);
    return session;
}

TEST_F(UsagePaneModelTest, NothingCountedShowsZeros) {
    UsagePaneModel& model = makePane();
    EXPECT_EQ(model.figures(), (UsagePaneModel::Figures{"December 2026 \u00B7 your account", "0 m", 0, 0, 0}));
    EXPECT_EQ(model.rows().rows(), std::vector<Row>{Row{}});  // the one "nothing counted" line
}

TEST_F(UsagePaneModelTest, FiguresAndBreakdownFollowCountsAndEstimates) {
    Ledger ledger;
    ledger.record("summarize", 5, kPaneToday);    // 600 s
    ledger.record("answer_used", 2, kPaneToday);  // 720 s under the default
    ledger.record("action:gone", 1, kPaneToday);  // 300 s by the account's estimate
    ledger.record("action:a1", 1, kPaneToday);    // 60 s
    ledger.record("mystery", 1, kPaneToday);      // 60 s, the default of other actions
    ledger.record("summarize", 9, "2026-11-30");  // another month
    sources.actions = {{"a1", "Standup notes"}};
    // Held estimates replace the defaults: two answers at 150 s make 300 s, a tie with
    // "action:gone" that checks that equal rows keep the order of the counts.
    settings.held = {{"action:gone", 300}, {"answer_used", 150}};
    // The first chat is out, its last turn being in November; the second counts by its creation
    // and the third by its update, which makes 2.
    sources.sessions = {chat("2026-11-30T10:00:00Z", "2026-12-01T10:00:00Z", "2026-12-02T10:00:00Z"),
                        chat(std::nullopt, "2026-12-03T10:00:00Z", "2026-11-01T10:00:00Z"),
                        chat(std::nullopt, std::nullopt, "2026-12-14T10:00:00Z")};
    UsagePaneModel& model = makePane(ledger);

    // November's nine uses stay out: 5 + 2 + 1 + 1 + 1 = 10 actions, and 600 + 300 + 300 + 60 + 60
    // = 1320 s, or 22 m.
    EXPECT_EQ(model.figures(), (UsagePaneModel::Figures{"December 2026 \u00B7 your account", "22 m", 10, 2, 2}));
    EXPECT_EQ(model.rows().rows(), (std::vector<Row>{{"summarize", "Summarize", 5, 600, 1.0},
                                                     {"action:gone", "One of your actions", 1, 300, 0.5},
                                                     {"answer_used", "Answers inserted", 2, 300, 0.5},
                                                     {"action:a1", "Standup notes", 1, 60, 0.1},
                                                     {"mystery", "mystery", 1, 60, 0.1}}));
}

// The breakdown the pane lists follows the counts by kind: the "nothing counted" line gives way to the first kind,
// a new kind is inserted alone, and a kind counted again changes with every row whose bar it moves.
TEST_F(UsagePaneModelTest, BreakdownRowsFollowTheCountsByKind) {
    using Diff = ui::RowDiff;
    using Keys = std::vector<std::string>;
    UsagePaneModel& model = makePane();
    // Taken once and read after every change, as the model updates this same object in place.
    const ui::KeyedRows<Row>& rows = model.rows();
    EXPECT_EQ(rows.keys(), Keys{""});

    usage->record(TimeSaved::Event::answerUsed());  // 360 s
    EXPECT_EQ(rows.keys(), Keys{"answer_used"});
    // The placeholder has an empty key, so the first real kind is a removal and an insertion, not
    // a change.
    EXPECT_EQ(rows.lastDiff(), (Diff{.removed = {0}, .inserted = {0}}));
    usage->record(TimeSaved::Event::clipboardPaste());  // 20 s
    EXPECT_EQ(rows.keys(), (Keys{"answer_used", "clipboard_paste"}));
    EXPECT_EQ(rows.lastDiff(), (Diff{.inserted = {1}}));
    usage->record(TimeSaved::Event::answerUsed());
    // Row 0 changes by its own count and time; row 1 changes only because its share falls from
    // 20/360 to 20/720.
    EXPECT_EQ(rows.lastDiff(), (Diff{.changed = {0, 1}}));
    EXPECT_EQ(rows[0].count, 2);
    EXPECT_DOUBLE_EQ(rows[1].share, 20.0 / 720);

    // New estimates reach the rows once the settings tell of them.
    settings.held = {{"clipboard_paste", 1440}};
    settings.changed.notify();
    EXPECT_EQ(rows.keys(), (Keys{"clipboard_paste", "answer_used"}));
    // One paste at 1440 s passes two answers at 720 s. The paste row moves up, and both shares
    // change: to 1 and to 0.5.
    EXPECT_EQ(rows.lastDiff(), (Diff{.moved = {0}, .changed = {0, 1}}));
}

TEST_F(UsagePaneModelTest, EstimateTextsAndExplanation) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{90, "90 seconds"}, {180, "3 minutes"}, {60, "1 minute"}, {20, "20 seconds"}, {0, "0 seconds"}};
    for (const auto& c : cases)
        EXPECT_EQ(UsagePaneModel::estimateText("summarize", {{"summarize", c.seconds}}), c.text);

    UsagePaneModel& model = makePane();
    EXPECT_EQ(model.explanation(),
              "Each action carries a time estimate \u2014 Summarize counts 2 minutes, a pasted clipboard item 20 "
              "seconds. A chat counts 6 minutes only when you insert or copy an answer. Change the estimates if they "
              "don\u2019t match how you work.");
    // No notification is needed here, unlike for the rows: explanation() reads the settings on
    // each call.
    settings.held = {{"summarize", 90}};
    EXPECT_NE(model.explanation().find("Summarize counts 90 seconds,"), std::string::npos);
}

TEST_F(UsagePaneModelTest, ResetAsksFirstAndShownFetches) {
    // Answers the reset's DELETE with an empty 204 and every other request with empty totals.
    account.transport->setFallback([](const HTTPRequest& request) {
        HTTPResponse response;
        response.status = request.method == "DELETE" ? 204 : 200;
        const std::string body =
            request.method == "DELETE" ? "" : R"({"total":{"actions":0,"seconds":0},"devices":[]})";
        return std::make_pair(toBytes(body), response);
    });
    Ledger ledger;
    ledger.record("reply", 1, kPaneToday);
    UsagePaneModel& model = makePane(ledger);
    int changes = 0;
    auto subscription = model.changes().observe([&] { ++changes; });

    model.askReset();
    EXPECT_TRUE(model.confirmingReset());
    model.dismissReset();
    loop.runUntilIdle();
    EXPECT_FALSE(model.confirmingReset());
    // Asking and dismissing send nothing; only a confirmation may reach the network.
    EXPECT_EQ(account.transport->requestCount(), 0u);

    model.askReset();
    model.confirmReset();
    loop.runUntilIdle();
    EXPECT_FALSE(model.confirmingReset());
    ASSERT_GE(account.transport->requestCount(), 1u);
    EXPECT_EQ(account.transport->requests()[0].method, "DELETE");
    EXPECT_EQ(model.rows().rows(), std::vector<Row>{Row{}});

    // Counted afresh, so requests made by the reset aren't taken for the fetch.
    const std::size_t before = account.transport->requestCount();
    model.shown();
    loop.runUntilIdle();
    EXPECT_EQ(account.transport->requestCount(), before + 1);
    EXPECT_EQ(account.transport->lastRequest().method, "GET");
    EXPECT_EQ(settings.accessRefreshes, 1);
    // Four flips at least: ask, dismiss, ask again, and the dismissal inside confirmReset().
    // Changed counts may add more.
    EXPECT_GE(changes, 4);
}

}  // namespace
}  // namespace orvan
