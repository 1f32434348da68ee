/*
 * Builds small Office packages in memory with libzip, runs OfficeExtractor::extract on them and
 * compares either the text or the kind of error that comes back. The helpers nest: XML fragments
 * become parts, parts become a package, and patch or declareSize may then alter the finished
 * bytes. officeRefusal turns a thrown error into its kind so that refusals compare as plain
 * values. The limit tests take inputs on both sides of a bound, so changing a limit in the
 * extractor means revisiting the numbers here.
 */
#include "chat/documents/OfficeExtractor.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/Error.h"

namespace orvan {
namespace {

struct Part {
    std::string path;
    std::string data;
    bool stored = false;  // kept uncompressed, so that its bytes can be found in the package
};

// A ZIP package written by libzip, in memory.
Bytes package(const std::vector<Part>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close gives up the archive's reference to the source; this extra one keeps the buffer
    // alive so that the finished package can be read back below.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip open");
    for (const Part& part : parts) {
        // libzip reads the part data only at zip_close and, because the last argument of
        // zip_source_buffer is 1, releases it with free; hence a malloc copy rather than a pointer
        // into the part. The extra byte keeps the allocation above zero for an empty part.
        void* copy = std::malloc(part.data.size() + 1);
        std::memcpy(copy, part.data.data(), part.data.size());
        zip_source_t* source = zip_source_buffer(archive, copy, part.data.size(), 1);
        const zip_int64_t index = zip_file_add(archive, part.path.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error("zip add " + part.path);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), part.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 1);
    }
    // The archive is written into the buffer here, so its size and bytes must be asked for
    // afterwards.
    if (zip_close(archive) != 0) throw std::runtime_error("zip close");
    zip_stat_t stat;
    zip_source_stat(target, &stat);
    Bytes bytes(stat.size);
    zip_source_open(target);
    zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    zip_source_free(target);
    return bytes;
}

// Replaces every occurrence of `from` in the package's bytes with `to` (same length).
void patch(Bytes& bytes, std::string_view from, std::string_view to) {
    // An equal length keeps the offsets and sizes recorded in the ZIP headers valid after the
    // change.
    ASSERT_EQ(from.size(), to.size());
    // The search runs over a copy taken before any change, so a replacement is never matched
    // again.
    std::string text(bytes.begin(), bytes.end());
    std::size_t at = 0;
    int count = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        std::memcpy(bytes.data() + at, to.data(), to.size());
        at += to.size();
        ++count;
    }
    // Fails when the text is absent, as it would be if it sat inside a compressed part. Part paths
    // are stored plainly in both the local header and the central directory, so a path is changed
    // in both.
    ASSERT_GT(count, 0) << from;
}

// Sets the uncompressed size that the local header and the central directory declare for `path`.
void declareSize(Bytes& bytes, const std::string& path, std::uint32_t size) {
    // Writes the size as four bytes, lowest first, as ZIP stores it: 100 becomes 64 00 00 00 in
    // hexadecimal.
    auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    };
    const std::string text(bytes.begin(), bytes.end());
    int patched = 0;
    for (std::size_t at = 0; (at = text.find("PK", at)) != std::string::npos; ++at) {
        // A local header holds the uncompressed size at offset 22 and the path at offset 30; a
        // central directory entry, handled below, holds them at 24 and 46.
        if (text.compare(at, 4, "PK\x03\x04") == 0 && text.compare(at + 30, path.size(), path) == 0) {
            put(at + 22);
            ++patched;
        } else if (text.compare(at, 4, "PK\x01\x02") == 0 && text.compare(at + 46, path.size(), path) == 0) {
            put(at + 24);
            ++patched;
        }
    }
    // One local header and one central entry must match. The comparison covers only the length of
    // `path`, so another part whose path begins the same way would raise the count and fail here.
    ASSERT_EQ(patched, 2) << path;
}

std::string officeHeader() { return std::string(OfficeExtractor::header); }

// Lines go into the XML unescaped, so a caller must write markup characters as entities.
std::string paragraphs(const std::vector<std::string>& lines) {
    std::string body;
    for (const auto& line : lines) body += "<w:p><w:r><w:t>" + line + "</w:t></w:r></w:p>";
    return body;
}

std::string document(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
           body + "</w:body></w:document>";
}

Bytes docx(const std::string& documentXML) { return package({{"word/document.xml", documentXML}}); }

// The prefixes are bound to one-letter namespace names, and the slide tests expect text from them,
// so the extractor has to accept slides without the official URIs.
std::string slide(const std::string& text) {
    return R"(<p:sld xmlns:p="p" xmlns:a="a"><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>)" + text +
           "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

// Each entry carries the same id; the order of the r:id values alone sets the slide order.
// Repeating one lists the same slide again, which the package limit test relies on.
std::string presentation(const std::vector<std::string>& ids) {
    std::string list;
    for (const auto& id : ids) list += R"(<p:sldId id="256" r:id=")" + id + R"("/>)";
    return R"(<p:presentation xmlns:p="p" xmlns:r="r"><p:sldIdLst>)" + list + "</p:sldIdLst></p:presentation>";
}

// `extra` is appended as raw XML, for relationships that need more attributes, such as TargetMode.
std::string relationships(const std::vector<std::pair<std::string, std::string>>& targets,
                          const std::string& extra = "") {
    std::string list;
    for (const auto& [id, target] : targets)
        list += R"(<Relationship Id=")" + id + R"(" Type="t" Target=")" + target + R"("/>)";
    return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + list + extra +
           "</Relationships>";
}

Bytes pptx(const std::vector<std::string>& ids, const std::vector<std::pair<std::string, std::string>>& targets,
           std::vector<Part> slides, const std::string& extraRelationships = "") {
    std::vector<Part> parts{{"ppt/presentation.xml", presentation(ids)},
                            {"ppt/_rels/presentation.xml.rels", relationships(targets, extraRelationships)}};
    for (auto& part : slides) parts.push_back(std::move(part));
    return package(parts);
}

std::string workbook(const std::string& sheets) {
    return R"(<workbook xmlns="w" xmlns:r="r"><sheets>)" + sheets + "</sheets></workbook>";
}

// The cells always sit in row 1, whatever their own reference says; a cell marked C3 is still
// expected to be labelled C3.
std::string worksheet(const std::string& cells) {
    return R"(<worksheet xmlns="w"><sheetData><row r="1">)" + cells + "</row></sheetData></worksheet>";
}

// Item i reads "s" followed by i, so the text in the output shows which index was looked up.
std::string sharedStrings(int count) {
    std::string items;
    for (int i = 0; i < count; ++i) items += "<si><t>s" + std::to_string(i) + "</t></si>";
    return "<sst>" + items + "</sst>";
}

// Only an E is caught: another exception type leaves the function and fails the test, and a
// successful extraction ends in the runtime_error below instead of passing unnoticed.
template <class E>
typename E::Kind officeRefusal(const Bytes& bytes, std::string_view extension) {
    try {
        OfficeExtractor::extract(bytes, extension);
    } catch (const E& e) {
        return e.kind();
    }
    throw std::runtime_error("no refusal");
}

OfficeError::Kind officeRefusal(const Bytes& bytes, std::string_view extension) {
    return officeRefusal<OfficeError>(bytes, extension);
}

TEST(OfficeExtractor, ReadsParagraphsAndTablesOfADocument) {
    const std::string table =
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>B</w:t></w:r></w:p>"
        "</w:tc></w:tr></w:tbl>";
    const std::string text = OfficeExtractor::extract(
        docx(document(paragraphs({"Hello", "  spaced  "}) + table + "<w:p><w:r><w:t>Bye &amp; all</w:t></w:r></w:p>")),
        "docx");
    // A paragraph ends with a line feed, a cell with a tab and a row with a line feed. The table
    // therefore gives "A\n", "\t", "B\n", "\t", "\n". Spaces around a paragraph's text are kept.
    EXPECT_EQ(text, officeHeader() + "Hello\n  spaced  \nA\n\tB\n\t\nBye & all\n");
    // The header counts towards the output limit, so its length decides how much text still fits.
    EXPECT_EQ(OfficeExtractor::header.size(), 90u);
}

TEST(OfficeExtractor, SlidesFollowThePresentationOrderAndResolveRelativeAndRootTargets) {
    // rId3 is listed first and leads to slide2.xml, so "Second file" becomes Slide 1: numbers
    // follow the list, not the file names. The external relationship is not referenced by a slide
    // and must not cause a refusal.
    const Bytes bytes =
        pptx({"rId3", "rId2"}, {{"rId2", "slides/slide1.xml"}, {"rId3", "/ppt/slides/slide2.xml"}},
             {{"ppt/slides/slide1.xml", slide("First file")}, {"ppt/slides/slide2.xml", slide("Second file")}},
             R"(<Relationship Id="rId9" Type="t" Target="http://x" TargetMode="External"/>)");
    EXPECT_EQ(OfficeExtractor::extract(bytes, "pptx"),
              officeHeader() + "\nSlide 1\nSecond file\n" + "\nSlide 2\nFirst file\n");
}

TEST(OfficeExtractor, SheetsGiveStoredValuesWithSharedStrings) {
    // Index 3 counts from zero and picks the fourth shared string, whose two runs join to "Rich".
    // B1 gives its stored 2 rather than its formula, and the cell without a reference is labelled
    // "?".
    const std::string sheet1 = worksheet(
        R"(<c r="A1" t="s"><v>3</v></c><c r="B1"><f>1+1</f><v>2</v></c><c t="inlineStr"><is><t>inline</t></is></c>)");
    const Bytes bytes = package({
        {"xl/workbook.xml",
         workbook(R"(<sheet name="Plan" sheetId="1" r:id="rId1"/><sheet sheetId="2" r:id="rId2"/>)")},
        {"xl/_rels/workbook.xml.rels",
         relationships({{"rId1", "worksheets/sheet1.xml"}, {"rId2", "worksheets/sheet2.xml"}})},
        {"xl/sharedStrings.xml",
         "<sst><si><t>a</t></si><si><t>b</t></si><si><t>c</t></si>"
         "<si><r><t>Ri</t></r><r><t>ch</t></r></si></sst>"},
        {"xl/worksheets/sheet1.xml", sheet1},
        {"xl/worksheets/sheet2.xml", worksheet(R"(<c r="C3" t="n"><v>-1.5</v></c>)")},
    });
    EXPECT_EQ(OfficeExtractor::extract(bytes, "xlsx"),
              officeHeader() +
                  "\nSheet: Plan \u2014 stored values; formulas are not recalculated\nA1: Rich\nB1: 2\n?: inline\n" +
                  "\nSheet: Sheet \u2014 stored values; formulas are not recalculated\nC3: -1.5\n");
}

// The missing shared strings part is no error in itself; only a cell of type "s" makes the
// workbook damaged.
TEST(OfficeExtractor, AWorkbookWithoutSharedStringsIsReadUntilACellNeedsOne) {
    auto book = [](const std::string& cells) {
        return package({{"xl/workbook.xml", workbook(R"(<sheet name="S" r:id="rId1"/>)")},
                        {"xl/_rels/workbook.xml.rels", relationships({{"rId1", "worksheets/s.xml"}})},
                        {"xl/worksheets/s.xml", worksheet(cells)}});
    };
    EXPECT_NE(OfficeExtractor::extract(book(R"(<c r="A1"><v>7</v></c>)"), "xlsx").find("A1: 7\n"), std::string::npos);
    EXPECT_EQ(officeRefusal(book(R"(<c r="A1" t="s"><v>0</v></c>)"), "xlsx"), OfficeError::Kind::damaged);
}

TEST(OfficeExtractor, RefusesDamagedPackages) {
    auto sheetWithIndex = [](const std::string& index) {
        return package({{"xl/workbook.xml", workbook(R"(<sheet name="S" r:id="rId1"/>)")},
                        {"xl/_rels/workbook.xml.rels", relationships({{"rId1", "worksheets/s.xml"}})},
                        {"xl/sharedStrings.xml", sharedStrings(10)},
                        {"xl/worksheets/s.xml", worksheet(R"(<c r="A1" t="s"><v>)" + index + "</v></c>")}});
    };
    // Both folders hold a slide1.xml, so the targets leading to the media folder name a part that
    // exists; the refusal has to come from the path rule and not from a failed lookup.
    auto slideAt = [](const std::string& target) {
        return pptx({"rId1"}, {{"rId1", target}},
                    {{"ppt/slides/slide1.xml", slide("x")}, {"ppt/media/slide1.xml", slide("x")}});
    };
    // In UTF-16 each of these characters takes two bytes, so a plain byte search for "<!DOCTYPE"
    // would not find the declaration. The leading U+FEFF tells the parser the byte order.
    std::u16string utf16 =
        u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE d [<!ENTITY e \"boom\">]>"
        u"<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>&e;</w:t></w:r></w:p></w:body></w:document>";
    const std::string utf16Bytes(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);

    const struct {
        const char* name;
        Bytes bytes;
        const char* extension;
    } cases[] = {
        {"a body without text", docx(document("<w:p/><w:p><w:r><w:t>  </w:t></w:r></w:p>")), "docx"},
        {"no document part", package({{"word/other.xml", document(paragraphs({"x"}))}}), "docx"},
        {"a document type declaration",
         docx(R"(<?xml version="1.0"?><!DOCTYPE w:document><w:document xmlns:w="w"><w:body>)" + paragraphs({"x"}) +
              "</w:body></w:document>"),
         "docx"},
        {"an entity declaration in UTF-16", docx(utf16Bytes), "docx"},
        {"broken XML", docx(document(paragraphs({"x"})) + "<unclosed"), "docx"},
        {"a slide id without a target", pptx({"rId1"}, {}, {{"ppt/slides/slide1.xml", slide("x")}}), "pptx"},
        {"an external slide only",
         pptx({"rId1"}, {}, {{"ppt/slides/slide1.xml", slide("x")}},
              R"(<Relationship Id="rId1" Type="t" Target="slides/slide1.xml" TargetMode="External"/>)"),
         "pptx"},
        {"a target leaving the slides folder", slideAt("slides/../media/slide1.xml"), "pptx"},
        {"a target in another folder", slideAt("media/slide1.xml"), "pptx"},
        {"a root target in another folder", slideAt("/ppt/media/slide1.xml"), "pptx"},
        {"a target with a colon", slideAt("slides/c:slide1.xml"), "pptx"},
        {"a target with a percent sign", slideAt("slides/slide%31.xml"), "pptx"},
        {"a shared string index out of range", sheetWithIndex("99"), "xlsx"},
        {"a negative shared string index", sheetWithIndex("-1"), "xlsx"},
        {"a shared string index that is no number", sheetWithIndex("1x"), "xlsx"},
        {"a shared string index with two signs", sheetWithIndex("+-0"), "xlsx"},
    };
    for (const auto& c : cases) EXPECT_EQ(officeRefusal(c.bytes, c.extension), OfficeError::Kind::damaged) << c.name;

    // One leading plus sign is accepted, and 9 is the last valid index of ten strings. This and
    // the next line also show that the two builders yield readable packages, so the refusals above
    // stem from the altered value.
    EXPECT_NE(OfficeExtractor::extract(sheetWithIndex("+9"), "xlsx").find("A1: s9\n"), std::string::npos);
    EXPECT_NE(OfficeExtractor::extract(slideAt("slides/slide1.xml"), "pptx").find("Slide 1\nx"), std::string::npos);
}

TEST(OfficeExtractor, AChangedByteFailsTheChecksum) {
    // Stored uncompressed so that patch can find the text; the changed letter then no longer
    // agrees with the CRC-32 recorded for the part.
    Bytes bytes = package({{"word/document.xml", document(paragraphs({"original text"})), true}});
    ASSERT_NO_THROW(OfficeExtractor::extract(bytes, "docx"));
    patch(bytes, "original text", "0riginal text");
    EXPECT_EQ(officeRefusal(bytes, "docx"), OfficeError::Kind::damaged);
}

TEST(OfficeExtractor, EntryCountAndDuplicatePathsAreLimited) {
    // The count includes the document part: 2000 means one document and 1999 media entries,
    // exactly the limit.
    auto withEntries = [](int count) {
        std::vector<Part> parts{{"word/document.xml", document(paragraphs({"x"}))}};
        for (int i = 1; i < count; ++i) parts.push_back({"media/" + std::to_string(i), "m", true});
        return package(parts);
    };
    EXPECT_NO_THROW(OfficeExtractor::extract(withEntries(2000), "docx"));
    EXPECT_EQ(officeRefusal(withEntries(2001), "docx"), OfficeError::Kind::limit);

    // libzip refuses to add a path twice, so the second part gets a name of equal length that is
    // patched into the duplicate afterwards.
    Bytes duplicate = package(
        {{"word/document.xml", document(paragraphs({"x"}))}, {"word/documenX.xml", document(paragraphs({"y"}))}});
    patch(duplicate, "word/documenX.xml", "word/document.xml");
    EXPECT_EQ(officeRefusal(duplicate, "docx"), OfficeError::Kind::limit);
}

TEST(OfficeExtractor, SizesAreLimitedWhileReadingWhateverThePackageDeclares) {
    // The spaces alone fill the part limit, so the XML around them takes the part over it.
    const std::string spaces(OfficeExtractor::maximumPartBytes, ' ');
    const std::string big = document(paragraphs({"x"}) + spaces);

    // Honest sizes: a part larger than the part limit.
    EXPECT_EQ(officeRefusal(docx(big), "docx"), OfficeError::Kind::limit);

    // The same part declaring 100 bytes still stops at the limit while it inflates.
    Bytes lying = docx(big);
    declareSize(lying, "word/document.xml", 100);
    EXPECT_EQ(officeRefusal(lying, "docx"), OfficeError::Kind::limit);

    // Declared sizes over the package limit are refused before anything is read.
    Bytes declared = package({{"word/document.xml", document(paragraphs({"x"}))}, {"media/a.bin", "tiny"}});
    // The media entry alone declares exactly the package limit; the document's own size takes the
    // total past it, although the entry really holds four bytes.
    declareSize(declared, "media/a.bin", static_cast<std::uint32_t>(OfficeExtractor::maximumPackageBytes));
    EXPECT_EQ(officeRefusal(declared, "docx"), OfficeError::Kind::limit);

    // Seven slides that share one part of 7.5 MiB: every read counts against the package limit.
    const std::string slideXML = slide("x") + std::string(7 * 1024 * 1024 + 512 * 1024, ' ');
    const std::vector<std::string> ids{"r", "r", "r", "r", "r", "r", "r"};
    EXPECT_EQ(officeRefusal(pptx(ids, {{"r", "slides/s.xml"}}, {{"ppt/slides/s.xml", slideXML}}), "pptx"),
              OfficeError::Kind::limit);
    EXPECT_NO_THROW(OfficeExtractor::extract(
        pptx({"r", "r", "r", "r", "r", "r"}, {{"r", "slides/s.xml"}}, {{"ppt/slides/s.xml", slideXML}}), "pptx"));
}

TEST(OfficeExtractor, TextIsLimitedWhileParsingAndInTheOutput) {
    const std::string long40k(40'000, 'w');
    // One part holding more text than the collector keeps.
    EXPECT_EQ(officeRefusal(docx(document(paragraphs({long40k, long40k}))), "docx"), OfficeError::Kind::limit);
    // Two slides that fit one by one but not together: refused, never cut.
    EXPECT_EQ(officeRefusal(pptx({"a", "b"}, {{"a", "slides/a.xml"}, {"b", "slides/b.xml"}},
                                 {{"ppt/slides/a.xml", slide(long40k)}, {"ppt/slides/b.xml", slide(long40k)}}),
                            "pptx"),
              OfficeError::Kind::limit);
    // Header 90, text 65,445 and the paragraph's line feed make exactly 65,536 bytes; one more
    // letter must be refused.
    const std::string fits(65'536 - OfficeExtractor::header.size() - 1, 'w');
    EXPECT_EQ(OfficeExtractor::extract(docx(document(paragraphs({fits}))), "docx").size(), 65'536u);
    const std::string over(fits.size() + 1, 'w');
    EXPECT_EQ(officeRefusal(docx(document(paragraphs({over}))), "docx"), OfficeError::Kind::limit);
}

TEST(OfficeExtractor, OtherInputIsRefusedOrPassedOnFromTheArchiveReader) {
    // The extension is matched by case, so "DOCX" is as unsupported as "odt" even with a valid
    // package.
    EXPECT_EQ(officeRefusal(docx(document(paragraphs({"x"}))), "DOCX"), OfficeError::Kind::unsupported);
    EXPECT_EQ(officeRefusal(docx(document(paragraphs({"x"}))), "odt"), OfficeError::Kind::unsupported);
    const std::string notZip = "this is not a zip archive at all";
    EXPECT_THROW(OfficeExtractor::extract(Bytes(notZip.begin(), notZip.end()), "docx"), ZipArchiveError);

    // The stop is requested before the call, so an otherwise readable package must end in
    // CancellationError.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(OfficeExtractor::extract(docx(document(paragraphs({"x"}))), "docx", stop.get_token()),
                 CancellationError);
}

}  // namespace
}  // namespace orvan
