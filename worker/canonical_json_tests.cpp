#include "worker/canonical_json.h"

#include <gtest/gtest.h>

namespace orvan::worker {
namespace {

TEST(CanonicalJson, StrictUtf8) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain ascii text, longer than eight bytes", true},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},
        {"\xc0\xaf", false},             // overlong
        {"\xe0\x80\xaf", false},         // overlong
        {"\xed\xa0\x80", false},         // surrogate
        {"\xf4\x90\x80\x80", false},     // above U+10FFFF
        {"abcdefgh\xe2\x82", false},     // cut short after the fast path
        {"\x80", false},                 // lone continuation
        {std::string("a\0b", 3), true},  // NUL is valid UTF-8 (files with it are skipped elsewhere)
    };
    for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(CanonicalJson, AsciiFormSortsEscapesAndSpaces) {
    Value value = Value::parse(R"({"b":[1,2.5,null,true],"a":{"z":"\u007f\t\"","y":"é😀"}})");
    EXPECT_EQ(canonical_ascii(value, true), R"({"a": {"y": "\u00e9\ud83d\ude00", "z": ")"
                                            "\x7f"
                                            R"(\t\""}, "b": [1, 2.5, null, true]})");
    EXPECT_EQ(canonical_ascii(value, false), R"({"a":{"y":"\u00e9\ud83d\ude00","z":")"
                                             "\x7f"
                                             R"(\t\""},"b":[1,2.5,null,true]})");
    EXPECT_EQ(compact_utf8(value), R"({"b":[1,2.5,null,true],"a":{"z":")"
                                   "\x7f"
                                   R"(\t\"","y":"é😀"}})");
    EXPECT_TRUE(same_value(value, Value::parse(R"({"a":{"y":"é😀","z":"\u007f\t\""},"b":[1,2.5,null,true]})")));
}

}  // namespace
}  // namespace orvan::worker
