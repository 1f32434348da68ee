/*
 * Drives BackgroundCapture through scripted app switches, selections and copies, and feeds
 * imagePayloadFromPasteboard a few small images. Time comes from a ManualClock, and the background
 * work runs on the same RunLoop as the capture, so sampled results arrive only when a test turns
 * the loop. A change goes in through FakeReaders or SimulatedPasteboard, HeldWork carries the
 * sampling, and the outcome is checked through sampleSelection, selectionText and the read
 * counters. The order of setting a value, announcing it and settling is therefore part of what a
 * test means.
 */
#include "launcher/tools/BackgroundCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include <QBuffer>
#include <QImage>

#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/tools/CaptureImage.h"
#include "launcher/tools/FrontAppReaders.h"
#include "os/pasteboard/SimulatedPasteboard.h"

namespace orvan {
namespace {

constexpr std::int64_t kOwnPID = 100;
const RunningApplication kEditor{.processID = 1, .name = "gedit"};
const RunningApplication kTerminal{.processID = 2, .name = "xterm"};
const RunningApplication kOrvan{.processID = kOwnPID, .name = "orvan"};

// One selection value serves whichever app is in front, so a test that switches apps must set or
// reset it itself. The counters keep two kinds of read apart: selectionReads for sampled reads
// through selectedText, readsNow for the immediate read made when the launcher opens.
class FakeReaders final : public FrontAppReaders {
public:
    std::optional<RunningApplication> front;
    std::optional<std::string> selection;
    std::function<void(std::optional<RunningApplication>)> activated;
    int selectionReads = 0;
    bool reportsSelection = true;  // false: readers that cannot tell when the selection changes

    std::optional<RunningApplication> frontApplication() override { return front; }
    // The handler is kept and called directly by activate. The returned subscription belongs to
    // `changes`, which is not notified here, so ending that subscription does not silence the
    // handler.
    Observable::Subscription watchActivations(std::function<void(std::optional<RunningApplication>)> h) override {
        activated = std::move(h);
        return changes.observe([] {});
    }
    // The window is derived from the process, ten times its ID, so a test can tell whose focus was
    // captured: the editor's ID 1 gives window 10.
    std::optional<FocusSnapshot> focusSnapshot(std::int64_t processID) override {
        return FocusSnapshot{.window = static_cast<std::uint64_t>(processID) * 10};
    }
    std::optional<std::string> selectedText() override {
        ++selectionReads;
        return selection;
    }
    std::optional<std::string> selectedTextNow() override {
        ++readsNow;
        return selection;
    }
    int readsNow = 0;
    // With no subscription to hold, the capture has to find selection changes by its tickInterval
    // timer instead.
    std::optional<Observable::Subscription> watchSelection(std::function<void()> changed) override {
        if (!reportsSelection) return std::nullopt;
        return selectionOwners.observe(std::move(changed));
    }
    void activate(const RunningApplication& app) {
        front = app;
        if (activated) activated(app);
    }
    // Something else is selected in the app in front (its selection got a new owner).
    void select(std::optional<std::string> text) {
        // Stored before the notification, so an observer that reads at once gets the new text.
        // Tests that assign `selection` directly change it without announcing it.
        selection = std::move(text);
        selectionOwners.notify();
    }
    Observable changes;
    Observable selectionOwners;
};

// Work that runs only when the test lets it (on the loop, as the app runs it off the main thread).
class HeldWork final : public Executor {
public:
    explicit HeldWork(Executor& loop) : loop_(loop.ref()) {}
    ~HeldWork() override { close(); }
    // Held jobs stay in `waiting`, outside the loop, so runUntilIdle can return while a sampling
    // is still in flight.
    void post(std::function<void()> fn) override {
        if (held) {
            waiting.push_back(std::move(fn));
        } else {
            run(std::move(fn));
        }
    }
    // The jobs end up on the test's own loop, but the executor answers as a separate thread would.
    bool isCurrent() const override { return false; }
    // The list is moved out first, so a job posted meanwhile cannot disturb the iteration. `held`
    // keeps its value: these jobs go straight to run, while later posts still wait if it is true.
    void release() {
        auto jobs = std::move(waiting);
        waiting.clear();
        for (auto& fn : jobs) run(std::move(fn));
    }
    bool held = false;
    std::vector<std::function<void()>> waiting;

private:
    // The AllowBlocking object lives inside the posted lambda, so it covers the job while it runs,
    // not the moment of posting.
    void run(std::function<void()> fn) {
        loop_.post([fn = std::move(fn)] {
            AllowBlocking blockingWork;
            fn();
        });
    }
    ExecutorRef loop_;
};

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Tests call this for the input and again for the expected value, so they rely on the same picture
// giving the same bytes. The unequal sides let a swapped width and height show up in a size check.
Bytes encoded(const char* format) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(data.begin(), data.end());
}

class BackgroundCaptureTest : public ::testing::Test {
protected:
    // The members up to clipboardCaptures must stay declared before `capture`, which is given
    // their addresses or uses them in its callback. Members are destroyed in reverse order, so the
    // capture goes first, while they all still exist.
    ManualClock clock;
    RunLoop loop{clock};
    HeldWork work{loop};
    SimulatedPasteboard pasteboard;
    FakeReaders readers;
    int clipboardCaptures = 0;
    BackgroundCapture capture{{.loop = &loop,
                               .pasteboard = &pasteboard,
                               .readers = &readers,
                               .work = &work,
                               .ownProcessID = kOwnPID,
                               .ownAppID = "orvan",
                               .captureClipboard = [this] { ++clipboardCaptures; }}};

    // The text, with other formats and their data beside it.
    void copy(std::string text, std::map<std::string, std::string> beside = {}) {
        // Everything goes into one item, so the text and its markers arrive as a single change. An
        // entry in `beside` under the text type would replace the text.
        PasteboardItem item;
        item.data[std::string(Pasteboard::textType)] = bytesOf(text);
        for (const auto& [type, data] : beside) item.data[type] = bytesOf(data);
        pasteboard.externalWrite({item});
    }
    // What was started runs, then time passes.
    void settle() {
        // The first run handles what is already queued at the current time; the second handles
        // what the passing second made due. A time that must match the moment of a change has to
        // be read before calling this.
        loop.runUntilIdle();
        loop.advance(std::chrono::seconds(1));
        loop.runUntilIdle();
    }
    // The front app is set first because granting access starts the capture, which notes that app
    // as the last external one straight away, before the loop turns.
    void begin(const RunningApplication& front = kEditor) {
        readers.front = front;
        capture.setAccessGranted(true);
    }
};

TEST_F(BackgroundCaptureTest, WithoutAccessNothingIsObservedOrHandedOver) {
    readers.front = kEditor;
    capture.start();
    EXPECT_FALSE(capture.running());
    copy("secret");
    readers.select("secret too");
    settle();
    EXPECT_EQ(clipboardCaptures, 0);
    EXPECT_EQ(readers.selectionReads, 0);
    // Without access a snapshot still carries its time; only its contents are held back.
    const CaptureSnapshot snapshot = capture.sampleSelection(kEditor);
    EXPECT_FALSE(snapshot.sourceApp || snapshot.selectedText || snapshot.image || snapshot.focus || snapshot.pickup);
    EXPECT_EQ(snapshot.takenAt, clock.wallNow());
    EXPECT_FALSE(capture.selectionText(kEditor).has_value());
}

TEST_F(BackgroundCaptureTest, OnlyCopiesAfterTheStartArePickedUpAndTheFreshestSourceWins) {
    // Copied before the start, so it belongs to the state the capture starts from and is not
    // offered as a pickup.
    copy("already there");
    begin();
    EXPECT_EQ(capture.lastExternalApplication(), kEditor);
    settle();
    EXPECT_FALSE(capture.sampleSelection(kEditor).pickup.has_value());
    EXPECT_EQ(clipboardCaptures, 1);  // opening asks the clipboard history too
    loop.runUntilIdle();              // the sampling that opening started

    readers.select("picked words");
    // Read before settle moves the clock. The sampling runs at this same time, so a value taken
    // afterwards would be a second too late.
    const TimePoint selectedAt = clock.wallNow();
    settle();
    readers.select("picked words");
    settle();  // unchanged: keeps its first time
    CaptureSnapshot snapshot = capture.sampleSelection(kEditor);
    EXPECT_EQ(snapshot.selectedText, "picked words");
    EXPECT_EQ(snapshot.pickup,
              (CapturePickup{.fromSelection = true, .seenAt = selectedAt, .app = "gedit", .appID = "gedit"}));
    EXPECT_EQ(snapshot.focus, (FocusSnapshot{.window = 10}));

    copy("copied words");
    // Two sampleSelection calls and one copy so far make 1 + 1 + 1 = 3. The copy is counted before
    // the loop has run, so the request is made at once and does not wait for a sampling.
    EXPECT_EQ(clipboardCaptures, 3);  // the change itself asks the clipboard history
    settle();
    snapshot = capture.sampleSelection(kEditor);
    EXPECT_EQ(snapshot.selectedText, "copied words");
    ASSERT_TRUE(snapshot.pickup.has_value());
    EXPECT_FALSE(snapshot.pickup->fromSelection);
    EXPECT_EQ(snapshot.pickup->clipboardChange, pasteboard.changeCount());
    EXPECT_FALSE(snapshot.pickup->excluded);

    readers.select("newer words");
    settle();
    snapshot = capture.sampleSelection(kEditor);
    EXPECT_EQ(snapshot.selectedText, "newer words");
    EXPECT_TRUE(snapshot.pickup->fromSelection);
    EXPECT_FALSE(snapshot.pickup->clipboardChange.has_value());
}

// An empty read clears the stored selection only when its own app is in front. Read in another
// app, it says nothing about what is selected in the first.
TEST_F(BackgroundCaptureTest, ASelectionStaysWithItsApp) {
    begin();
    readers.select("in the editor");
    settle();
    EXPECT_EQ(capture.selectionText(kEditor), "in the editor");
    EXPECT_FALSE(capture.selectionText(kTerminal).has_value());
    EXPECT_FALSE(capture.sampleSelection(kTerminal).selectedText.has_value());

    readers.selection.reset();  // nothing selected in the terminal: the editor's stays
    readers.activate(kTerminal);
    settle();
    EXPECT_EQ(capture.selectionText(kEditor), "in the editor");
    readers.activate(kEditor);  // deselected in the editor itself: cleared
    settle();
    EXPECT_FALSE(capture.selectionText(kEditor).has_value());
}

TEST_F(BackgroundCaptureTest, CopiesInThisAppAreExcludedSecretOnesNeverReachTheSnapshotAndAnImageReplacesItsText) {
    begin();
    // The switch comes before the loop has turned, so even the sampling begun by the start finds
    // this app in front, and the read count can stay at 0.
    readers.activate(kOrvan);
    EXPECT_EQ(capture.lastExternalApplication(), kEditor);  // this app's activation leaves it
    copy("own words");
    settle();
    EXPECT_TRUE(capture.sampleSelection(kEditor).pickup->excluded);
    EXPECT_EQ(readers.selectionReads, 0);  // this app is not read
    // Its windows as the window manager names them ("Orvan", the class): this app all the same, by its process.
    const RunningApplication ownWindow{.processID = kOwnPID, .name = "Orvan", .window = 9};
    readers.activate(ownWindow);
    copy("copied while Orvan was in front");
    settle();
    EXPECT_TRUE(capture.sampleSelection(ownWindow).pickup->excluded);
    EXPECT_EQ(readers.selectionReads, 0);

    readers.activate(kEditor);
    readers.select("selected before");
    settle();
    // A password manager's copy, and one with a marker the history skips: newer than the selection, and
    // nothing of it is offered.
    const std::map<std::string, std::string> secrets[] = {
        {{std::string(PasteboardSnapshot::passwordHintType), "secret"}},
        {{"org.nspasteboard.ConcealedType", ""}},
    };
    for (const auto& secret : secrets) {
        SCOPED_TRACE(secret.begin()->first);
        copy("hunter2", secret);
        settle();
        const CaptureSnapshot snapshot = capture.sampleSelection(kEditor);
        EXPECT_FALSE(snapshot.selectedText.has_value());
        EXPECT_FALSE(snapshot.pickup.has_value());
    }
    // The hint type alone does not hide a copy: with the value "other" in place of "secret", the
    // text is offered.
    copy("not a secret", {{std::string(PasteboardSnapshot::passwordHintType), "other"}});
    settle();
    EXPECT_EQ(capture.sampleSelection(kEditor).selectedText, "not a secret");

    // With text and a PNG in one item, the image wins and the caption is left out. The payload
    // equals the input because PNG data is passed on without being encoded again.
    PasteboardItem both;
    both.data[std::string(Pasteboard::textType)] = bytesOf("caption");
    both.data[std::string(Pasteboard::pngType)] = encoded("PNG");
    pasteboard.externalWrite({both});
    settle();
    const CaptureSnapshot snapshot = capture.sampleSelection(kEditor);
    EXPECT_FALSE(snapshot.selectedText.has_value());
    EXPECT_EQ(snapshot.image, (ImagePayload{encoded("PNG"), "image/png"}));
    EXPECT_FALSE(snapshot.pickup->excluded);
}

TEST_F(BackgroundCaptureTest, TheSelectionOfTheAppInFrontIsReadAgainWhenTheLauncherOpens) {
    begin();
    copy("copied first");
    settle();
    // A new line selected in the same app: its selection owner does not change, so nothing was sampled.
    readers.selection = "selected just now";
    // No change was announced, so the new text can come only from the immediate read inside
    // sampleSelection. Moving the clock gives that read a later time than the copy, which makes
    // the selection the fresher source.
    loop.advance(std::chrono::milliseconds(700));
    CaptureSnapshot snapshot = capture.sampleSelection(kEditor);
    EXPECT_EQ(snapshot.selectedText, "selected just now");
    ASSERT_TRUE(snapshot.pickup);
    EXPECT_TRUE(snapshot.pickup->fromSelection);
    EXPECT_EQ(snapshot.pickup->seenAt, clock.wallNow());

    // Unchanged, it keeps the time it was first seen; a later copy is newer.
    loop.advance(std::chrono::seconds(5));
    EXPECT_EQ(capture.sampleSelection(kEditor).pickup->seenAt, snapshot.pickup->seenAt);
    copy("copied after");
    settle();
    EXPECT_EQ(capture.sampleSelection(kEditor).selectedText, "copied after");

    // Only the app in front is read, and never this app.
    const int reads = readers.readsNow;
    readers.selection = "in the editor, not in front";
    // The editor is still in front, so asking about the terminal triggers no read, and the last
    // copy remains the freshest text.
    EXPECT_EQ(capture.sampleSelection(kTerminal).selectedText, "copied after");
    readers.activate(kOrvan);
    EXPECT_EQ(capture.sampleSelection(kOrvan).selectedText, "copied after");
    EXPECT_EQ(readers.readsNow, reads);
}

TEST_F(BackgroundCaptureTest, NothingIsReadWithoutAChangeAndEachChangeLeadsToOneRead) {
    begin();
    settle();
    EXPECT_EQ(readers.selectionReads, 1);  // the selection as it was at the start
    // Ten idle minutes must cost no read: as long as selection changes are reported, no timer does
    // the looking.
    loop.advance(std::chrono::minutes(10));
    loop.runUntilIdle();
    EXPECT_EQ(readers.selectionReads, 1);

    struct Case {
        const char* change;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"selection", [&] { readers.select("words"); }},
        {"activation", [&] { readers.activate(kTerminal); }},
        {"clipboard", [&] { copy("copied"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The second settle shows that a change does not leave the sampling repeating itself. A
        // copy counts here too, because its sampling also reads the selection.
        const int before = readers.selectionReads;
        c.make();
        settle();
        EXPECT_EQ(readers.selectionReads, before + 1);
        settle();
        EXPECT_EQ(readers.selectionReads, before + 1);
    }
}

TEST_F(BackgroundCaptureTest, ReadersThatCannotReportSelectionChangesAreLookedAtOnATimer) {
    // Set before begin, since the capture decides between subscription and timer when it starts.
    readers.reportsSelection = false;
    begin();
    loop.runUntilIdle();
    const int atStart = readers.selectionReads;
    // Assigned without a notification, so only the timer can find it. Advancing by exactly one
    // interval allows one further read.
    readers.selection = "words";
    loop.advance(BackgroundCapture::tickInterval);
    loop.runUntilIdle();
    EXPECT_EQ(readers.selectionReads, atStart + 1);
    EXPECT_EQ(capture.selectionText(kEditor), "words");
}

TEST_F(BackgroundCaptureTest, OneSamplingAtATimeThenOneMoreForTheChangesDuringItAndASwitchDropsOnlyItsSelection) {
    begin();
    settle();
    const int atStart = readers.selectionReads;
    work.held = true;
    readers.selection = "before the switch";
    copy("copied before the switch");
    loop.runUntilIdle();
    EXPECT_TRUE(capture.sampling());
    readers.select("before the switch");  // still in flight: the clipboard history is asked, nothing else starts
    copy("copied before the switch");
    loop.runUntilIdle();
    // One request for each of the two copies, the second made although a sampling is in flight.
    // The selection change between them adds none.
    EXPECT_EQ(clipboardCaptures, 2);
    EXPECT_EQ(work.waiting.size(), 1u);

    readers.selection.reset();
    readers.activate(kTerminal);
    // Cleared before the release; otherwise the follow-up sampling would land in `waiting` again
    // and sampling() would stay true.
    work.held = false;
    work.release();
    loop.runUntilIdle();
    EXPECT_FALSE(capture.sampling());
    EXPECT_EQ(readers.selectionReads, atStart + 2);  // the one in flight, then one for all the changes during it
    EXPECT_FALSE(capture.selectionText(kEditor).has_value());
    // The clipboard text is not tied to the app that was in front, so it survives the switch and
    // is offered in the terminal.
    EXPECT_EQ(capture.sampleSelection(kTerminal).selectedText, "copied before the switch");
}

TEST_F(BackgroundCaptureTest, StoppingCancelsTheSamplingAndForgetsEverything) {
    begin();
    readers.select("kept");
    settle();
    work.held = true;
    copy("in flight");
    EXPECT_TRUE(capture.sampling());
    capture.setAccessGranted(false);
    EXPECT_FALSE(capture.running());
    EXPECT_FALSE(capture.sampling());
    // The cancelled sampling's job still runs, after the stop. Its late result must not bring back
    // any state.
    work.release();
    loop.runUntilIdle();
    EXPECT_FALSE(capture.lastExternalApplication().has_value());

    work.held = false;
    // The pasteboard still holds "in flight", but that copy now predates the start, so the
    // selection is what gets offered.
    capture.setAccessGranted(true);  // a restart reads the change count afresh
    settle();
    const CaptureSnapshot snapshot = capture.sampleSelection(kEditor);
    EXPECT_EQ(snapshot.selectedText, "kept");  // sampled again, from now on
    EXPECT_TRUE(snapshot.pickup->fromSelection);
}

TEST(CaptureImageTest, PNGStaysOtherImagesBecomePNGAndGarbageIsNone) {
    const Bytes png = encoded("PNG");
    EXPECT_EQ(imagePayloadFromPasteboard({.imageData = png, .imageMime = "image/png"})->data, png);
    EXPECT_FALSE(imagePayloadFromPasteboard({.text = "only text"}).has_value());

    const std::optional<ImagePayload> converted =
        imagePayloadFromPasteboard({.imageData = encoded("BMP"), .imageMime = "image/tiff"});
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(converted->mime, "image/png");
    const QImage back = QImage::fromData(reinterpret_cast<const uchar*>(converted->data.data()),
                                         static_cast<int>(converted->data.size()), "PNG");
    EXPECT_EQ(back.size(), QSize(3, 2));

    EXPECT_FALSE(imagePayloadFromPasteboard({.imageData = bytesOf("not a picture"), .imageMime = "image/tiff"}));
    // A vector picture is never read, whatever the clipboard calls it.
    const Bytes svg = bytesOf(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect/></svg>)");
    EXPECT_FALSE(imagePayloadFromPasteboard({.imageData = svg, .imageMime = "image/tiff"}));
    EXPECT_FALSE(imagePayloadFromPasteboard({.imageData = svg, .imageMime = "image/png"}));
    // A header that claims 100,000 × 100,000 pixels is refused before decoding.
    Bytes huge = encoded("BMP");
    const std::int32_t side = 100'000;
    // In a BMP the width follows the 14-byte file header and the 4-byte size of the next header,
    // at offset 14 + 4 = 18, and the height comes 4 bytes later, at 22. Only these two fields
    // change; the pixel data stays that of a 3 by 2 picture.
    std::memcpy(huge.data() + 18, &side, 4);
    std::memcpy(huge.data() + 22, &side, 4);
    EXPECT_FALSE(imagePayloadFromPasteboard({.imageData = huge, .imageMime = "image/tiff"}));
}

}  // namespace
}  // namespace orvan
