/*
 * Clicks a real bar inside a shown window and records its callbacks as strings in one vector, so a
 * test can check which callback ran and in what order. The fixture's make builds the bar from a
 * starting state; after that a test plays the creator's part and passes whole State values to
 * setState. The State braces are positional: enabled, contextShown, search, research, canSend,
 * running, sendTitle. The final test builds its own bar without the fixture.
 */
#include "chat/answers/ThreadComposerBar.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "chat/answers/ModelPickerPill.h"
#include "chat/answers/RowButton.h"

namespace orvan {
namespace {

// calls is declared before window and so destroyed after it: the window deletes the bar while the
// vector its callbacks write to still exists.
struct ComposerBarTest : ::testing::Test {
    std::vector<std::string> calls;
    QWidget window;
    ThreadComposerBar* bar = nullptr;

    // bar is null until this has run, so a test calls it before anything else.
    void make(ThreadComposerBar::State state) {
        ThreadComposerBar::Options options;
        options.addFiles = [this] { calls.push_back("addFiles"); };
        options.showContext = [this] { calls.push_back("showContext"); };
        options.contextPopover = [] { return new QLabel(QStringLiteral("offers")); };
        options.contextShownChanged = [this](bool shown) { calls.push_back(shown ? "shown" : "hidden"); };
        options.searchChanged = [this](bool on) { calls.push_back(on ? "search on" : "search off"); };
        options.researchChanged = [this](bool on) { calls.push_back(on ? "research on" : "research off"); };
        options.send = [this] { calls.push_back("send"); };
        options.stop = [this] { calls.push_back("stop"); };
        options.modelControl = new QLabel(QStringLiteral("Automatic"));
        bar = new ThreadComposerBar(std::move(options), std::move(state), &window);
        // 600 is above the width of 400 that the narrow-bar test takes as its limit, so the other
        // tests see the titles.
        bar->resize(600, 36);
        window.show();
    }
};

TEST_F(ComposerBarTest, RunningWinsAndTheStopButtonIgnoresCanSend) {
    // canSend is false and running is true here, and the send title is set as well; running has to
    // win over both.
    make({true, false, false, false, false, true, QStringLiteral("Research")});
    EXPECT_EQ(bar->sendButton()->accessibleName(), "Stop writing");
    EXPECT_TRUE(bar->sendButton()->isEnabled());
    QTest::mouseClick(bar->sendButton(), Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<std::string>{"stop"});

    // An optional holding an empty string is not the same as std::nullopt: the first gives a
    // button wider than 32 with an empty name, the second the 32 by 32 button named "Send".
    bar->setState({true, false, false, false, false, false, QString()});  // present but empty: the capsule
    EXPECT_EQ(bar->sendButton()->accessibleName(), "");
    EXPECT_FALSE(bar->sendButton()->isEnabled());
    EXPECT_GT(bar->sendButton()->width(), 32);
    bar->setState({true, false, false, false, true, false, std::nullopt});
    EXPECT_EQ(bar->sendButton()->accessibleName(), "Send");
    EXPECT_EQ(bar->sendButton()->size(), QSize(32, 32));
    QTest::mouseClick(bar->sendButton(), Qt::LeftButton);
    EXPECT_EQ(calls.back(), "send");
}

TEST_F(ComposerBarTest, SwitchesReportFlipsAndDisabledControlsDoNothing) {
    make({true, false, true, false, true, false, std::nullopt});
    EXPECT_EQ(bar->searchButton()->accessibleDescription(), "selected");
    EXPECT_EQ(bar->researchButton()->accessibleDescription(), "");
    QTest::mouseClick(bar->searchButton(), Qt::LeftButton);
    QTest::mouseClick(bar->researchButton(), Qt::LeftButton);
    // Search starts on and research off, so one click on each reports opposite values.
    EXPECT_EQ(calls, (std::vector<std::string>{"search off", "research on"}));

    bar->setState({false, false, true, false, true, false, std::nullopt});
    QTest::mouseClick(bar->addFilesButton(), Qt::LeftButton);
    QTest::mouseClick(bar->searchButton(), Qt::LeftButton);
    // Still the two calls from before: the clicks on the disabled controls added none.
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_TRUE(bar->sendButton()->isEnabled());           // follows canSend only
    // No context popover is open here, so the one label to be found is the model control.
    EXPECT_FALSE(bar->findChild<QLabel*>()->isEnabled());  // the model control too
}

TEST_F(ComposerBarTest, ContextShowsItsPopoverFromTheBinding) {
    make({true, false, false, false, false, false, std::nullopt});
    QTest::mouseClick(bar->contextButton(), Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<std::string>{"showContext"});
    // The press alone opens nothing. The popover appears when the creator answers with
    // contextShown set, as the next setState does.
    EXPECT_EQ(bar->contextPopover(), nullptr);  // the owner decides
    bar->setState({true, true, false, false, false, false, std::nullopt});
    ASSERT_NE(bar->contextPopover(), nullptr);
    EXPECT_EQ(bar->contextButton()->accessibleDescription(), "");  // lit, not selected
    // Closing the popover directly stands for a dismissal by the user: the bar reports it and also
    // clears the flag in its own state.
    bar->contextPopover()->close();
    EXPECT_EQ(calls.back(), "hidden");
    EXPECT_FALSE(bar->state().contextShown);
}

// A bar narrower than its titles shows its buttons' symbols alone, so that no button overlaps another; wide again,
// the titles come back.
TEST_F(ComposerBarTest, ANarrowBarDropsItsTitlesRatherThanOverlap) {
    make({});
    auto overlapping = [this] {
        std::vector<QRect> boxes;
        for (QWidget* button : {static_cast<QWidget*>(bar->addFilesButton()),
                                static_cast<QWidget*>(bar->contextButton()), static_cast<QWidget*>(bar->searchButton()),
                                static_cast<QWidget*>(bar->researchButton()), static_cast<QWidget*>(bar->sendButton())})
            boxes.push_back(button->geometry());
        // j starts after i, so a pair is compared once and no box with itself; five buttons make
        // ten pairs.
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                if (boxes[i].intersects(boxes[j])) return true;
        return false;
    };
    // Wide, narrow, then wide again: the third width proves that the bar leaves compact mode as
    // well as entering it. At 330 compact is expected and the tooltip carries the title; at 600
    // and 640 the tooltip is empty.
    for (const int width : {600, 330, 640}) {
        SCOPED_TRACE(width);
        bar->resize(width, 36);
        // Lets pending layout events run, so that the geometry read below belongs to the new
        // width.
        QApplication::processEvents();
        EXPECT_EQ(bar->compact(), width < 400);
        EXPECT_FALSE(overlapping());
        EXPECT_EQ(bar->searchButton()->toolTip().isEmpty(), width >= 400);
    }
}

// The bar is neither shown nor given a later state, so the dimming must come from its constructor.
// The bar owns the pill, which is why the test doesn't delete it.
TEST(ComposerBar, ADisabledBarDimsItsModelPill) {
    ThreadComposerBar::Options options;
    auto* pill = new ModelPickerPill({}, false, {}, QString());
    options.modelControl = pill;
    ThreadComposerBar bar(std::move(options), {false, false, false, false, false, false, std::nullopt});
    EXPECT_FALSE(pill->isEnabled());
    EXPECT_NE(pill->graphicsEffect(), nullptr);
}

}  // namespace
}  // namespace orvan
