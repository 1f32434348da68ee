#include "ui/qt/Browser.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/Files.h"
#include "base/URL.h"
#include "os/log/LogCapture.h"

namespace orvan::ui {
namespace {

// The desktop's opener of a sign-in page that ends with an error is logged as that, a fact about the opener: what it
// means (the page itself refused, or no browser is set up) is the sign-in's to say next, so this line never reads as
// the cause of a refusal logged after it.
TEST(BrowserTest, AnOpenerThatFailsIsLoggedByItsStatusAlone) {
    TemporaryDirectory bin;
    const std::filesystem::path opener = bin.path() / "xdg-open";
    writeFileAtomic(opener, std::string_view("#!/bin/sh\nexit 1\n"));
    ASSERT_EQ(::chmod(opener.c_str(), 0700), 0);
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);
    ScopedLogCapture log;
    bool notOpened = false;
    const bool started = openInBrowser(*URL::parse("http://127.0.0.1:9/auth/page"), [&] { notOpened = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (started && !notOpened && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(started);
    EXPECT_TRUE(notOpened);
    EXPECT_TRUE(log->containsText("browser: xdg-open ended with status 1"))
        << ::testing::PrintToString(log->messages());
    EXPECT_FALSE(log->containsText("could not open the page"));
}

}  // namespace
}  // namespace orvan::ui
