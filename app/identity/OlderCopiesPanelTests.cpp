#include "app/identity/OlderCopiesPanel.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/identity/OldCopiesView.h"
#include "base/async/RunLoop.h"
#include "launcher/foundation/IdentityMove.h"
#include "os/defaults/UserDefaults.h"
#include "os/log/LogCapture.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

using Paths = std::vector<std::filesystem::path>;

Task<OlderCopiesPanel::TrashResult> answerWith(OlderCopiesPanel::TrashResult result) { co_return result; }

struct OlderCopiesPanelTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::vector<std::string> events;
    OlderCopiesPanel::TrashResult trashAnswer{0, std::nullopt};
    std::unique_ptr<OlderCopiesPanel> panel;

    OlderCopiesPanelTest() {
        defaults->set(IdentityMove::pendingKey, DefaultsValue::Array{"copies", "permissions"});
        OlderCopiesPanel::Platform platform{
            .askRunningToQuit =
                [this](const Paths& copies) { events.push_back("quit " + std::to_string(copies.size())); },
            .moveToTrash =
                [this](Paths copies) {
                    events.push_back("trash " + std::to_string(copies.size()));
                    return answerWith(trashAnswer);
                },
            .present = [this](std::optional<Paths> copies) { events.push_back(copies ? "show" : "close"); },
        };
        panel = std::make_unique<OlderCopiesPanel>(*defaults, clock, loop, platform,
                                                   [this] { events.push_back("next pass"); });
    }
    ~OlderCopiesPanelTest() override {
        panel.reset();
        loop.runUntilIdle();
    }
};

TEST_F(OlderCopiesPanelTest, KeepFinishesTheStepAndGoesOnAtOnce) {
    panel->open({"/opt/old/orvan"});
    panel->answer({"/opt/old/orvan"}, false);
    EXPECT_EQ(events, (std::vector<std::string>{"show", "close", "next pass"}));
    EXPECT_EQ(IdentityMove::pending(*defaults), std::vector<IdentityMove::Step>{IdentityMove::Step::permissions});
}

TEST_F(OlderCopiesPanelTest, RemoveAsksCopiesToQuitThenTrashesAfterTwoSecondsAndLogs) {
    trashAnswer = {1, "one copy is in use"};
    ScopedLogCapture capture;
    panel->answer({"/opt/a/orvan", "/opt/b/orvan"}, true);
    loop.runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"close", "quit 2"}));
    EXPECT_EQ(IdentityMove::pending(*defaults), std::vector<IdentityMove::Step>{IdentityMove::Step::permissions});
    loop.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(events.size(), 2u);
    loop.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(events, (std::vector<std::string>{"close", "quit 2", "trash 2", "next pass"}));
    EXPECT_TRUE(capture->contains("identity move: 1 of 2 old copies removed: one copy is in use"));
}

TEST(OldCopiesViewTest, TitleButtonsAndKeys) {
    std::vector<bool> answers;
    for (std::size_t count : {1u, 2u}) {
        Paths copies(count, "/home/someone/Applications/Orvan/orvan");
        OldCopiesView view(copies, [&](bool remove) { answers.push_back(remove); });
        EXPECT_EQ(view.findChild<ui::TextView*>("title")->text(),
                  count == 1 ? "Remove the older copy of Orvan?" : "Remove the older copies of Orvan?");
        EXPECT_EQ(view.findChildren<QWidget*>("path").size(), count);
        QTest::mouseClick(view.findChild<QPushButton*>("remove"), Qt::LeftButton);
        QTest::keyClick(&view, Qt::Key_Escape);
        QTest::keyClick(&view, Qt::Key_Return);
    }
    EXPECT_EQ(answers, (std::vector<bool>{true, false, true, true, false, true}));
}

TEST(OldCopiesViewTest, LongPathsWrapToTwoLinesThenShortenInTheMiddle) {
    const QString shortPath = "/opt/orvan";
    const QString longPath = "/home/someone/" + QString("very-long-folder-name/").repeated(20) + "orvan";
    PathText fits(shortPath);
    EXPECT_EQ(fits.lines(300), QStringList{shortPath});
    PathText tooLong(longPath);
    const QStringList lines = tooLong.lines(300);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("/home/someone/"));
    EXPECT_TRUE(lines[1].endsWith("orvan"));
    EXPECT_TRUE((lines[0] + lines[1]).contains(QChar(0x2026)));
    for (const QString& line : lines) EXPECT_LE(QFontMetrics(tooLong.font()).horizontalAdvance(line), 300);
}

}  // namespace
}  // namespace orvan
