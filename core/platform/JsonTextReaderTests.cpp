/*
 * Holds readJsonText to parseJson as the reference: both read the same text and must give the same
 * result, or both must throw JsonError. A fixed table covers edge cases and faults through a
 * shared helper, while seeded random documents cover long mixed strings and compare the written
 * form alone. No expected values are spelled out, so the tests prove agreement between the two
 * readers.
 */
#include "core/platform/JsonTextReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/Json.h"

namespace orvan {
namespace {

// The reader reads what the general reader reads: the same value, down to each number's kind (written out, an
// unsigned 1, a signed -1 and a float 1.0 differ), and it refuses what that reader refuses.
void expectReadAsTheGeneralReaderDoes(const std::string& text) {
    SCOPED_TRACE(text);
    std::optional<nlohmann::json> general;
    try {
        general = parseJson(text);
    } catch (const JsonError&) {}
    // A refused text is a result too: the reader under test must then throw the same error type,
    // and there is no value left to compare.
    if (!general) {
        EXPECT_THROW(readJsonText(text), JsonError);
        return;
    }
    const nlohmann::json read = readJsonText(text);
    EXPECT_EQ(read, *general);
    // Equality alone would miss a changed number kind, since the library compares numbers across
    // kinds: 1 equals 1.0, but they are written "1" and "1.0".
    EXPECT_EQ(read.dump(), general->dump());
}

TEST(JsonTextReader, ReadsAndRefusesWhatTheGeneralReaderDoes) {
    // Raw literals pass their backslashes on to the reader, while \x in ordinary literals becomes
    // a byte before the reader sees it. The long integers sit at the 64-bit edges:
    // 18446744073709551615 still fits unsigned, the next one does not.
    const std::vector<std::string> cases{
        // Values and their kinds.
        R"({"id":"m1","role":"assistant","content":[{"type":"text","text":"Hello"}]})", "[]", "{}", " [ 1 , 2 ] ", "0",
        "-0", "12", "-12", "1.5", "-1.5e3", "1E+2", "2e-3", "0.0", "18446744073709551615", "18446744073709551616",
        "-9223372036854775808", "-9223372036854775809", "1e400", "-1e400", "1e-400", "4.9e-324",
        "1.7976931348623157e308", "true", "false", "null", R"({"a":1,"a":2})", R"({"a":{"b":[null]}})",
        // Strings: escapes, surrogate pairs, UTF-8.
        R"("a\"b\\c\/d\be\ff\ng\rh\ti")", R"("\u0041\u00e9\u4e2d\ud83d\ude00")", R"("\u0000")", "\"é中😀\"",
        "\"\xc3\xa9\"", R"("\uDBFF\uDFFF")",
        // Faults.
        "", " ", "[", "]", "{", R"({"a"})", R"({"a":})", R"({"a":1,})", "[1,]", "[1 2]", "01", "-", "1.", ".5", "1e",
        "1e+", "+1", "tru", "nul", "falsey", "[true false]", R"("abc)", "\"a\nb\"", "\"a\tb\"", R"("\x")", R"("\u12")",
        R"("\u12G4")", R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")", R"("\ud800x")", "\"\xc0\xaf\"",
        "\"\xe0\x80\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xf8\x88\x80\x80\x80\"", "\"\xc3\"",
        "\"\xe4\xb8\"", "\"\x80\"", "\"\xff\"", "{} x", "[] []", R"({1:2})", "[NaN]", "[Infinity]",
        std::string(600, '[') + std::string(600, ']'), std::string(512, '[') + std::string(512, ']'), "\xEF\xBB\xBF[1]",
        "[\xEF\xBB\xBF"
        "1]",
        "\xEF\xBB"};
    for (const std::string& text : cases) expectReadAsTheGeneralReaderDoes(text);
}

// Random documents with long strings of every kind of character, written out by the general writer.
TEST(JsonTextReader, ReadsWrittenDocumentsBack) {
    // The fixed seed yields the same documents on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    const std::vector<std::string> pieces{"plain words ", "\"", "\\",   "/",   "\n", "\t", "\x01", "é",
                                          "中",           "😀",  "\x7f", "[1]", "{}", " "};
    for (int round = 0; round < 50; ++round) {
        nlohmann::json items = nlohmann::json::array();
        for (int i = 0; i < 5; ++i) {
            std::string text;
            // From 0 to 1999 pieces, so an empty string can occur as well as one of many
            // kilobytes.
            const int length = static_cast<int>(random() % 2000);
            for (int p = 0; p < length; ++p) text += pieces[random() % pieces.size()];
            items.push_back({{"id", "m" + std::to_string(i)},
                             {"n", static_cast<std::int64_t>(random()) - 2'000'000'000},
                             {"f", static_cast<double>(random()) / 7.0},
                             {"content", {{{"type", "text"}, {"text", text}}}}});
        }
        const std::string written = nlohmann::json{{"items", items}, {"revision", round}}.dump();
        SCOPED_TRACE(round);
        EXPECT_EQ(readJsonText(written).dump(), parseJson(written).dump());
    }
}

}  // namespace
}  // namespace orvan
