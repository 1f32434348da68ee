/*
 * Checks the hex, Base64, URL-form Base64 and decimal integer helpers with fixed tables, round
 * trips and damaged input. The tables pin exact results, while the loops over generated data look
 * for a length or byte value that the tables miss. A refused input shows up as an empty optional,
 * which keeps it apart from a valid empty result. The table loops name the current text, so a
 * failure shows which case broke.
 */
#include "base/Encoding.h"

#include <gtest/gtest.h>

#include <random>

namespace orvan {
namespace {

TEST(Hex, EncodesAndDecodes) {
    const Bytes data{0x00, 0x01, 0xab, 0xff, 0x7f};
    EXPECT_EQ(hexEncode(data), "0001abff7f");
    EXPECT_EQ(hexEncode(data, true), "0001ABFF7F");
    EXPECT_EQ(hexEncode(std::string_view("Hi")), "4869");
    EXPECT_EQ(hexDecode("0001abff7f"), data);
    EXPECT_EQ(hexDecode("0001ABfF7F"), data);
    EXPECT_EQ(hexDecode(""), Bytes{});
    // Odd lengths, non-hex digits, spaces, a prefix and a sign must each refuse the whole string;
    // no valid leading part is returned.
    for (const char* bad : {"0", "abc", "0g", "zz", " 00", "00 ", "0x00", "-1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(hexDecode(bad).has_value());
    }
}

TEST(Hex, AppendsOneByteAfterWhatIsThere) {
    struct Case {
        std::uint8_t byte;
        bool upper;
        const char* expected;
    };
    for (const Case& c : {Case{0x00, false, "%00"}, Case{0x0f, false, "%0f"}, Case{0xa0, true, "%A0"},
                          Case{0xff, false, "%ff"}, Case{0xff, true, "%FF"}, Case{0x7e, true, "%7E"}}) {
        SCOPED_TRACE(c.expected);
        std::string out = "%";
        appendHexByte(out, c.byte, c.upper);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Base64, MatchesRFC4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(base64Encode(toBytes(plain)), encoded);
        EXPECT_EQ(base64Encode(std::string_view(plain)), encoded);
        EXPECT_EQ(base64Decode(encoded), toBytes(plain));
        // URL form: the same without padding, and padded when asked.
        std::string unpadded(encoded);
        while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
        EXPECT_EQ(base64URLEncode(toBytes(plain)), unpadded);
        EXPECT_EQ(base64URLEncode(std::string_view(plain), true), encoded);
        EXPECT_EQ(base64URLDecode(unpadded), toBytes(plain));
        EXPECT_EQ(base64URLDecode(encoded), toBytes(plain));
    }
}

TEST(Base64, AlphabetsDiffer) {
    // The bits 11111011 11111111 10111111 split into the six-bit values 62, 63, 62, 63, the two
    // positions where the alphabets differ.
    const Bytes data{0xfb, 0xff, 0xbf};
    EXPECT_EQ(base64Encode(data), "+/+/");
    EXPECT_EQ(base64URLEncode(data), "-_-_");
    EXPECT_EQ(base64Decode("+/+/"), data);
    EXPECT_EQ(base64URLDecode("-_-_"), data);
    EXPECT_FALSE(base64Decode("-_-_").has_value());
    EXPECT_FALSE(base64URLDecode("+/+/").has_value());
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
    Bytes data;
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(base64Decode(base64Encode(data)), data);
        EXPECT_EQ(base64URLDecode(base64URLEncode(data)), data);
        // Adding after the checks makes the first round test empty data. As 37 is odd, the low
        // byte of i * 37 + 11 passes through all 256 values before it repeats.
        data.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    }
}

TEST(Base64, StrictDecodingRefusesSloppyInput) {
    // In "Zh==" the h stands for 33, binary 100001, and only its top two bits belong to the byte;
    // the low four must be zero, as in "Zg==".
    const char* standardBad[] = {
        "Zg",         // padding required
        "Zm8",        // padding required
        "Zg=",        // short padding
        "Zg===",      // too much padding
        "Z===",       // one symbol in a group
        "Zm9v Yg==",  // whitespace
        "Zm9v\nYg==",
        "Zh==",      // non-zero trailing bits
        "Zm9=",      // non-zero trailing bits
        "Zg==Zg==",  // padding in the middle
        "=Zg=",       "====", "Zm9v!", "Zm9vYg=a",
    };
    for (const char* text : standardBad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(base64Decode(text).has_value());
    }
    // Padding may be left out here, but if present it must be complete: "Zg" and "Zg==" decode,
    // "Zg=" does not. A lone last symbol holds six bits, too few for a byte.
    const char* urlBad[] = {"Z", "Zg=", "Zg===", "Zh", "Zm9", "Zm9v=", "Zm9vY", "Zg==Zg", "Zm 9v"};
    for (const char* text : urlBad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(base64URLDecode(text).has_value());
    }
}

TEST(Base64, SurvivesMutatedInput) {
    std::mt19937 random(3);
    const std::string seed = base64Encode(toBytes("any carnal pleas"));
    for (int i = 0; i < 5000; ++i) {
        // The + 1 lets the cut keep the whole text. A cut to nothing skips the replacement, where
        // % 0 would be undefined.
        std::string text = seed.substr(0, random() % (seed.size() + 1));
        if (!text.empty()) text[random() % text.size()] = static_cast<char>(random() % 256);
        // Whatever decodes must encode back to the same text: strictness means one text per value.
        if (const auto bytes = base64Decode(text)) {
            EXPECT_EQ(base64Encode(*bytes), text);
        }
        if (const auto bytes = base64URLDecode(text)) {
            // The URL decoder takes both forms, so the text itself tells which one to compare
            // with.
            const std::string back = base64URLEncode(*bytes, text.find('=') != std::string::npos);
            EXPECT_EQ(back, text);
        }
        (void)hexDecode(text);
    }
}

}  // namespace
TEST(EncodingTest, ParseDecimalInteger) {
    // 9223372036854775808 fits only with the minus sign; without it the value is one past the
    // maximum and must be refused, not wrapped.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"0x10", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseDecimalInteger(text), expected) << text;
}

}  // namespace orvan
