/*
 * Runs one value with unsorted keys, a control character, DEL and characters beyond ASCII through
 * both text forms and the comparison.
 */
#include "worker/canonical_json.h"

#include <gtest/gtest.h>

namespace orvan::worker {
namespace {

TEST(CanonicalJson, AsciiFormSortsEscapesAndSpaces) {
    Value value = Value::parse(R"({"b":[1,2.5,null,true],"a":{"z":"\u007f\t\"","y":"é😀"}})");
    // A raw literal doesn't process escapes, so it is interrupted to put in the real DEL byte,
    // which the output must hold unescaped.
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
