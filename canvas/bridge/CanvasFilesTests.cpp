/*
 * Checks the page's file replies against a temporary folder, and the preview store against its
 * byte limits and reply headers. The fixture writes small files whose content is their own name,
 * so a reply's body tells which file was served. The preview tests build their own store, create
 * pages and use the returned addresses to fetch them again.
 */
#include "canvas/bridge/CanvasFiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "canvas/bridge/CanvasPreviews.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

std::string bodyText(const SchemeReply& reply) { return std::string(reply.body.begin(), reply.body.end()); }

class CanvasFilesTest : public ::testing::Test {
protected:
    CanvasFilesTest() {
        // Each file holds its name in angle brackets. The names cover an upper-case extension, an
        // extension missing from the type table and a leading dot.
        for (const char* name : {"host.html", "orvan-canvas.js", "Font.WOFF2", "notes.htm", ".env"})
            std::ofstream(tree.root() / name) << "<" << name << ">";
        std::filesystem::create_directories(tree.root() / "lib");
        // This file really exists, so its 404 below comes from the rule against subfolders and not
        // from a missing file. The same holds for ".env".
        std::ofstream(tree.root() / "lib" / "x.js") << "x";
    }
    testing::TempTree tree;
    // Declared after the tree, whose root it needs when it is built.
    CanvasFiles files{tree.root()};
};

TEST_F(CanvasFilesTest, ServesPageFilesWithTypeAndPolicy) {
    // Three spellings of the host page: a bare slash, no path at all and a doubled slash.
    for (const char* url : {"orvan-canvas://app/", "orvan-canvas://app", "orvan-canvas://app//host.html"}) {
        const auto reply = files.serve(std::string(url));
        EXPECT_EQ(reply.status, 200) << url;
        EXPECT_EQ(bodyText(reply), "<host.html>");
        EXPECT_EQ(reply.headers.value("Content-Security-Policy"), CanvasFiles::contentSecurityPolicy());
        EXPECT_EQ(reply.headers.value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(reply.headers.value("Cache-Control"), "no-cache");
        // "<host.html>" is nine characters and two brackets, 11 bytes.
        EXPECT_EQ(reply.headers.value("Content-Length"), "11");
    }
    const auto script = files.serve("orvan-canvas://app/orvan-canvas.js");
    EXPECT_EQ(script.headers.value("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_FALSE(script.headers.contains("Content-Security-Policy"));
    // The type is found by the lower-cased extension, while the file is opened under the name as
    // written.
    EXPECT_EQ(files.serve("orvan-canvas://app/Font.WOFF2").headers.value("Content-Type"), "font/woff2");
    const auto htm = files.serve("orvan-canvas://app/notes.htm");
    EXPECT_EQ(htm.headers.value("Content-Type"), "application/octet-stream");
    EXPECT_FALSE(htm.headers.contains("Content-Security-Policy"));
}

TEST_F(CanvasFilesTest, RefusalsAreEmpty404s) {
    for (const char* url :
         {"orvan-canvas://app/lib/x.js", "orvan-canvas://app/.env", "orvan-canvas://app/a b.css",
          "orvan-canvas://other/host.html", "orvan-canvas://app/missing.js", "orvan-canvas://app/%2e%2e"}) {
        const auto reply = files.serve(std::string(url));
        EXPECT_EQ(reply.status, 404) << url;
        EXPECT_TRUE(reply.body.empty());
        // The whole header set is compared, so a refusal carries neither a type nor a policy.
        EXPECT_EQ(reply.headers, (HTTPHeaders{{"Content-Length", "0"}}));
    }
    // With no address to repeat, the reply names the page's root.
    EXPECT_EQ(files.serve(std::nullopt).url, "orvan-canvas://app/");
}

TEST_F(CanvasFilesTest, PageRootNeedsTheScript) {
    std::filesystem::create_directories(tree.root() / "res" / "canvas");
    EXPECT_FALSE(CanvasFiles::pageRoot(tree.root() / "res"));
    // An empty script is enough, since only its presence as a regular file is checked.
    std::ofstream(tree.root() / "res" / "canvas" / "orvan-canvas.js") << "";
    EXPECT_EQ(CanvasFiles::pageRoot(tree.root() / "res"), tree.root() / "res" / "canvas");
    EXPECT_FALSE(CanvasFiles::pageRoot(std::nullopt));
}

TEST(CanvasFilesPolicy, IsTheElevenDirectives) {
    // The exact text is compared, so reordering the directives or changing a separator fails as
    // well.
    EXPECT_EQ(CanvasFiles::contentSecurityPolicy(),
              "default-src 'none'; script-src orvan-canvas:; style-src orvan-canvas: 'unsafe-inline'; img-src "
              "orvan-canvas: data: blob:; font-src orvan-canvas: data:; media-src blob:; connect-src 'none'; "
              "frame-src orvan-preview:; object-src 'none'; base-uri 'none'; form-action 'none'");
}

TEST(CanvasPreviewsTest, LimitsAreInUTF8Bytes) {
    CanvasPreviews store;
    EXPECT_NO_THROW(store.create(std::string(CanvasPreviews::pageLimit, 'a')));
    EXPECT_THROW(store.create(std::string(CanvasPreviews::pageLimit + 1, 'a')), CanvasPreviews::Failure);
    // 1,250,001 two-byte characters: fewer characters than the limit, more bytes.
    std::string wide;
    // Each character takes two bytes, giving 2,500,002 bytes against a page limit of 2,500,000.
    for (int i = 0; i < 1'250'001; ++i) wide += "\xc3\xa9";
    EXPECT_THROW(store.create(wide), CanvasPreviews::Failure);
    // Drops the full-size page stored at the start; otherwise the total below would be one page
    // too high.
    store.clear();
    // The store's total: 26 pages of 2,500,000 bytes are 65,000,000; the next 2,108,865 would pass 64 MiB.
    for (int i = 0; i < 26; ++i) store.create(std::string(CanvasPreviews::pageLimit, 'a'));
    // 67,108,864 less 65,000,000 leaves 2,108,864 bytes, which fills the store exactly and is
    // still allowed.
    EXPECT_NO_THROW(store.create(std::string(CanvasPreviews::storeLimit - 65'000'000, 'a')));
    try {
        // One more byte is now too many, though the page itself is far below the page limit.
        store.create("x");
        ADD_FAILURE() << "stored past the store's limit";
    } catch (const CanvasPreviews::Failure& failure) {
        EXPECT_EQ(failure.code, "PREVIEW_SIZE_LIMIT");
    }
    // The 26 full pages and the one that filled the rest; the refused page left nothing behind.
    EXPECT_EQ(store.pages().size(), 27u);
}

TEST(CanvasPreviewsTest, ServesKnownPagesUnderThePolicy) {
    CanvasPreviews store;
    const std::string a = store.create("<b>x</b>");
    const std::string b = store.create("<b>x</b>");
    // Equal content still gets its own address, so releasing one page cannot remove the other.
    EXPECT_NE(a, b);
    const auto served = store.serve(a);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(bodyText(served), "<b>x</b>");
    EXPECT_EQ(bodyText(store.serve(a)), "<b>x</b>");  // serving keeps the page
    // Keeps only the id, to show that a known id under another host is refused too.
    const std::string id = a.substr(CanvasPreviews::prefix.size());
    for (const std::string& url :
         {std::string("orvan-preview://localhost/unknown"), "orvan-preview://elsewhere/" + id}) {
        const auto reply = store.serve(url);
        EXPECT_EQ(reply.status, 404) << url;
        EXPECT_TRUE(reply.body.empty());
        // Unlike the page files' refusals, a preview's 404 still carries the policy and forbids
        // storing.
        EXPECT_EQ(reply.headers.value("Content-Security-Policy"), CanvasPreviews::policy());
        EXPECT_EQ(reply.headers.value("Cache-Control"), "no-store");
        EXPECT_EQ(reply.headers.value("Content-Length"), "0");
    }
}

}  // namespace
}  // namespace orvan
