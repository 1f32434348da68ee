/*
 * Drives the provider with a manual clock and a fake opener, so the tests play both the browser
 * and the desktop. The opener records each page and keeps its notOpened callback, which a test
 * calls when the desktop should report a failure. Links go in through deliver(), time passes
 * through loop.advance(), and each completion writes to a BrowserEnding that the test inspects. No
 * page check is given, so a failure report names the page at once.
 */
#include "os/webauth/SystemBrowserWebAuthSession.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/async/RunLoop.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// Counts the calls as well as keeping the last result, so a test can tell "not yet" from "once"
// and from "twice". The completion holds it by reference, so it must outlive any call of the
// completion.
struct BrowserEnding {
    int calls = 0;
    std::optional<std::string> url;
    std::optional<WebAuthError> error;
};

// Members are destroyed in reverse order, so the provider goes before the loop it refers to and
// before the vectors its opener writes to.
struct BrowserSessionTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    std::vector<std::string> opened;
    bool browserOpens = true;
    std::vector<std::function<void()>> notOpened;  // the desktop's later word on each page opened
    SystemBrowserWebAuthProvider provider{[this](const URL& page, std::function<void()> failed) {
                                              opened.push_back(page.str());
                                              notOpened.push_back(std::move(failed));
                                              return browserOpens;
                                          },
                                          loop};

    // Sets no callback state, so any link of the "orvan" scheme ends the session. Tests of the
    // state build their request themselves.
    std::shared_ptr<WebAuthSession> make(BrowserEnding& ending,
                                         std::string page = "https://example.com/auth/device/a") {
        return provider.makeSession({*URL::parse(page), "orvan", true, std::nullopt},
                                    [&ending](std::optional<std::string> url, std::optional<WebAuthError> error) {
                                        ++ending.calls;
                                        ending.url = std::move(url);
                                        ending.error = std::move(error);
                                    });
    }
    // Runs what is still due on the loop while the provider and the other members exist.
    ~BrowserSessionTest() override { loop.runUntilIdle(); }
};

TEST_F(BrowserSessionTest, TheCallbackLinkEndsTheSessionThatOpenedThePage) {
    BrowserEnding ending;
    EXPECT_FALSE(provider.deliver("orvan://auth/callback?code=early")) << "no session yet";
    auto session = make(ending);
    EXPECT_TRUE(opened.empty()) << "the page opens when the session starts";
    ASSERT_TRUE(session->start());
    // A second start is refused before the opener is reached, which is why `opened` below holds
    // the page only once.
    EXPECT_FALSE(session->start());
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/auth/device/a"});

    EXPECT_FALSE(provider.deliver("https://auth/callback?code=1")) << "another scheme";
    EXPECT_EQ(ending.calls, 0);
    EXPECT_TRUE(provider.deliver("orvan://auth/callback?code=1"));
    EXPECT_EQ(ending.calls, 1);
    EXPECT_EQ(ending.url, "orvan://auth/callback?code=1");
    EXPECT_FALSE(ending.error);

    // Ended: a second link, a cancel and the time limit change nothing.
    EXPECT_FALSE(provider.deliver("orvan://auth/callback?code=2"));
    session->cancel();
    loop.advance(SystemBrowserWebAuthProvider::kTimeLimit);
    EXPECT_EQ(ending.calls, 1);
    EXPECT_FALSE(provider.isRunning());
}

TEST_F(BrowserSessionTest, WithACallbackStateOnlyTheMatchingLinkEndsTheSession) {
    BrowserEnding ending;
    auto session = provider.makeSession({*URL::parse("https://example.com/auth/device/a"), "orvan", true, "st-1"},
                                        [&ending](std::optional<std::string> url, std::optional<WebAuthError> error) {
                                            ++ending.calls;
                                            ending.url = std::move(url);
                                            ending.error = std::move(error);
                                        });
    ASSERT_TRUE(session->start());
    // In turn: no state, another value, a state without a value, a longer value that merely begins
    // with "st-1", and a duplicate whose first value is wrong.
    for (const char* stray : {"orvan://auth/callback?code=1", "orvan://auth/callback?state=st-2&code=1",
                              "orvan://auth/callback?state&code=1", "orvan://auth/callback?state=st-10",
                              "orvan://auth/callback?state=st-2&state=st-1"}) {
        EXPECT_FALSE(provider.deliver(stray)) << stray;
    }
    EXPECT_EQ(ending.calls, 0);
    EXPECT_TRUE(provider.isRunning());
    // "%2D" is an encoded "-", so the state matches once decoded, while the completion still
    // receives the link with its encoding untouched.
    EXPECT_TRUE(provider.deliver("orvan://auth/callback?code=1&state=st%2D1"));
    EXPECT_EQ(ending.calls, 1);
    EXPECT_EQ(ending.url, "orvan://auth/callback?code=1&state=st%2D1");
}

TEST_F(BrowserSessionTest, CancelASecondSessionAndTheTimeLimitEachEndARunningSession) {
    BrowserEnding first, second, third;
    auto a = make(first);
    ASSERT_TRUE(a->start());
    a->cancel();
    ASSERT_EQ(first.calls, 1);
    EXPECT_EQ(first.error->code(), WebAuthError::Code::canceledLogin);

    // Both sessions are made before either starts: making one neither opens a page nor cancels
    // anything; only c's start ends b.
    auto b = make(second, "https://example.com/auth/device/b");
    auto c = make(third, "https://example.com/auth/device/c");
    ASSERT_TRUE(b->start());
    ASSERT_TRUE(c->start());
    ASSERT_EQ(second.calls, 1);
    EXPECT_EQ(second.error->code(), WebAuthError::Code::canceledLogin);
    EXPECT_EQ(third.calls, 0);

    // The first session's time limit no longer matters; the running one's does, from its own start.
    loop.advance(SystemBrowserWebAuthProvider::kTimeLimit - 1s);
    EXPECT_EQ(third.calls, 0);
    EXPECT_TRUE(provider.isRunning());
    // 9 min 59 s have passed since c started; this second reaches the ten minutes exactly, and
    // that is enough for the timer to fire.
    loop.advance(1s);
    ASSERT_EQ(third.calls, 1);
    EXPECT_EQ(third.error->code(), WebAuthError::Code::failed);
    EXPECT_FALSE(third.url);
    EXPECT_FALSE(provider.deliver("orvan://auth/callback?code=late"));
    EXPECT_EQ(third.calls, 1);
}

TEST_F(BrowserSessionTest, APageTheDesktopCouldNotOpenIsNamedWhileItsSessionWaits) {
    int changes = 0;
    auto watch = provider.changes().observe([&changes] { ++changes; });
    BrowserEnding first, second;
    auto session = make(first);
    ASSERT_TRUE(session->start());
    EXPECT_EQ(provider.unopenedPage(), std::nullopt);
    // Called directly, as the desktop's report would be; the page is named before the call
    // returns, without running the loop.
    notOpened.back()();
    ASSERT_TRUE(provider.unopenedPage());
    EXPECT_EQ(provider.unopenedPage()->str(), "https://example.com/auth/device/a");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(first.calls, 0) << "the person may still open it by hand";

    // A second sign-in takes over: the first page is no longer the one to open, nor is a late word on it.
    auto next = make(second, "https://example.com/auth/device/b");
    ASSERT_TRUE(next->start());
    EXPECT_EQ(provider.unopenedPage(), std::nullopt);
    // One notice for naming the first page and one for clearing it, when the second start
    // cancelled the first session.
    EXPECT_EQ(changes, 2);
    // The first session's callback: its session has ended, so it must not put the old page back or
    // cause a notice.
    notOpened.front()();
    EXPECT_EQ(provider.unopenedPage(), std::nullopt);
    notOpened.back()();
    EXPECT_EQ(provider.unopenedPage()->str(), "https://example.com/auth/device/b");

    // The page opened by hand calls back: the session ends and names no page.
    EXPECT_TRUE(provider.deliver("orvan://auth/callback?code=1"));
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(provider.unopenedPage(), std::nullopt);
    // Named and cleared for the first page, then named and cleared for the second: four notices,
    // none from the late report.
    EXPECT_EQ(changes, 4);
    notOpened.back()();  // the session has ended
    EXPECT_EQ(provider.unopenedPage(), std::nullopt);
}

TEST_F(BrowserSessionTest, ABrowserThatCannotOpenThePageChangesNothing) {
    BrowserEnding earlier, ending;
    auto running = make(earlier);
    ASSERT_TRUE(running->start());
    // From here the opener still records the page but answers false, as when no browser can be
    // started.
    browserOpens = false;
    auto session = make(ending);
    EXPECT_FALSE(session->start());
    EXPECT_EQ(earlier.calls, 0) << "the session running goes on";
    // The link reaches the earlier session, since the failed start never took the running slot. It
    // needs no query, as no state is expected.
    EXPECT_TRUE(provider.deliver("orvan://auth/callback"));
    EXPECT_EQ(earlier.calls, 1);
    // The failed start set no timer either, so passing the full limit must not bring a completion.
    loop.advance(SystemBrowserWebAuthProvider::kTimeLimit);
    EXPECT_EQ(ending.calls, 0) << "a session that did not start never completes";
}

}  // namespace
}  // namespace orvan
