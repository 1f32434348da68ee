#include "os/x11/XcbPrimarySelection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "os/x11/XcbAtoms.h"
#include "os/x11/XcbClipboardReader.h"
#include "os/x11/XcbSelectionOwners.h"
#include "tests/support/PrivateXServer.h"

namespace orvan {
namespace {

// Another app that owns the primary selection and answers requests for it as UTF-8 text (or stays silent).
class SelectionOwner {
public:
    SelectionOwner(const std::string& display, std::string text, bool answers)
        : connection_(xcb_connect(display.c_str(), nullptr)), text_(std::move(text)), answers_(answers) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        utf8_ = internAtom(connection_, "UTF8_STRING");
        xcb_set_selection_owner(connection_, window_, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        thread_ = std::thread([this] { serve(); });
    }
    ~SelectionOwner() {
        xcb_destroy_window(connection_, window_);  // wakes nothing by itself: disconnecting ends the wait
        xcb_flush(connection_);
        ::shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);
        thread_.join();
        xcb_disconnect(connection_);
    }

private:
    void serve() {
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST && answers_) {
                const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
                xcb_selection_notify_event_t notify{};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.time = request->time;
                notify.requestor = request->requestor;
                notify.selection = request->selection;
                notify.target = request->target;
                notify.property = XCB_NONE;
                if (request->target == utf8_) {
                    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                        utf8_, 8, static_cast<std::uint32_t>(text_.size()), text_.data());
                    notify.property = request->property;
                }
                xcb_send_event(connection_, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&notify));
                xcb_flush(connection_);
            }
            std::free(event);
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    xcb_atom_t utf8_ = XCB_ATOM_NONE;
    std::string text_;
    bool answers_;
    std::thread thread_;
};

class XcbPrimarySelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(x.display().empty());
        reader = XcbPrimarySelection::connect(x.display());
        ASSERT_NE(reader, nullptr);
    }
    testing::PrivateXServer x;
    std::unique_ptr<XcbPrimarySelection> reader;
};

TEST_F(XcbPrimarySelectionTest, ReadsTheSelectionOfTheAppThatOwnsIt) {
    EXPECT_EQ(reader->text(std::nullopt), std::nullopt);  // nobody owns it
    SelectionOwner owner(x.display(), "selected \xff words", true);
    const auto self = static_cast<std::int32_t>(::getpid());
    EXPECT_EQ(reader->ownerProcess(), self);
    EXPECT_EQ(reader->text(self), "selected \xEF\xBF\xBD words");
    // Another app's selection is not this app's.
    EXPECT_EQ(reader->text(self + 1), std::nullopt);
}

TEST_F(XcbPrimarySelectionTest, AnOwnerThatNeverAnswersReadsAsNoneWithinTheLimit) {
    SelectionOwner owner(x.display(), "never sent", false);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(reader->text(std::nullopt), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

// Counts the watch's notices, which come on its thread.
struct Notices {
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
    void add() {
        std::lock_guard lock(mutex);
        ++count;
        arrived.notify_all();
    }
    int seen() {
        std::lock_guard lock(mutex);
        return count;
    }
    // Whether the count reaches `n` (the watch's thread is waited for, not a clock).
    bool reach(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, limit, [&] { return count >= n; });
    }
};

// A watch that is starting tells of a new owner of PRIMARY and of its going. It connects on its own thread:
// owners taken before it listens go unseen, so owners are taken until it tells of one.
void expectOwnerAndItsGoingSeen(const std::string& display, Notices& notices) {
    std::vector<std::unique_ptr<SelectionOwner>> early;
    for (int i = 0; i < 50 && !notices.reach(1, std::chrono::milliseconds(100)); ++i) {
        early.push_back(std::make_unique<SelectionOwner>(display, "early", true));
    }
    ASSERT_TRUE(notices.reach(1));
    const int seen = notices.seen();
    auto owner = std::make_unique<SelectionOwner>(display, "words", true);
    EXPECT_TRUE(notices.reach(seen + 1));  // the new owner
    owner.reset();
    EXPECT_TRUE(notices.reach(seen + 2));  // its window went
}

TEST_F(XcbPrimarySelectionTest, TheOwnerWatchReportsANewOwnerAndItsGoing) {
    Notices notices;
    auto watch = XcbSelectionOwnerWatch::start(x.display(), "PRIMARY", [&] { notices.add(); });
    ASSERT_NE(watch, nullptr);
    expectOwnerAndItsGoingSeen(x.display(), notices);
    watch.reset();  // stops without waiting for another change
}

TEST_F(XcbPrimarySelectionTest, TheClipboardReaderWatchesAnotherSelectionWithoutReadingTheClipboardForIt) {
    Notices readings;
    Notices notices;
    auto clipboard = XcbClipboardReader::start(x.display(), ::getpid(), [&](ClipboardReading) { readings.add(); });
    ASSERT_NE(clipboard, nullptr);
    ASSERT_TRUE(readings.reach(1));  // the clipboard as it was when the reader started
    auto watch = clipboard->watchOwner("PRIMARY", [&] { notices.add(); });
    ASSERT_NE(watch, nullptr);
    expectOwnerAndItsGoingSeen(x.display(), notices);
    EXPECT_FALSE(readings.reach(2, std::chrono::milliseconds(100)));  // the clipboard did not change

    // Once the handle is gone nothing more is told, and a stopped reader gives no watch.
    watch.reset();
    const int seen = notices.seen();
    auto owner = std::make_unique<SelectionOwner>(x.display(), "later", true);
    EXPECT_FALSE(notices.reach(seen + 1, std::chrono::milliseconds(200)));
    const XcbClipboardReader::OwnerWatcher watcher = clipboard->ownerWatcher();
    clipboard.reset();
    EXPECT_EQ(watcher("PRIMARY", [] {}), nullptr);
}

TEST(XcbSelectionOwnerWatchTest, NoServerIsReportedAsUnavailable) {
    Notices notices;
    auto watch = XcbSelectionOwnerWatch::start(
        ":987654", "PRIMARY", [] {}, [&] { notices.add(); });
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(notices.reach(1));
}

}  // namespace
}  // namespace orvan
