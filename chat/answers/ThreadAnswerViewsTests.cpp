/*
 * Drives the answer views as real widgets: each test builds one, shows it where visibility
 * matters, clicks its buttons with QTest and reads back what a person or a screen reader would
 * meet. Callbacks record into local vectors, so both the calls and their order can be compared.
 * Several tests then hand the same widget new content and compare row or button pointers, because
 * an update has to keep the existing child widgets. Checks build on the steps before them within a
 * test, so reordering lines changes what is tested.
 */
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "chat/answers/RowButton.h"
#include "chat/answers/ThreadAnswerActions.h"
#include "chat/answers/ThreadAnswerHeader.h"
#include "chat/answers/ThreadIconButton.h"
#include "chat/answers/ThreadSourcesCard.h"
#include "chat/answers/ThreadStepsCard.h"
#include "ui/design/Indicators.h"
#include "ui/design/RowStack.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

TEST(ThreadAnswerHeader, StateWinsOverTheLine) {
    ThreadAnswerHeader header(QStringLiteral("Stopped"), QStringLiteral("Searching"));
    // isVisible() is true only once the widget and its ancestors are shown, so without this the
    // visibility checks below would say nothing about the header's own choice.
    header.show();
    EXPECT_TRUE(header.dot()->isVisible());
    EXPECT_FALSE(header.lineView()->isVisible());
    EXPECT_EQ(header.accessibleName(), "Orvan");
    EXPECT_EQ(header.accessibleDescription(), "Searching");
    // The line was held all along while the state covered it; with the state gone it takes over
    // both the view and the accessibility value.
    header.set(QStringLiteral("Stopped"), std::nullopt);
    EXPECT_FALSE(header.dot()->isVisible());
    EXPECT_TRUE(header.lineView()->isVisible());
    EXPECT_EQ(header.accessibleDescription(), "Stopped");
    // With neither text, the description has to become empty rather than keep the earlier
    // "Stopped".
    header.set(std::nullopt, std::nullopt);
    EXPECT_FALSE(header.lineView()->isVisible());
    EXPECT_EQ(header.accessibleDescription(), "");
}

// The key caps among a widget's children (Kbd has no meta-object of its own, so findChildren cannot tell it).
std::vector<ui::Kbd*> keyCaps(QWidget* widget) {
    std::vector<ui::Kbd*> caps;
    // findChildren searches nested children too by default, so a cap that sits deeper inside the
    // button is also found.
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (auto* cap = dynamic_cast<ui::Kbd*>(child)) caps.push_back(cap);
    return caps;
}

TEST(ThreadAnswerActions, ShowsOnlyTheActionsItIsGiven) {
    std::vector<std::string> calls;
    ThreadAnswerActions::Options options;
    options.copy = [&] { calls.push_back("copy"); };
    options.insertTitle = QStringLiteral("Insert in Mail");  // without an insert action: neither part shows
    options.insertKey = QStringLiteral("Ctrl+I");
    ThreadAnswerActions bare(options);
    // An action that was not given leaves no widget at all, hence nullptr here, unlike setOffers
    // further down, which hides a button that exists.
    EXPECT_EQ(bare.regenerateButton(), nullptr);
    EXPECT_EQ(bare.divider(), nullptr);
    EXPECT_EQ(bare.insertButton(), nullptr);

    options.regenerate = [&] { calls.push_back("regenerate"); };
    options.insert = [&] { calls.push_back("insert"); };
    // Declared before the widget whose callback refers to it: locals are destroyed in reverse
    // order, so a report made while the widget goes away still has a vector to write to.
    std::vector<bool> sharing;
    options.sharePopover = [] { return new QLabel(QStringLiteral("share")); };
    options.sharingChanged = [&](bool shown) { sharing.push_back(shown); };
    ThreadAnswerActions full(options);
    full.show();
    ASSERT_NE(full.insertButton(), nullptr);
    ASSERT_NE(full.divider(), nullptr);
    ASSERT_EQ(keyCaps(full.insertButton()).size(), 1u);
    EXPECT_EQ(keyCaps(full.insertButton()).front()->text(), "Ctrl+I");
    QTest::mouseClick(full.copyButton(), Qt::LeftButton);
    QTest::mouseClick(full.regenerateButton(), Qt::LeftButton);
    QTest::mouseClick(full.insertButton(), Qt::LeftButton);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(calls, (std::vector<std::string>{"copy", "regenerate", "insert"}));
    EXPECT_EQ(full.copyButton()->toolTip(), "Copy answer");
    EXPECT_EQ(full.shareButton()->accessibleName(), "Share answer");

    // Regenerate and insert come and go in place.
    RowButton* insert = full.insertButton();
    // First regenerate is withdrawn and insert renamed, then the other way round. The pointer
    // taken above must stay the same, so code that holds the button can go on using it across
    // updates.
    full.setOffers(false, QStringLiteral("Insert into Notes"));
    EXPECT_FALSE(full.regenerateButton()->isVisible());
    EXPECT_EQ(full.insertButton(), insert);
    EXPECT_EQ(insert->accessibleName(), "Insert into Notes");
    full.setOffers(true, std::nullopt);
    EXPECT_TRUE(full.regenerateButton()->isVisible());
    EXPECT_FALSE(insert->isVisible());
    // The divider goes with the insert button, even though regenerate is back.
    EXPECT_FALSE(full.divider()->isVisible());

    QTest::mouseClick(full.shareButton(), Qt::LeftButton);
    // A second press while the popover is open neither closes it nor reports again: sharing holds
    // one true, not two.
    QTest::mouseClick(full.shareButton(), Qt::LeftButton);
    EXPECT_TRUE(full.sharing());
    EXPECT_EQ(sharing, std::vector<bool>{true});
    // Closing the popover itself, without the button, must also reach the callback, which adds the
    // single false.
    full.sharePopover()->close();
    EXPECT_FALSE(full.sharing());
    EXPECT_EQ(sharing, (std::vector<bool>{true, false}));

    // An insert command the person left without keys shows no empty key cap.
    options.insertKey.clear();
    ThreadAnswerActions keyless(options);
    ASSERT_NE(keyless.insertButton(), nullptr);
    EXPECT_TRUE(keyCaps(keyless.insertButton()).empty());

    // A thread that shows its own popover takes the press; a row without sharing has no button.
    std::vector<QWidget*> anchors;
    ThreadAnswerActions::Options own;
    own.share = [&](QWidget* anchor) { anchors.push_back(anchor); };
    ThreadAnswerActions owned(own);
    owned.show();
    QTest::mouseClick(owned.shareButton(), Qt::LeftButton);
    // The callback receives the share button itself as the anchor to place a popover by, and
    // sharing() stays false because the row opened none of its own.
    EXPECT_EQ(anchors, std::vector<QWidget*>{owned.shareButton()});
    EXPECT_FALSE(owned.sharing());
    ThreadAnswerActions::Options unshared;
    unshared.shareable = false;
    EXPECT_EQ(ThreadAnswerActions(unshared).shareButton(), nullptr);
}

TEST(ThreadSourcesCard, OpensRowsWithAnAddressAndUpdatesInPlace) {
    std::vector<std::string> opened;
    ThreadSourcesCard card(
        {{1, "Release notes", "example.com", "https://example.com/notes"}, {2, "No address", "local", std::nullopt}},
        [&](const std::string& url) { opened.push_back(url); });
    card.show();
    EXPECT_TRUE(card.isOpen());
    ASSERT_EQ(card.rows()->count(), 2u);
    QTest::mouseClick(card.rows()->rowAt(0), Qt::LeftButton);
    QTest::mouseClick(card.rows()->rowAt(1), Qt::LeftButton);  // pressed, but nothing to open
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/notes"});

    // Taken before the update, to show that the row for record 1 is the same widget afterwards.
    QWidget* first = card.rows()->rowAt(0);
    // Record 2 leaves and record 3 arrives, given twice. The count is 2 before and after, so it
    // proves only that the repeat was dropped: three records in, two rows out.
    card.setSources({{1, "Release notes", "example.com", "https://example.com/notes"},
                     {3, "Changelog", "example.org", "https://example.org/log"},
                     {3, "Changelog", "example.org", "https://example.org/log"}});
    EXPECT_EQ(card.rows()->rowAt(0), first);  // kept, not rebuilt
    EXPECT_EQ(card.rows()->count(), 2u);      // the repeated record shows once

    QTest::mouseClick(card.headerButton(), Qt::LeftButton);
    EXPECT_FALSE(card.isOpen());
    EXPECT_FALSE(card.rows()->isVisible());
    // An empty list still gets a number in its header text.
    EXPECT_EQ(ThreadSourcesCard::headerText(0), "Sources \u00b7 0");
}

TEST(ThreadStepsCard, TheLastStepPulsesAndTheKindFollowsTheText) {
    // These four fix the rule by its edges: the capital R matters, and "Readings" passes as well
    // because nothing asks for a word end after "Reading".
    EXPECT_STREQ(ThreadStepsCard::kindSymbol("Reading https://example.com"), "doc.text");
    EXPECT_STREQ(ThreadStepsCard::kindSymbol("Readings of the week"), "doc.text");
    EXPECT_STREQ(ThreadStepsCard::kindSymbol("reading the page"), "magnifyingglass");
    EXPECT_STREQ(ThreadStepsCard::kindSymbol("Searching the web for \u201cx\u201d"), "magnifyingglass");

    ThreadStepsCard card({"Searching the web for \u201crelease\u201d"});
    card.show();
    QWidget* first = card.rows()->rowAt(0);
    // A single step is also the last one, so it starts out under way, with no description yet.
    EXPECT_TRUE(first->findChild<QWidget*>("underWay")->isVisible());
    EXPECT_EQ(first->accessibleDescription(), "");
    // A second step takes over as the last. Row 0 keeps its widget but swaps its mark from
    // underWay to done and now reads "Done".
    card.setSteps({"Searching the web for \u201crelease\u201d", "Reading https://example.com"});
    EXPECT_EQ(card.rows()->rowAt(0), first);
    EXPECT_FALSE(first->findChild<QWidget*>("underWay")->isVisible());
    EXPECT_TRUE(first->findChild<QWidget*>("done")->isVisible());
    EXPECT_EQ(first->accessibleDescription(), "Done");
    EXPECT_TRUE(card.rows()->rowAt(1)->findChild<QWidget*>("underWay")->isVisible());

    // With no steps left the rows are hidden and the note stands in their place.
    card.setSteps({});
    EXPECT_FALSE(card.rows()->isVisible());
    EXPECT_TRUE(card.findChild<QWidget*>("note")->isVisible());
}

}  // namespace
}  // namespace orvan
