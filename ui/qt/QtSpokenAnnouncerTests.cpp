/*
 * Replaces the announcer's send function with one that records the event type, role and name, then
 * checks what announcements produce and what happens when the host window dies. Only events the
 * announcer sends itself are recorded; those Qt raises while the region is renamed or shown bypass
 * the recorder.
 */
#include "ui/qt/QtSpokenAnnouncer.h"

#include <QAccessible>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orvan::ui {
namespace {

// What the accessibility bridge is handed, as a screen reader would read it.
struct Heard {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
};

struct Bridge {
    std::vector<Heard> heard;
    std::function<void(QAccessibleEvent*)> send() {
        // The lambda holds a pointer to this Bridge, so each test declares the bridge before the
        // announcer and it is destroyed after it.
        return [this](QAccessibleEvent* event) {
            QAccessibleInterface* iface = event->accessibleInterface();
            ASSERT_NE(iface, nullptr);
            heard.push_back({event->type(), iface->role(), iface->text(QAccessible::Name)});
        };
    }
};

TEST(QtSpokenAnnouncer, AnAnnouncementIsAnAlertCarryingTheText) {
    QWidget window;
    window.resize(200, 100);
    window.show();
    Bridge bridge;
    QtSpokenAnnouncer announcer(&window, bridge.send());
    ASSERT_NE(announcer.region(), nullptr);
    EXPECT_EQ(announcer.region()->parentWidget(), &window);

    announcer.announce("Plan Ship it 2");
    ASSERT_EQ(bridge.heard.size(), 1u);
    EXPECT_EQ(bridge.heard[0].type, QAccessible::Alert);
    EXPECT_EQ(bridge.heard[0].role, QAccessible::AlertMessage);
    EXPECT_EQ(bridge.heard[0].name, "Plan Ship it 2");
    EXPECT_TRUE(announcer.region()->isVisible());

    // The same text again is announced again; an empty one is not.
    announcer.announce("Plan Ship it 2");
    announcer.announce("");
    announcer.announce("Next");
    // First text, its repeat and "Next" make three; the empty text adds nothing, which puts "Next"
    // at index 2.
    ASSERT_EQ(bridge.heard.size(), 3u);
    EXPECT_EQ(bridge.heard[2].name, "Next");
}

TEST(QtSpokenAnnouncer, AGoneHostSilencesTheAnnouncer) {
    auto window = std::make_unique<QWidget>();
    Bridge bridge;
    QtSpokenAnnouncer announcer(window.get(), bridge.send());
    // Destroying the window deletes the region as its child, which clears the announcer's
    // QPointer.
    window.reset();
    EXPECT_EQ(announcer.region(), nullptr);
    announcer.announce("after");
    EXPECT_TRUE(bridge.heard.empty());
}

}  // namespace
}  // namespace orvan::ui
