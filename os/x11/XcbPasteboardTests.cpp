/*
 * These tests run the pasteboard against a private X server, with clipboard owners and toolkit
 * writers living in this same process. The fixture's `make` builds the board and counts its
 * notifications, and `eventually` runs the loop until a reading taken on the reader's side shows
 * up in the board's answers. Because each owner here has this process's id, the `ownProcess`
 * argument decides whether its copies pass for another program's. A check that something is absent
 * comes after a wait for something present in the same copy, so it judges a finished reading and
 * not an early one.
 */
#include "os/x11/XcbPasteboard.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "os/x11/XcbAtoms.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/os/XClipboardOwner.h"

namespace orvan {
namespace {

using testing::ClipboardOwner;
using testing::ToolkitWriter;

// The view's length decides what is copied, so zero bytes inside a std::string survive, while a
// bare literal would end at its first zero.
Bytes bytesFrom(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Members are destroyed in reverse order, so the subscription goes before the board it observes,
// and the board before the writer, the loop and the server. Keep that order when adding members.
class XcbPasteboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(x.display().empty());
    }

    // Owners in this test run in this process: `ownProcess` tells whether the pasteboard takes them as its own.
    void make(std::int32_t ownProcess, Pasteboard* writeThrough = nullptr, XcbClipboardReader::Limits limits = {}) {
        // The private server's display is passed explicitly, so the tests never touch the
        // clipboard of the desktop they run on.
        board = std::make_unique<XcbPasteboard>(loop, writeThrough != nullptr ? *writeThrough : writer, x.display(),
                                                ownProcess, limits);
        // The subscription has to be kept in a member, since the count is compared with
        // `changeCount` later in the test.
        changes = board->observeChanges([this] { ++notified; });
    }

    // Runs the loop until the X server's answers have come in (real I/O, so with a generous limit).
    bool eventually(const std::function<bool()>& done) {
        // The deadline uses the real steady clock and not the fixture's ManualClock, because the
        // server and the reader's thread work in real time.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            // The loop runs before the condition is tested, so readings already posted to it are
            // taken first. The deadline is checked last, which gives the condition at least one
            // try.
            loop.runUntilIdle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    testing::PrivateXServer x;
    ManualClock clock;
    RunLoop loop{clock};
    SimulatedPasteboard writer;
    std::unique_ptr<XcbPasteboard> board;
    Observable::Subscription changes;
    int notified = 0;
};

TEST_F(XcbPasteboardTest, ReadsAnotherProgramsTextPictureAndFilesWholeOrInPieces) {
    // No owner here has the id `self + 1`, so the owner below counts as another program.
    make(self + 1);
    std::string png(300 * 1024, '\0');
    // The pattern runs through all 256 byte values, zero included, and then repeats: byte 37 is
    // 259 cut to 3. A reader that stopped at a zero byte would fail the comparison below.
    for (std::size_t i = 0; i < png.size(); ++i) png[i] = static_cast<char>(i * 7);
    ClipboardOwner owner(x.display(), {{"UTF8_STRING", "caf\xc3\xa9 \xff"},
                                       {"image/png", png},
                                       {"image/bmp", "not read: the PNG serves"},
                                       {"text/uri-list", "file:///home/a/b.txt\r\n"},
                                       {"application/x-other", "offered, not read"}});
    ASSERT_TRUE(eventually([&] { return board->data(Pasteboard::pngType).has_value(); }));
    // The valid two-byte é passes through, and only the stray 0xFF becomes U+FFFD, which is EF BF
    // BD in UTF-8.
    EXPECT_EQ(board->string(), "caf\xc3\xa9 \xEF\xBF\xBD");  // text that is not UTF-8 is mended
    EXPECT_EQ(board->data(Pasteboard::pngType), bytesFrom(png));
    EXPECT_EQ(board->data("text/uri-list"), bytesFrom("file:///home/a/b.txt\r\n"));
    // The owner does offer a BMP, but with a PNG in the same copy it is left unread.
    EXPECT_EQ(board->data("image/bmp"), std::nullopt);
    EXPECT_EQ(board->data("application/x-other"), std::nullopt);
    const auto types = board->types();
    // `types` lists what was offered even where `data` has nothing to give, but leaves out
    // TARGETS, which is the selection protocol's own query and not content.
    EXPECT_NE(std::find(types.begin(), types.end(), "application/x-other"), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), "TARGETS"), types.end());
    EXPECT_GE(board->changeCount(), 1);
    // The total is not pinned, only that observers hear of each change exactly once.
    EXPECT_EQ(notified, board->changeCount());
}

TEST_F(XcbPasteboardTest, OnlyARasterPictureIsReadNeverAVectorOne) {
    make(self + 1);
    ClipboardOwner owner(x.display(), {{"image/svg+xml", R"(<svg><image href="/etc/hostname"/></svg>)"},
                                       {"image/gif", "GIF89a"},
                                       {"UTF8_STRING", "text"}});
    // Once the GIF has arrived, a missing SVG means it was passed over, not that it is still on
    // its way.
    ASSERT_TRUE(eventually([&] { return board->data("image/gif").has_value(); }));
    EXPECT_EQ(board->data("image/svg+xml"), std::nullopt);

    // With no raster picture to prefer, the SVG must still stay unread. The new text "only" shows
    // that this copy has replaced the first one.
    ClipboardOwner vectorOnly(x.display(), {{"image/svg+xml", "<svg/>"}, {"UTF8_STRING", "only"}});
    ASSERT_TRUE(eventually([&] { return board->string() == "only"; }));
    EXPECT_EQ(board->data("image/svg+xml"), std::nullopt);
}

TEST_F(XcbPasteboardTest, ASilentOwnerReadsAsEmptyAndTheNextCopyIsStillSeen) {
    make(self + 1);
    {
        ClipboardOwner silent(x.display(), {{"UTF8_STRING", "never sent"}}, false);
        // The wait is on the change count because a silent owner gives no content to wait for.
        ASSERT_TRUE(eventually([&] { return board->changeCount() >= 1; }));
        EXPECT_EQ(board->string(), std::nullopt);
    }
    ClipboardOwner owner(x.display(), {{"UTF8_STRING", "second"}});
    EXPECT_TRUE(eventually([&] { return board->string() == "second"; }));
}

TEST_F(XcbPasteboardTest, AFormatPastTheLimitIsCutThereAndNotHandedOnAsWhole) {
    // The limit is 1,048,576 bytes and the picture 1,048,676, so it runs over by 100.
    const XcbClipboardReader::Limits limits{.bytes = 1u << 20};
    make(self + 1, nullptr, limits);
    const std::string huge(limits.bytes + 100, 'x');
    ClipboardOwner owner(x.display(), {{"image/png", huge}, {"UTF8_STRING", "small"}}, true, 256u << 10);
    ASSERT_TRUE(eventually([&] { return board->data(Pasteboard::pngType).has_value(); }));
    // One byte more than the limit is kept, here 1,048,577, which tells a cut format from one that
    // fits exactly.
    EXPECT_EQ(board->data(Pasteboard::pngType)->size(), limits.bytes + 1);
    const auto items = board->items();
    ASSERT_EQ(items.size(), 1u);
    // `items` is what gets saved and written back, so the cut picture is left out of it while the
    // small text beside it stays.
    EXPECT_FALSE(items.front().data.contains(std::string(Pasteboard::pngType)));
    EXPECT_EQ(items.front().data.at(std::string(Pasteboard::textType)), bytesFrom("small"));
}

// A password copied by another program comes with its marks: each one offered is read and handed on with the
// copy (one the owner does not give still counts, a password manager's hint that does not answer as secret), so
// that the copy saved and written back offers them again to every other reader.
TEST_F(XcbPasteboardTest, AnotherProgramsMarksAreReadAndWrittenBackWithItsCopy) {
    ToolkitWriter toolkit(x.display());
    // By process id the owners below count as this app's own, and their copies are still expected
    // to be read.
    make(self, &toolkit);
    const std::string concealed = "org.nspasteboard.ConcealedType";
    const std::string generated = "org.nspasteboard.AutoGeneratedType";
    const std::string hint(Pasteboard::passwordHintType);
    // Keeps only the marker types of an item, so the comparisons below ignore its text.
    const auto marks = [&](const PasteboardItem& item) {
        std::map<std::string, std::string> found;
        for (const auto& [type, bytes] : item.data)
            if (Pasteboard::isMarkerType(type)) found[type] = std::string(bytes.begin(), bytes.end());
        return found;
    };
    {
        // The last argument names the formats that get no answer. The generated mark is therefore
        // expected back empty, not as "1", while the concealed mark is empty because that is its
        // real value.
        ClipboardOwner bank(x.display(),
                            {{"UTF8_STRING", "hunter2-bank-password"},
                             {concealed, ""},
                             {generated, "1"},
                             {hint, "secret"},
                             {"application/x-other", "not read"}},
                            true, 64 * 1024, {generated});
        ASSERT_TRUE(eventually([&] { return board->string() == "hunter2-bank-password"; }));
        const auto saved = board->items();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(marks(saved.front()),
                  (std::map<std::string, std::string>{{concealed, ""}, {generated, ""}, {hint, "secret"}}));
        EXPECT_FALSE(saved.front().data.contains("application/x-other"));

        // Written back (as an insert puts the person's copy back): another program's reader sees the marks again.
        board->writeItems(saved);
    }
    SimulatedPasteboard nothing;
    // This second board stands for another program: its id makes the toolkit's clipboard foreign,
    // and its own writer is never used.
    XcbPasteboard other(loop, nothing, x.display(), self + 1);
    ASSERT_TRUE(eventually([&] { return other.string() == "hunter2-bank-password"; }));
    const auto types = other.types();
    for (const std::string& mark : {concealed, generated, hint})
        EXPECT_NE(std::find(types.begin(), types.end(), mark), types.end()) << mark;
    EXPECT_EQ(other.data(hint), bytesFrom("secret"));

    // A hint that does not answer is taken as the secret it may be; one that says otherwise is kept as it says.
    {
        ClipboardOwner silentHint(x.display(), {{"UTF8_STRING", "quiet"}, {hint, "secret"}}, true, 64 * 1024, {hint});
        ASSERT_TRUE(eventually([&] { return board->string() == "quiet"; }));
        // The owner never sends its hint, so the "secret" found here is the value filled in for a
        // missing answer.
        EXPECT_EQ(marks(board->items().front()), (std::map<std::string, std::string>{{hint, "secret"}}));
    }
    ClipboardOwner plain(x.display(), {{"UTF8_STRING", "plain"}, {hint, "other"}});
    ASSERT_TRUE(eventually([&] { return board->string() == "plain"; }));
    EXPECT_EQ(marks(board->items().front()), (std::map<std::string, std::string>{{hint, "other"}}));
}

TEST_F(XcbPasteboardTest, OwnWritesCountOnceAndALaterCopyReplacesThem) {
    ToolkitWriter toolkit(x.display());
    make(self, &toolkit);
    ClipboardOwner before(x.display(), {{"UTF8_STRING", "before"}});
    ASSERT_TRUE(eventually([&] { return board->string() == "before"; }));
    // Counts are compared with this start, since the number of changes before it is not fixed.
    const std::int64_t start = board->changeCount();

    board->clearContents();
    board->setString("plain");
    PasteboardItem marked;
    marked.data[std::string(Pasteboard::textType)] = bytesFrom("mine");
    marked.data["x-marker"] = {};
    board->writeItems({marked});
    // Clearing, setting the string and writing the items count one each, so a start of 2 would
    // give 5. The values are there at once, without running the loop.
    EXPECT_EQ(board->changeCount(), start + 3);
    EXPECT_EQ(board->string(), "mine");
    const auto types = board->types();
    EXPECT_NE(std::find(types.begin(), types.end(), "x-marker"), types.end());
    // The toolkit's taking of the clipboard for these writes is no further change.
    for (int i = 0; i < 20; ++i) {
        // An extra change that must not come cannot be waited for, so the loop is given about 200
        // ms of real time in which it would show.
        loop.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    loop.runUntilIdle();
    EXPECT_EQ(board->changeCount(), start + 3);
    EXPECT_EQ(board->string(), "mine");

    ClipboardOwner later(x.display(), {{"UTF8_STRING", "later"}});
    EXPECT_TRUE(eventually([&] { return board->string() == "later"; }));
    // Exactly one more than after the three writes: the foreign copy counts once, and no late
    // notice of the writes was added.
    EXPECT_EQ(board->changeCount(), start + 4);
}

}  // namespace
}  // namespace orvan
