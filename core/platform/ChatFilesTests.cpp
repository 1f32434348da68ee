/*
 * Pins down how chat files are decoded from JSON, classified and named. The first tests round-trip
 * a file record and probe its display name and host helpers; the middle ones decide a kind from a
 * name and a MIME type, then read labels, previews and text forms off that kind; the last ones
 * turn arbitrary text into safe names and names for saving. The tests share no state, so their
 * order does not matter. Most are tables that stream the case's input on failure, so a broken row
 * can be found from the output.
 */
#include "core/platform/ChatFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Text.h"

namespace orvan {
namespace {

TEST(ChatFile, ReadsAndWritesItsFourMembers) {
    const auto j = parseJson(R"({"file_id":"f-1","name":"report.pdf","mime":"application/pdf","size":1234})");
    const auto file = jsonDecode<ChatFile>(j);
    EXPECT_EQ(file, ChatFile("f-1", "report.pdf", "application/pdf", 1234));
    // The expected text has "mime" before "name", unlike the input, because nlohmann::json keeps
    // object keys sorted.
    EXPECT_EQ(writeJson(nlohmann::json(file)),
              R"({"file_id":"f-1","mime":"application/pdf","name":"report.pdf","size":1234})");

    // Each text breaks one member: size left out, size as a string, file_id as a number, mime as
    // null. None may fall back to a default.
    for (const char* bad :
         {R"({"file_id":"f","name":"n","mime":"m"})", R"({"file_id":"f","name":"n","mime":"m","size":"1"})",
          R"({"file_id":1,"name":"n","mime":"m","size":1})", R"({"file_id":"f","name":"n","mime":null,"size":1})"}) {
        EXPECT_THROW(jsonDecode<ChatFile>(parseJson(bad)), JsonError) << bad;
    }
    // One value goes in twice, next to one that differs only in its ID. A size of 2 shows that
    // equal files hash alike and that the ID alone makes files distinct.
    const std::unordered_set<ChatFile> set{file, file, ChatFile("f-2", "report.pdf", "application/pdf", 1234)};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ChatFile, DisplayNameKindAndHost) {
    // Only the last path component is shown. "dir/" has an empty one, so the name falls back to
    // "file".
    EXPECT_EQ(ChatFile("f", "../../passwd", "", 0).displayName(), "passwd");
    EXPECT_EQ(ChatFile("f", "dir/", "", 0).displayName(), "file");
    EXPECT_EQ(ChatFile("f", "notes.md", "", 0).kind(), ChatFileKind::markdown);

    EXPECT_EQ(ChatFile::host("https://WWW.Example.COM/a?b"), "example.com");
    EXPECT_EQ(ChatFile::host("http://docs.example.org:8080/"), "docs.example.org");
    EXPECT_EQ(ChatFile::host("https://wwwx.example.org/"), "wwwx.example.org");
    EXPECT_EQ(ChatFile::host("not an address"), std::nullopt);
    EXPECT_EQ(ChatFile::host("/relative/path"), std::nullopt);
    // A file URL with three slashes has an empty host, which counts as no host at all.
    EXPECT_EQ(ChatFile::host("file:///tmp/x"), std::nullopt);
}

TEST(ChatFileKind, DecidedFromMIMEAndName) {
    struct Case {
        const char* name;
        const char* mime;
        ChatFileKind kind;
    };
    // Neither input simply wins. "page.html" beats application/pdf, yet "notes.md" loses to it,
    // and application/zip turns that same name into `other`. An empty type or
    // application/octet-stream leaves the choice to the extension. With text/plain, a csv, json or
    // py extension gives a narrower kind, while "data.pdf" stays text. The type is compared
    // without case, outer spaces or parameters, and ";;text/plain;" shows that empty pieces before
    // it are skipped.
    const std::vector<Case> cases = {
        {"page.html", "application/pdf", ChatFileKind::html},
        {"x.bin", "application/xhtml+xml", ChatFileKind::html},
        {"saved.webarchive", "", ChatFileKind::html},
        {"data.csv", "text/plain; charset=utf-8", ChatFileKind::csv},
        {"data.json", " Text/Plain ", ChatFileKind::json},
        {"data.pdf", "text/plain", ChatFileKind::text},
        {"readme", ";;text/plain;", ChatFileKind::text},
        {"photo.png", "image/tiff", ChatFileKind::image},
        {"photo.tiff", "image/tiff", ChatFileKind::other},
        {"report.docx", "application/octet-stream", ChatFileKind::word},
        {"report.docx", "", ChatFileKind::word},
        {"noextension", "", ChatFileKind::other},
        {"notes.md", "application/pdf", ChatFileKind::pdf},
        {"logo.svgz", "", ChatFileKind::svg},
        {"x", "image/svg+xml", ChatFileKind::svg},
        {"run.py", "text/plain", ChatFileKind::script},
        {"x", "application/javascript", ChatFileKind::script},
        {"feed.xml", "application/json", ChatFileKind::text},
        {"notes.md", "application/zip", ChatFileKind::other},
        {"sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ChatFileKind::excel},
        {"deck", "application/vnd.openxmlformats-officedocument.presentationml.presentation", ChatFileKind::powerpoint},
        {"photo.heic", "", ChatFileKind::image},
    };
    for (const auto& c : cases) EXPECT_EQ(ChatFileKind(c.name, c.mime), c.kind) << c.name << " / " << c.mime;
}

TEST(ChatFileKind, LabelsPreviewsAndTextForms) {
    struct Case {
        ChatFileKind kind;
        const char* name;
        const char* label;
    };
    // The label depends on the kind and the name's extension: "photo.jpg" and "photo.JPEG" share
    // "JPEG image", while "photo.webp" just gets its extension in capitals. Without an extension,
    // or with one that has no label of its own such as "a.rb", the kind's plain label is used.
    const std::vector<Case> cases = {
        {ChatFileKind::image, "photo", "Image"},
        {ChatFileKind::image, "photo.jpg", "JPEG image"},
        {ChatFileKind::image, "photo.JPEG", "JPEG image"},
        {ChatFileKind::image, "photo.webp", "WEBP image"},
        {ChatFileKind::other, "archive.zip", "ZIP file"},
        {ChatFileKind::other, "archive", "File"},
        {ChatFileKind::text, "feed.XML", "XML"},
        {ChatFileKind::text, "notes.txt", "Text"},
        {ChatFileKind::script, "a.py", "Python script"},
        {ChatFileKind::script, "a.psm1", "PowerShell script"},
        {ChatFileKind::script, "a.command", "Shell script"},
        {ChatFileKind::script, "a.rb", "Script"},
        {ChatFileKind::powerpoint, "d.pptx", "PowerPoint presentation"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.kind.label(c.name), c.label) << c.name;

    EXPECT_EQ(ChatFileKind(ChatFileKind::html).preview(), ChatFileKind::Preview::sandboxedPage);
    EXPECT_EQ(ChatFileKind(ChatFileKind::svg).preview(), ChatFileKind::Preview::image);
    EXPECT_EQ(ChatFileKind(ChatFileKind::other).preview(), ChatFileKind::Preview::none);
    // Walking allCases() checks for each listed kind that only markdown opens in the canvas and
    // that its JSON text reads back to the same kind.
    for (const auto kind : ChatFileKind::allCases()) {
        EXPECT_EQ(kind.opensInCanvas(), kind == ChatFileKind::markdown);
        EXPECT_EQ(jsonDecode<ChatFileKind>(nlohmann::json(kind)), kind);
    }
    EXPECT_EQ(nlohmann::json(ChatFileKind(ChatFileKind::powerpoint)), "powerpoint");
    // Capitals are not folded here. An unknown text gives nullopt from parse, but a JsonError when
    // read from JSON.
    EXPECT_EQ(ChatFileKind::parse("Markdown"), std::nullopt);
    EXPECT_THROW(jsonDecode<ChatFileKind>(nlohmann::json("movie")), JsonError);
    EXPECT_EQ(toString(ChatFileKind::Preview::quickLook), "quickLook");
    EXPECT_EQ(parseChatFilePreview("sandboxedPage"), ChatFileKind::Preview::sandboxedPage);
}

TEST(ChatFileName, Extension) {
    // The extension is what follows the last full stop, in lower case, and "" if it does not
    // qualify. Ten characters pass ("0123456789"), eleven do not ("abcdefghijk"), and neither does
    // a hyphen. A leading full stop starts no extension, so ".profile" has none.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"report.PDF", "pdf"},
        {".profile", ""},
        {"archive.", ""},
        {"photo.jpeg2000", "jpeg2000"},
        {"photo.abcdefghijk", ""},
        {"notes.tar.gz", "gz"},
        {"a.b-c", ""},
        {"x.0123456789", "0123456789"},
        {"plain", ""},
    };
    for (const auto& [name, extension] : cases) EXPECT_EQ(ChatFileName::extension(name), extension) << name;
}

// Both slash styles separate folders, so "C:\Users\me\re:po?rt.txt" is first reduced to
// "re:po?rt.txt" and then loses ":" and "?". Spaces and full stops are trimmed from both ends; if
// nothing remains, the result is nullopt rather than an empty name.
TEST(ChatFileName, SafeNames) {
    // Tabs, line breaks and special spaces become one plain space, while direction marks, soft
    // hyphens and private-use characters vanish. The joiner inside an emoji sequence is kept, and
    // "e" plus a combining accent is composed into one character. Reserved device names get a "_"
    // whatever their case, judged by the part before the first full stop: "Aux.tar.gz" changes,
    // "com10.txt" does not.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"../../passwd", "passwd"},
        {"C:\\Users\\me\\re:po?rt.txt", "report.txt"},
        {"   ", std::nullopt},
        {"...", std::nullopt},
        {"folder/", std::nullopt},
        {" . .hidden. ", "hidden"},
        {"a\tb\nc\u00A0d\u2028e", "a b c d e"},
        {"a  \u001Fb", "a b"},
        {"evil\u202Etxt.exe", "eviltxt.exe"},
        {"bell\u0007\u00ADsoft", "bellsoft"},
        {"fam\U0001F469\u200D\U0001F467.png", "fam\U0001F469\u200D\U0001F467.png"},
        {"priv\uE000ate\U000E0001", "private"},
        {"<a>|b|\"c\"*", "abc"},
        {"e\u0301te.txt", "\u00E9te.txt"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"Com1.log", "_Com1.log"},
        {"lpt9", "_lpt9"},
        {"Aux.tar.gz", "_Aux.tar.gz"},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"com10.txt", "com10.txt"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(ChatFileName::safe(name), expected) << name;
}

// Two limits apply, 120 characters and 240 bytes, and the stem gives way so that the extension
// survives. With 200 letters plus ".pdf", the stem is cut to 116, since 116 + 4 = 120. The last
// case is exactly 120 long, grows to 121 with its "_", and so loses one "x".
TEST(ChatFileName, LongNamesKeepTheirExtension) {
    const auto cut = ChatFileName::safe(std::string(200, 'a') + ".pdf");
    EXPECT_EQ(cut, std::string(116, 'a') + ".pdf");

    std::string wide;
    for (int i = 0; i < 100; ++i) wide += "\u3042";  // three bytes each: 300 bytes in 100 scalars
    const auto shortened = ChatFileName::safe(wide + ".txt");
    ASSERT_TRUE(shortened);
    // Here the byte limit bites first: 78 * 3 + 4 = 238 bytes fit, while a 79th character would
    // make 241.
    EXPECT_EQ(*shortened, wide.substr(0, 78 * 3) + ".txt");
    EXPECT_LE(shortened->size(), 240u);

    // Spaces and full stops left at the cut are trimmed; nothing left means no name.
    EXPECT_EQ(ChatFileName::safe(std::string(119, 'a') + " b.c" + std::string(20, 'd')), std::string(119, 'a'));
    // The stem is cut to "a" and 115 full stops; trimming those leaves "a", and ".pdf" is put
    // back.
    EXPECT_EQ(ChatFileName::safe("a" + std::string(130, '.') + "b.pdf"), "a.pdf");

    // A reserved name made longer by its "_" is cut again before its extension.
    EXPECT_EQ(ChatFileName::safe("con." + std::string(112, 'x') + ".txt"), "_con." + std::string(111, 'x') + ".txt");
}

// Certain extensions get ".txt" appended, whatever their case, and only the last extension counts,
// so "notes.txt.app" still gets one. ".app" loses its leading full stop first and then has no
// extension to match. An empty name becomes "file".
TEST(ChatFileName, SavingNames) {
    EXPECT_EQ(ChatFileName::forSaving("Installer.pkg"), "Installer.pkg.txt");
    EXPECT_EQ(ChatFileName::forSaving("link.URL"), "link.URL.txt");
    EXPECT_EQ(ChatFileName::forSaving("setup.mobileconfig"), "setup.mobileconfig.txt");
    EXPECT_EQ(ChatFileName::forSaving("Run.AppleScript"), "Run.AppleScript.txt");
    EXPECT_EQ(ChatFileName::forSaving("notes.txt.app"), "notes.txt.app.txt");
    EXPECT_EQ(ChatFileName::forSaving(".app"), "app");
    EXPECT_EQ(ChatFileName::forSaving("report.pdf"), "report.pdf");
    EXPECT_EQ(ChatFileName::forSaving(""), "file");
    // The name is cut to 120 characters before ".txt" is added, so the result here has 124.
    const auto long_ = ChatFileName::forSaving(std::string(300, 'a') + ".app");
    EXPECT_EQ(long_, std::string(116, 'a') + ".app.txt");
}

}  // namespace
}  // namespace orvan
