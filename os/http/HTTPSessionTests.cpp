/*
 * Drives an HTTPSession against small servers on the loopback and checks what reaches the peer,
 * what comes back and how each failure is told. The fixture starts a server with an echoing, a
 * hanging and a streaming route, and its tests run the session's tasks on a RunLoop while the
 * transfers themselves run on an engine thread. Because of those two threads, tests wait for the
 * server to have seen a request before they cancel it, and poll with a bound for effects that may
 * follow a task's end. Stream tests open the response first and then take the server's writer,
 * which decides when bytes, an end or a lost connection come. The comment filter, the stream sink
 * and the media type are tested without a server, on input fed by hand.
 */
#include "os/http/HTTP.h"
#include "os/http/HTTPStreamSink.h"

#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "os/log/LogCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/OtherUsersListener.h"
#include "tests/support/PacedBodyServer.h"
#include "tests/support/RawLoopbackServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace orvan {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the enum's own
// namespace and outside the unnamed one below. With it a failed comparison prints the kind's name.
void PrintTo(HTTPError::Kind kind, std::ostream* out) { *out << toString(kind); }

namespace {

using testing::ChunkWriter;
using testing::LoopbackRequest;
using testing::LoopbackResponse;
using testing::LoopbackServer;

// Gives the same bytes on each call for a given size, so a test can compare what it sent with what
// came back. Byte 1 is 131 and byte 251 is (32881 + 1) & 0xff = 114. Without the i / 251 term the
// pattern would repeat every 256 bytes; with it the period is 251 * 256 = 64256, so a lost or
// doubled block of 64 KiB still shows.
Bytes binaryBytes(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 251) & 0xff);
    return bytes;
}

// A file that cannot be opened reads as an empty string, so a test that expects an empty file
// would need a check of its own that the file exists.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs f and returns the kind of the HTTPError it throws. An exception of another type is not
// caught here and fails the test as it passes through.
template <class F>
HTTPError::Kind httpErrorKind(F&& f) {
    try {
        f();
    } catch (const HTTPError& error) {
        return error.kind;
    }
    // The failure is recorded before a kind is returned, so a call that throws nothing fails the
    // test even where network, the value returned below, is the kind expected.
    ADD_FAILURE() << "no HTTPError";
    return HTTPError::Kind::network;
}

// Waits (bounded) for a condition that another thread makes true.
template <class F>
bool eventually(F&& condition) {
    // Up to 2000 sleeps of at least 1 ms each: a condition that never comes true costs two seconds
    // or somewhat more and then gives false.
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more look, for a condition that came true during the last sleep.
    return condition();
}

// Members are destroyed in reverse order: the loop goes first, then the session, and the server
// last. A new member that uses the session or the server has to be declared after it.
class HTTPSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Answers with the request's own method and body. The status is 201, not the usual 200, so
        // a test that sees 201 knows that this handler answered.
        server.route("*", "/echo", [](const LoopbackRequest& request, LoopbackResponse& response) {
            response.status = 201;
            response.setHeader("Retry-After", "7");
            response.setHeader("X-Method", request.method);
            response.body = request.body;
        });
        // Takes the request and leaves it without an answer, which gives the time-out and
        // cancellation tests a transfer that stays in flight.
        server.routeHang("GET", "/hang");
        // The head goes out at once and the body stays open until a test takes the writer with
        // waitForStream and finishes or aborts it.
        server.routeStream("GET", "/events", 200, {{"Content-Type", "text/event-stream"}, {"X-Stream", "yes"}});
        server.start();
    }

    HTTPRequest request(std::string path, std::string method = "GET") {
        HTTPRequest r;
        r.method = std::move(method);
        r.url = server.url(path);
        return r;
    }

    // Blocks the test until the task is done, and the task's exception comes out here. It suits
    // requests that end by themselves; a test that has to act meanwhile spawns the task instead.
    std::pair<Bytes, HTTPResponse> fetch(HTTPRequest r) { return loop.runUntilDone(session->data(std::move(r))); }

    LoopbackServer server;
    std::unique_ptr<HTTPSession> session = std::make_unique<HTTPSession>();  // closed before the server
    RunLoop loop;
    // Runs while the fixture is constructed, when GoogleTest has already set the current test. The
    // process id and the test's name keep test processes that run side by side apart, and
    // remove_all clears what an earlier process with the same id may have left.
    std::filesystem::path folder = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("orvan-http-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        return path;
    }();

    // Runs before the members are destroyed, so the folder goes while the session still exists.
    void TearDown() override { std::filesystem::remove_all(folder); }
};

// Every request's connection to the loopback goes to this user's program only: one of another user's, listening on
// a port that was free a moment before, is sent nothing (not a request, a stream nor a sign-in's bearer token),
// whatever the request names; no request can go without the check.
TEST_F(HTTPSessionTest, ALoopbackConnectionIsUsedOnlyOnceThisUsersProgramIsFoundToHoldIt) {
    // The control: this user's own server is reached, so the refusals below cannot come from the
    // loopback being refused altogether.
    HTTPRequest own = request("/echo", "POST");
    own.body = toBytes("hi");
    EXPECT_EQ(fetch(own).first, toBytes("hi"));

    const int port = testing::OtherUsersListener::freePort();
    testing::OtherUsersListener other(port);
    // GTEST_SKIP returns from the test at this point; the check of this user's own server above
    // has run by then.
    if (!other.started()) GTEST_SKIP() << "this process may not take another user's id";
    // Gives the owner named by the refusal. If the request went through, the failure is recorded
    // and nullopt returned, which then differs from the listener's uid as well. The request is
    // taken by value, so the caller can change its own copy and use it again.
    const auto refusedOwner = [&](HTTPRequest r, bool stream) -> std::optional<uid_t> {
        try {
            if (stream) {
                loop.runUntilDone(session->stream(std::move(r)));
            } else {
                fetch(std::move(r));
            }
        } catch (const LoopbackPeerError& error) {
            EXPECT_EQ(error.port, port);
            return error.owner;
        }
        ADD_FAILURE() << "sent";
        return std::nullopt;
    };
    for (const std::string host : {"127.0.0.1", "localhost", "127.0.0.1"}) {
        HTTPRequest r;
        r.method = "POST";
        r.url = "http://" + host + ":" + std::to_string(port) + "/api/v1/session/platform-token";
        r.headers.add("Authorization", "Bearer dev_secret");
        EXPECT_EQ(refusedOwner(r, false), other.uid()) << host;
        r.method = "GET";
        r.url = "http://" + host + ":" + std::to_string(port) + "/api/v1/events";
        EXPECT_EQ(refusedOwner(r, true), other.uid()) << host;
    }
    // A session on another's engine, and one for long streams, keep the rule too.
    HTTPSession streams(*session, std::nullopt);
    HTTPRequest event;
    event.url = "http://127.0.0.1:" + std::to_string(port) + "/api/v1/events";
    event.headers.add("Authorization", "Bearer dev_secret");
    EXPECT_THROW(loop.runUntilDone(streams.stream(event)), LoopbackPeerError);
    // Only another user's program listens there: no connection is even made to it.
    EXPECT_EQ(other.accepted(), 0);
    // The token was in the headers of each of these requests, so an empty record here shows that
    // it did not leave.
    EXPECT_EQ(other.received(), "");
}

// Every address of the loopback is this computer's: another user's program listening on 127.0.0.2 is sent nothing.
TEST_F(HTTPSessionTest, AnotherUsersProgramOnAnyAddressOfTheLoopbackIsSentNothing) {
    const int port = testing::OtherUsersListener::freePort();
    testing::OtherUsersListener other(port, testing::OtherUsersListener::kNobody, "127.0.0.2");
    if (!other.started()) GTEST_SKIP() << "this process may not take another user's id";
    HTTPRequest r;
    r.method = "POST";
    r.url = "http://127.0.0.2:" + std::to_string(port) + "/api/v1/session/platform-token";
    r.headers.add("Authorization", "Bearer dev_secret");
    try {
        fetch(r);
        // Reached if the request was answered; without it a session that checks nothing would pass
        // the catch block by.
        ADD_FAILURE() << "sent";
    } catch (const LoopbackPeerError& error) {
        EXPECT_EQ(error.port, port);
        EXPECT_EQ(error.owner, other.uid());
    }
    EXPECT_EQ(other.received(), "");
}

// The environment's proxy variables, set for one test and restored after it.
struct ProxyVariables {
    // setenv changes the environment of the whole process, so an object of this type should live
    // no longer than the requests it is meant for.
    explicit ProxyVariables(const std::string& proxy) {
        for (const char* name : kNames) {
            // The value is copied into a string before setenv runs, since the pointer from getenv
            // may no longer be valid after it. A variable that is not set leaves no entry in
            // saved.
            if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
            ::setenv(name, proxy.c_str(), 1);
        }
    }
    // Each name is unset first and then the saved ones are put back, so a variable that did not
    // exist before the test does not exist after it either.
    ~ProxyVariables() {
        for (const char* name : kNames) ::unsetenv(name);
        for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
    }
    // libcurl reads http_proxy in lower case only, so its upper-case form is not among the names.
    static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
    std::vector<std::pair<std::string, std::string>> saved;
};

// Every address of the loopback goes past the proxy the environment names: 127.0.0.2 as 127.0.0.1, ::1 and
// "localhost" do (nothing listens on that port there, so the request fails, and the proxy sees none).
TEST_F(HTTPSessionTest, EveryLoopbackAddressGoesPastTheProxy) {
    // A complete 200 answer: a request that did go through the proxy would succeed, and
    // httpErrorKind would record that no error came.
    testing::RawLoopbackServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nproxy");
    const ProxyVariables variables(proxy.baseURL());
    const std::string port = std::to_string(testing::OtherUsersListener::freePort());
    for (const std::string host : {"127.0.0.2", "127.255.255.254", "127.0.0.1", "[::1]", "localhost"}) {
        HTTPRequest r;
        r.url = "http://" + host + ":" + port + "/direct";
        EXPECT_EQ(httpErrorKind([&] { fetch(r); }), HTTPError::Kind::network) << host;
    }
    EXPECT_EQ(proxy.answered(), 0u);
}

// A proxy variable that names another user's program on the loopback: every request that would go through it, remote
// HTTPS included, is refused before anything reaches it, as the proxy's refusal; the log says so once.
TEST_F(HTTPSessionTest, AProxyOfAnotherUserIsRefusedAndSaidSoOnce) {
    const int port = testing::OtherUsersListener::freePort();
    testing::OtherUsersListener other(port);
    if (!other.started()) GTEST_SKIP() << "this process may not take another user's id";
    // Capturing starts before the first request, because the one message expected below is logged
    // while the requests run.
    const ScopedLogCapture log;
    // The listener holds the proxy's port here, not the port of the hosts requested. Those lie
    // under .example, a name reserved for documentation.
    const ProxyVariables variables("http://127.0.0.1:" + std::to_string(port));
    for (const std::string url :
         {"https://orvan.example/api/v1/session", "http://orvan.example/x", "https://orvan.example/api/v1/events"}) {
        HTTPRequest r;
        r.url = url;
        r.headers.add("Authorization", "Bearer dev_secret");
        try {
            fetch(r);
            ADD_FAILURE() << url << " was sent";
        } catch (const LoopbackPeerError& error) {
            // The proxy flag tells this refusal from that of a loopback server named by the URL
            // itself; port and owner are the proxy's, not the remote host's.
            EXPECT_TRUE(error.proxy) << url;
            EXPECT_EQ(error.port, port);
            EXPECT_EQ(error.owner, other.uid());
        }
    }
    // Checks the wording on an error built by hand. The number in the expected text is fixed, so
    // it matches as long as the listener runs under uid 65534 by default.
    EXPECT_STREQ(LoopbackPeerError(port, other.uid(), true).what(),
                 ("HTTP network: nothing sent: the proxy at port " + std::to_string(port) +
                  " of the loopback is held by user 65534's program")
                     .c_str());
    // Adds one for each captured message that contains the text: the comparison with npos is a
    // bool and counts as 0 or 1.
    const auto said = [&] {
        std::size_t count = 0;
        for (const std::string& message : log->messages())
            count += message.find("a proxy run by another user on this computer was refused") != std::string::npos;
        return count;
    };
    // Three requests were refused above, but the log carries the message once.
    EXPECT_EQ(said(), 1u);
    EXPECT_EQ(other.accepted(), 0);
    EXPECT_EQ(other.received(), "");
}

// A connection to the loopback that is never accepted holds up no other request: the engine connects without waiting
// on it and looks its peer up only once it is connected. A listener of this user whose queue is full answers no
// further connection; a request to it is still on its way after another request has gone and come back.
TEST_F(HTTPSessionTest, AConnectionThatIsNeverAcceptedHoldsUpNoOtherRequest) {
    // A plain socket instead of one of the test servers, because this listener must never accept.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in the address is still 0, so the system picks a free one; getsockname below reads
    // back which.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // With a backlog of 0 Linux still queues one finished connection. The socket below takes that
    // place, and a further connection attempt then gets no answer.
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // fills the queue of one
    ASSERT_EQ(::connect(queued, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Closes both descriptors however the test ends from here on. It is declared before the
    // session and the task below and so destroyed after them, which keeps the listener in place as
    // long as the stuck request exists.
    struct Closed {
        int a, b;
        ~Closed() {
            ::close(a);
            ::close(b);
        }
    } closed{listener, queued};

    // Were it ever accepted, it would be refused as another user's; the server of the other request is this user's.
    const int serverPort = server.port();
    // The arguments are no limit for a whole transfer, the usual linger of the engine thread, and
    // a look-up made for this test that decides by the peer's port.
    HTTPSession checked(std::nullopt, HTTPSession::kDefaultEngineLinger, LoopbackPeerCheck([serverPort](int fd) {
                            sockaddr_in peer{};
                            socklen_t length = sizeof peer;
                            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length);
                            // The server's port gives this user's uid + 0, a different port gives
                            // uid + 1. The port from getpeername is in network byte order and has
                            // to be turned round before the comparison.
                            return std::optional<uid_t>(::getuid() + (ntohs(peer.sin_port) == serverPort ? 0 : 1));
                        }));
    HTTPRequest stuck;
    stuck.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/api/v1/events";
    // Far longer than the test takes, so the stuck request cannot end by its own time-out and make
    // the later checks pass for the wrong reason.
    stuck.timeoutSeconds = 600;
    const TaskHandle<std::pair<Bytes, HTTPResponse>> waiting = spawn(loop, checked.data(stuck));
    // Lets the stuck request start before the second one is made; spawn alone does not show that
    // it is on its way.
    loop.runUntilIdle();

    HTTPRequest other = request("/echo", "POST");
    other.body = toBytes("meanwhile");
    EXPECT_EQ(loop.runUntilDone(checked.data(other)).first, toBytes("meanwhile"));
    // The second request has come back by now, and the first is still waiting for its connection.
    EXPECT_FALSE(waiting.isDone());
    waiting.cancel();
    // The condition runs the loop itself, because the cancelled task needs this loop to reach its
    // end and nothing else is running it here.
    EXPECT_TRUE(eventually([&] {
        loop.runUntilIdle();
        return waiting.isDone();
    }));
    EXPECT_THROW(waiting.wait(), CancellationError);
}

// Whose program took the connection comes from the session's look-up: a connection is used only when it names
// this user; one it cannot tell is refused as another user's is, before anything is written.
TEST_F(HTTPSessionTest, ALoopbackPeerWhoseOwnerCannotBeToldIsRefused) {
    // owner is what the look-up answers, and sent is whether the request may then go out.
    struct Case {
        std::optional<uid_t> owner;
        bool sent;
    };
    for (const Case& c : {Case{std::nullopt, false}, Case{::getuid() + 1, false}, Case{::getuid(), true}}) {
        SCOPED_TRACE(c.owner ? std::to_string(*c.owner) : "not told");
        // Each case gets a session of its own with a look-up that ignores the descriptor and
        // returns the case's owner. The value is captured as a copy.
        HTTPSession told(std::nullopt, HTTPSession::kDefaultEngineLinger,
                         LoopbackPeerCheck([owner = c.owner](int) { return owner; }));
        // The server serves all cases, so its count is compared with the one taken before the
        // request, not with a fixed number.
        const std::size_t before = server.requestCount();
        HTTPRequest r = request("/echo", "POST");
        r.body = toBytes("secret");
        try {
            auto [body, response] = loop.runUntilDone(told.data(r));
            EXPECT_TRUE(c.sent);
            EXPECT_EQ(body, toBytes("secret"));
        } catch (const LoopbackPeerError& error) {
            EXPECT_FALSE(c.sent);
            EXPECT_EQ(error.port, server.port());
            EXPECT_EQ(error.owner, c.owner);
        }
        // For nullopt and for uid + 1 the count stays at before; for this user's own uid it is
        // before + 1.
        EXPECT_EQ(server.requestCount(), before + (c.sent ? 1 : 0));
        HTTPRequest feed = request("/events");
        // An accepted stream would open and stay open, so the stream is tried in the refused cases
        // alone.
        if (c.sent) continue;
        EXPECT_THROW(loop.runUntilDone(told.stream(feed)), LoopbackPeerError);
        EXPECT_EQ(server.requestCount(), before);
    }
}

TEST_F(HTTPSessionTest, SendsEveryMethodWithExactHeadersAndBinaryBody) {
    // Holds NUL bytes, a CR LF and 0xff, so code that treats the body as a C string, changes line
    // ends or expects valid text would alter it.
    const Bytes body = {0x00, 0xff, 0x0d, 0x0a, 0x00, 'x'};
    for (std::string method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        SCOPED_TRACE(method);
        auto r = request("/echo", method);
        r.headers.add("X-Custom-Name", "Value With  Spaces");
        r.headers.add("X-Dup", "a");
        r.headers.add("X-Dup", "b");
        // GET goes out without a body; r.body is then empty, and the comparisons below expect an
        // empty echo.
        if (method != "GET") r.body = body;
        auto before = server.requestCount();
        auto [received, response] = fetch(r);

        ASSERT_EQ(server.requestCount(), before + 1);
        const auto seen = server.requests().back();
        EXPECT_EQ(seen.method, method);
        // The field is looked up in another case than it was sent in, and both blanks inside the
        // value have to survive.
        EXPECT_EQ(seen.header("x-custom-name"), "Value With  Spaces");
        // The two fields of one name must arrive as two, not merged into "a, b".
        EXPECT_EQ(std::count_if(seen.headers.begin(), seen.headers.end(), [](auto& f) { return f.first == "X-Dup"; }),
                  2);
        // curl's own form content type must not be added to a body sent without one.
        EXPECT_FALSE(seen.header("Content-Type").has_value());
        EXPECT_EQ(toBytes(seen.body), r.body);

        EXPECT_EQ(response.status, 201);
        EXPECT_EQ(received, r.body);
        EXPECT_EQ(response.headers.value("retry-after"), "7");
        EXPECT_EQ(response.headers.value("RETRY-AFTER"), "7");
        EXPECT_EQ(response.headers.value("x-method"), method);
        EXPECT_EQ(response.url, server.url("/echo"));
    }
}

TEST_F(HTTPSessionTest, PostWithEmptyBodySendsZeroLength) {
    auto r = request("/echo", "POST");
    r.headers.add("Content-Type", "application/json");
    auto [received, response] = fetch(r);
    const auto seen = server.requests().back();
    // Even an empty POST states its length, so the peer need not wait or guess whether a body
    // follows.
    EXPECT_EQ(seen.header("Content-Length"), "0");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(response.status, 201);
}

TEST_F(HTTPSessionTest, NonSuccessStatusesAreNormalResults) {
    struct Case {
        int status;
        std::string body;
    };
    for (const Case& c : {Case{200, "ok"}, Case{204, ""}, Case{404, "{\"error\":{\"code\":\"nope\"}}"},
                          Case{500, "boom"}, Case{302, "moved"}}) {
        SCOPED_TRACE(c.status);
        const std::string path = "/status/" + std::to_string(c.status);
        // Each status gets the same Location field. A session that followed the redirect of the
        // 302 would end at another URL and with another status, since no route is set for
        // /elsewhere.
        server.route("GET", path, c.status, c.body, {{"Location", "/elsewhere"}});
        // A session that took 404 or 500 for an error would throw here instead of returning the
        // answer.
        auto [received, response] = fetch(request(path));
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(toString(received), c.body);
        EXPECT_EQ(response.url, server.url(path));  // redirects are never followed
    }
}

TEST_F(HTTPSessionTest, LargeBodiesRoundTrip) {
    // Above 1 MiB curl asks for "100 Continue" first.
    auto r = request("/echo", "PUT");
    // 3 * 1048576 + 17 = 3145745 bytes: well above the size at which the Expect field is sent, and
    // no multiple of a usual buffer size.
    r.body = binaryBytes(3 * 1024 * 1024 + 17);
    auto [received, response] = fetch(r);
    EXPECT_EQ(server.requests().back().header("Expect"), "100-continue");
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(received, r.body);
    // values gives each field of that name, so this also checks that there is exactly one length
    // and that none came in from the interim answer.
    EXPECT_EQ(response.headers.values("Content-Length"), std::vector<std::string>{std::to_string(r.body.size())});
}

TEST_F(HTTPSessionTest, SharedBodyPartsGoOutWholeAndServeEveryAttempt) {
    // Parts of odd sizes around curl's upload buffer, an empty one among them; one body for two sends.
    auto body = std::make_shared<const HTTPBodyParts>(
        HTTPBodyParts{{toBytes("head\r\n"), Bytes{}, binaryBytes(2 * 1024 * 1024 + 5), toBytes("\r\n--end--")}});
    // The parts have 6, 0, 2097157 and 9 bytes, 2097172 in all. The length has to be known before
    // sending, because it is expected in Content-Length below.
    const Bytes joined = body->joined();
    ASSERT_EQ(joined.size(), body->size());
    // All rounds send the same shared object. A send that consumed the parts or kept its place in
    // them would leave the next round short.
    for (std::string method : {"POST", "PUT", "POST"}) {
        SCOPED_TRACE(method);
        auto r = request("/echo", method);
        r.headers.add("Content-Type", "application/x-parts");
        // Both bodies are set on purpose: the shared one wins, and this text must not reach the
        // server.
        r.body = toBytes("ignored when a shared body is set");
        r.sharedBody = body;
        auto [received, response] = fetch(r);
        const auto seen = server.requests().back();
        EXPECT_EQ(seen.method, method);
        EXPECT_EQ(seen.header("Content-Length"), std::to_string(joined.size()));
        EXPECT_EQ(seen.header("Content-Type"), "application/x-parts");
        EXPECT_EQ(response.status, 201);
        // Compared inside EXPECT_TRUE, so a failure does not print two bodies of about 2 MiB.
        EXPECT_TRUE(received == joined);
    }
}

TEST_F(HTTPSessionTest, OnlyTheFinalHeadIsRead) {
    // The interim and the final answer come in one reply. The blanks and the tab around "spaced"
    // have to go, and the folded line "a", CR LF, "  b" becomes "a b", with one space for the line
    // break and the blanks after it.
    testing::RawLoopbackServer raw(
        "HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\n"
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Final:  spaced \t\r\nX-Folded: a\r\n  b\r\n"
        "Connection: close\r\n\r\nok");
    HTTPRequest r;
    r.url = raw.baseURL();
    auto [received, response] = fetch(r);
    EXPECT_EQ(response.status, 200);
    EXPECT_FALSE(response.headers.contains("X-Interim"));
    EXPECT_EQ(response.headers.value("x-final"), "spaced");
    EXPECT_EQ(response.headers.value("x-folded"), "a b");
    EXPECT_EQ(toString(received), "ok");
}

TEST_F(HTTPSessionTest, AnswersThatAreNotHTTP) {
    struct Case {
        std::string reply;
        HTTPError::Kind kind;
    };
    // The first two have no valid status line: one is another protocol's greeting, the other has a
    // letter in its status code. The third is proper HTTP but promises 10 bytes and closes after
    // 5, and the fourth closes without a word, so these two count as a lost connection.
    for (const Case& c : {Case{"SSH-2.0-OpenSSH\r\n\r\n", HTTPError::Kind::notHTTP},
                          Case{"HTTP/1.1 2x0 Odd\r\n\r\n", HTTPError::Kind::notHTTP},
                          Case{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", HTTPError::Kind::network},
                          Case{"", HTTPError::Kind::network}}) {
        SCOPED_TRACE(c.reply);
        testing::RawLoopbackServer raw(c.reply);
        HTTPRequest r;
        r.url = raw.baseURL();
        EXPECT_EQ(httpErrorKind([&] { fetch(r); }), c.kind);
    }
}

TEST_F(HTTPSessionTest, SequentialRequestsReuseOneConnection) {
    fetch(request("/echo"));
    fetch(request("/echo", "POST"));
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    // remotePort is the client's port as the server saw it. A new connection would normally come
    // from another port, so equal ports show that the first one was used again.
    EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
}

// Transfers one after another reuse the engine's curl handles: nothing of one request may reach the next.
TEST_F(HTTPSessionTest, NothingOfOneRequestCarriesIntoTheNext) {
    struct Step {
        const char* method;
        const char* header;  // X-Only sent with this value, or none
        std::string body;
    };
    // The order matters, as each step follows one whose settings would show. A "no body" setting
    // left over from HEAD would lose the echo of PUT, and the field and body of PUT would turn up
    // in the GET after it.
    const std::vector<Step> steps = {{"HEAD", "head", ""},
                                     {"PUT", "put", "abc"},
                                     {"GET", nullptr, ""},
                                     {"POST", nullptr, ""},
                                     {"DELETE", nullptr, "d"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.method);
        auto r = request("/echo", step.method);
        if (step.header) r.headers.add("X-Only", step.header);
        r.body = toBytes(step.body);
        auto [received, response] = fetch(r);
        const auto seen = server.requests().back();
        EXPECT_EQ(seen.method, step.method);
        // Without a header in the step the field has to be absent altogether; an empty value would
        // not do.
        EXPECT_EQ(seen.header("x-only"), step.header ? std::optional<std::string>(step.header) : std::nullopt);
        EXPECT_EQ(seen.body, step.body);
        EXPECT_EQ(response.status, 201);
        EXPECT_EQ(received, std::string_view(step.method) == "HEAD" ? Bytes() : toBytes(step.body));
    }
}

TEST_F(HTTPSessionTest, TransportFailuresAreTold) {
    auto timeout = request("/hang");
    timeout.timeoutSeconds = 0.3;
    EXPECT_EQ(httpErrorKind([&] { fetch(timeout); }), HTTPError::Kind::timedOut);

    // Started and stopped again just to obtain a port on which nothing listens any more.
    LoopbackServer closed;
    closed.start();
    // The URL is taken while the server runs, since it needs the server's port.
    const auto refusedURL = closed.url("/x");
    closed.stop();
    HTTPRequest refused;
    refused.url = refusedURL;
    EXPECT_EQ(httpErrorKind([&] { fetch(refused); }), HTTPError::Kind::network);

    // A URL with a scheme other than HTTP is told as notHTTP, although no peer has answered.
    HTTPRequest ftp;
    ftp.url = "ftp://127.0.0.1/file";
    EXPECT_EQ(httpErrorKind([&] { fetch(ftp); }), HTTPError::Kind::notHTTP);

    // Wrong twice: a space in the host and a port above 65535.
    HTTPRequest notAURL;
    notAURL.url = "http://exa mple.com:99999/";
    EXPECT_EQ(httpErrorKind([&] { fetch(notAURL); }), HTTPError::Kind::network);

    // Malformed fields are refused before anything is sent.
    auto injected = request("/echo");
    // Written out as it stands, the CR LF would end this field and begin a second one that the
    // caller never added.
    injected.headers.add("X-Evil", "a\r\nX-Other: b");
    EXPECT_EQ(httpErrorKind([&] { fetch(injected); }), HTTPError::Kind::network);
    // A space ends the method in the request line, so "GE T" would be read as method GE with
    // target T.
    auto badMethod = request("/echo", "GE T");
    EXPECT_EQ(httpErrorKind([&] { fetch(badMethod); }), HTTPError::Kind::network);
    EXPECT_EQ(server.requestCount(), 1u);  // only the hanging request arrived
}

// Body bytes as the paced server sends them.
Bytes pacedBody(std::size_t size) {
    Bytes bytes(size);
    // Uses the server's own byteAt, which gives a byte by its offset, so expected and sent bytes
    // cannot drift apart.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = testing::PacedBodyServer::byteAt(static_cast<std::int64_t>(i));
    return bytes;
}

// The first limit is the longest silence allowed, the second the time for the whole transfer. With
// nullopt as the second, the limit set for the session applies, if it has one.
HTTPRequest pacedRequest(const testing::PacedBodyServer& server, double timeoutSeconds,
                         std::optional<double> transferTimeoutSeconds = std::nullopt) {
    HTTPRequest request;
    request.url = server.baseURL();
    request.timeoutSeconds = timeoutSeconds;
    request.transferTimeoutSeconds = transferTimeoutSeconds;
    return request;
}

TEST_F(HTTPSessionTest, TimeOutIsTheLongestWaitWithoutProgress) {
    using namespace std::chrono_literals;
    // A byte every 0.1 s for 0.8 s under a 0.3 s limit: slow, but never quiet for 0.3 s.
    testing::PacedBodyServer trickle(8, 1, [](std::size_t) { return 100ms; });
    auto [body, response] = fetch(pacedRequest(trickle, 0.3));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(body, pacedBody(8));

    // Quiet for 0.5 s after the third byte: timed out.
    testing::PacedBodyServer stall(8, 1, [](std::size_t index) { return index == 3 ? 500ms : 10ms; });
    EXPECT_EQ(httpErrorKind([&] { fetch(pacedRequest(stall, 0.3)); }), HTTPError::Kind::timedOut);
}

TEST_F(HTTPSessionTest, ANamedWholeTransferLimitStillHolds) {
    using namespace std::chrono_literals;
    // 20 bytes at 50 ms each take about a second. No gap comes near the 0.3 s limit, so only the
    // limit of 0.4 s for the whole transfer can end it.
    testing::PacedBodyServer trickle(20, 1, [](std::size_t) { return 50ms; });
    EXPECT_EQ(httpErrorKind([&] { fetch(pacedRequest(trickle, 0.3, 0.4)); }), HTTPError::Kind::timedOut);

    // The same limit set for a whole session applies to its requests that name none.
    HTTPSession limited(0.4);
    EXPECT_EQ(httpErrorKind([&] { loop.runUntilDone(limited.data(pacedRequest(trickle, 0.3))); }),
              HTTPError::Kind::timedOut);
}

TEST_F(HTTPSessionTest, CancellingTheTaskStopsTheTransfer) {
    auto handle = spawn(loop, session->data(request("/hang")));
    // Cancels from another thread, because this one is busy running the loop. It waits until the
    // server has the request, so the cancellation meets a transfer that is really under way.
    std::thread canceller([&] {
        ASSERT_TRUE(server.waitForRequests(1));
        handle.cancel();
    });
    EXPECT_THROW(loop.runUntilDone(handle.value()), CancellationError);
    canceller.join();
    // The task may end before the engine thread has let go of the transfer, hence the bounded wait
    // instead of a direct comparison.
    EXPECT_TRUE(eventually([&] { return session->activeTransfers() == 0; }));

    // Already cancelled before it starts: nothing is sent.
    auto early = spawn(loop, session->data(request("/echo")));
    early.cancel();
    EXPECT_THROW(loop.runUntilDone(early.value()), CancellationError);
    // Still the hanging request alone: the echo request was cancelled before the loop had run it.
    EXPECT_EQ(server.requestCount(), 1u);
}

// ---- streams ----

// TaskHandle hands out copies of results, so a move-only StreamedResponse travels in a shared_ptr.
Task<std::shared_ptr<StreamedResponse>> openStream(HTTPSession* session, HTTPRequest request) {
    co_return std::make_shared<StreamedResponse>(co_await session->stream(std::move(request)));
}

Task<std::vector<std::string>> readStreamChunkByChunk(HTTPSession* session, LoopbackServer* server, HTTPRequest request,
                                                      HTTPResponse* head) {
    StreamedResponse streamed = co_await session->stream(std::move(request));
    *head = streamed.response;
    // Blocks the loop's thread until the server has the stream open. That is no deadlock, as the
    // engine and the server work on other threads.
    auto writer = server->waitForStream();
    std::vector<std::string> chunks;
    for (std::string text : {"data: one\n\n", "data: two\n\n"}) {
        // The second piece is written after the first has been read. A session that held the body
        // back until its end would hang here.
        writer->write(text);
        auto chunk = co_await streamed.body.next();
        chunks.push_back(chunk ? toString(*chunk) : "<end>");
    }
    writer->finish();
    // After the server has finished, next gives an empty optional, recorded as "<end>". An early
    // end would put the same mark in place of a piece and fail the comparison.
    auto end = co_await streamed.body.next();
    chunks.push_back(end ? toString(*end) : "<end>");
    co_return chunks;
}

TEST_F(HTTPSessionTest, StreamDeliversHeadThenChunksAsTheyArrive) {
    HTTPResponse head;
    auto chunks = loop.runUntilDone(readStreamChunkByChunk(session.get(), &server, request("/events"), &head));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers.value("content-type"), "text/event-stream");
    EXPECT_EQ(head.headers.value("x-stream"), "yes");
    EXPECT_EQ(chunks, (std::vector<std::string>{"data: one\n\n", "data: two\n\n", "<end>"}));
}

// Opens a stream, reads one piece and returns the kind of error that ends the body. With abort the
// server drops the connection; without it the server stays silent, and the request's time-out has
// to end the stream, so the caller must set a short one.
Task<HTTPError::Kind> streamFailure(HTTPSession* session, LoopbackServer* server, HTTPRequest request, bool abort) {
    StreamedResponse streamed = co_await session->stream(std::move(request));
    auto writer = server->waitForStream();
    writer->write("partial");
    auto first = co_await streamed.body.next();
    if (!first || toString(*first) != "partial") throw Error("first chunk missing");
    if (abort) writer->abort();
    try {
        // Reads on until next throws. A body that ends normally leaves the loop and reaches the
        // throw below.
        while (co_await streamed.body.next()) {}
    } catch (const HTTPError& error) {
        co_return error.kind;
    }
    throw Error("stream ended without error");
}

TEST_F(HTTPSessionTest, StreamEndsWithErrorOnLostConnectionAndOnIdleTimeout) {
    auto lost = request("/events");
    EXPECT_EQ(loop.runUntilDone(streamFailure(session.get(), &server, lost, true)), HTTPError::Kind::network);

    // The time-out of a stream counts from the last bytes, not from the start: a 0.3 s limit while the
    // server stays silent after the first chunk.
    auto idle = request("/events");
    idle.timeoutSeconds = 0.3;
    EXPECT_EQ(loop.runUntilDone(streamFailure(session.get(), &server, idle, false)), HTTPError::Kind::timedOut);
}

TEST_F(HTTPSessionTest, StreamHeadWaitTimesOutAndNonStreamRoutesWork) {
    auto hang = request("/hang");
    hang.timeoutSeconds = 0.3;
    // The stream never opens here: the limit covers the wait for the head as well as the gaps in
    // the body.
    EXPECT_EQ(httpErrorKind([&] { loop.runUntilDone(openStream(session.get(), hang)); }), HTTPError::Kind::timedOut);

    // A 404 with an ordinary body still opens as a stream, and its body can be read to the end.
    server.route("GET", "/plain", 404, "missing");
    auto streamed = loop.runUntilDone(openStream(session.get(), request("/plain")));
    EXPECT_EQ(streamed->response.status, 404);
    // The stream comes in as a parameter and not as a capture: a coroutine made from a lambda
    // refers to the closure for its captures and does not keep it alive. The caller keeps streamed
    // until the task is done.
    auto collect = [](AsyncStream<Bytes>* body) -> Task<std::string> {
        std::string all;
        while (auto chunk = co_await body->next()) all += toString(*chunk);
        co_return all;
    };
    EXPECT_EQ(loop.runUntilDone(collect(&streamed->body)), "missing");
}

TEST(EventStreamCommentFilter, DropsCommentLinesWhereverThePiecesSplit) {
    // A comment is a line that begins with a colon, and it goes together with its line end, which
    // may be LF, CR or CR LF. Where a comment ends in CR, the filter cannot tell whether an LF
    // belongs to it until the next byte is there, perhaps in another piece.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {":\n", ""},
        {": keep-alive\n", ""},
        {"data: a\n:ping\n\n", "data: a\n\n"},
        {"data: a\r\n:ping\r\n\r\n", "data: a\r\n\r\n"},  // the comment's LF is not a blank line
        {"data: a\r:ping\r\r", "data: a\r\r"},
        {":x\r\r\n", "\r\n"},                // a CR ends the comment; the CRLF after it is a line of its own
        {"data: a:b\n\n", "data: a:b\n\n"},  // a colon inside a line stays
        {"event: x\ndata: :y\n\n", "event: x\ndata: :y\n\n"},
        {"id: 1\n:\n:\ndata: z\n\n", "id: 1\ndata: z\n\n"},
    };
    for (const auto& c : cases) {
        const Bytes in = toBytes(c.in);
        // Whole, cut in two at every place, and byte by byte.
        for (std::size_t cut = 0; cut <= in.size(); ++cut) {
            // A new filter for each cut, since it carries its place in the line from one piece to
            // the next and a used one might start in the middle of a line.
            EventStreamCommentFilter filter;
            Bytes out = filter.filter(in.data(), cut);
            const Bytes rest = filter.filter(in.data() + cut, in.size() - cut);
            out.insert(out.end(), rest.begin(), rest.end());
            EXPECT_EQ(toString(out), c.out) << c.in << " cut at " << cut;
        }
        EventStreamCommentFilter filter;
        std::string out;
        // Puts a piece boundary between all neighbouring bytes at once, including between the CR
        // and the LF of one line end.
        for (std::uint8_t byte : in) out += toString(filter.filter(&byte, 1));
        EXPECT_EQ(out, c.out) << c.in << " byte by byte";
    }
}

// Stands for curl's transfer under a sink fed by hand.
class FedTransfer final : public HTTPTransfer {
public:
    void start() override {}
    void cancel(std::exception_ptr) override {}
    // Records that the sink asked for more after a pause. The flag is cleared before each read in
    // the test, so a true value belongs to that read.
    void resume() override { resumed = true; }
    bool resumed = false;
};

Task<StreamedResponse> openEventStream(std::shared_ptr<HTTPStreamSink> sink) {
    auto answer = [sink](Continuation<StreamedResponse> continuation) {
        // The continuation is bound before the head is given, because the head is what lets the
        // waiting coroutine go on with its response.
        sink->bind(std::move(continuation));
        HTTPResponse head;
        head.status = 200;
        // Mixed case and a parameter are there on purpose: the sink has to recognise an event
        // stream from the media type alone, or it would not filter.
        head.headers.set("Content-Type", "Text/Event-Stream; charset=utf-8");
        sink->head(head);
    };
    StreamedResponse opened = co_await withContinuation<StreamedResponse>(answer);
    co_return opened;
}

Task<std::optional<Bytes>> nextChunk(AsyncStream<Bytes>* body) { co_return co_await body->next(); }

TEST(HTTPStreamSinkTest, APausedPieceThatComesAgainIsFilteredFromWhereItWas) {
    RunLoop loop;
    auto sink = std::make_shared<HTTPStreamSink>(true);
    auto transfer = std::make_shared<FedTransfer>();
    sink->attach(transfer);
    StreamedResponse streamed = loop.runUntilDone(openEventStream(sink));
    std::string read;
    // Hands a piece over as curl does: a piece the sink pauses for comes again once the reader took a chunk.
    const auto give = [&](const std::string& piece) {
        for (;;) {
            // The piece is handed over whole each time round. After a pause none of it counts as
            // taken, so the sink sees the same bytes again from their start.
            const BodyVerdict verdict = sink->body(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
            if (verdict.kind == BodyVerdict::Kind::take) return true;
            if (verdict.kind == BodyVerdict::Kind::stop) return false;
            transfer->resumed = false;
            auto chunk = loop.runUntilDone(nextChunk(&streamed.body));
            // A pause with nothing to read, or a read that does not resume the transfer, would
            // leave a real transfer standing still; false makes the test fail instead of looping
            // on.
            if (!chunk || !transfer->resumed) return false;
            read += toString(*chunk);
        }
    };
    std::string sent;
    // One piece more than kBodyChunksAhead, so the sink has as much waiting as it will hold when
    // the pieces with comments come.
    for (std::size_t i = 0; i <= HTTPStreamSink::kBodyChunksAhead; ++i) {
        ASSERT_TRUE(give("data: " + std::to_string(i) + "\n\n"));
        sent += "data: " + std::to_string(i) + "\n\n";
    }
    // The reader lags: this piece pauses the transfer first and is filtered when it comes again.
    ASSERT_TRUE(give(": keep-alive\ndata: y"));
    // Had the paused pass moved the filter on, the filter would stand in the middle of the line
    // "data: y" when the piece came again, and ": keep-alive" would pass as text. This piece ends
    // that line and the event, and its own ":\n" is dropped.
    ASSERT_TRUE(give("\n\n:\n"));
    // A null error means a normal end. The chunks still waiting are read after it, before the body
    // ends.
    sink->complete(nullptr, HTTPResponse{});
    while (auto chunk = loop.runUntilDone(nextChunk(&streamed.body))) read += toString(*chunk);
    EXPECT_EQ(read, sent + "data: y\n\n");
}

// Keeps the chunks apart as well as joined, so the test can see whether a piece made up of
// comments alone came through as an empty chunk.
Task<std::string> readWhole(HTTPSession* session, HTTPRequest request, std::vector<std::string>* chunks) {
    StreamedResponse streamed = co_await session->stream(std::move(request), {.dropEventStreamComments = true});
    std::string all;
    while (auto chunk = co_await streamed.body.next()) {
        chunks->push_back(toString(*chunk));
        all += chunks->back();
    }
    co_return all;
}

TEST_F(HTTPSessionTest, AStreamsKeepAliveCommentsReachNoReaderButKeepItAlive) {
    // Silence between the events is longer than the time-out; only comments fill it.
    auto r = request("/events");
    r.timeoutSeconds = 0.3;
    // Writes from another thread while this one runs the loop. Six comments 100 ms apart put about
    // 0.6 s between the events, twice the time-out, while no single gap reaches it.
    std::thread peer([&] {
        auto writer = server.waitForStream();
        ASSERT_TRUE(writer);
        writer->write("data: one\n\n");
        for (int i = 0; i < 6; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            writer->write(":\n");
        }
        writer->write("data: two\n\n");
        writer->finish();
    });
    std::vector<std::string> chunks;
    EXPECT_EQ(loop.runUntilDone(readWhole(session.get(), r, &chunks)), "data: one\n\ndata: two\n\n");
    peer.join();
    // Two chunks for two events: a comment yields no chunk at all, not even an empty one.
    EXPECT_EQ(chunks.size(), 2u);

    // A body that is not an event stream is handed on as it is.
    server.route("GET", "/plain-colon", 200, ":not a comment\n", {{"Content-Type", "text/plain"}});
    chunks.clear();
    EXPECT_EQ(loop.runUntilDone(readWhole(session.get(), request("/plain-colon"), &chunks)), ":not a comment\n");
}

// Reads one chunk, then stops reading until `go` is set; then reads the rest and checks every byte.
Task<std::int64_t> readSlowly(HTTPSession* session, HTTPRequest request, std::atomic<bool>* firstRead, OnceSignal* go) {
    StreamedResponse streamed = co_await session->stream(std::move(request));
    std::int64_t offset = 0;
    bool intact = true;
    // Compares each chunk with what the server sends at that offset and moves on by the chunk's
    // size, so a lost, doubled or swapped block shows, and the body need not be kept in memory.
    auto check = [&](const Bytes& chunk) {
        intact = intact && testing::PacedBodyServer::matches(offset, chunk.data(), chunk.size());
        offset += static_cast<std::int64_t>(chunk.size());
    };
    auto first = co_await streamed.body.next();
    if (!first) throw Error("no first chunk");
    // The first chunk counts too; left out, it would shift all later offsets.
    check(*first);
    *firstRead = true;
    co_await waitFor(*go);  // the reader is busy elsewhere meanwhile
    while (auto chunk = co_await streamed.body.next()) check(*chunk);
    if (!intact) throw Error("body bytes out of order");
    co_return offset;
}

TEST_F(HTTPSessionTest, AStreamWhoseReaderFallsBehindHoldsThePeerBack) {
    // 48 MiB, far more than the buffers on the way are expected to hold. The check below allows a
    // third of it, 16 MiB, to have been sent while the reader stands still.
    constexpr std::int64_t kBody = 48 << 20;
    testing::PacedBodyServer server(kBody, 64 << 10);
    // A paused transfer is not idle: the reader's pause, longer than the time-out, must not end it.
    const HTTPRequest r = pacedRequest(server, 0.3);
    std::atomic<bool> firstRead{false};
    OnceSignal go;
    // The reader has its own loop and thread, because this thread blocks while it watches the
    // server.
    RunLoop reader;
    auto handle = spawn(reader, readSlowly(session.get(), r, &firstRead, &go));
    std::thread readerThread([&] { reader.runUntilDone(handle.value()); });

    ASSERT_TRUE(eventually([&] { return firstRead.load(); }));
    // The sender stalls once the stream's few chunks, curl's buffer and the sockets' buffers are full.
    EXPECT_TRUE(server.waitUntilQuiet(std::chrono::milliseconds(500)));
    EXPECT_LT(server.bytesSent(), kBody / 3);
    go.fire();
    readerThread.join();
    // The full count shows that the transfer went on after the pause and brought the whole body.
    EXPECT_EQ(handle.wait(), kBody);
}

TEST_F(HTTPSessionTest, ASinkThatRefusesTheBodyEndsTheTransferThere) {
    // 256 MiB offered against a limit of 1 MiB. Some bytes are already on their way when the sink
    // refuses, so the check below allows up to 32 MiB sent.
    constexpr std::int64_t kBody = 256 << 20;
    testing::PacedBodyServer server(kBody, 64 << 10);
    const HTTPRequest r = pacedRequest(server, 60);
    EXPECT_THROW(loop.runUntilDone(session->download(r, folder / "big.bin", {}, 1 << 20)), DownloadTooLargeError);
    ASSERT_TRUE(server.waitUntilEnded(1));
    // The connection ended because the client left, not because the server had sent everything.
    EXPECT_EQ(server.clientsGone(), 1u);
    EXPECT_LT(server.bytesSent(), kBody / 8);
}

TEST_F(HTTPSessionTest, AWholeBodyIsReadOnlyUpToItsLimit) {
    server.route("GET", "/ten", 200, "0123456789");
    // The limit is inclusive: ten bytes pass a limit of 10 and fail a limit of 9.
    EXPECT_EQ(loop.runUntilDone(session->data(request("/ten"), 10)).first, toBytes("0123456789"));
    EXPECT_THROW(loop.runUntilDone(session->data(request("/ten"), 9)), ResponseTooLargeError);

    // A peer that would send far more than 16 MiB is cut off soon after the limit, by default.
    constexpr std::int64_t kBody = 1LL << 30;
    testing::PacedBodyServer endless(kBody, 256 << 10);
    try {
        loop.runUntilDone(session->data(pacedRequest(endless, 60)));
        ADD_FAILURE() << "no error";
    } catch (const ResponseTooLargeError& error) {
        EXPECT_EQ(error.maxBytes, 16 << 20);
    }
    ASSERT_TRUE(endless.waitUntilEnded(1));
    EXPECT_EQ(endless.clientsGone(), 1u);
    // 1 GiB / 16 = 64 MiB, which leaves room for what the buffers hold beyond the 16 MiB limit.
    EXPECT_LT(endless.bytesSent(), kBody / 16);
}

// A task that cancels itself. self points to the handle the test assigns from spawn, and it is
// first used after a chunk has been read, by which time that assignment must be done.
Task<void> consumeUntilCancelled(HTTPSession* session, HTTPRequest request, std::shared_ptr<ChunkWriter>* writer,
                                 LoopbackServer* server, TaskHandle<void>* self) {
    StreamedResponse streamed = co_await session->stream(std::move(request));
    *writer = server->waitForStream();
    (*writer)->write("first");
    auto first = co_await streamed.body.next();
    if (!first) throw Error("first chunk missing");
    // Cancelling does not stop the task at this line; the next wait for a chunk is where the
    // exception comes.
    self->cancel();
    co_await streamed.body.next();  // ends with CancellationError
}

TEST_F(HTTPSessionTest, CancellingAStreamReaderClosesTheConnection) {
    // Declared outside the coroutine, so the server's side of the stream can still be watched
    // after the task has ended.
    std::shared_ptr<ChunkWriter> writer;
    TaskHandle<void> handle;
    handle = spawn(loop, consumeUntilCancelled(session.get(), request("/events"), &writer, &server, &handle));
    EXPECT_THROW(loop.runUntilDone(handle.value()), CancellationError);
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->waitUntilDisconnected());
    EXPECT_TRUE(eventually([&] { return session->activeTransfers() == 0; }));
}

Task<void> readOneChunkThenDrop(HTTPSession* session, HTTPRequest request, std::shared_ptr<ChunkWriter>* writer,
                                LoopbackServer* server) {
    // Held through a pointer so that it can be destroyed at a chosen point while the coroutine
    // goes on and ends normally.
    auto streamed = std::make_unique<StreamedResponse>(co_await session->stream(std::move(request)));
    *writer = server->waitForStream();
    (*writer)->write("first");
    auto first = co_await streamed->body.next();
    if (!first) throw Error("first chunk missing");
    streamed.reset();  // the consumer goes away while the server keeps the stream open
}

TEST_F(HTTPSessionTest, DroppingTheStreamStopsTheTransfer) {
    std::shared_ptr<ChunkWriter> writer;
    loop.runUntilDone(readOneChunkThenDrop(session.get(), request("/events"), &writer, &server));
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->waitUntilDisconnected());
    EXPECT_TRUE(eventually([&] { return session->activeTransfers() == 0; }));
}

// A stream's stop ends its body with the reason given, whoever reads it, and closes the connection.
TEST_F(HTTPSessionTest, AStreamsStopEndsItsBodyWithTheReason) {
    auto streamed = loop.runUntilDone(openStream(session.get(), request("/events")));
    auto writer = server.waitForStream();
    ASSERT_TRUE(writer);
    EXPECT_TRUE(streamed->stop.runs());
    // Called while nobody waits for a chunk, so the reason has to be kept for the next reader.
    streamed->stop(std::make_exception_ptr(Error("the gate closed")));
    auto next = [](AsyncStream<Bytes>* body) -> Task<void> { co_await body->next(); };
    try {
        loop.runUntilDone(next(&streamed->body));
        ADD_FAILURE() << "the body went on";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "the gate closed");
    }
    EXPECT_TRUE(writer->waitUntilDisconnected());
    // runs turns false once the transfer has ended, which may be a little after the reader got its
    // error.
    EXPECT_TRUE(eventually([&] { return !streamed->stop.runs(); }));
}

TEST_F(HTTPSessionTest, ClosingTheSessionFailsOpenStreamsAsCancelled) {
    auto streamed = loop.runUntilDone(openStream(session.get(), request("/events")));
    auto writer = server.waitForStream();
    ASSERT_TRUE(writer);
    // The response outlives its session here. Its body must end with an error instead of leaving
    // the reader waiting for an engine that is gone.
    session.reset();
    auto next = [](AsyncStream<Bytes>* body) -> Task<void> { co_await body->next(); };
    EXPECT_EQ(httpErrorKind([&] { loop.runUntilDone(next(&streamed->body)); }), HTTPError::Kind::cancelled);
    EXPECT_TRUE(writer->waitUntilDisconnected());
}

TEST_F(HTTPSessionTest, TheEngineThreadRunsOnlyWhileTransfersAreInFlight) {
    // A linger of 0 lets the engine thread end as soon as nothing is in flight, so the test need
    // not wait for the default time.
    HTTPSession brief(std::nullopt, std::chrono::milliseconds(0));
    EXPECT_FALSE(brief.engineThreadRunning());
    EXPECT_EQ(loop.runUntilDone(brief.data(request("/echo"))).second.status, 201);
    EXPECT_TRUE(eventually([&] { return !brief.engineThreadRunning(); }));

    // The next transfer starts another thread, which takes over the open connection.
    EXPECT_EQ(loop.runUntilDone(brief.data(request("/echo", "POST"))).second.status, 201);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    // The same client port for both requests: the open connection has outlived the thread that
    // made it.
    EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);

    // An open stream keeps it however quiet it is; dropping the stream lets it end.
    auto streamed = loop.runUntilDone(openStream(&brief, request("/events")));
    ASSERT_TRUE(server.waitForStream());
    // Gives a thread that did not count the quiet stream as a transfer the time to end, which
    // would show in the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(brief.engineThreadRunning());
    streamed.reset();
    EXPECT_TRUE(eventually([&] { return !brief.engineThreadRunning(); }));

    // Transfers started from many threads at once while the thread comes and goes all complete.
    std::vector<std::thread> callers;
    std::atomic<int> answered{0};
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            // Each calling thread runs its tasks on a loop of its own; the session is what they
            // share.
            RunLoop own;
            for (int n = 0; n < 5; ++n) {
                if (own.runUntilDone(brief.data(request("/echo"))).second.status == 201) ++answered;
            }
        });
    }
    for (auto& caller : callers) caller.join();
    // 4 threads with 5 requests each. One lost while the engine thread was just ending would hang
    // its caller or leave the count short.
    EXPECT_EQ(answered.load(), 20);
}

// Shut down as the process ends: the thread has ended once shutDown says so, what ran (a request and a stream, on
// two sessions of the engine) failed as cancelled, and what comes after fails so at once, with no thread started.
TEST_F(HTTPSessionTest, ShuttingDownEndsTheEngineThreadAndRefusesWhatComesAfter) {
    // Built on the first session's engine, so shutting that session down has to reach this one's
    // stream too.
    HTTPSession streams(*session, std::nullopt);
    auto streamed = loop.runUntilDone(openStream(&streams, request("/events")));
    auto writer = server.waitForStream();
    ASSERT_TRUE(writer);
    auto hanging = spawn(loop, session->data(request("/hang")));
    // Starts the hanging request; the wait below then makes sure that the server has both it and
    // the stream before the shutdown.
    loop.runUntilIdle();
    ASSERT_TRUE(server.waitForRequests(2));

    // True means that the thread ended within the ten seconds.
    EXPECT_TRUE(session->shutDown(std::chrono::seconds(10)));
    EXPECT_FALSE(session->engineThreadRunning());
    EXPECT_EQ(httpErrorKind([&] { loop.runUntilDone(hanging.value()); }), HTTPError::Kind::cancelled);
    auto next = [](AsyncStream<Bytes>* body) -> Task<void> { co_await body->next(); };
    EXPECT_EQ(httpErrorKind([&] { loop.runUntilDone(next(&streamed->body)); }), HTTPError::Kind::cancelled);
    EXPECT_TRUE(writer->waitUntilDisconnected());

    for (HTTPSession* on : {session.get(), &streams}) {
        EXPECT_EQ(httpErrorKind([&] { loop.runUntilDone(on->data(request("/echo"))); }), HTTPError::Kind::cancelled);
        EXPECT_FALSE(on->engineThreadRunning());
    }
    // Still the stream and the hanging request: the two requests made after the shutdown did not
    // reach the server.
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_TRUE(session->shutDown(std::chrono::milliseconds(0)));  // again: nothing left to wait for
}

TEST_F(HTTPSessionTest, ASessionOnAnothersEngineSharesItsThreadAndConnectionsButKeepsItsOwnLimit) {
    using namespace std::chrono_literals;
    HTTPSession brief(std::nullopt, std::chrono::milliseconds(0));
    HTTPSession limited(brief, 0.4);
    // While the first session's stream keeps the engine thread awake, the second's requests run on it.
    auto streamed = loop.runUntilDone(openStream(&brief, request("/events")));
    ASSERT_TRUE(server.waitForStream());
    // The second session has started nothing yet; the thread and the one transfer it reports
    // belong to the engine they share.
    EXPECT_TRUE(limited.engineThreadRunning());
    EXPECT_EQ(limited.activeTransfers(), 1u);
    EXPECT_EQ(loop.runUntilDone(limited.data(request("/echo"))).second.status, 201);
    EXPECT_EQ(loop.runUntilDone(brief.data(request("/echo"))).second.status, 201);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    // The stream, request 0, keeps its connection busy, so the first echo needs another, and the
    // echo of the other session then uses that one again.
    EXPECT_EQ(seen[1].remotePort, seen[2].remotePort);  // one cache of open connections

    // The second session's limit for a whole transfer is its own.
    testing::PacedBodyServer trickle(20, 1, [](std::size_t) { return 50ms; });
    // The body takes about 1 s, beyond this session's limit of 0.4 s. The session below names no
    // limit and receives all of it on the same engine.
    EXPECT_EQ(httpErrorKind([&] { loop.runUntilDone(limited.data(pacedRequest(trickle, 0.3))); }),
              HTTPError::Kind::timedOut);
    EXPECT_EQ(loop.runUntilDone(brief.data(pacedRequest(trickle, 0.3))).second.status, 200);

    streamed.reset();
    EXPECT_TRUE(eventually([&] { return !limited.engineThreadRunning(); }));
}

// ---- downloads ----

struct ProgressLog {
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> calls;
    HTTPSession::Progress callback() {
        // Captures this, so the log has to outlive the download that calls it. The lock is there
        // because the call may come from another thread than the test's; the tests read calls
        // without it once the download is over.
        return [this](std::int64_t received, std::optional<std::int64_t> expected) {
            std::lock_guard lock(mutex);
            calls.emplace_back(received, expected);
        };
    }
};

TEST_F(HTTPSessionTest, DownloadWritesPrivateFileAndReportsProgress) {
    const Bytes payload = binaryBytes(700 * 1024);
    server.route("GET", "/file", 200, toString(payload));
    ProgressLog log;
    const auto path = folder / "file.bin";
    auto response = loop.runUntilDone(session->download(request("/file"), path, log.callback(), std::nullopt));

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(readFile(path), toString(payload));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Read and write for the owner and nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_FALSE(log.calls.empty());
    // Strictly rising: no amount is reported twice and the count never goes back.
    for (std::size_t i = 1; i < log.calls.size(); ++i) EXPECT_GT(log.calls[i].first, log.calls[i - 1].first);
    const auto size = static_cast<std::int64_t>(payload.size());
    // The last report has to be the whole size, with the expected size known from the answer's
    // length.
    EXPECT_EQ(log.calls.back(), (std::pair<std::int64_t, std::optional<std::int64_t>>{size, size}));
}

TEST_F(HTTPSessionTest, DownloadSizeLimit) {
    server.route("GET", "/ten", 200, "0123456789");
    const auto path = folder / "ten.bin";

    // Exactly the limit is allowed.
    auto ok = loop.runUntilDone(session->download(request("/ten"), path, {}, 10));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(readFile(path), "0123456789");

    ProgressLog log;
    try {
        loop.runUntilDone(session->download(request("/ten"), path, log.callback(), 9));
        ADD_FAILURE() << "no error";
    } catch (const DownloadTooLargeError& error) {
        EXPECT_EQ(error.maxBytes, 9);
    }
    // The earlier download had left a whole file at this path, so this shows that a failed one
    // removes that too and does not leave the old content to be taken for the new.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(log.calls.empty());  // the one write that went beyond the limit is never reported
}

Task<HTTPResponse> downloadStream(HTTPSession* session, LoopbackServer* server, HTTPRequest request,
                                  std::filesystem::path path, ProgressLog* log) {
    // Feeds the body from another thread, because the coroutine below is busy waiting for the
    // download to end.
    std::thread feeder([server] {
        auto writer = server->waitForStream();
        if (!writer) return;
        writer->write("abc");
        // Waits until the first piece has left before writing the second, so the body goes out in
        // two steps.
        writer->waitUntilSent(1);
        writer->write("defg");
        writer->finish();
    });
    // The feeder has to be joined on both ways out: destroying a thread that can still be joined
    // ends the process.
    try {
        auto response = co_await session->download(std::move(request), path, log->callback(), 1000);
        feeder.join();
        co_return response;
    } catch (...) {
        feeder.join();
        throw;
    }
}

TEST_F(HTTPSessionTest, DownloadOfUnknownLengthAndErrorStatus) {
    ProgressLog log;
    const auto path = folder / "stream.txt";
    auto response = loop.runUntilDone(downloadStream(session.get(), &server, request("/events"), path, &log));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(readFile(path), "abcdefg");
    ASSERT_FALSE(log.calls.empty());
    // 3 + 4 = 7 bytes. The streamed answer states no length, so the expected size stays empty even
    // in the last report.
    EXPECT_EQ(log.calls.back().first, 7);
    EXPECT_EQ(log.calls.back().second, std::nullopt);

    server.route("GET", "/missing", 404, "{\"error\":{\"code\":\"file_not_found\"}}");
    // A 404 is an ordinary result here as well: its body is written to the file and replaces the
    // earlier download's content, and the caller has to look at the status.
    auto missing = loop.runUntilDone(session->download(request("/missing"), path, {}, std::nullopt));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(readFile(path), "{\"error\":{\"code\":\"file_not_found\"}}");
}

TEST_F(HTTPSessionTest, FailedOrCancelledDownloadsLeaveNoFile) {
    const auto path = folder / "hang.bin";
    auto hang = request("/hang");
    hang.timeoutSeconds = 0.3;
    EXPECT_EQ(httpErrorKind([&] { loop.runUntilDone(session->download(hang, path, {}, std::nullopt)); }),
              HTTPError::Kind::timedOut);
    EXPECT_FALSE(std::filesystem::exists(path));

    auto handle = spawn(loop, session->download(request("/hang"), path, {}, std::nullopt));
    std::thread canceller([&] {
        // Two, because the request that timed out above was the first to arrive.
        ASSERT_TRUE(server.waitForRequests(2));
        handle.cancel();
    });
    EXPECT_THROW(loop.runUntilDone(handle.value()), CancellationError);
    canceller.join();
    // The file may be removed a moment after the cancelled task has ended, so its absence is
    // awaited with a bound.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(path); }));

    // The folders in between do not exist, and the download does not create them; the failure is
    // told as a file error and not as one of the network.
    EXPECT_THROW(loop.runUntilDone(session->download(request("/echo"), folder / "no" / "such" / "dir", {}, {})),
                 DownloadFileError);
}

TEST(HTTPResponseTest, MediaTypeIsTheTypeAloneInLowerCase) {
    // Covers mixed case, blanks around the type, and a parameter with and without a blank before
    // it. The parameter is cut off and an empty field stays empty.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"text/event-stream", "text/event-stream"},
        {" Text/Event-Stream ; charset=utf-8", "text/event-stream"},
        {"application/json;charset=UTF-8", "application/json"},
        {"", ""},
    };
    for (const auto& [field, expected] : cases) {
        HTTPResponse response;
        response.headers = {{"content-type", field}};
        EXPECT_EQ(response.mediaType(), expected) << field;
    }
    // A response without the field gives the same empty string as one with an empty field, so
    // callers cannot tell the two apart by mediaType.
    EXPECT_EQ(HTTPResponse{}.mediaType(), "");
}

}  // namespace
}  // namespace orvan
