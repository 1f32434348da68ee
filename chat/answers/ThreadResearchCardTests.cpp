/*
 * Checks the research card at two levels: first its static functions, which turn seconds or a
 * plain model into text, rows and a fraction, then a live card on a hand-driven clock. The live
 * test owns the clock and the run loop, so time passes only when it advances the loop. It then
 * reads the card through its accessors and clicks its cancel button.
 */
#include "chat/answers/ThreadResearchCard.h"

#include <QTest>

#include <gtest/gtest.h>

#include "chat/answers/RowButton.h"

namespace orvan {
namespace {

using Card = ThreadResearchCard;
using namespace std::chrono_literals;

TEST(ThreadResearchCard, ElapsedTextAndProgress) {
    // Both sides of the minute and hour boundaries: hours appear only from 3600 seconds on, and
    // minutes are then padded, so 3725 = 3600 + 2 * 60 + 5 reads "1:02:05". A negative time, as
    // when the start lies after now, reads as zero.
    const std::pair<double, const char*> cases[] = {{59, "0:59"},      {60, "1:00"},      {3599, "59:59"},
                                                    {3600, "1:00:00"}, {3725, "1:02:05"}, {-5, "0:00"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(Card::elapsedText(seconds), text);
    // Seconds against minutes: 300 of 10 * 60 = 600 is a half, while 900 of 600 would be 1.5 and
    // stops at 1.
    EXPECT_DOUBLE_EQ(Card::progress(300, 10), 0.5);
    EXPECT_DOUBLE_EQ(Card::progress(900, 10), 1);
    EXPECT_DOUBLE_EQ(Card::progress(0, 0), 1);  // 0 / 0: full
    EXPECT_DOUBLE_EQ(Card::progress(5, 0), 1);
}

TEST(ThreadResearchCard, RowsFollowTheStep) {
    Card::Model model{"Standard",   {},    Card::Step::queued, "2 to 10",    10, "\u20ac1.50",
                      std::nullopt, false, std::nullopt,       "on this computer"};
    EXPECT_EQ(Card::row(model, 0), (Card::Row{"hourglass", "Queued", Card::Mark::active, true, "Now"}));
    EXPECT_EQ(Card::row(model, 1),
              (Card::Row{"magnifyingglass", "Running \u2014 about 2 to 10 minutes", Card::Mark::none, false, ""}));
    EXPECT_EQ(Card::row(model, 2).mark, Card::Mark::none);
    model.step = Card::Step::running;
    // Waiting changes only the active row's value: "Waiting" replaces "Now", and finished rows
    // stay "Done". The flag stays set for the report step below.
    model.waiting = true;
    EXPECT_EQ(Card::row(model, 0).value, "Done");
    EXPECT_EQ(Card::row(model, 1).value, "Waiting");
    model.step = Card::Step::report;
    EXPECT_EQ(Card::row(model, 1).mark, Card::Mark::done);
    EXPECT_EQ(Card::row(model, 2), (Card::Row{"eye", "Report, with its sources", Card::Mark::active, true, "Waiting"}));
    model.runningLine = "Running \u00b7 continued after Orvan restarted";
    EXPECT_EQ(Card::row(model, 1).line, *model.runningLine);

    EXPECT_TRUE(Card::noteText(model).ends_with(" \u20ac1.50 is charged only when the report is complete."));
    model.note = "Offline.";
    EXPECT_EQ(Card::noteText(model), "Offline.");  // the whole note, no price sentence
}

TEST(ThreadResearchCard, TicksOnTheInjectedClockAndCancels) {
    ManualClock clock;
    // The clock and the loop are declared before the card's block because the card is handed
    // references to both and must be destroyed first.
    RunLoop loop{clock};
    int cancelled = 0;
    Card::Model model{"Deeper", clock.wallNow() - 59s, Card::Step::running, "5 to 25", 25, std::nullopt, std::nullopt,
                      false,    std::nullopt,          "on this computer"};
    {
        Card card(
            model, [&] { ++cancelled; }, clock, loop);
        card.show();
        EXPECT_EQ(card.elapsedShown(), "0:59");
        loop.advance(1s);
        EXPECT_EQ(card.elapsedShown(), "1:00");
        // 59 + 1 + 690 = 750 seconds, half of 25 * 60 = 1500.
        loop.advance(690s);  // 750 s of 25 minutes
        EXPECT_DOUBLE_EQ(card.progressShown(), 0.5);
        QTest::mouseClick(card.cancelButton(), Qt::LeftButton);
        EXPECT_EQ(cancelled, 1);
        EXPECT_EQ(card.rowWidget(1)->accessibleDescription(), "Now");
    }
    // Runs the loop once more after the card is destroyed, so work it left behind would show up
    // here.
    loop.runUntilIdle();
}

}  // namespace
}  // namespace orvan
