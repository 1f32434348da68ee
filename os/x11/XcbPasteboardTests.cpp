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

namespace orvan {
namespace {

// A program that owns the CLIPBOARD and serves its formats: whole, or in pieces (INCR) above `pieceBytes`;
// one that does not answer leaves every request unanswered.
class ClipboardOwner {
public:
    ClipboardOwner(const std::string& display, std::map<std::string, std::string> formats, bool answers = true,
                   std::size_t pieceBytes = 64 * 1024)
        : c_(connectDisplay(display)), answers_(answers), pieceBytes_(pieceBytes) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        targets_ = internAtom(c_, "TARGETS");
        incr_ = internAtom(c_, "INCR");
        clipboard_ = internAtom(c_, "CLIPBOARD");
        for (auto& [name, bytes] : formats) formats_[internAtom(c_, name.c_str())] = std::move(bytes);
        xcb_set_selection_owner(c_, window_, clipboard_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        thread_ = std::thread([this] { serve(); });
    }
    ~ClipboardOwner() {
        ::shutdown(xcb_get_file_descriptor(c_), SHUT_RDWR);
        thread_.join();
        xcb_disconnect(c_);
    }

private:
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        std::string bytes;
        std::size_t sent = 0;
    };

    void reply(const xcb_selection_request_event_t& request) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        if (request.target == targets_) {
            std::vector<xcb_atom_t> atoms{targets_};
            for (const auto& [atom, bytes] : formats_) atoms.push_back(atom);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(atoms.size()), atoms.data());
        } else if (auto it = formats_.find(request.target); it != formats_.end()) {
            if (it->second.size() > pieceBytes_) {
                const std::uint32_t size = static_cast<std::uint32_t>(it->second.size());
                const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &mask);
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, incr_, 32, 1,
                                    &size);
                transfer_ = Transfer{request.requestor, request.property, request.target, it->second};
            } else {
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, request.target, 8,
                                    static_cast<std::uint32_t>(it->second.size()), it->second.data());
            }
        } else {
            notify.property = XCB_NONE;
        }
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(c_);
    }

    // The requestor deleted the property: the next piece (an empty one ends the transfer).
    void nextPiece() {
        Transfer& t = *transfer_;
        const std::size_t take = std::min(pieceBytes_, t.bytes.size() - t.sent);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, t.requestor, t.property, t.type, 8,
                            static_cast<std::uint32_t>(take), t.bytes.data() + t.sent);
        xcb_flush(c_);
        if (take == 0) transfer_.reset();
        else t.sent += take;
    }

    void serve() {
        while (xcb_generic_event_t* event = xcb_wait_for_event(c_)) {
            const auto type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST && answers_) {
                reply(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
            } else if (type == XCB_PROPERTY_NOTIFY && transfer_) {
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (p->window == transfer_->requestor && p->atom == transfer_->property &&
                    p->state == XCB_PROPERTY_DELETE) {
                    nextPiece();
                }
            }
            std::free(event);
        }
    }

    xcb_connection_t* c_;
    bool answers_;
    std::size_t pieceBytes_;
    xcb_window_t window_ = 0;
    xcb_atom_t targets_ = 0, incr_ = 0, clipboard_ = 0;
    std::map<xcb_atom_t, std::string> formats_;
    std::optional<Transfer> transfer_;
    std::thread thread_;
};

Bytes bytesFrom(std::string_view text) { return Bytes(text.begin(), text.end()); }

class XcbPasteboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(x.display().empty());
    }

    // Owners in this test run in this process: `ownProcess` tells whether the pasteboard takes them as its own.
    void make(std::int32_t ownProcess, Pasteboard* writeThrough = nullptr, XcbClipboardReader::Limits limits = {}) {
        board = std::make_unique<XcbPasteboard>(loop, writeThrough != nullptr ? *writeThrough : writer, x.display(),
                                                ownProcess, limits);
        changes = board->observeChanges([this] { ++notified; });
    }

    // Runs the loop until the X server's answers have come in (real I/O, so with a generous limit).
    bool eventually(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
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
    make(self + 1);
    std::string png(300 * 1024, '\0');
    for (std::size_t i = 0; i < png.size(); ++i) png[i] = static_cast<char>(i * 7);
    ClipboardOwner owner(x.display(), {{"UTF8_STRING", "caf\xc3\xa9 \xff"},
                                       {"image/png", png},
                                       {"image/bmp", "not read: the PNG serves"},
                                       {"text/uri-list", "file:///home/a/b.txt\r\n"},
                                       {"application/x-other", "offered, not read"}});
    ASSERT_TRUE(eventually([&] { return board->data(Pasteboard::pngType).has_value(); }));
    EXPECT_EQ(board->string(), "caf\xc3\xa9 \xEF\xBF\xBD");  // text that is not UTF-8 is mended
    EXPECT_EQ(board->data(Pasteboard::pngType), bytesFrom(png));
    EXPECT_EQ(board->data("text/uri-list"), bytesFrom("file:///home/a/b.txt\r\n"));
    EXPECT_EQ(board->data("image/bmp"), std::nullopt);
    EXPECT_EQ(board->data("application/x-other"), std::nullopt);
    const auto types = board->types();
    EXPECT_NE(std::find(types.begin(), types.end(), "application/x-other"), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), "TARGETS"), types.end());
    EXPECT_GE(board->changeCount(), 1);
    EXPECT_EQ(notified, board->changeCount());
}

TEST_F(XcbPasteboardTest, OnlyARasterPictureIsReadNeverAVectorOne) {
    make(self + 1);
    ClipboardOwner owner(x.display(), {{"image/svg+xml", R"(<svg><image href="/etc/hostname"/></svg>)"},
                                       {"image/gif", "GIF89a"},
                                       {"UTF8_STRING", "text"}});
    ASSERT_TRUE(eventually([&] { return board->data("image/gif").has_value(); }));
    EXPECT_EQ(board->data("image/svg+xml"), std::nullopt);

    ClipboardOwner vectorOnly(x.display(), {{"image/svg+xml", "<svg/>"}, {"UTF8_STRING", "only"}});
    ASSERT_TRUE(eventually([&] { return board->string() == "only"; }));
    EXPECT_EQ(board->data("image/svg+xml"), std::nullopt);
}

TEST_F(XcbPasteboardTest, ASilentOwnerReadsAsEmptyAndTheNextCopyIsStillSeen) {
    make(self + 1);
    {
        ClipboardOwner silent(x.display(), {{"UTF8_STRING", "never sent"}}, false);
        ASSERT_TRUE(eventually([&] { return board->changeCount() >= 1; }));
        EXPECT_EQ(board->string(), std::nullopt);
    }
    ClipboardOwner owner(x.display(), {{"UTF8_STRING", "second"}});
    EXPECT_TRUE(eventually([&] { return board->string() == "second"; }));
}

TEST_F(XcbPasteboardTest, AFormatPastTheLimitIsCutThereAndNotHandedOnAsWhole) {
    const XcbClipboardReader::Limits limits{.bytes = 1u << 20};
    make(self + 1, nullptr, limits);
    const std::string huge(limits.bytes + 100, 'x');
    ClipboardOwner owner(x.display(), {{"image/png", huge}, {"UTF8_STRING", "small"}}, true, 256u << 10);
    ASSERT_TRUE(eventually([&] { return board->data(Pasteboard::pngType).has_value(); }));
    EXPECT_EQ(board->data(Pasteboard::pngType)->size(), limits.bytes + 1);
    const auto items = board->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items.front().data.contains(std::string(Pasteboard::pngType)));
    EXPECT_EQ(items.front().data.at(std::string(Pasteboard::textType)), bytesFrom("small"));
}

// Plays the toolkit's clipboard: each write takes the X clipboard with its items, as Qt does before it returns.
class ToolkitWriter final : public Pasteboard {
public:
    explicit ToolkitWriter(std::string display) : display_(std::move(display)) {}
    std::int64_t changeCount() const override { return 0; }
    std::vector<std::string> types() override { return {}; }
    std::vector<PasteboardItem> items() override { return {}; }
    std::optional<Bytes> data(std::string_view) override { return std::nullopt; }
    void clearContents() override { owner_.reset(); }
    void writeItems(std::vector<PasteboardItem> items) override {
        std::map<std::string, std::string> formats;
        for (const auto& [type, bytes] : items.front().data) {
            formats[type == Pasteboard::textType ? "UTF8_STRING" : type] = std::string(bytes.begin(), bytes.end());
        }
        owner_.reset();
        owner_ = std::make_unique<ClipboardOwner>(display_, std::move(formats));
    }

private:
    std::string display_;
    std::unique_ptr<ClipboardOwner> owner_;
};

TEST_F(XcbPasteboardTest, OwnWritesCountOnceAndALaterCopyReplacesThem) {
    ToolkitWriter toolkit(x.display());
    make(self, &toolkit);
    ClipboardOwner before(x.display(), {{"UTF8_STRING", "before"}});
    ASSERT_TRUE(eventually([&] { return board->string() == "before"; }));
    const std::int64_t start = board->changeCount();

    board->clearContents();
    board->setString("plain");
    PasteboardItem marked;
    marked.data[std::string(Pasteboard::textType)] = bytesFrom("mine");
    marked.data["x-marker"] = {};
    board->writeItems({marked});
    EXPECT_EQ(board->changeCount(), start + 3);
    EXPECT_EQ(board->string(), "mine");
    const auto types = board->types();
    EXPECT_NE(std::find(types.begin(), types.end(), "x-marker"), types.end());
    // The toolkit's taking of the clipboard for these writes is no further change.
    for (int i = 0; i < 20; ++i) {
        loop.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    loop.runUntilIdle();
    EXPECT_EQ(board->changeCount(), start + 3);
    EXPECT_EQ(board->string(), "mine");

    ClipboardOwner later(x.display(), {{"UTF8_STRING", "later"}});
    EXPECT_TRUE(eventually([&] { return board->string() == "later"; }));
    EXPECT_EQ(board->changeCount(), start + 4);
}

}  // namespace
}  // namespace orvan
