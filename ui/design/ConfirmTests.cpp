// The confirm helper's boxes on Qt's offscreen platform: opened without waiting, answered once, gone once closed.
#include "ui/design/Confirm.h"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/design/MenuLook.h"
#include "ui/design/PaletteQt.h"

#include <memory>
#include <optional>
#include <vector>

namespace orvan::ui {
namespace {

// A box closed with delete-on-close is deleted later, through a posted event. This delivers those
// events at once for all objects, so a test can check that the box is gone without running an
// event loop.
void dropClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Matches the whole label exactly and returns the first hit, or null when there is none, so
// callers assert on the result before using it.
QPushButton* buttonTexted(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text) return qobject_cast<QPushButton*>(button);
    return nullptr;
}

// Runs one question through four ways of ending it. Each must give exactly one answer, and only
// the confirm button may give true.
TEST(Confirm, AnswersOnceWithTheButtonChosenAndGoesAway) {
    // An empty `cancel` takes the standard button and "Keep" a button of its own. `chooseConfirm`
    // is also the answer expected, so the Escape row, with false there, expects a refusal.
    const struct {
        const char* name;
        QString cancel;  // empty: the standard Cancel
        bool chooseConfirm;
        bool escape;
    } cases[] = {{"confirmed", "", true, false},
                 {"cancelled by the standard button", "", false, false},
                 {"cancelled by its own button", "Keep", false, false},
                 {"closed with Escape", "Keep", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = std::make_unique<QWidget>();
        parent->show();
        std::vector<bool> answers;
        // The box deletes itself, so it is held by a QPointer, which turns null at that moment
        // instead of dangling.
        QPointer<QMessageBox> box = confirm(
            BoxText{.title = "Delete action", .text = "Delete “Shout”?", .informative = "It cannot be undone."},
            "Delete", [&answers](bool confirmed) { answers.push_back(confirmed); }, parent.get(), c.cancel);
        // Opened, not run: the call returned with the box up, window-modal to its parent.
        ASSERT_FALSE(box.isNull());
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->windowTitle(), "Delete action");
        EXPECT_EQ(box->text(), "Delete “Shout”?");
        EXPECT_EQ(box->informativeText(), "It cannot be undone.");
        // Two buttons in either case: a cancel button with its own text replaces the standard one
        // rather than joining it.
        ASSERT_EQ(box->buttons().size(), 2);
        QPushButton* yes = buttonTexted(box, "Delete");
        ASSERT_NE(yes, nullptr);
        EXPECT_EQ(box->buttonRole(yes), QMessageBox::DestructiveRole);
        // The standard button's label belongs to Qt and the platform, so it is found by its role
        // as Cancel; a button of our own is found by its text.
        QPushButton* no = c.cancel.isEmpty() ? qobject_cast<QPushButton*>(box->button(QMessageBox::Cancel))
                                             : buttonTexted(box, c.cancel);
        ASSERT_NE(no, nullptr);
        EXPECT_EQ(box->buttonRole(no), QMessageBox::RejectRole);
        EXPECT_TRUE(answers.empty());

        // Escape works because the box has a single button with the reject role, which Qt takes as
        // the escape button.
        if (c.escape) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            (c.chooseConfirm ? yes : no)->click();
        }
        // The answer is there as soon as the click returns, before the box is deleted.
        EXPECT_EQ(answers, std::vector<bool>{c.chooseConfirm});
        dropClosed();
        EXPECT_TRUE(box.isNull());
        // Counted again after the deletion: going away must not answer a second time.
        EXPECT_EQ(answers.size(), 1u);
    }
}

// An alert has no callback, so what matters is its single button, its icon and its going away.
TEST(Confirm, AnAlertHasItsOKButtonAndGoesAwayWhenClosed) {
    QPointer<QMessageBox> box = alert(BoxText{.title = "No capture", .text = "No capture", .informative = "Why."});
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    // No icon was given, so this is the default of the text struct.
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->informativeText(), "Why.");
    ASSERT_EQ(box->buttons().size(), 1);
    ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
    box->button(QMessageBox::Ok)->click();
    dropClosed();
    EXPECT_TRUE(box.isNull());

    // A picture stands in for the icon; an empty one leaves the icon as it is.
    QPixmap picture(64, 64);
    // A pixmap's contents are undefined until it is filled.
    picture.fill(Qt::red);
    QPointer<QMessageBox> about =
        alert(BoxText{.icon = QMessageBox::NoIcon, .title = "About", .text = "1.0"}, nullptr, &picture);
    EXPECT_EQ(about->iconPixmap().size(), QSize(64, 64));
    // Closing without a button press must also end in deletion, which is checked below for both
    // boxes at once.
    about->close();
    // A default-made pixmap is null: the pointer is given but the picture is not used.
    const QPixmap none;
    QPointer<QMessageBox> plain =
        alert(BoxText{.icon = QMessageBox::NoIcon, .title = "About", .text = "1.0"}, nullptr, &none);
    EXPECT_TRUE(plain->iconPixmap().isNull());
    plain->close();
    dropClosed();
    EXPECT_TRUE(about.isNull());
    EXPECT_TRUE(plain.isNull());
}

// The desktop's box stood light over the dark app: it takes the colours of the window it is asked over.
TEST(Confirm, ABoxIsDrawnInTheAppearanceOfItsWindow) {
    // Both appearances are tried, since a box that kept one fixed palette could match one of them
    // by chance.
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        auto parent = std::make_unique<QWidget>();
        // Set before the boxes are made, because their palette is chosen from the parent at that
        // time.
        setAppearance(parent.get(), appearance);
        parent->show();
        QPointer<QMessageBox> asked = confirm(BoxText{.title = "Delete action", .text = "Delete “Shout”?"}, "Delete",
                                              [](bool) {}, parent.get());
        QPointer<QMessageBox> told = alert(BoxText{.title = "No capture", .text = "No capture"}, parent.get());
        const QPalette expected = windowPalette(appearance);
        // Questions and alerts share the code that sets the palette, and both are checked so that
        // this stays so.
        for (QMessageBox* box : {asked.data(), told.data()}) {
            ASSERT_NE(box, nullptr);
            for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button,
                                                   QPalette::ButtonText})
                EXPECT_EQ(box->palette().color(role), expected.color(role)) << int(role);
        }
        // The boxes are children of the parent, so they are closed and dropped while it still
        // exists, before the next appearance gets a new one.
        asked->close();
        told->close();
        dropClosed();
    }
}

}  // namespace
}  // namespace orvan::ui
