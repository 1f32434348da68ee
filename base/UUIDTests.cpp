/*
 * Checks identifiers against fixed vectors, bit patterns and malformed texts, and then the random
 * source beneath them. The random tests assert sizes, ranges and spread rather than exact values,
 * so a few rest on probability.
 */
#include "base/UUID.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "base/Random.h"

namespace orvan {
namespace {

TEST(UUID, NameBasedMatchesKnownVectors) {
    EXPECT_EQ(UUID::nameBased(UUID::DNS, "python.org").lowercase(), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
    EXPECT_EQ(UUID::nameBased(UUID::URL, "http://python.org/").lowercase(), "4c565f0d-3f5a-5890-b41b-20cf47701c5e");
    EXPECT_EQ(UUID::DNS.lowercase(), "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(UUID::URL.lowercase(), "6ba7b811-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(UUID::nameBased(UUID::DNS, "python.org").version(), 5);
}

TEST(UUID, RandomIsVersion4WithVariantBitsAndDistinct) {
    std::set<UUID> seen;
    for (int i = 0; i < 200; ++i) {
        const UUID id = UUID::random();
        EXPECT_EQ(id.version(), 4);
        // The mask isolates the top two bits, which must be 10; the lower six may be anything.
        EXPECT_EQ(id.bytes[8] & 0xc0, 0x80);
        const std::string text = id.lowercase();
        // Index 14 follows the second hyphen and holds the high digit of byte 6, the version.
        EXPECT_EQ(text[14], '4');
        seen.insert(id);
    }
    // The set merges duplicates, so a repeated id would leave fewer than 200.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(UUID, ParsesCanonicalFormOnly) {
    const auto id = UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // ASSERT ends the test here on failure, because the next lines dereference the optional.
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->lowercase(), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(id->uppercase(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), id);
    EXPECT_EQ(UUID::parse("E621e1f8-C36C-495a-93fc-0c247a3e6e5F"), id);  // mixed case

    // Some entries fail on length alone; others have 36 characters but a misplaced hyphen or a
    // non-hexadecimal digit, and so reach the later checks.
    const char* bad[] = {
        "",
        "e621e1f8c36c495a93fc0c247a3e6e5f",
        "{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}",
        "urn:uuid:e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
        "e621e1f8-c36c-495a-93fc-0c247a3e6e5",
        "e621e1f8-c36c-495a-93fc-0c247a3e6e5f0",
        "e621e1f8-c36c-495a-93fc 0c247a3e6e5f",
        "e621e1f8-c36c-495a-93fc-0c247a3e6e5g",
        "e621e1f8c-36c-495a-93fc-0c247a3e6e5f",
        " e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
        "e621e1f8-c36c-495a-93fc-0c247a3e6e-f",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(UUID::parse(text).has_value());
    }
}

TEST(UUID, OrderingEqualityAndHash) {
    const UUID nil;
    EXPECT_TRUE(nil.isNil());
    EXPECT_EQ(nil.lowercase(), "00000000-0000-0000-0000-000000000000");
    EXPECT_LT(nil, UUID::DNS);
    // Comparison runs byte by byte from the front; these two first differ at byte 3, 0x10 against
    // 0x11.
    EXPECT_LT(UUID::DNS, UUID::URL);
    // The third element is DNS again, read back from uppercase, so it must hash and compare equal
    // to the first.
    std::unordered_set<UUID> set{UUID::DNS, UUID::URL, *UUID::parse(UUID::DNS.uppercase())};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_NE(std::hash<UUID>{}(UUID::DNS), std::hash<UUID>{}(UUID::URL));
}

TEST(SecureRandom, GivesRequestedSizesAndSpreadsValues) {
    EXPECT_TRUE(secureRandomBytes(0).empty());
    EXPECT_EQ(secureRandomBytes(1).size(), 1u);
    const Bytes large = secureRandomBytes(1 << 20);  // more than one getrandom call may return
    ASSERT_EQ(large.size(), 1u << 20);
    int counts[256] = {};
    for (auto b : large) ++counts[b];
    // 1048576 bytes over 256 values average 4096 with a standard deviation near 64, so an even
    // source practically never drops to 3000.
    for (int c : counts) EXPECT_GT(c, 3000);  // ~4096 expected each
    EXPECT_NE(secureRandomUInt64(), secureRandomUInt64());
    for (int i = 0; i < 1000; ++i) {
        const double u = secureRandomUnit();
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
}

}  // namespace
}  // namespace orvan
