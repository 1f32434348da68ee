/*
 * Runs the clipboard client against a fake transport and a fake token provider, so no network is
 * involved. A test queues a reply with reply(), runs the returned task to its end with runTask,
 * then inspects what the transport recorded: method, address, headers and body. Replies are used
 * up in the order they were queued, so each one has to be queued before the call that takes it.
 * Failures are caught by apiErrorOf and compared as error values.
 */
#include "core/platform/PlatformClipboard.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/Bytes.h"
#include "base/Text.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/FakeTokenProvider.h"

namespace orvan {
namespace {

using testing::apiErrorOf;
using testing::FakeHTTPTransport;
using testing::FakeTokenProvider;
using testing::runTask;

// The platform's id "c1" differs from the client item id "r1", so a test can tell which of the two
// a call read or sent.
const char* kItem = R"({"id":"c1","client_item_id":"r1","kind":"text","text":"hi","size_bytes":2,"device_id":"d1",)"
                    R"("created_at":"2025-01-31T09:15:02Z"})";

// The fraction .123 is there so that a request date that lost its milliseconds would not match.
const TimePoint kCopied = parseRFC3339("2025-01-31T09:15:02.123Z");

// GoogleTest builds a new fixture for each test, so queued replies and recorded requests do not
// carry over. The pointers are shared with the client, which lets a test look into the fakes after
// a call.
struct PlatformClipboardTest : ::testing::Test {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<FakeTokenProvider> tokens = std::make_shared<FakeTokenProvider>();
    // Has to stay below transport and tokens: members are initialized in declaration order, and
    // this initializer reads both. The base address has its own path, "/api", so the expected
    // addresses also prove that endpoints are appended to it rather than replacing it.
    PlatformClipboard api{PlatformClient(*URL::parse("https://platform.example.com/api"), tokens, transport)};
};

// The text is empty on purpose: it is still sent, as "text":"", and not refused or left out.
TEST_F(PlatformClipboardTest, AddsTextWithSortedBodyAndItsIdempotencyKey) {
    transport->reply(200, kItem);
    const auto item = runTask(api.addText("", "d1", "r1", kCopied));
    EXPECT_EQ(item.id, "c1");
    const auto request = transport->lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://platform.example.com/api/v1/clipboard/items");
    EXPECT_EQ(request.headers.value("Idempotency-Key"), "orvan:clipboard:r1");
    EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
    // The keys come in alphabetical order because nlohmann::json keeps its objects sorted by key,
    // so the whole body can be compared as one string.
    EXPECT_EQ(toString(request.body), R"({"client_item_id":"r1","copied_at":"2025-01-31T09:15:02.123Z",)"
                                      R"("device_id":"d1","kind":"text","text":""})");
    // One entry means the token was asked for once for this call, with the 60-second minimum
    // validity.
    EXPECT_EQ(tokens->asked, std::vector<double>{60});

    // The key follows the client item id, whatever the text.
    transport->reply(200, kItem);
    runTask(api.addText("other", "d1", "r1", kCopied));
    EXPECT_EQ(transport->lastRequest().headers.value("Idempotency-Key"), "orvan:clipboard:r1");
}

TEST_F(PlatformClipboardTest, ImageFormLayoutAndFileNames) {
    // The explicit length 6 keeps the zero byte and the "x" after it. Without it the string would
    // end at the zero byte, after four bytes, and the test would not show that binary data passes
    // through whole.
    const Bytes png = toBytes(std::string("\x89PNG\0x", 6));
    const HTTPBodyParts form = PlatformClipboard::imageForm(png, "image/png", 640, 480, "d1", "r1", kCopied, "orvan-B");
    std::string expected;
    // The order of these pairs is part of the expected layout, because the form is compared byte
    // for byte.
    for (auto [name, value] :
         std::vector<std::pair<std::string, std::string>>{{"device_id", "d1"},
                                                          {"client_item_id", "r1"},
                                                          {"kind", "image"},
                                                          {"copied_at", "2025-01-31T09:15:02.123Z"},
                                                          {"width", "640"},
                                                          {"height", "480"}}) {
        expected += "--orvan-B\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }
    // The file part has a Content-Type line that the plain fields lack. The last boundary carries
    // two extra dashes at its end, which closes the form.
    expected +=
        "--orvan-B\r\nContent-Disposition: form-data; name=\"image\"; filename=\"clip.png\"\r\n"
        "Content-Type: image/png\r\n\r\n" +
        std::string("\x89PNG\0x", 6) + "\r\n--orvan-B--\r\n";
    EXPECT_EQ(toString(form.joined()), expected);

    // The last two rows take the fallback: "image/gif" has no name of its own, and "IMAGE/JPEG"
    // differs in case from the exact "image/jpeg".
    for (auto [mime, name] : std::vector<std::pair<std::string, std::string>>{{"image/jpeg", "clip.jpg"},
                                                                              {"image/heic", "clip.heic"},
                                                                              {"image/png", "clip.png"},
                                                                              {"image/gif", "clip.png"},
                                                                              {"IMAGE/JPEG", "clip.png"}}) {
        EXPECT_EQ(PlatformClipboard::fileName(mime), name) << mime;
    }
}

TEST_F(PlatformClipboardTest, AddImageSendsOneBoundaryAndTheSameBodyAfterA401) {
    // Two replies for one call: the 401 answers the first attempt and the 200 answers the resend.
    transport->reply(401, R"({"code":"unauthorized"})");
    transport->reply(200, kItem);
    runTask(api.addImage(toBytes("img"), "IMAGE/JPEG", 1, 2, "d1", "r9", kCopied));
    const auto requests = transport->requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string type = requests[0].headers.value("Content-Type").value_or("");
    ASSERT_EQ(type.rfind("multipart/form-data; boundary=orvan-", 0), 0u) << type;
    const std::string boundary = type.substr(std::string("multipart/form-data; boundary=").size());
    // 6 characters for "orvan-" and 36 for the UUID text, which is 32 hexadecimal digits and 4
    // hyphens.
    EXPECT_EQ(boundary.size(), 6u + 36u);
    // Upper-casing the UUID changes nothing, so it holds no lower-case letter.
    EXPECT_EQ(boundary.substr(6), text::uppercased(boundary.substr(6), ""));
    // The header names the boundary used inside the body, so a resend with a new boundary would no
    // longer fit the body it carries.
    EXPECT_EQ(requests[1].headers.value("Content-Type"), type);
    // Both attempts send the one body built for the call.
    ASSERT_TRUE(requests[0].sharedBody);
    EXPECT_EQ(requests[1].sharedBody, requests[0].sharedBody);
    EXPECT_EQ(requests[1].headers.value("Idempotency-Key"), "orvan:clipboard:r9");
    const std::string body = toString(requests[0].payload());
    // The media type goes out exactly as given, while the file name falls back to "clip.png"
    // because the upper-case type does not match.
    EXPECT_NE(body.find("filename=\"clip.png\"\r\nContent-Type: IMAGE/JPEG\r\n"), std::string::npos);
}

TEST_F(PlatformClipboardTest, ListsWithOptionalQueryPairsInOrder) {
    transport->reply(200, std::string(R"({"items":[)") + kItem + R"(],"next_cursor":null})");
    // Absent optionals leave their pairs out of the address altogether.
    const auto page = runTask(api.items("all", std::nullopt, std::nullopt, 100));
    EXPECT_EQ(page.items.size(), 1u);
    EXPECT_FALSE(page.nextCursor);
    EXPECT_EQ(transport->lastRequest().url, "https://platform.example.com/api/v1/clipboard/items?device=all&limit=100");

    // A page without "next_cursor" is accepted just like the one above with null.
    transport->reply(200, R"({"items":[]})");
    // An empty cursor counts as given and is sent as "cursor=", unlike an absent one. The colons
    // of the date stay unencoded in the query.
    runTask(api.items("d1", kCopied, "", 5));
    EXPECT_EQ(transport->lastRequest().url,
              "https://platform.example.com/api/v1/clipboard/"
              "items?device=d1&limit=5&updated_since=2025-01-31T09:15:02.123Z&cursor=");
}

TEST_F(PlatformClipboardTest, ContentDeleteClearAndUsage) {
    // An empty reply is valid content and gives empty bytes, since nothing is parsed here.
    transport->reply(200, "");
    EXPECT_EQ(runTask(api.content("c1")), Bytes{});
    EXPECT_EQ(transport->lastRequest().url, "https://platform.example.com/api/v1/clipboard/items/c1/content");
    EXPECT_EQ(transport->lastRequest().headers.value("Accept"), "application/json");

    transport->reply(204);
    // The slash becomes %2F in the address, which keeps the id one path segment, while the
    // idempotency key holds the id unencoded.
    runTask(api.remove("c/1"));
    EXPECT_EQ(transport->lastRequest().method, "DELETE");
    EXPECT_EQ(transport->lastRequest().url, "https://platform.example.com/api/v1/clipboard/items/c%2F1");
    EXPECT_EQ(transport->lastRequest().headers.value("Idempotency-Key"), "orvan:clipboard:delete:c/1");

    // The body of a successful clear is not read as JSON, so this text does not make the call
    // fail.
    transport->reply(200, "not json");
    runTask(api.clear("all", "k-1"));
    EXPECT_EQ(transport->lastRequest().url, "https://platform.example.com/api/v1/clipboard/items?device=all");
    EXPECT_EQ(transport->lastRequest().headers.value("Idempotency-Key"), "k-1");

    // The unknown key "extra" is ignored. The expected value below lists bytes before items,
    // following the struct's field order and not the reply's.
    transport->reply(200, R"({"items":37,"bytes":52428800,"limit_bytes":104857600,"extra":1})");
    EXPECT_EQ(runTask(api.usage()), (ClipboardUsage{52428800, 37, 104857600}));
    EXPECT_EQ(transport->lastRequest().url, "https://platform.example.com/api/v1/clipboard/usage");
}

TEST_F(PlatformClipboardTest, FailuresAndUnsafeIds) {
    // The status is a success but "bytes" is a string, so the failure comes from reading the
    // record and keeps status 200.
    transport->reply(200, R"({"items":37,"bytes":"many","limit_bytes":1})");
    EXPECT_EQ(apiErrorOf([&] { runTask(api.usage()); }), OrvanAPIError(200, "invalid_response", false));
    // The reply carries no error code of its own, so "rate_limited" has to come from the status
    // 429.
    transport->reply(429, R"({})");
    EXPECT_EQ(apiErrorOf([&] { runTask(api.addText("t", "d", "r", kCopied)); }).code(), "rate_limited");

    // Taken before the loop, so that an unchanged count afterwards proves the bad ids were refused
    // without a request.
    const auto sent = transport->requestCount();
    for (const char* bad : {"", ".", ".."}) {
        EXPECT_EQ(apiErrorOf([&] { runTask(api.content(bad)); }), OrvanAPIError(0, "invalid_request", false));
        EXPECT_EQ(apiErrorOf([&] { runTask(api.remove(bad)); }), OrvanAPIError(0, "invalid_request", false));
    }
    EXPECT_EQ(transport->requestCount(), sent);
}

}  // namespace
}  // namespace orvan
