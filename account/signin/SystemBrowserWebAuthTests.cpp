/*
 * Checks the browser sessions with an opener that records pages and opens nothing. Each test
 * starts sessions, feeds links to deliver() and reads from an Outcome how, and how often, the
 * completion was called.
 */
#include "account/signin/SystemBrowserWebAuth.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

// The count tells a session that never completed from one that completed with neither link nor
// error.
struct Outcome {
    std::optional<std::string> url;
    std::optional<WebAuthError> error;
    int calls = 0;
};

struct SystemBrowserWebAuthTest : ::testing::Test {
    std::vector<std::string> opened;
    bool opens = true;
    SystemBrowserWebAuth provider{[this](const URL& page) {
        opened.push_back(page.str());
        return opens;
    }};

    // The completion writes to the outcome by reference, so the outcome must outlive any call to
    // it.
    std::shared_ptr<WebAuthSession> session(Outcome& outcome) {
        return provider.makeSession({*URL::parse("https://api.example.com/auth/device/h1"), "orvan", true},
                                    [&outcome](std::optional<std::string> url, std::optional<WebAuthError> error) {
                                        outcome.url = std::move(url);
                                        outcome.error = std::move(error);
                                        ++outcome.calls;
                                    });
    }
};

TEST_F(SystemBrowserWebAuthTest, TheCallbackLinkEndsTheRunningSession) {
    Outcome outcome;
    auto running = session(outcome);
    EXPECT_FALSE(provider.deliver("orvan://auth/callback?code=x"));  // not started yet
    ASSERT_TRUE(running->start());
    EXPECT_EQ(opened, std::vector<std::string>{"https://api.example.com/auth/device/h1"});
    // A link with another scheme is refused and leaves the session running, as the next delivery
    // shows.
    EXPECT_FALSE(provider.deliver("https://auth/callback"));
    EXPECT_TRUE(provider.deliver("ORVAN://auth/callback?code=x"));
    // Letter case matters neither for the match nor for the result: the link is handed on exactly
    // as it came.
    EXPECT_EQ(outcome.url, "ORVAN://auth/callback?code=x");
    EXPECT_EQ(outcome.error, std::nullopt);
    // Once ended, later links and cancels reach nothing.
    EXPECT_FALSE(provider.deliver("orvan://auth/callback?code=y"));
    running->cancel();
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(SystemBrowserWebAuthTest, ANewSessionCancelsTheOldOneAndAFailedOpenDoesNotStart) {
    Outcome first;
    Outcome second;
    auto a = session(first);
    auto b = session(second);
    ASSERT_TRUE(a->start());
    ASSERT_TRUE(b->start());
    // Starting b ended a, and the link that follows goes to b alone.
    EXPECT_EQ(first.error, WebAuthError(WebAuthError::Code::canceledLogin));
    EXPECT_TRUE(provider.deliver("orvan://auth/callback"));
    EXPECT_EQ(second.url, "orvan://auth/callback");

    opens = false;
    Outcome third;
    auto c = session(third);
    EXPECT_FALSE(c->start());
    EXPECT_FALSE(provider.deliver("orvan://auth/callback"));
    // A failed open is reported by start() returning false, and the completion is not called as
    // well.
    EXPECT_EQ(third.calls, 0);
}

}  // namespace
}  // namespace orvan
