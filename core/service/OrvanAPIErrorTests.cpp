/*
 * Checks the mapping from failed replies to error values, mostly through a table where each row
 * pairs a status, body and headers with the complete expected error. Rows are compared with the
 * error's own equality, so a change to any one field shows up. Separate tests cover reading detail
 * keys, the header-list overload, the transport form and the Retry-After parser.
 */
#include "core/service/OrvanAPIError.h"

#include <gtest/gtest.h>

#include "base/Text.h"
#include "os/http/HTTP.h"

namespace orvan {
namespace {

// `body` is a bare pointer, so whatever it points to must outlive the test run; string literals
// do, and so does the constant below. `name` also becomes part of the test's name and must stay
// unique.
struct DecodeCase {
    const char* name;
    int status;
    const char* body;
    std::map<std::string, std::string> headers;
    OrvanAPIError expected;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, MapsReplyToError) {
    const auto& c = GetParam();
    EXPECT_EQ(OrvanAPIError::decode(c.status, toBytes(c.body), c.headers), c.expected) << c.name;
}

// Kept at namespace scope because its row stores only the c_str() pointer. The detail keys are
// deliberately unsorted here, while the expected text has them as alpha, bound, zeta, which pins
// the sorted compact form.
const std::string kErrorObject = R"({"error":{"code":"insufficient_credit","retryable":true,"request_id":"req-1",)"
                                 R"("detail":{"zeta":1,"bound":42,"alpha":"x"}}})";

// Three groups of rows follow the decoder's order: error objects, plain detail texts, then bodies
// that leave only the status. Compare the two kinds of 429: with the detail "slow down" it is not
// retryable, with an empty body it is. An unreadable Retry-After, such as a date or " 7", leaves
// the value absent but does not change the rest of the error.
INSTANTIATE_TEST_SUITE_P(
    Replies, DecodeTest,
    ::testing::Values(
        DecodeCase{"error object with sorted detail",
                   402,
                   kErrorObject.c_str(),
                   {},
                   OrvanAPIError(402, "insufficient_credit", true, "req-1", R"({"alpha":"x","bound":42,"zeta":1})")},
        DecodeCase{"service flag wins over 503",
                   503,
                   R"({"error":{"code":"busy","retryable":false}})",
                   {},
                   OrvanAPIError(503, "busy", false)},
        DecodeCase{"missing flag is false", 503, R"({"error":{"code":"busy"}})", {}, OrvanAPIError(503, "busy", false)},
        DecodeCase{"numeric code ignored",
                   500,
                   R"({"error":{"code":7,"retryable":false}})",
                   {},
                   OrvanAPIError(500, "unavailable", true)},
        DecodeCase{"numeric code falls to plain detail",
                   400,
                   R"({"error":{"code":7},"detail":"bad_input"})",
                   {},
                   OrvanAPIError(400, "bad_input", false)},
        DecodeCase{"plain detail 404", 404, R"({"detail":"Not Found"})", {}, OrvanAPIError(404, "Not Found", false)},
        DecodeCase{"plain detail 502", 502, R"({"detail":"upstream"})", {}, OrvanAPIError(502, "upstream", true)},
        DecodeCase{"plain detail 429 not retryable",
                   429,
                   R"({"detail":"slow down"})",
                   {},
                   OrvanAPIError(429, "slow down", false)},
        DecodeCase{"429 empty with retry-after",
                   429,
                   "",
                   {{"retry-after", "7"}},
                   OrvanAPIError(429, "rate_limited", true, std::nullopt, std::nullopt, 7.0)},
        DecodeCase{"fractional retry-after",
                   429,
                   "",
                   {{"Retry-After", "1.5"}},
                   OrvanAPIError(429, "rate_limited", true, std::nullopt, std::nullopt, 1.5)},
        DecodeCase{"http date retry-after",
                   429,
                   "",
                   {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}},
                   OrvanAPIError(429, "rate_limited", true)},
        DecodeCase{
            "leading space retry-after", 429, "", {{"Retry-After", " 7"}}, OrvanAPIError(429, "rate_limited", true)},
        DecodeCase{"401 html", 401, "<html>nope</html>", {}, OrvanAPIError(401, "not_authenticated", false)},
        DecodeCase{"403", 403, "", {}, OrvanAPIError(403, "invalid_request", false)},
        DecodeCase{"3xx", 302, "", {}, OrvanAPIError(302, "invalid_request", false)},
        DecodeCase{"500 empty", 500, "", {}, OrvanAPIError(500, "unavailable", true)},
        DecodeCase{"top level array", 500, "[1,2]", {}, OrvanAPIError(500, "unavailable", true)},
        DecodeCase{"text detail in error object",
                   409,
                   R"({"error":{"code":"settings_revision_conflict","detail":"stale"}})",
                   {},
                   OrvanAPIError(409, "settings_revision_conflict", false)},
        DecodeCase{"array detail kept",
                   422,
                   R"({"error":{"code":"invalid","detail":[3,1]}})",
                   {},
                   OrvanAPIError(422, "invalid", false, std::nullopt, "[3,1]")}),
    [](const auto& info) {
        // GoogleTest wants test names of letters, digits and underscores, so "3xx" stays while
        // "500 empty" becomes "500_empty". Two rows whose names differ only in punctuation would
        // collide.
        std::string name = info.param.name;
        for (auto& ch : name)
            if (!text::isASCIIAlphanumeric(ch)) ch = '_';
        return name;
    });

TEST(OrvanAPIErrorTest, DetailKeysAsText) {
    // The headers argument spells out its type to select the map overload; the other overload
    // takes HTTPHeaders.
    const auto error = OrvanAPIError::decode(
        409,
        toBytes(R"({"error":{"code":"c","detail":{"revision":42,"ratio":2.5,"flag":true,"reason":"stale","n":null}}})"),
        std::map<std::string, std::string>{});
    EXPECT_EQ(error.detail("revision"), "42");
    // A fraction keeps its shortest form, while the whole number above has no decimal point.
    EXPECT_EQ(error.detail("ratio"), "2.5");
    // Booleans come back as digits, so callers must compare with "1" and not with "true".
    EXPECT_EQ(error.detail("flag"), "1");
    EXPECT_EQ(error.detail("reason"), "stale");
    EXPECT_EQ(error.detail("missing"), std::nullopt);
    // Two ways of having no usable detail: none given, and a text that is not JSON. Neither may
    // throw.
    EXPECT_EQ(OrvanAPIError(400, "x", false).detail("revision"), std::nullopt);
    EXPECT_EQ(OrvanAPIError(400, "x", false, std::nullopt, "not json").detail("revision"), std::nullopt);
}

TEST(OrvanAPIErrorTest, HeaderListLookupIgnoresCase) {
    // The name is in capitals on purpose: this overload relies on the lookup in HTTPHeaders, not
    // on the scan used for maps.
    HTTPHeaders headers{{"RETRY-AFTER", "3"}};
    EXPECT_EQ(OrvanAPIError::decode(503, Bytes{}, headers).retryAfter(), 3.0);
}

TEST(OrvanAPIErrorTest, TransportShape) {
    EXPECT_EQ(OrvanAPIError::transport("timeout"), OrvanAPIError(0, "timeout", true));
    // Differs in retryAfter alone, which proves that this field takes part in the comparison.
    EXPECT_NE(OrvanAPIError(0, "timeout", true), OrvanAPIError(0, "timeout", true, std::nullopt, std::nullopt, 1.0));
}

TEST(OrvanAPIErrorTest, RetryAfterParsing) {
    // Zero is a real value and must stay distinct from an absent one.
    EXPECT_EQ(parseRetryAfterSeconds("0"), 0.0);
    EXPECT_EQ(parseRetryAfterSeconds("12.25"), 12.25);
    // Different checks refuse these. The empty text goes first; " 1", "inf" and "nan" fail on
    // their first character; "+-1" on its second sign; "1 ", "1s", "0x10" and "1,5" because
    // characters are left over after the number.
    for (const char* bad : {"", " 1", "1 ", "1s", "inf", "nan", "+-1", "0x10", "1,5"})
        EXPECT_EQ(parseRetryAfterSeconds(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace orvan
