/*
 * Exercises the clipboard history model against a simulated clipboard, a clock moved by hand and
 * fake picture and paste helpers, then the Qt picture codec on its own. A typical test signs in,
 * puts items on the clipboard, calls for a poll and drains the loop before it looks at the list,
 * the status or the paste calls. Because background and file work is queued on that same loop, a
 * test can stop between starting a job and draining it, which is how captures and copies in flight
 * are interrupted. The codec tests at the end use neither loop nor model.
 */
#include "launcher/clipboard/ClipboardHistoryModel.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/Files.h"
#include "base/Text.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/RunTask.h"
#include "tests/support/launcher/ClipboardFakes.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using testing::FakeClipboardImages;
using testing::FakePasteRoad;
using Kind = ClipboardRecord::Kind;

// Builds an item that offers its text under the plain text type alone; tests add picture types,
// markers or hints to the returned item to make the mixed cases.
PasteboardItem textItem(const std::string& text) {
    PasteboardItem item;
    item.data[std::string(Pasteboard::textType)] = toBytes(text);
    return item;
}

// The members are built in the order they stand and destroyed in reverse, and the model holds raw
// pointers to most of those above it. Anything the model uses must therefore stay declared before
// `model`.
class ClipboardHistoryModelTest : public ::testing::Test {
protected:
    ManualClock clock;
    RunLoop loop{clock};
    // Serves as both the file executor and the work executor, so `loop.runUntilIdle()` finishes
    // digests, picture work and archive writes too, and nothing of them has run before that call.
    orvan::testing::BlockingWorkOnLoop work{loop};
    TemporaryDirectory folder;
    SimulatedPasteboard pasteboard;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    FakeClipboardImages images;
    FakePasteRoad road;
    // Read through a lambda at the time of a capture, so a test may change or reset it between
    // copies without building a new model.
    std::optional<std::string> front = "Notes";
    int pastesCounted = 0;
    // Collects what `observeStored` reports. Its size counts stored records, so it tells a new
    // capture from a record that merely moved within the list.
    std::vector<ClipboardRecord> stored;
    std::unique_ptr<ClipboardHistoryModel> model = make();
    // Must come after `model`, which it subscribes to, and after `stored`, which its callback
    // fills. It is also the first member to go, so no report can reach `stored` during teardown.
    Observable::Subscription storedWatch = model->observeStored([this](const auto& r) { stored.push_back(r); });

    // Every model made here shares the fixture's defaults, clipboard and folder, so a second call
    // shows what a newly started history reads from stored settings.
    std::unique_ptr<ClipboardHistoryModel> make() {
        return std::make_unique<ClipboardHistoryModel>(
            ClipboardHistoryModel::Options{.loop = &loop,
                                           .clock = &clock,
                                           .pasteboard = &pasteboard,
                                           .defaults = defaults.get(),
                                           .folder = folder.path() / "ClipboardHistory",
                                           .files = &work,
                                           .work = &work,
                                           .images = &images,
                                           .paste = &road,
                                           .frontAppName = [this] { return front; },
                                           .recordPaste = [this] { ++pastesCounted; }});
    }

    // Access has to be granted before the load is asked for, since the first load waits for it.
    // Draining the loop ends that load, so tests start with an idle archive queue. No poll happens
    // here: what is on the clipboard stays untaken until `poll`.
    void signIn() {
        model->setAccessGranted(true);
        model->loadIfNeeded();
        loop.runUntilIdle();
    }
    void copy(std::vector<PasteboardItem> items) { pasteboard.externalWrite(std::move(items)); }
    void copyText(const std::string& text) { copy({textItem(text)}); }
    // One tick of the background capture, run to its end. Tests that need a capture still in
    // flight call `model->capture()` directly and leave the loop alone.
    void poll() {
        model->capture();
        loop.runUntilIdle();
    }
    // Lists the whole history in its order, newest first, regardless of filter and query. A
    // picture has no text and shows as "<image>".
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& r : model->records()) out.push_back(r.text.value_or("<image>"));
        return out;
    }
};

TEST_F(ClipboardHistoryModelTest, CopiedTextBecomesOneRecordNamedByItsDigestAndRepeatsMoveToTheTop) {
    signIn();
    copyText("hello");
    poll();
    ASSERT_EQ(model->records().size(), 1u);
    const ClipboardRecord first = model->records()[0];
    EXPECT_EQ(first.id, "eadf732aba96d643feaa39909a300bc8a25b15fabdf41bf20819b8ce8fd3746f");  // of "text:hello"
    EXPECT_EQ(first.kind, Kind::text);
    // The size is that of the content alone: "hello" is 5 bytes, and the "text:" prefix counts
    // only for the digest.
    EXPECT_EQ(first.byteCount, 5);
    EXPECT_EQ(first.source, "Notes");
    EXPECT_EQ(first.copiedAt, clock.wallNow());
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(model->lastChange(), pasteboard.changeCount());

    // Nothing new on the clipboard: nothing happens.
    poll();
    // The change count still equals `lastChange`, so the poll stops before it reads or stores
    // anything.
    EXPECT_EQ(stored.size(), 1u);

    copyText("other");
    poll();
    // The hour makes the second copy's time differ from the first one's, so the check of
    // `copiedAt` below proves that the time was renewed.
    clock.advance(3600s);
    // With no front app the record gets the source "Unknown app", and the repeated copy takes this
    // over from the older "Notes".
    front.reset();
    copyText("hello");
    poll();
    // Three copies leave two records: the second "hello" has the same digest, so it replaces the
    // first one and comes to the top.
    EXPECT_EQ(texts(), (std::vector<std::string>{"hello", "other"}));
    EXPECT_EQ(model->records()[0].id, first.id);
    EXPECT_EQ(model->records()[0].source, "Unknown app");
    EXPECT_EQ(model->records()[0].copiedAt, clock.wallNow());
}

TEST_F(ClipboardHistoryModelTest, ACopyMadeWhileAnotherIsReadIsTakenWhenThatReadEnds) {
    // The clipboard reports each change once: one that comes while a capture is in flight is not lost.
    signIn();
    copyText("first");
    model->capture();
    copyText("second");
    model->capture();  // a capture is in flight: nothing more now
    loop.runUntilIdle();
    // Two records after two calls show that the end of the first capture looks at the clipboard
    // again by itself; no third `capture()` is needed to get "second".
    EXPECT_EQ(texts(), (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(model->lastChange(), pasteboard.changeCount());
}

TEST_F(ClipboardHistoryModelTest, ForgettingTheClipboardDropsTheCaptureInFlight) {
    signIn();
    copyText("forget me");
    model->capture();    // in flight
    copyText("and me");  // the capture read the copy before this one
    // Two things have to be dropped here: the running capture, which holds "forget me", and the
    // newer change "and me", which no poll has seen yet. The first is ended and the second is
    // marked as seen.
    model->forgetClipboard();
    const std::int64_t forgotten = model->lastChange();
    loop.runUntilIdle();
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(model->records().empty());
    // The dropped capture belongs to an older change. If its end still wrote `lastChange_`, the
    // count would step back and "and me" would look new to the next poll.
    EXPECT_EQ(model->lastChange(), forgotten);
    poll();
    EXPECT_TRUE(stored.empty());  // nor taken up again later
}

TEST_F(ClipboardHistoryModelTest, DigestsCoverTheKindPrefixAndTheContent) {
    EXPECT_EQ(ClipboardHistoryModel::contentID("image", toBytes("abc")),
              "a17da5f83f8a680ad8f761e8a56b6f14b036bfee213aae6285cb8dbb405bfddb");
    // The prefix keeps the kinds apart: a text and a picture with identical bytes get different
    // ids and so cannot overwrite each other in the archive.
    EXPECT_NE(ClipboardHistoryModel::contentID("text", toBytes("abc")),
              ClipboardHistoryModel::contentID("image", toBytes("abc")));
}

TEST_F(ClipboardHistoryModelTest, ImagesWinOverTextAndAreReencoded) {
    signIn();
    PasteboardItem both = textItem("caption");
    both.data[std::string(Pasteboard::pngType)] = toBytes("img:cat");
    copy({both});
    poll();
    ASSERT_EQ(model->records().size(), 1u);
    const auto record = model->records()[0];
    EXPECT_EQ(record.kind, Kind::image);
    EXPECT_FALSE(record.text);
    EXPECT_EQ(record.width, 4);
    EXPECT_EQ(record.height, 3);
    // The id is taken from the re-encoded bytes, "png:cat", not from the copied "img:cat". Thus
    // the same picture offered in different formats ends up as one record.
    EXPECT_EQ(record.id, ClipboardHistoryModel::contentID("image", toBytes("png:cat")));
    EXPECT_EQ(record.byteCount, 7);

    // A picture offered only as another image/* format is taken too.
    PasteboardItem jpeg;
    jpeg.data["image/jpeg"] = toBytes("img:dog");
    copy({jpeg});
    poll();
    EXPECT_EQ(model->records().size(), 2u);

    // A picture that cannot be decoded records nothing, and its text is not taken instead.
    PasteboardItem broken = textItem("caption");
    broken.data[std::string(Pasteboard::pngType)] = toBytes("garbage");
    copy({broken});
    poll();
    EXPECT_EQ(model->records().size(), 2u);
    // The data could be read but not decoded, so another look would not help: the change is
    // consumed at the first poll, unlike one whose data cannot be read yet.
    EXPECT_EQ(model->lastChange(), pasteboard.changeCount());
}

TEST_F(ClipboardHistoryModelTest, SizeLimitsAndEmptyText) {
    // Calls the background half directly, without a loop or a signed-in model, and reduces its
    // answer to whether a record was made.
    const auto capture = [](PasteboardSnapshot snapshot, const FakeClipboardImages& codec) {
        return ClipboardHistoryModel::buildCapture(snapshot, "App", TimePoint{}, codec).record.has_value();
    };
    const std::size_t limit = ClipboardHistoryModel::maximumBytes;
    // The limit itself still fits; one byte more is refused.
    EXPECT_TRUE(capture({.changeCount = 1, .text = std::string(limit, 'a')}, images));
    EXPECT_FALSE(capture({.changeCount = 1, .text = std::string(limit + 1, 'a')}, images));
    EXPECT_FALSE(capture({.changeCount = 1, .text = ""}, images));
    // Only a text of zero bytes counts as empty. White space is content and is kept untrimmed.
    EXPECT_TRUE(capture({.changeCount = 1, .text = " \n "}, images));
    EXPECT_FALSE(capture({.changeCount = 1, .imageData = Bytes(limit + 1, 'x')}, images));

    FakeClipboardImages growing;
    growing.extraBytes = limit;  // a small picture whose PNG is over the limit
    // The input is just 5 bytes and passes the check on the copied data, so it is the second
    // check, on the re-encoded PNG, that refuses it. The next line takes the same input with a
    // codec that adds nothing.
    EXPECT_FALSE(capture({.changeCount = 1, .imageData = toBytes("img:x")}, growing));
    EXPECT_TRUE(capture({.changeCount = 1, .imageData = toBytes("img:x")}, images));

    // Ill-formed UTF-8 is repaired before the digest, so the archive can keep it.
    const auto repaired = ClipboardHistoryModel::buildCapture({.changeCount = 1, .text = std::string("caf\xC3 \0x", 7)},
                                                              "App", TimePoint{}, images);
    // The byte C3 opens a two-byte sequence which the following space cannot complete, so the text
    // is ill-formed. The explicit length of 7 is needed because the literal holds a zero byte,
    // where a plain C string would end.
    ASSERT_TRUE(repaired.record);
    EXPECT_TRUE(text::isValidUTF8(*repaired.record->text));
}

TEST_F(ClipboardHistoryModelTest, MarkedChangesAreConsumedWithoutReadingThem) {
    signIn();
    std::vector<std::string> marks = PasteboardSnapshot::secretMarkerTypes();
    // Pins the number of markers, so a change to the list has to be made here knowingly too.
    ASSERT_EQ(marks.size(), 7u);
    for (const auto& mark : marks) {
        PasteboardItem item = textItem("secret " + mark);
        // The marker carries no bytes: its presence among the types is enough, whatever its value.
        item.data[mark] = Bytes{};
        copy({item});
        poll();
        EXPECT_TRUE(model->records().empty()) << mark;
        // The change has to count as seen although nothing was recorded; otherwise each later poll
        // would take it up again.
        EXPECT_EQ(model->lastChange(), pasteboard.changeCount()) << mark;
    }
    // A password manager's hint on this desktop.
    PasteboardItem hinted = textItem("hunter2");
    hinted.data[std::string(PasteboardSnapshot::passwordHintType)] = toBytes("secret");
    copy({hinted});
    poll();
    EXPECT_TRUE(model->records().empty());
    EXPECT_EQ(model->lastChange(), pasteboard.changeCount());

    // Unlike the markers, this hint is judged by its value. Only "secret" holds the text back;
    // with any other value, as here, it is recorded as usual.
    hinted.data[std::string(PasteboardSnapshot::passwordHintType)] = toBytes("other");
    copy({hinted});
    poll();
    EXPECT_EQ(texts(), std::vector<std::string>{"hunter2"});
}

TEST_F(ClipboardHistoryModelTest, OnlyARasterPictureIsTaken) {
    signIn();
    PasteboardItem vector;
    vector.data["image/svg+xml"] = toBytes("img:vector");
    copy({vector});
    // A change that offers only a vector picture may be looked at again like an unreadable one, so
    // the test polls up to the limit before it expects the change to be given up.
    for (int look = 0; look < ClipboardHistoryModel::unreadableLooks; ++look) poll();
    EXPECT_TRUE(model->records().empty());
    EXPECT_EQ(model->lastChange(), pasteboard.changeCount());

    PasteboardItem raster;
    raster.data["image/svg+xml"] = toBytes("img:vector");
    raster.data["image/gif"] = toBytes("img:raster");
    copy({raster});
    poll();
    ASSERT_EQ(model->records().size(), 1u);
    // Both entries carry an "img:" payload of the kind the fake decodes elsewhere, so the type
    // decides: the GIF is taken although a vector picture is offered beside it.
    EXPECT_EQ(model->records()[0].kind, Kind::image);
}

TEST_F(ClipboardHistoryModelTest, AnUnreadableChangeIsLookedAtFiveTimes) {
    signIn();
    // The type is still offered but its data cannot be fetched, as with a program that is slow to
    // deliver what it copied.
    pasteboard.unreadable.insert(std::string(Pasteboard::textType));
    copyText("slow");
    for (int look = 1; look <= 4; ++look) {
        poll();
        // -1 is the starting value, as nothing has been consumed yet. While it stays behind the
        // change count, the next poll looks at the same change again.
        EXPECT_EQ(model->lastChange(), -1) << look;
    }
    pasteboard.unreadable.clear();
    poll();  // the fifth look finds the text
    EXPECT_EQ(texts(), std::vector<std::string>{"slow"});

    pasteboard.unreadable.insert(std::string(Pasteboard::textType));
    copyText("never");
    for (int look = 1; look <= 5; ++look) poll();
    // After the fifth failed look the change is marked as seen, which ends the retries. The text
    // becoming readable afterwards no longer matters, so "never" is not recorded.
    EXPECT_EQ(model->lastChange(), pasteboard.changeCount());
    pasteboard.unreadable.clear();
    poll();
    EXPECT_EQ(texts(), std::vector<std::string>{"slow"});
}

TEST_F(ClipboardHistoryModelTest, SelectionFollowsItsRecordAndIsClampedAfterADelete) {
    signIn();
    for (const char* text : {"a", "b", "c", "d"}) {
        copyText(text);
        poll();
    }
    // The list is now d, c, b, a, so index 2 is "b".
    model->setSelectedIndex(2);  // "b"
    copyText("e");
    poll();
    // "e" comes in at the top and pushes "b" from 2 to 3. The index moves with the record, so a
    // capture in the background cannot swap the item the person is about to paste.
    EXPECT_EQ(model->selectedIndex(), 3);
    EXPECT_EQ(model->selected()->text, "b");

    model->setSelectedIndex(4);  // "a", the last
    model->perform(ClipboardHistoryModel::remove(model->selected()->id));
    loop.runUntilIdle();
    // Deleting "a" at index 4 leaves e, d, c, b. The selected record is gone, so the index falls
    // back to the last valid one, 3.
    EXPECT_EQ(model->selectedIndex(), 3);

    model->setFilter("image");
    EXPECT_EQ(model->selectedIndex(), 0);
    // With no row visible the index rests at 0 but points at nothing, so callers have to test
    // `selected()` and not rely on the index.
    EXPECT_FALSE(model->selected());
    model->setFilter("all");
    model->setQuery("c");
    // A search narrows `visible()` only; the records themselves stay complete.
    EXPECT_EQ(texts().size(), 4u);
    ASSERT_EQ(model->visible().size(), 1u);
    EXPECT_EQ(model->visible()[0].text, "c");
    // Case never counts, also under the C locale the tests run in (ICU's en_US_POSIX).
    model->setQuery("C");
    ASSERT_EQ(model->visible().size(), 1u);
    EXPECT_EQ(model->visible()[0].text, "c");
}

TEST_F(ClipboardHistoryModelTest, SwitchedOffOrSignedOutNothingIsCapturedAndLaterTheCurrentContentIsTakenOnce) {
    model->setAccessGranted(true);
    model->loadIfNeeded();
    model->setEnabled(false);
    EXPECT_EQ(defaults->boolValue(ClipboardHistoryModel::enabledKey), false);
    copyText("one");
    poll();
    copyText("two");
    poll();
    EXPECT_TRUE(model->records().empty());
    // While switched off, polls leave the change unseen instead of consuming it. This is why the
    // current content can still be taken once the switch is on again.
    EXPECT_EQ(model->lastChange(), -1);

    model->setEnabled(true);
    poll();
    poll();
    // "one" was overwritten while the history was off and is lost. "two" is stored by the first
    // poll, and the second poll finds nothing new.
    EXPECT_EQ(texts(), std::vector<std::string>{"two"});

    // Sign-out while a capture is in flight drops it; the records stay, and signing in again reads nothing.
    copyText("three");
    model->capture();
    EXPECT_TRUE(model->capturing());
    model->setAccessGranted(false);
    // The claim ends at once, before the loop runs, so the outcome of the running task no longer
    // counts when it arrives.
    EXPECT_FALSE(model->capturing());
    loop.runUntilIdle();
    EXPECT_EQ(texts(), std::vector<std::string>{"two"});
    EXPECT_TRUE(model->loadStarted());
    signIn();
    EXPECT_EQ(texts(), std::vector<std::string>{"two"});
}

TEST_F(ClipboardHistoryModelTest, SavedContentsThatCouldNotBePutBackAreKeptUnlessSecretOrOff) {
    signIn();
    model->keep({textItem("the person's copy")}, "");
    loop.runUntilIdle();
    EXPECT_EQ(texts(), std::vector<std::string>{"the person's copy"});
    // An empty source is stored under the same name as a capture without a front app.
    EXPECT_EQ(model->records()[0].source, "Unknown app");

    PasteboardItem concealed = textItem("a password");
    // Contents handed to `keep` pass the same secret check as a polled clipboard, so this route
    // does not let a password into the history.
    concealed.data["org.nspasteboard.ConcealedType"] = {};
    model->keep({concealed}, "");
    model->keep({}, "");
    model->setEnabled(false);
    model->keep({textItem("while off")}, "");
    loop.runUntilIdle();
    EXPECT_EQ(texts(), std::vector<std::string>{"the person's copy"});
}

TEST_F(ClipboardHistoryModelTest, TheStoredSwitchIsReadAtStart) {
    defaults->set(ClipboardHistoryModel::enabledKey, false);
    EXPECT_FALSE(make()->enabled());
    defaults->set(ClipboardHistoryModel::enabledKey, "yes");
    // A stored value that is no boolean counts as not set, and the history is then on by default.
    EXPECT_TRUE(make()->enabled());
}

TEST_F(ClipboardHistoryModelTest, CopyingARecordWritesItWithTheMarkerAndIsNotCapturedAgain) {
    signIn();
    copyText("first");
    poll();
    copyText("second");
    poll();
    const ClipboardRecord first = model->records()[1];
    clock.advance(60s);
    model->use(first, false);
    EXPECT_TRUE(model->isPasting());
    // `isPasting` is the claim of the running copy. A second `use` is turned away, not queued, so
    // the clipboard ends up with "first".
    model->use(model->records()[0], false);  // refused while the first runs
    loop.runUntilIdle();
    EXPECT_FALSE(model->isPasting());
    EXPECT_EQ(model->status(), "Copied to clipboard");
    ASSERT_EQ(pasteboard.contents().size(), 1u);
    const auto& written = pasteboard.contents()[0].data;
    // Exactly two types: the content and the marker that tells later polls the copy came from the
    // history itself.
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(toString(written.at(std::string(Pasteboard::textType))), "first");
    EXPECT_TRUE(written.count(std::string(PasteboardSnapshot::historyMarkerType)));
    // Using a record moves it to the top with a new time through `markUsed`. It is not reported as
    // stored again, which is why `stored` stays at 2 below.
    EXPECT_EQ(texts(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(model->records()[0].copiedAt, clock.wallNow());
    EXPECT_EQ(pastesCounted, 0);

    poll();
    EXPECT_EQ(stored.size(), 2u);
    // Copying works with the history switched off; switching it on does not record the copy.
    model->setEnabled(false);
    model->use(model->records()[1], false);
    loop.runUntilIdle();
    model->setEnabled(true);
    poll();
    EXPECT_EQ(stored.size(), 2u);
}

TEST_F(ClipboardHistoryModelTest, PastingGoesThroughTheRoadOrAsksToPasteByHand) {
    signIn();
    copyText("text");
    poll();
    const RunningApplication editor{.processID = 42, .name = "editor", .window = 7};
    model->prepare(editor, FocusSnapshot{.window = 7});
    loop.runUntilIdle();

    model->use(model->records()[0], true);
    loop.runUntilIdle();
    EXPECT_EQ(road.hides, 1);
    ASSERT_EQ(road.pastes.size(), 1u);
    EXPECT_EQ(road.pastes[0].app, editor);
    // The road gets the count as it was after the history's own write, so it can refuse to type
    // the paste key when something else has been copied since.
    EXPECT_EQ(road.pastes[0].change, pasteboard.changeCount());
    EXPECT_EQ(model->status(), std::nullopt);
    EXPECT_EQ(pastesCounted, 1);

    road.pasteSucceeds = false;
    model->use(model->records()[0], true);
    loop.runUntilIdle();
    EXPECT_EQ(model->status(), ClipboardHistoryModel::pasteByHandText);

    // Without trust (or with the target gone) the item stays on the clipboard and the focus goes back.
    model->setStatus(std::nullopt);
    road.isTrusted = false;
    model->use(model->records()[0], true);
    loop.runUntilIdle();
    // Still the two earlier calls: without trust the road is not asked to paste at all, only to
    // give the focus back.
    EXPECT_EQ(road.pastes.size(), 2u);
    EXPECT_EQ(road.focusReturns, 1);
    EXPECT_EQ(model->status(), ClipboardHistoryModel::pasteByHandText);
    // Here the count follows the request, not its success: the typed paste, the failed one and the
    // one left to the person each add 1.
    EXPECT_EQ(pastesCounted, 3);
}

TEST_F(ClipboardHistoryModelTest, AMissingPictureIsReportedAndALaterOpeningCancelsTheCopy) {
    signIn();
    PasteboardItem picture;
    picture.data[std::string(Pasteboard::pngType)] = toBytes("img:p");
    copy({picture});
    poll();
    const ClipboardRecord record = model->records()[0];
    const auto before = pasteboard.changeCount();

    // The launcher opens again while the picture is being read: nothing is written, nothing is said.
    model->use(record, false);
    model->prepare(std::nullopt, std::nullopt);
    // `prepare` ends the claim straight away, so the new opening is not blocked by the old copy.
    // The old task finds itself replaced when its picture arrives and writes nothing.
    EXPECT_FALSE(model->isPasting());
    loop.runUntilIdle();
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_EQ(model->status(), std::nullopt);

    // The launcher moved on (its session tick) while the picture was read: nothing is written either.
    model->use(record, false);
    // No new opening this time: the copy compares the tick it started with to the present one
    // after the read, and a difference is enough to stop it.
    ++road.tick;
    loop.runUntilIdle();
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_FALSE(model->isPasting());

    {
        AllowBlocking testSetUp;
        // The archive keeps a picture in a file named after the record's id. The list still holds
        // the record, so only the read during `use` finds the picture missing.
        std::filesystem::remove(model->archive().directory() / (record.id + ".png"));
    }
    model->use(record, false);
    loop.runUntilIdle();
    EXPECT_EQ(model->status(), ClipboardHistoryModel::imageGoneText);
    // The picture is read before the clipboard is cleared, so a failure leaves the person's
    // present clipboard as it was.
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_FALSE(model->isPasting());
}

TEST_F(ClipboardHistoryModelTest, ContentOfTheCloudIsUsedAtOnceAndThePasteReportedLater) {
    signIn();
    model->useContent(toBytes("png!"), false, false);
    EXPECT_FALSE(model->isPasting());
    // Checked without draining the loop: content the caller already holds is written before
    // `useContent` returns.
    EXPECT_EQ(model->status(), "Copied to clipboard");
    EXPECT_EQ(toString(pasteboard.contents()[0].data.at(std::string(Pasteboard::pngType))), "png!");

    model->prepare(RunningApplication{.processID = 9, .name = "paint"}, std::nullopt);
    road.pasteSucceeds = false;
    model->useContent(toBytes("words"), true, true);
    EXPECT_FALSE(model->isPasting());
    // The text is on the clipboard by now, but the paste is still running, so nothing is claimed
    // until its result is known.
    EXPECT_EQ(model->status(), std::nullopt);
    loop.runUntilIdle();
    EXPECT_EQ(model->status(), ClipboardHistoryModel::pasteByHandText);
    // Unlike a paste through `use`, one of held content is not counted when it fails.
    EXPECT_EQ(pastesCounted, 0);

    model->setAccessGranted(false);
    const auto before = pasteboard.changeCount();
    model->useContent(toBytes("no"), true, false);
    // Without access the call is refused before the clipboard is touched; an unchanged count means
    // that not even a clear took place.
    EXPECT_EQ(pasteboard.changeCount(), before);
}

TEST_F(ClipboardHistoryModelTest, AFailingArchiveIsReportedAndTheListKept) {
    signIn();
    copyText("kept");
    poll();
    // The history folder becomes a file: the next write fails.
    {
        AllowBlocking testSetUp;
        std::filesystem::remove_all(model->archive().directory());
        writeFileAtomic(model->archive().directory(), std::string_view("x"));
    }
    model->perform(ClipboardHistoryModel::clear());
    loop.runUntilIdle();
    ASSERT_TRUE(model->status());
    // Compares only the beginning, since the prefix is followed by an error text that may differ
    // between systems.
    EXPECT_EQ(model->status()->rfind(std::string(ClipboardHistoryModel::accessFailedPrefix), 0), 0u);
    // The list is replaced by an operation's answer; a failed one has none, so the records shown
    // before stay.
    EXPECT_EQ(texts(), std::vector<std::string>{"kept"});
}

TEST_F(ClipboardHistoryModelTest, PicturesForDisplayAreBounded) {
    signIn();
    PasteboardItem picture;
    picture.data[std::string(Pasteboard::pngType)] = toBytes("img:p");
    copy({picture});
    poll();
    const auto thumbnail = orvan::testing::runTask(loop, model->image(model->records()[0], true));
    ASSERT_TRUE(thumbnail);
    // The fake answers with a bitmap as wide as it is asked for, so the widths 100 and 1600 reveal
    // which limit the model passed on.
    EXPECT_EQ(thumbnail->width, 100);
    const auto preview = orvan::testing::runTask(loop, model->image(model->records()[0], false));
    EXPECT_EQ(preview->width, 1600);
    ClipboardRecord text = model->records()[0];
    // Only the kind is changed: the id still names an existing picture file, so the empty answer
    // comes from the kind and not from a failed read.
    text.kind = Kind::text;
    EXPECT_FALSE(orvan::testing::runTask(loop, model->image(text, true)));
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

// Encodes the image in memory in the named Qt format, giving the codec real data as another
// program might offer it.
Bytes encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(bytes.begin(), bytes.end());
}

TEST(ClipboardImageCodecTest, OnePictureGivesOnePNGWhateverItCameIn) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    image.setPixelColor(1, 1, QColor(250, 20, 30));
    // Goes into the PNG as metadata. It would make the two results below differ if the codec
    // carried it over, and the same picture would then get two ids.
    image.setText("Software", "some program");
    const ClipboardImageCodec& codec = ClipboardImageCodec::qt();
    const auto fromPNG = codec.png(encoded(image, "PNG"));
    ASSERT_TRUE(fromPNG);
    const auto fromBMP = codec.png(encoded(image, "BMP"));
    ASSERT_TRUE(fromBMP);
    EXPECT_EQ(fromBMP->png, fromPNG->png);
    // JPEG loses detail, so its pixels need not match the others; the test asks only that it can
    // be read.
    EXPECT_TRUE(codec.png(encoded(image, "JPEG")));
    const std::string gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
        43);
    EXPECT_TRUE(codec.png(toBytes(gif)));
    EXPECT_EQ(fromPNG->size, (ImageCodec::PixelSize{3, 2}));
    const auto bitmap = codec.bitmap(fromPNG->png, 100);
    ASSERT_TRUE(bitmap);
    // The requested side of 100 is an upper bound: a picture 3 pixels wide is not enlarged. Its 6
    // entries are 3 × 2, one per pixel.
    EXPECT_EQ(bitmap->width, 3);
    EXPECT_EQ(bitmap->pixels.size(), 6u);

    // A header that claims 100,000 × 100,000 pixels is refused before anything is decoded.
    const std::string huge(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x06\x00"
        "\x00\x00\xa8\x52\x0b\xc8\x00\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63\x60\x80\x01\x00\x00\x0a\x00\x01\x7f\x80"
        "\x74\x5e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        68);
    // The claim amounts to 10,000,000,000 pixels in a few dozen bytes, so the limit on the copied
    // bytes alone would never catch it.
    EXPECT_FALSE(codec.png(toBytes(huge)));
    EXPECT_FALSE(codec.png(toBytes("not a picture")));

    // A vector picture is refused: its reader would load the picture it names.
    TemporaryDirectory folder;
    const auto named = folder.path() / "local.png";
    // The named picture really exists and is readable, so the refusals below cannot come from a
    // broken link.
    writeFileAtomic(named, encoded(image, "PNG"));
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                            R"(width="3" height="2"><image xlink:href=")" +
                            named.string() + R"(" width="3" height="2"/></svg>)";
    EXPECT_FALSE(codec.png(toBytes(svg)));
    // Display goes through a separate entry point, so it has to refuse vector data by itself, even
    // though `png` would not have let it into the history.
    EXPECT_FALSE(codec.bitmap(toBytes(svg), 100));
}

}  // namespace
}  // namespace orvan
