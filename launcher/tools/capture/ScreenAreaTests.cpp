/*
 * Tests area capture at two levels. The collecting and context functions are called directly, on
 * real files and plain values, while ScreenAreaCapture runs inside World, whose callbacks play the
 * desktop picker, the markup window, the alert and the launcher. World keeps the functions it is
 * handed, so a test decides when the picker answers, the markup ends or an alert goes. The loop
 * has a manual clock, but file work finishes in real time on another thread, so a test settles by
 * polling before it checks anything.
 */
#include "launcher/tools/capture/ScreenArea.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/Files.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/panel/CaptureSnapshot.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using Kind = ScreenAreaOutcome::Kind;

// The eight signature bytes, then the length 13 and the type of an IHDR chunk, without the chunk's
// data. The tests expect `captured` for these 16 bytes, so collecting must not need a picture that
// decodes.
const Bytes kPNG = [] {
    const unsigned char bytes[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    return Bytes(bytes, bytes + sizeof bytes);
}();

// The process id keeps parallel test processes apart, and the object's address keeps apart the
// folders alive within one process. An address may be used again later, but by then the destructor
// has removed the old tree.
struct Folder {
    fs::path root = fs::temp_directory_path() / ("orvan-capture-test-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    // Only "portal" is made here. "runtime" is left to collectScreenArea, which is what lets a
    // later test check the mode that folder was created with.
    Folder() { fs::create_directories(root / "portal"); }
    ~Folder() { fs::remove_all(root); }
    fs::path temporary() const { return root / "runtime"; }
    // The path goes into the URI as it is, with no %-escaping, so a '%' in `name` reaches the
    // collector as the start of an escape.
    std::string picture(const std::string& name, const Bytes& data) const {
        writeFileAtomic(root / "portal" / name, data, FileMode::privateFile);
        return "file://" + (root / "portal" / name).string();
    }
    // A runtime folder that was never made counts as nothing left over. The exists check must come
    // first, because fs::is_empty throws for a missing path.
    bool leftovers() const { return fs::exists(temporary()) && !fs::is_empty(temporary()); }
};

TEST(ScreenAreaTest, CollectsOnlyANonEmptyPNGFromARegularLocalFile) {
    Folder folder;
    const std::string good = folder.picture("Screenshot.png", kPNG);
    const std::string empty = folder.picture("empty.png", {});
    const std::string text = folder.picture("text.png", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    // The link is made before its target, which create_symlink allows; the target is written on
    // the next line, so the link does lead to a valid PNG and can only be turned down for being a
    // link.
    fs::create_symlink(folder.root / "portal" / "elsewhere.png", folder.root / "portal" / "link.png");
    writeFileAtomic(folder.root / "portal" / "elsewhere.png", kPNG, FileMode::privateFile);
    struct Case {
        ScreenshotAnswer answer;
        Kind want;
    };
    // Without a usable picture the status alone decides: the empty file with status 0 is
    // `cancelled`, the text file with status 2 is `failed`. The good picture can serve one case
    // only, since collecting it moves it away.
    for (const Case& c : {
             Case{{0, good}, Kind::captured},
             Case{{1, ""}, Kind::cancelled},
             Case{{0, ""}, Kind::cancelled},
             Case{{2, ""}, Kind::failed},
             Case{{-1, ""}, Kind::failed},
             Case{{0, empty}, Kind::cancelled},
             Case{{2, text}, Kind::failed},
             Case{{0, "file://" + (folder.root / "portal" / "link.png").string()}, Kind::cancelled},
             Case{{2, "file://" + (folder.root / "portal").string()}, Kind::failed},
             Case{{2, "https://example.com/a.png"}, Kind::failed},
             Case{{2, "file://" + (folder.root / "portal" / "missing.png").string()}, Kind::failed},
         }) {
        const ScreenAreaOutcome outcome = collectScreenArea(c.answer, folder.temporary());
        EXPECT_EQ(outcome.kind, c.want) << c.answer.uri << " " << c.answer.status;
        if (c.want == Kind::captured) EXPECT_EQ(outcome.png, kPNG);
        // Checked for each case, the captured one included: the private folder has to be gone
        // whatever the outcome.
        EXPECT_FALSE(folder.leftovers()) << c.answer.uri;
    }
    // The picture was moved, not copied; the link's target stays.
    EXPECT_FALSE(fs::exists(folder.root / "portal" / "Screenshot.png"));
    EXPECT_TRUE(fs::exists(folder.root / "portal" / "elsewhere.png"));
}

TEST(ScreenAreaTest, AFolderThatCannotBeMadeFails) {
    Folder folder;
    // A regular file stands where a parent folder is needed, so creating the folder fails even for
    // a user whom permissions don't stop. The result is `failed` although the status is 0 and the
    // picture is good.
    writeFileAtomic(folder.root / "blocker", kPNG, FileMode::privateFile);
    const ScreenAreaOutcome outcome =
        collectScreenArea({0, folder.picture("Screenshot.png", kPNG)}, folder.root / "blocker" / "runtime");
    EXPECT_EQ(outcome.kind, Kind::failed);
}

TEST(ScreenAreaTest, TheFileIsMovedIntoAPrivateFolderWhileItIsRead) {
    Folder folder;
    const std::string uri = folder.picture("Screenshot%20one.png", kPNG);  // written under the literal name
    // A %-escaped name is decoded: "Screenshot one.png".
    writeFileAtomic(folder.root / "portal" / "Screenshot one.png", kPNG, FileMode::privateFile);
    const ScreenAreaOutcome outcome = collectScreenArea({0, uri}, folder.temporary());
    EXPECT_EQ(outcome.kind, Kind::captured);
    // Both names exist beforehand, so the one that disappears shows which was opened: the decoded
    // name is taken and the literal one is untouched.
    EXPECT_FALSE(fs::exists(folder.root / "portal" / "Screenshot one.png"));
    EXPECT_TRUE(fs::exists(folder.root / "portal" / "Screenshot%20one.png"));
    // This is the runtime folder itself; the capture's own folder inside it has already been
    // removed by now.
    EXPECT_EQ(permissions(folder.temporary()) & 0777, 0700u);
}

// The app around the capture, as a test sees it.
struct World {
    // The loop holds on to this clock, so the clock is declared first and destroyed last.
    ManualClock clock;
    RunLoop loop{clock};
    Folder folder;
    bool signedIn = true;
    bool portal = true;
    int runs = 0, hides = 0, signInAsks = 0;
    // The picker's unanswered requests, oldest first. Destroying an entry without calling it
    // counts as a failure of that capture.
    std::vector<std::function<void(ScreenshotAnswer)>> pending;
    std::vector<Bytes> delivered;
    std::vector<Bytes> markedUp;
    std::function<void(Bytes)> markupDone;
    std::vector<ScreenAreaCapture::Alert> alerts;
    std::function<void()> dismiss;
    std::unique_ptr<ScreenAreaCapture> capture;

    // The callbacks capture `this`, so a World must stay where it was built.
    World() {
        ScreenAreaSystem system{.permitted = [this] { return portal; },
                                .run =
                                    [this](std::function<void(ScreenshotAnswer)> answer) {
                                        ++runs;
                                        pending.push_back(std::move(answer));
                                    },
                                .temporary = folder.temporary()};
        ScreenAreaCapture::Host host{.requireSignIn =
                                         [this] {
                                             ++signInAsks;
                                             return signedIn;
                                         },
                                     .hidePanel = [this] { ++hides; },
                                     .deliver = [this](Bytes png) { delivered.push_back(std::move(png)); },
                                     .openMarkup =
                                         [this](const Bytes& png, std::function<void(Bytes)> done) {
                                             markedUp.push_back(png);
                                             markupDone = std::move(done);
                                         },
                                     .alert =
                                         [this](ScreenAreaCapture::Alert alert, std::function<void()> dismissed) {
                                             alerts.push_back(std::move(alert));
                                             dismiss = std::move(dismissed);
                                         }};
        capture = std::make_unique<ScreenAreaCapture>(loop, std::move(system), std::move(host));
    }
    // The capture goes first, while the members its callbacks write to still exist; the loop then
    // runs what the cancelled operation left queued.
    ~World() {
        capture.reset();
        loop.runUntilIdle();
    }
    // Answers the picker and lets the file work (off the loop) finish.
    void answer(ScreenshotAnswer a) {
        // Needs a pending request, so the loop must have run after `begin`. The function is taken
        // out of the list before it is called, so that a request added during the call can't
        // disturb it.
        auto respond = std::move(pending.front());
        pending.erase(pending.begin());
        respond(std::move(a));
        settle();
    }
    // An alert also ends the wait, since the capture stays busy until it is dismissed. The limit
    // uses the real clock because the manual one doesn't advance by itself; when it runs out
    // nothing fails here, and the caller's checks show it.
    void settle() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (capture->busy() && alerts.empty() && std::chrono::steady_clock::now() < giveUp) {
            loop.runUntilIdle();
            std::this_thread::yield();
        }
        loop.runUntilIdle();
    }
};

TEST(ScreenAreaCaptureTest, OneCaptureAtATimeAndTheAreaGoesToTheLauncher) {
    World w;
    const std::string uri = w.folder.picture("Screenshot.png", kPNG);  // before the loop runs (no file work on it)
    w.capture->begin(false);
    w.loop.runUntilIdle();
    w.capture->begin(false);  // dropped while the first runs
    w.loop.runUntilIdle();
    // One request and one hidden panel for two `begin` calls: the second was dropped before it had
    // any effect.
    EXPECT_EQ(w.runs, 1);
    EXPECT_EQ(w.hides, 1);
    EXPECT_TRUE(w.capture->busy());
    w.answer({0, uri});
    EXPECT_FALSE(w.capture->busy());
    ASSERT_EQ(w.delivered.size(), 1u);
    EXPECT_EQ(w.delivered[0], kPNG);
    EXPECT_TRUE(w.alerts.empty());
    EXPECT_FALSE(w.folder.leftovers());
}

TEST(ScreenAreaCaptureTest, MarkupOpensTheWindowAndFreesTheNextCaptureAtOnce) {
    World w;
    const std::string uri = w.folder.picture("Screenshot.png", kPNG);
    w.capture->begin(true);
    w.loop.runUntilIdle();
    w.answer({0, uri});
    ASSERT_EQ(w.markedUp.size(), 1u);
    EXPECT_TRUE(w.delivered.empty());
    EXPECT_FALSE(w.capture->busy());
    // This capture's picker is never answered. The first one's markup can still finish meanwhile,
    // and its bytes are delivered as they are, even though a lone 'x' is no PNG.
    w.capture->begin(false);
    w.loop.runUntilIdle();
    EXPECT_EQ(w.runs, 2);
    w.markupDone(Bytes{'x'});
    ASSERT_EQ(w.delivered.size(), 1u);
    EXPECT_EQ(w.delivered[0], Bytes{'x'});
}

TEST(ScreenAreaCaptureTest, CancelIsQuietAndFailuresAlertUntilDismissed) {
    struct Case {
        ScreenshotAnswer answer;
        bool portal;
        std::optional<std::string_view> alert;
    };
    for (const Case& c : {
             Case{{1, ""}, true, std::nullopt},
             Case{{2, ""}, true, screen_area::failureMessage},
             Case{{-1, ""}, true, screen_area::failureMessage},  // the portal left the bus
             Case{{}, false, screen_area::unavailableMessage},
         }) {
        World w;
        w.portal = c.portal;
        w.capture->begin(false);
        w.loop.runUntilIdle();
        // Without the portal the picker is never asked, so there is no pending request to answer,
        // only an alert to wait for.
        if (c.portal) w.answer(c.answer);
        else w.settle();
        EXPECT_TRUE(w.delivered.empty());
        EXPECT_FALSE(w.folder.leftovers());
        if (!c.alert) {
            EXPECT_TRUE(w.alerts.empty());
            EXPECT_FALSE(w.capture->busy());
            continue;
        }
        ASSERT_EQ(w.alerts.size(), 1u);
        EXPECT_EQ(w.alerts[0].message, *c.alert);
        EXPECT_EQ(w.alerts[0].button, "OK");
        EXPECT_TRUE(w.capture->busy());  // until the alert goes
        // Dismissing frees the capture at once: the loop isn't run again before the next check.
        w.dismiss();
        EXPECT_FALSE(w.capture->busy());
        if (!c.portal) EXPECT_EQ(w.runs, 0);
    }
}

TEST(ScreenAreaCaptureTest, APickerThatDropsTheRequestEndsAsAFailure) {
    World w;
    w.capture->begin(false);
    w.loop.runUntilIdle();
    w.pending.clear();  // gone without an answer
    w.settle();
    ASSERT_EQ(w.alerts.size(), 1u);
    EXPECT_EQ(w.alerts[0].message, screen_area::failureMessage);
}

TEST(ScreenAreaCaptureTest, SignedOutNothingStarts) {
    World w;
    w.signedIn = false;
    w.capture->begin(false);
    w.loop.runUntilIdle();
    // The account was asked about once, and the panel stayed open because that question comes
    // before any hiding.
    EXPECT_EQ(w.signInAsks, 1);
    EXPECT_EQ(w.runs, 0);
    EXPECT_EQ(w.hides, 0);
    EXPECT_FALSE(w.capture->busy());
}

TEST(ScreenAreaTest, TheAreaBecomesTheContextInPlaceOfTextAndPicture) {
    // Each field that should be replaced starts with another value, so one left over from the old
    // context would show.
    CaptureSnapshot before;
    before.sourceApp = RunningApplication{};
    before.selectedText = "selected";
    before.image = ImagePayload{Bytes{'o', 'l', 'd'}, "image/jpeg"};
    before.focus = FocusSnapshot{.window = 7};
    before.pickup = CapturePickup{.fromSelection = true, .app = "Editor", .appID = "editor"};
    const TimePoint now = TimePoint{} + std::chrono::seconds(1000);
    const CaptureSnapshot after = screenAreaContext(before, kPNG, now);
    EXPECT_EQ(after.image, (ImagePayload{kPNG, "image/png"}));
    EXPECT_FALSE(after.selectedText);
    EXPECT_TRUE(after.screenArea);
    EXPECT_EQ(after.takenAt, now);
    // The expected pickup leaves `fromSelection` and `appID` at their defaults, so the old pickup
    // must be replaced whole, not updated.
    EXPECT_EQ(after.pickup, (CapturePickup{.seenAt = now, .app = "Screen area"}));
    EXPECT_EQ(after.sourceApp, before.sourceApp);
    EXPECT_EQ(after.focus, before.focus);
}

}  // namespace
}  // namespace orvan
