/*
 * Checks the height rule on plain strings and the other rules through a real ChatComposerAreaView,
 * with fakes for the context offers and the composer bar. The fake bar keeps the inputs it was
 * last given, so a test reads from them what the bar would show and calls their callbacks in place
 * of pressing buttons. The chat model is real, and the effects of attaching, removing and sending
 * are read back from it.
 */
#include "chat/window/ComposerArea.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "chat/window/ChatComposer.h"
#include "chat/window/ChatComposerAreaView.h"
#include "chat/window/testdata/ChatWorld.h"

namespace orvan {
namespace {

using namespace testing::chatwindow;

TEST(ComposerAreaRules, TheFieldGrowsWithTheDraftUpToItsLimit) {
    // At 23 a line plus 10, 89 letters stay one line (33), while 90 count as 1 + 90 / 90 = 2 lines
    // (56). The 19 breaks make 20 lines, which would be 470 and is cut to 150.
    const std::vector<std::pair<std::string, int>> cases{
        {"", 33},       {"a\nb\nc\nd", 102},         {std::string(89, 'x'), 33}, {std::string(90, 'x'), 56},
        {"a\n\nb", 79}, {std::string(19, '\n'), 150}};
    for (const auto& [draft, height] : cases) EXPECT_EQ(ComposerArea::composerHeight(draft), height) << draft.size();
}

// Attaching notes the offer's title and puts a real file into the chat. Its name starts with
// "Selection from", which chips turns into the text cursor symbol.
class FakeOffers : public ChatContextOffers {
public:
    std::vector<ContextOffer> offers;
    std::vector<std::string> attached;
    Observable changes;
    std::vector<ContextOffer> nonClipboardOffers() const override { return offers; }
    void attach(const ContextOffer& offer, ChatModel& chat) override {
        attached.push_back(offer.title);
        chat.attachSelection("picked text", "Selection from " + offer.title + ".txt");
    }
    const Observable& changed() const override { return changes; }
};

// Draws nothing and keeps the latest inputs for the test to read. The widget belongs to its Qt
// parent.
class FakeBar : public ComposerBarView {
public:
    explicit FakeBar(QWidget* parent) : widget_(new QWidget(parent)) {}
    QWidget* widget() override { return widget_; }
    void update(const ComposerBarInputs& in) override { inputs = in; }
    ComposerBarInputs inputs;

private:
    QWidget* widget_;
};

struct ComposerAreaTest : ChatWorld {
    ChatModel* chat = nullptr;
    FakeOffers offers;
    // Not owned: the area holds the bar, so this pointer is of no use after area.reset().
    FakeBar* bar = nullptr;
    std::unique_ptr<ChatComposerAreaView> area;

    void SetUp() override {
        ChatWorld::SetUp();
        chat = &makeModel();
        ChatComposerAreaView::Parts parts;
        parts.offers = &offers;
        parts.bar = [this](QWidget* parent) {
            // The plain pointer is taken before ownership passes to the area.
            auto made = std::make_unique<FakeBar>(parent);
            bar = made.get();
            return made;
        };
        parts.copy = &*copy;
        area = std::make_unique<ChatComposerAreaView>(*chat, *defaults, parts);
        area->resize(600, 300);
        area->show();
    }
    void TearDown() override {
        area.reset();
        ChatWorld::TearDown();
    }
    QWidget* find(const QString& name) const { return area->findChild<QWidget*>(name); }
    // Reads the label unchecked, so it relies on the area having a QLabel of that name.
    QString placeholder() const { return static_cast<QLabel*>(find("placeholder"))->text(); }
};

TEST_F(ComposerAreaTest, PlaceholderSendTitleAndResearchFollowTheChat) {
    EXPECT_EQ(placeholder(), "Message Orvan\u2026");
    EXPECT_TRUE(find("placeholder")->isVisible());
    QTest::keyClicks(area->composer(), "a");
    EXPECT_EQ(chat->draft(), "a");
    EXPECT_FALSE(find("placeholder")->isVisible());
    QTest::keyClick(area->composer(), Qt::Key_Backspace);
    EXPECT_TRUE(find("placeholder")->isVisible());

    // No default is stored yet, so switching on takes "pro".
    bar->inputs.setResearch(true);
    EXPECT_EQ(chat->research(), "pro");
    EXPECT_EQ(placeholder(), "What should the report find out?");
    EXPECT_EQ(bar->inputs.sendTitle, "Research");
    EXPECT_TRUE(find("researchNote")->isVisible());
    // The warning needs both a processor and a file, and nothing is attached until the next step.
    EXPECT_FALSE(find("researchCut")->isVisible());
    chat->attachSelection("x", "notes.txt");
    EXPECT_TRUE(find("researchCut")->isVisible());
    bar->inputs.setResearch(false);
    EXPECT_EQ(bar->inputs.sendTitle, std::nullopt);
    EXPECT_FALSE(find("researchNote")->isVisible());

    // The stored default is read when research is switched on, so it is set while the switch is
    // off.
    defaults->set(ComposerArea::researchDefaultKey, "ultra");
    bar->inputs.setResearch(true);
    EXPECT_EQ(chat->research(), "ultra");
    EXPECT_EQ(ComposerArea::researchNote(*chat), "A report with sources in 5\u201325 min when it completes");
}

TEST_F(ComposerAreaTest, OffersAttachAndChipsRemoveOnlyTheirOwnFile) {
    offers.offers = {{ContextOffer::Kind::selection, "Editor", std::string("12 words")},
                     {ContextOffer::Kind::page, "Docs", std::string("docs.example")}};
    // Filling the vector tells nobody; the area shows the new offers after this notification.
    offers.changes.notify();
    auto* first = area->findChild<QPushButton*>("offer:0");
    ASSERT_NE(first, nullptr);
    // A selection's detail follows a middle dot, while a page's follows a plain space.
    EXPECT_EQ(first->accessibleName(), QStringLiteral("Editor \u00b7 12 words"));
    EXPECT_EQ(area->findChild<QPushButton*>("offer:1")->accessibleName(), "Docs docs.example");
    first->click();
    EXPECT_EQ(offers.attached, std::vector<std::string>{"Editor"});

    // Two files of one name, so that only the id can tell the buttons apart.
    chat->attachSelection("y", "same.txt");
    chat->attachSelection("z", "same.txt");
    ASSERT_EQ(chat->files().size(), 3u);
    // Index 0 is the selection from the offer, so index 1 is the file holding "y". Once it is
    // removed, "z" moves up into its place.
    const UUID second = chat->files()[1].id;
    auto* remove = area->findChild<QToolButton*>(QString::fromStdString("remove:" + second.uppercase()));
    ASSERT_NE(remove, nullptr);
    remove->click();
    ASSERT_EQ(chat->files().size(), 2u);
    EXPECT_EQ(chat->files()[1].text, "z");
    const auto chips = ComposerArea::chips(*chat);
    EXPECT_EQ(chips[0].symbol, "character.cursor.ibeam");
    EXPECT_EQ(chips[1].symbol, "doc");

    // Reading the dropped file turns the bar off but leaves the text editable, until advance lets
    // the reading finish.
    EXPECT_TRUE(area->dropFiles({"/x/a.txt"}));
    EXPECT_TRUE(chat->readingFiles());
    EXPECT_FALSE(bar->inputs.enabled);
    EXPECT_TRUE(area->composer()->isReadOnly() == false);
    advance(1);
    EXPECT_TRUE(bar->inputs.enabled);

    // A turn runs: the text is read-only, chips lose their remove buttons, offers are disabled, the bar stops.
    chat->connect();
    chat->setDraft("go");
    chat->send();
    ASSERT_TRUE(chat->isRunning());
    chat->attachSelection("late", "late.txt");  // ignored while running
    EXPECT_TRUE(area->composer()->isReadOnly());
    // Chips are not removable while a turn runs, so no remove button is left in the area.
    EXPECT_EQ(area->findChildren<QToolButton*>().size(), 0);
    EXPECT_FALSE(area->findChild<QPushButton*>("offer:0")->isEnabled());
    EXPECT_TRUE(bar->inputs.running);
    EXPECT_FALSE(bar->inputs.enabled);
}

}  // namespace
}  // namespace orvan
