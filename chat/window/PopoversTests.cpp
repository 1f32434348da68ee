/*
 * Runs the share popover, the context popover and their rows as real Qt widgets against in-memory
 * services, and checks which rows exist, what a click does and when a popover asks to close. Both
 * fixtures work alike: make() hands the popover lambdas that write into the fixture's vectors and
 * counters, and the test reads those after each click. A changed list of offers reaches the rows
 * only once the test notifies the offers' observable. Where a result depends on the main loop, the
 * test calls pump() before it looks.
 */
#include <QLabel>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include "chat/window/ContextOfferRows.h"
#include "chat/window/ContextPopover.h"
#include "chat/window/PopoverRows.h"
#include "chat/window/SharePopover.h"
#include "chat/window/testdata/ChatWorld.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

using namespace testing::chatwindow;

// Every popover is a local of its test and so dies before these fields. That keeps the captured
// `this` and the pointer to `share` valid for as long as a row can be clicked.
struct ShareTest : ::testing::Test {
    std::vector<std::string> copied;
    std::vector<std::string> used;
    std::vector<std::string> inserted;
    int closes = 0;
    SimulatedShareServices share;

    // The two flags leave out the link and the insert target, which is how a test takes the
    // matching rows away.
    ShareContext context(bool link = true, bool insert = true) {
        ShareContext c;
        // Headings and bold are in the text so that the plain copy has marks to strip: "## Day
        // one\n**Walk**" must come out as "Day one\nWalk", with the line breaks kept.
        c.chat = [] { return std::string("# Trip\n\n**You**\nPlan it\n\n**Orvan**\n\n## Day one\n**Walk**"); };
        if (link) c.link = "orvan://chat/s1";
        if (insert) {
            c.insertName = "Text Editor";
            c.insert = [this](std::string text) { inserted.push_back(std::move(text)); };
        }
        return c;
    }
    // Without an answer there is no scope control and the whole chat is shared; with one the
    // popover starts on the answer.
    std::unique_ptr<SharePopover> make(std::optional<std::string> answer, ShareContext c) {
        SharePopover::Services services;
        services.copy = [this](std::string text) { copied.push_back(std::move(text)); };
        services.answerUsed = [this](std::string feature) { used.push_back(std::move(feature)); };
        services.share = &share;
        services.shareKeys = "cmd+shift+s";
        return std::make_unique<SharePopover>(std::move(answer), std::move(c), services, [this] { ++closes; });
    }
    // Lists the rows in widget tree order, which the expected lists rely on. The cast picks rows
    // by their C++ type, and a row that exists but is hidden would be listed too.
    static std::vector<std::string> titles(const QWidget& popover) {
        std::vector<std::string> out;
        for (auto* widget : popover.findChildren<QWidget*>()) {
            if (auto* row = dynamic_cast<PopoverRow*>(widget)) out.push_back(row->model().title);
        }
        return out;
    }
};

TEST_F(ShareTest, RowsFollowWhatTheChatAndTheDesktopOffer) {
    auto whole = make(std::nullopt, context());
    EXPECT_EQ(whole->findChild<QWidget*>("scope"), nullptr);
    EXPECT_EQ(titles(*whole), (std::vector<std::string>{"Copy as Markdown", "Copy as plain text",
                                                        "Copy link to this chat", "Insert into Text Editor"}));
    EXPECT_EQ(whole->row("Copy link to this chat")->model().subtitle, "orvan://chat/s1");

    // No link before the chat is stored, no insert without a target; Mail and the sheet where they exist.
    share.services = {ShareDestination::reminders, ShareDestination::mail};
    share.sheet = true;
    auto bare = make("An answer", context(false, false));
    // Reminders is written before Mail above, yet Mail is expected first: the order of the rows
    // must not depend on the order in which the destinations were written.
    EXPECT_EQ(titles(*bare),
              (std::vector<std::string>{"Copy as Markdown", "Copy as plain text", "Mail", "Reminders", "More\u2026"}));
}

// One popover takes all three copies, since its close request only raises a counter here. Going
// answer, chat, answer shows that a row reads the scope at the click and not when it was built.
TEST_F(ShareTest, TheScopeDecidesWhatEveryRowShares) {
    auto popover = make("The **answer**", context());
    ASSERT_NE(popover->findChild<QWidget*>("scope"), nullptr);
    EXPECT_EQ(popover->scope(), SharePopover::Scope::answer);
    popover->row("Copy as Markdown")->click();
    QTest::mouseClick(popover->findChild<QAbstractButton*>("segment:chat"), Qt::LeftButton);
    EXPECT_EQ(popover->scope(), SharePopover::Scope::chat);
    popover->row("Copy as plain text")->click();
    QTest::mouseClick(popover->findChild<QAbstractButton*>("segment:answer"), Qt::LeftButton);
    popover->row("Copy as Markdown")->click();
    EXPECT_EQ(copied, (std::vector<std::string>{"The **answer**", "Trip\n\nYou\nPlan it\n\nOrvan\n\nDay one\nWalk",
                                                "The **answer**"}));
    // The name recorded is "share-answer" for the copy of the whole chat as well; it does not
    // follow the scope.
    EXPECT_EQ(used, (std::vector<std::string>(3, "share-answer")));
    EXPECT_EQ(closes, 3);
}

TEST_F(ShareTest, LinkInsertAndDestinations) {
    share.services = {ShareDestination::mail};
    share.sheet = true;
    auto popover = make("Answer", context());
    popover->row("Copy link to this chat")->click();
    EXPECT_EQ(copied, std::vector<std::string>{"orvan://chat/s1"});
    EXPECT_TRUE(used.empty());  // a link is not an answer used
    popover->row("Insert into Text Editor")->click();
    EXPECT_EQ(inserted, std::vector<std::string>{"Answer"});
    EXPECT_TRUE(used.empty());
    popover->row("Mail")->click();
    // Stops the test here if nothing was performed, as the next line would read past the end of
    // the vector.
    ASSERT_EQ(share.performed.size(), 1u);
    EXPECT_EQ(share.performed[0].second, "Answer");
    // Earlier clicks have moved the counter already, so the sheet is checked against this value
    // and not against a fixed number.
    const int closed = closes;
    popover->row("More\u2026")->click();
    EXPECT_EQ(share.sheets, std::vector<std::string>{"Answer"});
    EXPECT_EQ(closes, closed);  // the sheet leaves the popover open
    // One entry is from Mail and one from the sheet; the link and the insert added none.
    EXPECT_EQ(used, (std::vector<std::string>{"share-answer", "share-answer"}));
}

TEST_F(ShareTest, KeysPressTheirRowsOnlyWhileShown) {
    auto popover = make("Answer", context());
    auto* markdown = popover->row("Copy as Markdown");
    ASSERT_NE(markdown->shortcut(), nullptr);
    EXPECT_EQ(markdown->shortcut()->key(), QKeySequence(QStringLiteral("Ctrl+C")));
    EXPECT_EQ(popover->row("Copy as plain text")->shortcut()->key(), QKeySequence(QStringLiteral("Ctrl+Alt+C")));
    EXPECT_EQ(popover->row("Insert into Text Editor")->shortcut()->key(), QKeySequence(QStringLiteral("Ctrl+Return")));
    // Emitting the signal skips Qt's own key delivery, which would not fire the shortcut of a
    // hidden widget. What is tested is therefore the row's own check that it is shown.
    Q_EMIT markdown->shortcut()->activated();  // not on screen: nothing
    EXPECT_TRUE(copied.empty());
    popover->show();
    Q_EMIT markdown->shortcut()->activated();
    EXPECT_EQ(copied, std::vector<std::string>{"Answer"});
}

TEST(PopoverRowsTest, AnInertRowNeitherHighlightsNorActs) {
    int runs = 0;
    // The row is given a key but no action, and so must not create a shortcut that would take the
    // key for nothing.
    PopoverRow inert({.height = 44, .title = "Open message", .shortcut = QKeySequence("Ctrl+M")}, nullptr, nullptr);
    EXPECT_FALSE(inert.hasAction());
    EXPECT_EQ(inert.shortcut(), nullptr);
    inert.click();
    // `dimmed` does not stop the row from acting, as the click below shows. The subtitle must
    // neither add to the fixed height of 36 nor end up in the title's text.
    PopoverRow live(
        {.height = 36, .title = "Row", .subtitle = "A long subtitle", .dimmed = true, .action = [&] { ++runs; }},
        nullptr, nullptr);
    auto* mark = new AddMark(&live);
    live.add(mark);
    live.show();
    QTest::mouseClick(&live, Qt::LeftButton, {}, QPoint(4, 4));  // empty space counts
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(live.height(), 36);
    EXPECT_EQ(live.titleView()->text(), "Row");
    EXPECT_FALSE(mark->lit());
    // The event is sent by hand, so the hover does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&live, &enter);
    EXPECT_TRUE(live.hovered());
    EXPECT_TRUE(mark->lit());  // the mark follows the whole row's hover
    // The same row ran its action before, so a count that stays at 1 can only come from this
    // switch.
    live.setUsable(false);
    live.click();
    EXPECT_EQ(runs, 1);
}

// Offers that the test sets by hand. Assigning `offers` tells nobody: a test must call
// changes.notify() afterwards. refresh() only counts, and neither changes the list nor notifies.
class PopoverOffers : public ChatContextOffers {
public:
    std::vector<ContextOffer> offers;
    std::vector<std::string> attached;
    int refreshes = 0;
    Observable changes;
    // Both lists are the same here, so these tests cannot tell which of the two a caller asked
    // for.
    std::vector<ContextOffer> nonClipboardOffers() const override { return offers; }
    std::vector<ContextOffer> allOffers() const override { return offers; }
    void attach(const ContextOffer& offer, ChatModel&) override { attached.push_back(offer.title); }
    void refresh() override { ++refreshes; }
    const Observable& changed() const override { return changes; }
};

struct ContextTest : ChatWorld {
    PopoverOffers offers;
    SimulatedAppAutomation automation;
    std::vector<std::string> links;
    int automationSettings = 0;
    int closes = 0;

    // The popover works on the fixture's own offers and automation, so a test can change either
    // after this call and see the popover follow.
    std::unique_ptr<ContextPopover> make(ChatModel& chat) {
        return std::make_unique<ContextPopover>(
            chat,
            ContextPopover::Services{offers, automation, *defaults, loop,
                                     [this](std::string link) { links.push_back(std::move(link)); },
                                     [this] { ++automationSettings; }},
            [this] { ++closes; });
    }
};

// The offers' rows are their model's: keyed by the whole offer, alike offers stay two rows, and a re-read that
// finds the same offers tells nobody.
TEST(ContextOfferRows, RowsFollowTheOffersByTheWholeOffer) {
    PopoverOffers offers;
    const ContextOffer text{ContextOffer::Kind::selection, "Selected text", "12 words"};
    offers.offers = {text, text};
    ContextOfferRows rows(offers);
    ASSERT_EQ(rows.rows().size(), 2u);
    // Equal offers still need keys of their own, or one of the two rows would be lost.
    EXPECT_NE(rows.rows().keys()[0], rows.rows().keys()[1]);

    std::vector<ui::RowDiff> told;
    auto watch = rows.rows().observe([&] { told.push_back(rows.rows().lastDiff()); });
    // The list is the same as at construction, so the observer must stay silent.
    offers.changes.notify();
    EXPECT_TRUE(told.empty());
    offers.offers = {{ContextOffer::Kind::page, "A page", "example.org"}, text};
    offers.changes.notify();
    ASSERT_EQ(told.size(), 1u);
    // From {text, text} to {page, text} one text is kept: the page comes in at 0 and a single row
    // goes, rather than both rows being replaced.
    EXPECT_EQ(told[0].inserted, std::vector<std::size_t>{0});
    EXPECT_EQ(told[0].removed, std::vector<std::size_t>{1});  // one of the alike two
    EXPECT_TRUE(told[0].changed.empty());
    // The same words under another kind are another offer.
    offers.offers = {{ContextOffer::Kind::finder, "A page", "example.org"}, text};
    offers.changes.notify();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].inserted, std::vector<std::size_t>{0});
}

TEST_F(ContextTest, OffersAttachAndFollowTheList) {
    auto& chat = makeModel();
    offers.offers = {{ContextOffer::Kind::selection, "Selected text", "12 words"}};
    auto popover = make(chat);
    pump();
    // The popover is never shown, so isVisible() would be false for every child. isHidden() tells
    // whether this widget itself was hidden.
    EXPECT_TRUE(popover->findChild<QWidget*>("emptyOffers")->isHidden());
    auto* row = popover->row("Selected text");
    ASSERT_NE(row, nullptr);
    row->click();
    EXPECT_EQ(offers.attached, std::vector<std::string>{"Selected text"});
    EXPECT_EQ(closes, 0);  // attaching keeps the popover open

    offers.offers.push_back({ContextOffer::Kind::page, "A page", "example.org"});
    offers.changes.notify();
    // Compares pointers: the update must keep the widget of an unchanged offer and not build an
    // equal one in its place.
    EXPECT_EQ(popover->row("Selected text"), row);  // the kept offer keeps its row
    ASSERT_NE(popover->row("A page"), nullptr);

    offers.offers.clear();
    offers.changes.notify();
    // row() gives null for a title that has no row, which is why the rows above are asserted
    // before use.
    EXPECT_EQ(popover->row("A page"), nullptr);
    EXPECT_FALSE(popover->findChild<QWidget*>("emptyOffers")->isHidden());
}

TEST_F(ContextTest, FixedRowsCloseFirstAndTheFootnoteLinkStaysInTheApp) {
    auto& chat = makeModel();
    auto popover = make(chat);
    popover->row("Choose files\u2026")->click();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(desktop.chooserMessage, ChatModel::chooseFilesMessage);
    EXPECT_EQ(popover->row("Choose files\u2026")->shortcut()->key(), QKeySequence(QStringLiteral("Ctrl+O")));
    auto* footnote = popover->findChild<QLabel*>("footnoteText");
    // Stands in for a click on the link. The address must arrive at the callback given in make(),
    // and the popover asks to close for it too, hence the second count.
    Q_EMIT footnote->linkActivated(QString::fromLatin1(ContextPopover::integrationsLink));
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(links, std::vector<std::string>{"orvan://settings/integrations"});
}

TEST_F(ContextTest, WhileATurnRunsOffersStayButTakeNoClicks) {
    platform.on("POST v1/chat/sessions", 200, session(2));
    auto& chat = makeModel();
    chat.connect();
    offers.offers = {{ContextOffer::Kind::clipboard, "Clipboard", std::nullopt}};
    auto popover = make(chat);
    chat.setDraft("Q");
    chat.send();
    pump();
    // Without a running turn the empty `attached` below would prove nothing about blocked clicks.
    ASSERT_TRUE(chat.isRunning());
    popover->row("Clipboard")->click();
    EXPECT_TRUE(offers.attached.empty());
    popover->row("Choose files\u2026")->click();  // the fixed rows still respond
    EXPECT_EQ(closes, 1);
}

// The row needs the first flag whatever the rest says. With it, an allowed status hides the row
// only when the last flag is set too, and a mail offer already in the list hides it even when the
// status is denied.
TEST(ContextPopoverRules, TheMailRow) {
    const std::vector<ContextOffer> none;
    const std::vector<ContextOffer> mailOffer{{ContextOffer::Kind::mail, "A message", std::nullopt}};
    EXPECT_FALSE(ContextPopover::showsMailRow(false, none, AutomationStatus::notAsked, false));
    EXPECT_TRUE(ContextPopover::showsMailRow(true, none, AutomationStatus::notAsked, false));
    EXPECT_TRUE(ContextPopover::showsMailRow(true, none, AutomationStatus::allowed, false));
    EXPECT_FALSE(ContextPopover::showsMailRow(true, none, AutomationStatus::allowed, true));
    EXPECT_FALSE(ContextPopover::showsMailRow(true, mailOffer, AutomationStatus::denied, false));
}

// Both outcomes run on one popover: allowed writes the integration's setting and refreshes the
// offers once, denied opens the settings instead.
TEST_F(ContextTest, AllowingMailSwitchesItsIntegrationOnOrOpensTheSettings) {
    auto& chat = makeModel();
    automation.running.insert(ContextPopover::mailApp);
    automation.statuses[ContextPopover::mailApp] = AutomationStatus::notAsked;
    auto popover = make(chat);
    pump();
    EXPECT_TRUE(popover->mailRunning());
    EXPECT_FALSE(popover->findChild<QWidget*>("mailRow")->isHidden());
    // The new status is set before allowMail(), as if the user had answered the question; pump()
    // then lets the request finish before anything is checked.
    automation.statuses[ContextPopover::mailApp] = AutomationStatus::allowed;
    popover->allowMail();
    pump();
    EXPECT_EQ(defaults->boolValue(ContextPopover::mailIntegrationKey), true);
    EXPECT_EQ(offers.refreshes, 1);
    EXPECT_TRUE(popover->findChild<QWidget*>("mailRow")->isHidden());
    automation.statuses[ContextPopover::mailApp] = AutomationStatus::denied;
    popover->allowMail();
    pump();
    EXPECT_EQ(automationSettings, 1);
    // Nothing in this test switches the integration off again, so it is the denied status that
    // brings the row back.
    EXPECT_FALSE(popover->findChild<QWidget*>("mailRow")->isHidden());
}

}  // namespace
}  // namespace orvan
