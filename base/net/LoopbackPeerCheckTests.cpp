#include "base/net/LoopbackPeerCheck.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

namespace orvan {
namespace {

// An IPv4 or IPv6 address written as text, with its port.
std::pair<sockaddr_storage, std::size_t> addressOf(const std::string& text, int port) {
    sockaddr_storage address{};
    if (text.find(':') == std::string::npos) {
        auto& in = reinterpret_cast<sockaddr_in&>(address);
        in.sin_family = AF_INET;
        in.sin_port = htons(static_cast<std::uint16_t>(port));
        EXPECT_EQ(::inet_pton(AF_INET, text.c_str(), &in.sin_addr), 1) << text;
        return {address, sizeof in};
    }
    auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(static_cast<std::uint16_t>(port));
    EXPECT_EQ(::inet_pton(AF_INET6, text.c_str(), &in6.sin6_addr), 1) << text;
    return {address, sizeof in6};
}

// Every address of this computer's loopback is checked, in either family and mapped into IPv6; no other is.
TEST(LoopbackPeerCheckTest, EveryAddressOfTheLoopbackIsCheckedAndNoOther) {
    struct Case {
        const char* address;
        bool checked;
    };
    for (const Case& c :
         {Case{"127.0.0.1", true}, Case{"127.0.0.2", true}, Case{"127.255.255.254", true}, Case{"::1", true},
          Case{"::ffff:127.0.0.1", true}, Case{"::ffff:127.1.2.3", true}, Case{"10.0.0.1", false},
          Case{"128.0.0.1", false}, Case{"::ffff:10.0.0.1", false}, Case{"::2", false}, Case{"::", false}}) {
        const auto [address, size] = addressOf(c.address, 8090);
        const sockaddr* raw = reinterpret_cast<const sockaddr*>(&address);
        EXPECT_EQ(LoopbackPeerCheck::loopbackPort(raw, size), c.checked ? std::optional(8090) : std::nullopt)
            << c.address;
        // A shorter address than its family's is none.
        EXPECT_EQ(LoopbackPeerCheck::loopbackPort(raw, size - 1), std::nullopt) << c.address;
    }
}

}  // namespace
}  // namespace orvan
