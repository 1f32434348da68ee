/*
 * Runs XcbEventReader against a private X server and checks which events reach a handler, in what
 * order and on which thread. Mostly a second client changes a property of the root window, the
 * reader's thread records the event in a Seen, and the test thread waits there for the atom it
 * expects. Round trips to the server (sync, atom) fix the order between connections, so the tests
 * rest on replies rather than on sleeps. The connection-sharing tests compare connection pointers,
 * thread ids and the server's own count of clients.
 */
#include "os/x11/XcbEventReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <xcb/res.h>

#include "os/log/LogCapture.h"
#include "tests/support/PrivateXServer.h"

namespace orvan {
namespace {

// Something seen on another thread, waited for with a generous limit.
template <class T>
struct Seen {
    // Guards items, which the reader's thread appends to while the test thread looks at them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<T> items;

    void add(T item) {
        std::lock_guard lock(mutex);
        items.push_back(std::move(item));
        changed.notify_all();
    }
    // The predicate sees everything collected so far, so an item added before the wait began
    // counts too. It runs with the mutex held and so must not call add. False means ten seconds
    // passed without a match.
    bool waitFor(const std::function<bool(const std::vector<T>&)>& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return done(items); });
    }
};

// The server handles one connection's requests in order, so once this reply is here every earlier
// request on the connection has been carried out. Events the server sent ahead of the reply have
// then been read into xcb's queue as well.
void sync(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // The 0 asks the server to create the atom if the name is new. Every client gets the same
    // number for a name, so a test can compare an atom it interned with one in an event another
    // client caused.
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply != nullptr ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return a;
}

// Another client sets a property of the root window and waits until the server has handled it.
void touchRootProperty(const std::string& display, const char* name) {
    xcb_connection_t* other = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const std::uint32_t value = 1;
    // The server reports a replaced property even when the value is the same, so touching one name
    // twice gives two events.
    xcb_change_property(other, XCB_PROP_MODE_REPLACE, root, atom(other, name), XCB_ATOM_CARDINAL, 32, 1, &value);
    // Requests wait in xcb's buffer, so disconnecting without this round trip could drop the
    // change.
    sync(other);
    xcb_disconnect(other);
}

class XcbEventReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a fatal failure here keeps the test body from running, so the bodies can take
        // a running server for granted.
        if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    }
    std::unique_ptr<XcbEventReader> connectWatchingRoot() {
        auto reader = XcbEventReader::connect(x.display(), log::category("tests"), "the tests");
        if (reader == nullptr) return nullptr;
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(reader->connection(), reader->root(), XCB_CW_EVENT_MASK, &mask);
        // The event mask must be in force before another client touches the root: the server keeps
        // no order between connections, and a change handled before the mask is set is never
        // reported.
        sync(reader->connection());
        return reader;
    }
    // GoogleTest builds a new fixture for each test, so each has its own server and may stop it
    // without disturbing the others.
    testing::PrivateXServer x;
};

std::function<bool(const std::vector<xcb_atom_t>&)> has(xcb_atom_t wanted) {
    return [wanted](const std::vector<xcb_atom_t>& atoms) {
        return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
    };
}

TEST_F(XcbEventReaderTest, HandsEachEventToTheHandlerOnItsThreadUntilStopped) {
    Seen<xcb_atom_t> seen;
    auto reader = connectWatchingRoot();
    ASSERT_NE(reader, nullptr);
    const xcb_atom_t first = atom(reader->connection(), "ORVAN_FIRST");
    const xcb_atom_t second = atom(reader->connection(), "ORVAN_SECOND");
    const auto testThread = std::this_thread::get_id();
    std::atomic<bool> onOtherThread = true;
    reader->start([&](const xcb_generic_event_t& event) {
        if (std::this_thread::get_id() == testThread) onOtherThread = false;
        // The top bit of response_type marks an event sent by a client with SendEvent. Masking it
        // off leaves the type: 28 and 156 (28 + 128) both read as PropertyNotify.
        if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            seen.add(reinterpret_cast<const xcb_property_notify_event_t&>(event).atom);
        }
    });
    touchRootProperty(x.display(), "ORVAN_FIRST");
    touchRootProperty(x.display(), "ORVAN_SECOND");
    ASSERT_TRUE(seen.waitFor([&](const auto& atoms) { return has(first)(atoms) && has(second)(atoms); }));
    EXPECT_TRUE(onOtherThread);

    reader->stop();
    reader->stop();
    // With the reader stopped no handler is running, so the size is read without the lock.
    const std::size_t before = seen.items.size();
    touchRootProperty(x.display(), "ORVAN_FIRST");
    // This round trip brings the new event as far as xcb's queue, so the unchanged size below
    // means it arrived and was not handed on.
    sync(reader->connection());
    EXPECT_EQ(seen.items.size(), before);
}

// Another client's messages, to the root window or to a window of the reader's own connection, are events
// like any other: only the reader's own wake-up ends it.
TEST_F(XcbEventReaderTest, AClientMessageThatIsNotItsWakeUpDoesNotStopIt) {
    // Declared before the reader and so destroyed after it: the handler writes here until the
    // reader's destructor has stopped it.
    Seen<std::string> seen;
    auto reader = connectWatchingRoot();
    ASSERT_NE(reader, nullptr);
    xcb_connection_t* own = reader->connection();
    const xcb_window_t mine = xcb_generate_id(own);
    xcb_create_window(own, XCB_COPY_FROM_PARENT, mine, reader->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // Waiting for this reply also ensures that the server has created the window above before the
    // other client sends a message to it.
    const xcb_atom_t after = atom(own, "ORVAN_AFTER_MESSAGES");
    reader->start([&](const xcb_generic_event_t& event) {
        const auto type = event.response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            seen.add("message to " + std::to_string(reinterpret_cast<const xcb_client_message_event_t&>(event).window));
        } else if (type == XCB_PROPERTY_NOTIFY) {
            seen.add("property " + std::to_string(reinterpret_cast<const xcb_property_notify_event_t&>(event).atom));
        }
    });

    xcb_connection_t* other = xcb_connect(x.display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const auto message = [&](xcb_window_t window, std::uint32_t mask) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(other, "ORVAN_SOMEONE_ELSES_MESSAGE");
        xcb_send_event(other, 0, window, mask, reinterpret_cast<const char*>(&event));
    };
    message(reader->root(), XCB_EVENT_MASK_PROPERTY_CHANGE);  // to every client watching the root's properties
    message(mine, XCB_EVENT_MASK_NO_EVENT);                   // to the client that made the window
    // Both messages are handled before the property change below, which comes from yet another
    // connection. That makes the property event an end marker: once it is seen, the messages have
    // had their turn.
    sync(other);
    xcb_disconnect(other);
    touchRootProperty(x.display(), "ORVAN_AFTER_MESSAGES");

    const std::string last = "property " + std::to_string(after);
    ASSERT_TRUE(
        seen.waitFor([&](const auto& items) { return std::find(items.begin(), items.end(), last) != items.end(); }));
    const std::vector<std::string> expected = {"message to " + std::to_string(reader->root()),
                                               "message to " + std::to_string(mine), last};
    // The reader is still running, so the list needs the lock. The lock is released before the
    // reader is destroyed, which leaves a handler in progress free to finish.
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.items, expected);
}

// Replies read on the owner's thread before the reader starts can leave events queued inside xcb, where
// waiting on the socket alone would not see them.
TEST_F(XcbEventReaderTest, HandlesEventsQueuedInsideXcbBeforeItStarted) {
    Seen<xcb_atom_t> seen;
    auto reader = connectWatchingRoot();
    ASSERT_NE(reader, nullptr);
    const xcb_atom_t queued = atom(reader->connection(), "ORVAN_QUEUED");
    touchRootProperty(x.display(), "ORVAN_QUEUED");
    sync(reader->connection());  // reads the property event off the socket into xcb's queue

    reader->start([&](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            seen.add(reinterpret_cast<const xcb_property_notify_event_t&>(event).atom);
        }
    });
    // Nothing touches the root after start, so only the event already queued can satisfy this
    // wait.
    EXPECT_TRUE(seen.waitFor(has(queued)));
}

TEST_F(XcbEventReaderTest, LogsWhenTheServerGoesAway) {
    // Waits for the reader's log line rather than polling the capture.
    struct Sink : LogSink {
        Seen<std::string> lines;
        void write(const LogRecord& record) override { lines.add(record.message); }
    };
    auto sink = std::make_shared<Sink>();
    auto reader = connectWatchingRoot();
    ASSERT_NE(reader, nullptr);
    reader->start([](const xcb_generic_event_t&) {});
    auto previous = setLogSink(sink);
    x.stop();
    // Kept in a variable rather than asserted here, so that the previous sink is put back even
    // when the line never comes.
    const bool logged = sink->lines.waitFor([](const std::vector<std::string>& lines) {
        return std::find(lines.begin(), lines.end(), "the X server connection for the tests closed") != lines.end();
    });
    // The reader goes before the sink is restored, so its thread is finished by the time the log
    // changes hands.
    reader.reset();
    setLogSink(previous);
    EXPECT_TRUE(logged);
}

// Shared readers of one display are one connection and one thread: each started reader sees every event,
// one that starts late gets what came before first, and one that stops leaves the others running.
TEST_F(XcbEventReaderTest, SharedReadersShareOneConnectionAndThread) {
    const auto watchRoot = [](XcbEventReader& reader) {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(reader.connection(), reader.root(), XCB_CW_EVENT_MASK, &mask);
        sync(reader.connection());
    };
    auto first = XcbEventReader::connectShared(x.display(), log::category("tests"), "the first");
    auto second = XcbEventReader::connectShared(x.display(), log::category("tests"), "the second");
    auto own = XcbEventReader::connect(x.display(), log::category("tests"), "its own");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(first->connection(), second->connection());
    EXPECT_NE(first->connection(), own->connection());
    // The event mask belongs to the connection, so setting it through the first reader also brings
    // the events to the second.
    watchRoot(*first);

    struct Seen2 {
        Seen<xcb_atom_t> atoms;
        std::mutex mutex;
        std::thread::id thread;
    } a, b;
    const auto watcher = [](Seen2& seen) {
        return [&seen](const xcb_generic_event_t& event) {
            {
                // The thread id is stored before the atom is added, so whoever has waited for an
                // atom finds the id set.
                std::lock_guard lock(seen.mutex);
                seen.thread = std::this_thread::get_id();
            }
            if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                seen.atoms.add(reinterpret_cast<const xcb_property_notify_event_t&>(event).atom);
            }
        };
    };
    const xcb_atom_t early = atom(first->connection(), "ORVAN_EARLY");
    const xcb_atom_t late = atom(first->connection(), "ORVAN_LATE");
    const xcb_atom_t after = atom(first->connection(), "ORVAN_AFTER_STOP");
    first->start(watcher(a));
    touchRootProperty(x.display(), "ORVAN_EARLY");
    ASSERT_TRUE(a.atoms.waitFor(has(early)));

    // The second starts after the event was read for the first: it still gets it, before what comes next.
    second->start(watcher(b));
    touchRootProperty(x.display(), "ORVAN_LATE");
    ASSERT_TRUE(b.atoms.waitFor([&](const auto& atoms) { return has(late)(atoms); }));
    {
        std::lock_guard lock(b.atoms.mutex);
        // Comparing the whole list shows that the early event came first and that neither event
        // was delivered twice.
        const std::vector<xcb_atom_t> expected = {early, late};
        EXPECT_EQ(b.atoms.items, expected);
    }
    ASSERT_TRUE(a.atoms.waitFor(has(late)));
    {
        std::scoped_lock lock(a.mutex, b.mutex);
        EXPECT_EQ(a.thread, b.thread);
    }

    // Stopped and gone, the first leaves the connection to the second.
    first.reset();
    touchRootProperty(x.display(), "ORVAN_AFTER_STOP");
    EXPECT_TRUE(b.atoms.waitFor(has(after)));
    // The second reader has handled the event by now, so its absence here is not a matter of
    // timing.
    std::lock_guard lock(a.atoms.mutex);
    EXPECT_FALSE(has(after)(a.atoms.items));
}

// With its last reader gone the shared connection closes; the next shared reader makes a new one.
TEST_F(XcbEventReaderTest, TheSharedConnectionEndsWithItsLastReader) {
    // Connected before the first count, so the observer is included in all the counts and cancels
    // out.
    xcb_connection_t* observer = xcb_connect(x.display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(observer), 0);
    const auto clients = [observer] {
        auto* reply = xcb_res_query_clients_reply(observer, xcb_res_query_clients(observer), nullptr);
        // Without a reply the count is -1, which matches no real number of clients.
        const int count = reply != nullptr ? static_cast<int>(reply->num_clients) : -1;
        std::free(reply);
        return count;
    };
    // The server learns of a closed connection when it next reads the socket.
    const auto settlesAt = [&](int wanted) {
        // Sleeps for at most 500 times 10 ms, five seconds in all, then counts once more for the
        // result.
        for (int i = 0; i < 500 && clients() != wanted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return clients() == wanted;
    };
    const int before = clients();
    auto one = XcbEventReader::connectShared(x.display(), log::category("tests"), "one");
    auto two = XcbEventReader::connectShared(x.display(), log::category("tests"), "two");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    one->start([](const xcb_generic_event_t&) {});
    two->start([](const xcb_generic_event_t&) {});
    // Connecting waits for the server's answer, so a new client shows at once; only a closed one
    // needs settlesAt. With 1 client before, the counts run 2, 2, 1, 2.
    EXPECT_EQ(clients(), before + 1);
    one.reset();
    EXPECT_EQ(clients(), before + 1);
    two.reset();
    EXPECT_TRUE(settlesAt(before));
    auto again = XcbEventReader::connectShared(x.display(), log::category("tests"), "again");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(clients(), before + 1);
    again.reset();
    xcb_disconnect(observer);
}

// Uses no fixture, as it needs no X server, and so runs where Xvfb is not installed.
TEST(XcbEventReader, ConnectingWithoutAServerFails) {
    EXPECT_EQ(XcbEventReader::connect(std::string("/nonexistent/orvan-x11-socket:0"), log::category("tests"), "t"),
              nullptr);
}

}  // namespace
}  // namespace orvan
