#include "os/x11/X11Activation.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <tuple>

#include "tests/support/PrivateXServer.h"

namespace orvan {
namespace {

TEST(X11ActivationTest, StartupIdsGiveTheTimeOfTheAction) {
    for (const auto& [id, time] : {
             std::tuple<const char*, std::optional<std::uint32_t>>{"xdg-open-4242-host-1_TIME98765", 98765u},
             {"launcher/xdg-open/1234-0-box_TIME4294967295", 4294967295u},
             {"launcher-1234-0_TIME4294967296", std::nullopt},  // does not fit 32 bits
             {"launcher-1234-0_TIME", std::nullopt},
             {"launcher-1234-0_TIME12x", std::nullopt},
             {"no-time-here", std::nullopt},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(startupIdTime(id), time) << id;
    }
}

// The test plays the window manager: it takes the root window's redirect and reads what the app sends.
TEST(X11ActivationTest, AsksTheWindowManagerWithTheTimeOfTheAction) {
    if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    testing::PrivateXServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";

    xcb_connection_t* wm = xcb_connect(server.display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(wm), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(wm)).data->root;
    const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    ASSERT_EQ(xcb_request_check(wm, xcb_change_window_attributes_checked(wm, root, XCB_CW_EVENT_MASK, &redirect)),
              nullptr);
    const xcb_window_t window = xcb_generate_id(wm);
    xcb_create_window(wm, XCB_COPY_FROM_PARENT, window, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(wm);

    auto activation = X11Activation::connect(server.display());
    ASSERT_NE(activation, nullptr);
    const auto now = activation->serverTime();
    ASSERT_TRUE(now.has_value());

    const auto nextMessage = [wm]() -> xcb_client_message_event_t {
        while (xcb_generic_event_t* event = xcb_wait_for_event(wm)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                xcb_client_message_event_t message;
                std::memcpy(&message, event, sizeof message);
                std::free(event);
                return message;
            }
            std::free(event);
        }
        return {};
    };
    auto cookie = xcb_intern_atom(wm, 0, 18, "_NET_ACTIVE_WINDOW");
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(wm, cookie, nullptr);
    ASSERT_NE(atom, nullptr);
    const xcb_atom_t activeWindow = atom->atom;
    std::free(atom);

    activation->requestActive(window, 1234u);
    xcb_client_message_event_t message = nextMessage();
    EXPECT_EQ(message.window, window);
    EXPECT_EQ(message.type, activeWindow);
    EXPECT_EQ(message.format, 32);
    EXPECT_EQ(message.data.data32[0], 1u);  // from an application
    EXPECT_EQ(message.data.data32[1], 1234u);

    // Without a time of its own the request carries the server's time now, never an old one.
    activation->requestActive(window, std::nullopt);
    message = nextMessage();
    EXPECT_EQ(message.window, window);
    EXPECT_GE(message.data.data32[1], *now);
    EXPECT_NE(message.data.data32[1], 0u);

    activation.reset();
    xcb_disconnect(wm);
}

}  // namespace
}  // namespace orvan
