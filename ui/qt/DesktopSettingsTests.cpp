#include "ui/qt/DesktopSettings.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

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
}

}  // namespace
}  // namespace orvan::ui
