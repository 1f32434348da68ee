#include "core/platform/MessagePages.h"

#include <gtest/gtest.h>

#include <string>

#include "base/Json.h"
#include "base/async/RunLoop.h"
#include "base/async/ThreadPool.h"
#include "core/service/OrvanAPIError.h"
#include "core/service/ServiceDecoder.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

// The page read in parts (runs of `runBytes`), or none when that fails with "invalid_response".
std::optional<ChatMessagesPage> inParts(const std::string& page, std::size_t runBytes = 1) {
    RunLoop loop;
    try {
        return testing::runTask(loop, decodeMessagePage(std::make_shared<const Bytes>(toBytes(page)), loop, runBytes));
    } catch (const OrvanAPIError& error) {
        EXPECT_EQ(error, OrvanAPIError::invalidResponse(200)) << page;
        return std::nullopt;
    }
}

// The page read whole, or none when that fails.
std::optional<ChatMessagesPage> whole(const std::string& page) {
    try {
        return decodeServiceReply<ChatMessagesPage>(toBytes(page));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

const std::string kUser =
    R"({"id":"u \"]},{\"","role":"user","content":[{"type":"text","text":"a [b] {c} \\ \u00e9 \"d\""}]})";
const std::string kAnswer =
    R"({"id":"a1","role":"assistant","model":"m{[","sources":[{"number":1,"url":"https://x.example","title":"T ]"}]})";

// Read in parts, every page gives what reading it whole gives: the same messages in the same order, or the same
// refusal. Pages the split cannot take apart are read whole.
TEST(MessagePages, PartsReadAsTheWholePage) {
    struct Case {
        const char* what;
        std::string page;
        bool split;  // whether the page comes apart into its items
    };
    const Case cases[] = {
        {"items with quotes and brackets in strings",
         R"({"items":[)" + kUser + "," + kAnswer + R"(],"next_cursor":"c","revision":3})", true},
        {"items last, spaces between tokens",
         " {\n \"revision\" : 4 ,\t\"extra\": {\"items\": [1]},\r\n\"items\" : [ " + kAnswer + " , " + kUser + " ] } ",
         true},
        {"strings that end in a backslash", R"({"items":[{"id":"x\\","role":"user","model":"\\\"]"}],"revision":1})",
         true},
        {"no items", R"({"items":[],"revision":1})", true},
        {"an item that does not decode", R"({"items":[{"id":"a"}],"revision":1})", true},
        {"an item that does not parse", R"({"items":[{"id":"a","role":"user",}],"revision":1})", true},
        {"text after the page", R"({"items":[],"revision":1} x)", true},
        {"a page without revision", R"({"items":[)" + kUser + "]}", true},
        {"nested at the reader's limit",
         R"({"items":[{"id":"a","role":"user","extra":)" + nested(kMaxJsonDepth - 3) + R"(}],"revision":1})", true},
        {"nested past the reader's limit",
         R"({"items":[{"id":"a","role":"user","extra":)" + nested(kMaxJsonDepth - 2) + R"(}],"revision":1})", false},
        {"items missing", R"({"revision":1})", false},
        {"items twice", R"({"items":[)" + kUser + R"(],"items":[)" + kAnswer + R"(],"revision":1})", false},
        {"items not an array", R"({"items":{},"revision":1})", false},
        {"a key with escapes", R"({"\u0069tems":[)" + kUser + R"(],"revision":1})", false},
        {"items without a comma", R"({"items":[)" + kUser + " " + kAnswer + R"(],"revision":1})", false},
        {"a string that never ends", R"({"items":[{"id":"a)", false},
        {"not an object", R"([])", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(splitMessagePage(c.page).has_value(), c.split);
        EXPECT_EQ(inParts(c.page), whole(c.page));
        EXPECT_EQ(inParts(c.page, 1 << 20), whole(c.page));
    }
    ASSERT_TRUE(whole(cases[0].page));
    EXPECT_EQ(whole(cases[0].page)->items.size(), 2u);
    EXPECT_TRUE(whole(cases[2].page));
    EXPECT_EQ(whole(cases[2].page)->items.at(0).id, "x\\");
    EXPECT_TRUE(whole(cases[8].page));
}

// Items decoded in many runs come back in the page's order, with the page's other members.
TEST(MessagePages, RunsKeepTheOrder) {
    std::string page = R"({"next_cursor":"n","items":[)";
    for (int i = 0; i < 50; ++i) {
        if (i > 0) page += ",";
        page += R"({"id":")" + std::to_string(i) + R"(","role":"user","content":[{"type":"text","text":")" +
                std::string(static_cast<std::size_t>(i * 7), 'x') + R"("}]})";
    }
    page += R"(],"revision":12})";
    for (std::size_t runBytes : {std::size_t{1}, std::size_t{300}, std::size_t{1} << 20}) {
        const std::optional<ChatMessagesPage> read = inParts(page, runBytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, *whole(page));
        ASSERT_EQ(read->items.size(), 50u);
        EXPECT_EQ(read->items[37].id, "37");
        EXPECT_EQ(read->nextCursor, "n");
        EXPECT_EQ(read->revision, 12);
    }
    // On the thread pool, as a chat reads its pages: the runs at once, on its threads.
    RunLoop loop;
    const ChatMessagesPage pooled =
        testing::runTask(loop, decodeMessagePage(std::make_shared<const Bytes>(toBytes(page)), threadPool(), 300));
    EXPECT_EQ(pooled, *whole(page));
}

// One bad item among many runs on the pool fails the whole page, whichever run ends last.
TEST(MessagePages, ABadItemFailsThePageOnThePool) {
    for (int bad : {0, 23, 49}) {
        SCOPED_TRACE(bad);
        std::string page = R"({"items":[)";
        for (int i = 0; i < 50; ++i) {
            if (i > 0) page += ",";
            page += i == bad ? R"({"id":"x"})" : R"({"id":")" + std::to_string(i) + R"(","role":"user"})";
        }
        page += R"(],"revision":2})";
        RunLoop loop;
        EXPECT_THROW(
            testing::runTask(loop, decodeMessagePage(std::make_shared<const Bytes>(toBytes(page)), threadPool(), 40)),
            OrvanAPIError);
    }
}

}  // namespace
}  // namespace orvan
