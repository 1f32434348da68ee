/*
 * Checks when a retired widget leaves its window and when it is actually destroyed: on deferred
 * deletion, or earlier if its former parent dies. A QPointer watches each widget, since it turns
 * null on destruction and can be tested afterwards.
 */
#include "ui/qt/Retire.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace orvan::ui {
namespace {

TEST(Retire, TheChildLeavesItsWindowAtOnceAndGoesWhenTheLoopTurns) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* child = new QWidget(&window);
    layout->addWidget(child);
    QPointer<QWidget> watched(child);

    retire(child);
    EXPECT_EQ(watched->parentWidget(), nullptr);
    EXPECT_EQ(layout->indexOf(child), -1);
    EXPECT_TRUE(window.findChildren<QWidget*>().isEmpty());
    // Runs the pending deleteLater calls directly, standing in for a turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST(Retire, ARetiredChildGoesWithItsFormerParentWhenThatGoesFirst) {
    auto* window = new QWidget;
    auto* child = new QWidget(window);
    QPointer<QWidget> watched(child);
    retire(child);
    delete window;  // before any event loop turn: the retired child must not outlive what it was part of
    EXPECT_TRUE(watched.isNull());
}

TEST(Retire, AChildMayRetireItselfFromItsOwnClick) {
    QWidget window;
    auto* button = new QPushButton(&window);
    QPointer<QPushButton> watched(button);
    QObject::connect(button, &QPushButton::clicked, button, [button] { retire(button); });
    // click() calls the handler synchronously, so the button's own code is still on the stack when
    // retire runs; an immediate delete would destroy it there.
    button->click();
    EXPECT_FALSE(watched.isNull());  // still alive while its handler returns
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

}  // namespace
}  // namespace orvan::ui
