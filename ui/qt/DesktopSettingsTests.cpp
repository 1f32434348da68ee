#include "ui/qt/DesktopSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/ChildProcess.h"
#include "ui/design/PaletteQt.h"

namespace orvan::ui {
namespace {

TEST(DesktopSettingsTest, ColourSchemeAndAnimationValuesAsThePortalSendsThem) {
    const auto wrapped = [](const QVariant& v) {
        return QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(v))));
    };
    EXPECT_EQ(DesktopSettings::appearanceForColorScheme(QVariant(1u)), Appearance::dark);
    EXPECT_EQ(DesktopSettings::appearanceForColorScheme(wrapped(QVariant(2u))), Appearance::light);
    EXPECT_EQ(DesktopSettings::appearanceForColorScheme(QVariant(0u)), std::nullopt);  // no preference
    EXPECT_EQ(DesktopSettings::appearanceForColorScheme(QVariant(QStringLiteral("dark"))), std::nullopt);
    EXPECT_EQ(DesktopSettings::reduceMotionForAnimations(wrapped(QVariant(false))), true);
    EXPECT_EQ(DesktopSettings::reduceMotionForAnimations(QVariant(true)), false);
    EXPECT_EQ(DesktopSettings::reduceMotionForAnimations(QVariant(1u)), std::nullopt);
    // High contrast (1) asks for reduced transparency; no preference (0) does not; a text is no answer.
    EXPECT_EQ(DesktopSettings::reduceTransparencyForContrast(wrapped(QVariant(1u))), true);
    EXPECT_EQ(DesktopSettings::reduceTransparencyForContrast(QVariant(0u)), false);
    EXPECT_EQ(DesktopSettings::reduceTransparencyForContrast(QVariant(QStringLiteral("high"))), std::nullopt);
}

// The desktop switching to dark and back while the app runs: the portal's SettingChanged on a private bus
// becomes the system appearance at once. Whether the change is heard is 0 or 1 as the exit code.
int followsThePortal() {
    int heard = 1;
    {
        testing::ChildProcess daemon({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
        const auto address = daemon.readLine();
        if (!address) return 2;
        QDBusConnection portal = QDBusConnection::connectToBus(QString::fromStdString(*address), "settings-portal");
        QDBusConnection app = QDBusConnection::connectToBus(QString::fromStdString(*address), "settings-app");
        if (!portal.isConnected() || !app.isConnected() || !portal.registerService("org.freedesktop.portal.Desktop"))
            return 2;
        const auto scheme = [&](uint value) {
            QDBusMessage changed = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                              "org.freedesktop.portal.Settings", "SettingChanged");
            changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
                    << QVariant::fromValue(QDBusVariant(QVariant(value)));
            portal.send(changed);
        };
        setSystemAppearance(Appearance::light);
        {
            DesktopSettings settings(app);
            scheme(1);
            const bool dark = QTest::qWaitFor([] { return systemAppearanceMatch() == Appearance::dark; }, 10000);
            scheme(2);
            const bool light = QTest::qWaitFor([] { return systemAppearanceMatch() == Appearance::light; }, 10000);
            heard = dark && light ? 0 : 1;
        }
        QDBusConnection::disconnectFromBus("settings-app");
        QDBusConnection::disconnectFromBus("settings-portal");
    }
    return heard;
}

// In a process of its own (a death test's), as at the app's start: nothing has used D-Bus types there yet.
TEST(DesktopSettingsDeathTest, FollowsThePortalsColourSchemeAsTheDesktopChangesIt) {
    if (!testing::ChildProcess::onPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(followsThePortal()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvan::ui
