/*
 * Counts presses on the banner's two buttons and checks when the settings button is there at all.
 */
#include "chat/answers/InsertFailedBanner.h"

#include <QTest>

#include <gtest/gtest.h>

#include "ui/design/OrvanButton.h"

namespace orvan {
namespace {

TEST(InsertFailedBanner, SettingsOnlyWhenTrustIsMissingAndTheCallerCanOpenThem) {
    int opened = 0;
    int copied = 0;
    InsertFailedBanner both(
        QStringLiteral("Orvan can\u2019t type into Mail."), true, [&] { ++opened; }, [&] { ++copied; });
    both.show();
    ASSERT_NE(both.settingsButton(), nullptr);
    QTest::mouseClick(both.settingsButton(), Qt::LeftButton);
    QTest::mouseClick(both.copyButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(copied, 1);
    // Both conditions are needed: missing trust with no function to open the settings, then a
    // function without missing trust, each leave the button out.
    EXPECT_EQ(InsertFailedBanner(QStringLiteral("x"), true, {}, [] {}).settingsButton(), nullptr);
    EXPECT_EQ(InsertFailedBanner(
                  QStringLiteral("x"), false, [] {}, [] {})
                  .settingsButton(),
              nullptr);
    // 26 is the height the banner's button style asks for.
    EXPECT_EQ(both.copyButton()->height(), 26);
}

}  // namespace
}  // namespace orvan
