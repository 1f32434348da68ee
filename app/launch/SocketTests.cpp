#include "app/launch/Socket.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace orvan {
namespace {

struct Service {
    virtual ~Service() = default;
    virtual std::string name() const = 0;
};

struct Named final : Service {
    explicit Named(std::string n) : n_(std::move(n)) {}
    std::string name() const override { return n_; }
    std::string n_;
};

TEST(SocketTest, ServesWhatIsPluggedInUntilItsPlugGoesAndItsDefaultOtherwise) {
    Named unplugged("default");
    Named a("a");
    Named b("b");
    Socket<Service> socket(unplugged);
    EXPECT_EQ(socket->name(), "default");
    {
        Plug plug = socket.plug(a);
        EXPECT_EQ(socket->name(), "a");
        Plug moved = std::move(plug);  // the plug goes with its holder
        plug.reset();
        EXPECT_EQ((*socket).name(), "a");
    }
    EXPECT_EQ(socket->name(), "default");

    // A later plug takes over; the earlier one's going leaves it in.
    Plug first = socket.plug(a);
    Plug second = socket.plug(b);
    first.reset();
    EXPECT_EQ(socket->name(), "b");
    second.reset();
    EXPECT_EQ(socket->name(), "default");
}

}  // namespace
}  // namespace orvan
