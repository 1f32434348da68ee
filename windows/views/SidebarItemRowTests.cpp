#include "windows/views/SidebarItemRow.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialogButtonBox>
#include <QEnterEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "tests/support/windows/SidebarTesting.h"
#include "ui/design/TextView.h"
#include "windows/scene/MainNavigation.h"

namespace orvan {
namespace {

using testing::item;
using Kind = LibraryItem::Kind;

struct ItemRowTest : ::testing::Test, testing::SidebarFixture {
    std::unique_ptr<SidebarItemRow> row(LibraryItem i, bool mixed, const JobGroups& jobs = {}) {
        const auto badge = SidebarItemRowModel::badge(i, jobs, sidebarServices());
        auto r = std::make_unique<SidebarItemRow>(std::move(i), badge, mixed, *scene, sidebarServices());
        r->resize(240, 30);
        return r;
    }
};

TEST_F(ItemRowTest, TheKindIconShowsOnlyWhileTheListMixesKinds) {
    auto mixed = row(item(Kind::canvas, "k1", "Roadmap"), true);
    auto single = row(item(Kind::canvas, "k1", "Roadmap"), false);
    EXPECT_NE(mixed->findChild<QWidget*>("kindIcon"), nullptr);
    EXPECT_EQ(single->findChild<QWidget*>("kindIcon"), nullptr);
    EXPECT_EQ(mixed->findChild<ui::TextView*>("title")->text(), "Roadmap");
    mixed->show();
    single->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(mixed->findChild<ui::TextView*>("title")->x() - single->findChild<ui::TextView*>("title")->x(), 24);
}

TEST_F(ItemRowTest, HoverTradesTheBadgeForTheMoreButton) {
    Job running;
    running.state.phase = JobPhase::running;
    auto r = row(item(Kind::chat, "c1"), false, {{ItemRef::chat("c1"), {running}}});
    r->show();
    const QString badge = r->badgeText();
    EXPECT_FALSE(badge.isEmpty());
    auto* more = r->findChild<QToolButton*>("more");
    EXPECT_FALSE(more->isVisible());

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(r.get(), &enter);
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(more->accessibleName(), "More");
    EXPECT_TRUE(r->badgeText().isEmpty());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(r.get(), &leave);
    EXPECT_EQ(r->badgeText(), badge);
}

TEST_F(ItemRowTest, ARowWhoseMenuClosesWithThePointerElsewhereIsNoLongerHovered) {
    auto r = row(item(Kind::chat, "c1"), false);
    r->move(300, 300);
    r->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(r.get()));
    auto* more = r->findChild<QToolButton*>("more");
    for (const bool pointerStays : {false, true}) {
        SCOPED_TRACE(pointerStays ? "the pointer back on the row" : "the pointer elsewhere");
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(r.get(), &enter);
        QContextMenuEvent opened(QContextMenuEvent::Mouse, QPoint(5, 5), r->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(r.get(), &opened);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // No leave reaches the row while its menu holds the pointer.
        QCursor::setPos(pointerStays ? r->mapToGlobal(QPoint(20, 10)) : r->mapToGlobal(QPoint(20, 200)));
        menu->close();
        QCoreApplication::processEvents();
        EXPECT_EQ(r->hovered(), pointerStays);
        EXPECT_EQ(more->isVisible(), pointerStays);
    }
}

TEST_F(ItemRowTest, AClickShowsTheItemHereACtrlClickInAWindowOfItsOwn) {
    scene->navigation().setSection(MainNavigation::Section::activity);
    auto r = row(item(Kind::chat, "c1"), true);
    r->show();
    QTest::mouseClick(r.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(100, 15));
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::activity);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].item, WindowItem::chat("c1"));

    QTest::mouseClick(r.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 15));
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
    EXPECT_EQ(chats.calls, (std::vector<std::string>{"openChat c1"}));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ItemRowTest, TheRowMenuIsOfferedAsTheRowsAccessibilityActions) {
    auto r = row(item(Kind::canvas, "k1", "Roadmap"), true);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(r.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), "Roadmap");
    QAccessibleActionInterface* actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), (QStringList{"Open in new window", "Rename", "Pin", "Share\u2026", "Copy link",
                                                   "Duplicate", "Publish\u2026", "Archive", "Delete\u2026"}));
    actions->doAction("Copy link");
    EXPECT_EQ(copied, (std::vector<std::string>{"orvan://canvas/k1"}));
}

TEST_F(ItemRowTest, TheRenameDialogOpensWithoutANestedLoopAndAnswersOnRenameOrCancel) {
    QWidget parent;
    parent.show();
    std::vector<std::optional<std::string>> answers;
    const auto ask = [&] {
        askTitleInDialog(&parent, item(Kind::chat, "c1", "Old"),
                         [&answers](std::optional<std::string> title) { answers.push_back(std::move(title)); });
    };
    const auto dialog = [&] { return parent.findChild<QInputDialog*>("renameDialog"); };
    const auto button = [&](const char* text) -> QPushButton* {
        for (QPushButton* candidate : dialog()->findChildren<QPushButton*>())
            if (candidate->text() == text) return candidate;
        return nullptr;
    };

    ask();  // returns while the dialog is still open
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_EQ(dialog()->labelText(), "Rename \u201COld\u201D");
    EXPECT_TRUE(answers.empty());
    dialog()->findChild<QLineEdit*>()->setText("New");
    ASSERT_NE(button("Rename"), nullptr);
    QTest::mouseClick(button("Rename"), Qt::LeftButton);
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"New"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog(), nullptr);  // gone once answered

    ask();
    QTest::mouseClick(button("Cancel"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ask();
    dialog()->close();  // the window's close button
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"New", std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace orvan
