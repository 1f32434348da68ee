#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/async/RunLoop.h"
#include "launcher/tools/snippets/SnippetService.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/XcbKeyActivity.h"
#include "os/hotkeys/XcbTextTyping.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/X11Typist.h"

namespace orvan {
namespace {

// A person types a keyword on an X server; the service deletes it and types the text in its place.
TEST(SnippetServiceX11Test, AKeywordTypedOnTheDisplayIsReplaced) {
    if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    testing::PrivateXServer x;
    testing::MainQueue main;
    auto post = [&main](std::function<void()> fn) { main.post(std::move(fn)); };
    auto keys = XcbKeyActivity::connect(x.display(), post);
    auto typing = XcbTextTyping::connect(x.display(), post);
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(typing, nullptr);

    ManualClock clock;
    RunLoop loop(clock);
    auto defaults = UserDefaults::inMemory();
    defaults->set(snippets::storeKey,
                  *snippets::encode({TextSnippet{UUID::random(), "ty", "thanks \xE2\x82\xAC", true}}));
    SnippetService service({.loop = loop,
                            .clock = clock,
                            .defaults = *defaults,
                            .connect =
                                [&] {
                                    return SnippetDesktop{keys.get(), typing.get(), {}};
                                },
                            .ownWindowActive = [] { return false; }});
    service.setAccessGranted(true);
    service.start();
    ASSERT_TRUE(service.running());

    std::vector<std::string> seen;  // what the keys typed, BackSpace as "<BS>"
    auto watch = keys->watch([&](const KeyActivity& a) {
        if (a.kind != KeyActivity::Kind::keyDown) return;
        seen.push_back(a.keysym == 0xff08 ? "<BS>" : a.text);
    });
    testing::Typist typist(x.display());
    typist.press({}, 't');
    typist.press({}, 'y');
    const std::vector<std::string> expected{"t", "y", "<BS>", "<BS>", "t", "h",
                                            "a", "n", "k",    "s",    " ", "\xE2\x82\xAC"};
    ASSERT_TRUE(main.runUntil([&] { return seen.size() >= expected.size(); }));
    EXPECT_EQ(seen, expected);
    loop.runUntilIdle();
}

}  // namespace
}  // namespace orvan
