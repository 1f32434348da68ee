#include "os/x11/XcbPrimarySelection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "os/x11/XcbAtoms.h"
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

}  // namespace
}  // namespace orvan
