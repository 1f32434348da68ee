/*
 * Drives DocumentPreparation end to end on inputs made by the fixtures and compares either the
 * exact text handed back or the kind of refusal. PDFs come from pdf(), which lays page
 * descriptions out through PdfWriter; scannedLine() renders such a PDF back into a picture, and
 * docxPackage() zips a minimal Word part. Preparation ties one instance to a manual clock, a
 * scripted recogniser and a run loop, so its helpers block until the result or the exception
 * arrives. The recogniser's callback runs on the preparation's thread, not the test's, which
 * matters for whatever it shares with a test. The deadline test skips the loop and calls extract()
 * directly.
 */
#include "chat/documents/DocumentPreparation.h"

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <sys/stat.h>
#include <zip.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Files.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "chat/documents/OfficeError.h"
#include "chat/documents/OfficeExtractor.h"
#include "chat/documents/PdfText.h"

// fontconfig (behind poppler's font lookup) keeps a few allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace orvan {
namespace {

// ---- fixtures ----

// A PDF written object by object, with an exact cross-reference table.
class PdfWriter {
public:
    // Hands out the next object number with an empty body. Numbers start at 1 because object 0 is
    // reserved by the format. Reserving first lets objects name each other before their bodies are
    // known; set() must fill the body in before finish().
    int reserve() {
        objects_.emplace_back();
        return static_cast<int>(objects_.size());
    }
    int add(std::string body) {
        const int number = reserve();
        set(number, std::move(body));
        return number;
    }
    // The number must come from reserve() or add(): object 1 lives at index 0, and nothing is
    // appended here.
    void set(int number, std::string body) { objects_[static_cast<std::size_t>(number - 1)] = std::move(body); }
    // The length counts the data alone; the line break before endstream is not part of it.
    static std::string stream(const std::string& dictionary, const std::string& data) {
        return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    }
    // Objects are written in number order and the position of each is noted just before its first
    // byte, since the cross-reference table must point exactly there. The trailer text is pasted
    // inside the trailer dictionary, so it has to be dictionary entries with a leading space.
    std::string finish(int root, const std::string& trailer = "") const {
        std::string out = "%PDF-1.4\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
        }
        const std::size_t xref = out.size();
        // The table has one entry more than there are objects: entry 0 heads the list of free
        // objects. Three objects give "0 4".
        out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
        for (std::size_t offset : offsets) {
            char line[32];
            // The format wants entries of exactly 20 bytes: 10 digits, a space, 5 digits, a space,
            // the letter, a space and the line break. An object at byte 9 becomes "0000000009
            // 00000 n ".
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " + std::to_string(root) + " 0 R " +
               trailer + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

private:
    std::vector<std::string> objects_;
};

// What one page shows: lines of text, or a grey picture covering the page, or nothing.
struct PageSpec {
    // Each line is pasted unescaped into a PDF string, so it must not hold backslashes or
    // unbalanced parentheses.
    std::vector<std::string> lines;
    // Not owned, and read only while pdf() runs. When set, the lines are ignored. One byte per
    // pixel is expected.
    const PageImage* picture = nullptr;
    double width = 612;
    double height = 792;
    int fontSize = 24;
};

// The catalog and the page tree are reserved first, as objects 1 and 2, because each page names
// its parent while the tree's list of pages is complete only after the loop. A non-empty encrypt
// is the body of an encryption dictionary; it is added as an object and named in the trailer, but
// no content is actually encrypted.
std::string pdf(const std::vector<PageSpec>& pages, const std::string& trailer = "", std::string encrypt = "") {
    PdfWriter w;
    const int catalog = w.reserve();
    const int tree = w.reserve();
    const int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    for (const PageSpec& page : pages) {
        std::string resources = "/Font << /F1 " + std::to_string(font) + " 0 R >>";
        std::string content;
        if (page.picture != nullptr) {
            const PageImage& p = *page.picture;
            std::string pixels;
            // Copies the visible width of each row and drops the padding up to bytesPerRow. The
            // PDF image has no padding at 8 bits per pixel, so keeping it would shift every row
            // after the first.
            for (int row = 0; row < p.height; ++row)
                pixels.append(reinterpret_cast<const char*>(p.pixels.data()) + row * p.bytesPerRow,
                              static_cast<std::size_t>(p.width));
            const int image = w.add(
                PdfWriter::stream("/Type /XObject /Subtype /Image /Width " + std::to_string(p.width) + " /Height " +
                                      std::to_string(p.height) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                  pixels));
            resources += " /XObject << /Im1 " + std::to_string(image) + " 0 R >>";
            // An image is drawn into a unit square; the matrix stretches it to the page's width
            // and height, so the picture covers the page without regard to its proportions.
            content = "q " + std::to_string(page.width) + " 0 0 " + std::to_string(page.height) + " 0 0 cm /Im1 Do Q";
        } else if (!page.lines.empty()) {
            // The first baseline is two font sizes below the top edge, and lines are one point
            // more than the font size apart. With the defaults that is y = 792 - 48 = 744, then
            // 719, then 694.
            content = "BT /F1 " + std::to_string(page.fontSize) + " Tf " + std::to_string(page.fontSize + 1) +
                      " TL 20 " + std::to_string(page.height - 2 * page.fontSize) + " Td";
            for (const auto& line : page.lines) content += " (" + line + ") Tj T*";
            content += " ET";
        }
        // A page with neither picture nor lines still gets a content stream, an empty one. That is
        // how the tests make a page without text.
        const int contents = w.add(PdfWriter::stream("", content));
        const int number = w.add("<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox [0 0 " +
                                 std::to_string(page.width) + " " + std::to_string(page.height) + "] /Resources << " +
                                 resources + " >> /Contents " + std::to_string(contents) + " 0 R >>");
        kids += std::to_string(number) + " 0 R ";
    }
    w.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    w.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
    std::string extra = trailer;
    if (!encrypt.empty()) extra += " /Encrypt " + std::to_string(w.add(std::move(encrypt))) + " 0 R";
    return w.finish(catalog, extra);
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A line of large text rendered to a grey picture, as a scanner would give it.
PageImage scannedLine(const std::string& line) {
    // The page is 420 × 60 points with the baseline at 60 - 48 = 12. At 216 dots per inch, three
    // pixels to the point, the picture comes out 1260 × 180.
    const std::string source = pdf({PageSpec{{line}, nullptr, 420, 60}});
    // The document reads from the buffer it is given and keeps no copy, so source is declared
    // first and outlives it.
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(source.data(), static_cast<int>(source.size())));
    std::unique_ptr<poppler::page> page(document->create_page(0));
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    const poppler::image image = renderer.render_page(page.get(), 216, 216);
    PageImage out;
    out.width = image.width();
    out.height = image.height();
    out.bytesPerRow = image.bytes_per_row();
    // The pixels are copied out because the rendered image ends with this function. Whole rows are
    // taken, padding included, to match bytesPerRow.
    out.pixels.assign(image.const_data(), image.const_data() + out.bytesPerRow * out.height);
    return out;
}

// A recogniser that answers from a script and records the pictures it was given.
class ScriptedRecognizer final : public TextRecognizer {
public:
    std::vector<RecognizedLine> lines;
    std::function<void()> onCall;
    std::vector<std::pair<int, int>> sizes;

    std::vector<RecognizedLine> recognize(const PageImage& image) override {
        // The size is recorded before the callback runs, so a page whose recognition triggers a
        // cancellation is still counted.
        sizes.emplace_back(image.width, image.height);
        if (onCall) onCall();
        return lines;
    }
};

// Moves its monotonic time 31 seconds on at every reading after the first.
class SteppingClock final : public Clock {
public:
    // The old value of the counter is used, so the readings are 0, 31, 62 seconds past the base.
    // One step is longer than deadlineSeconds (30), which makes a deadline set from one reading
    // pass by the next, without waiting.
    MonotonicTime monotonicNow() const override { return base_.monotonicNow() + std::chrono::seconds(31) * reads_++; }
    ContinuousTime continuousNow() const override { return base_.continuousNow(); }
    WallTime wallNow() const override { return base_.wallNow(); }
    TimerId schedule(Duration d, std::function<void()> f, ClockKind k) override { return base_.schedule(d, f, k); }
    bool cancelTimer(TimerId id) override { return base_.cancelTimer(id); }

private:
    ManualClock base_;
    // Mutable because monotonicNow() is const, yet each reading has to advance the count.
    mutable std::atomic<int> reads_{0};
};

// The order of the members matters: the preparation and the loop both refer to the clock, so it is
// made before them and destroyed after them. The recogniser is shared with the preparation, so a
// test can change its script between calls.
struct Preparation {
    ManualClock clock;
    std::shared_ptr<ScriptedRecognizer> recognizer = std::make_shared<ScriptedRecognizer>();
    DocumentPreparation preparation{DocumentPreparation::Options{&clock, recognizer}};
    RunLoop loop{clock};

    PreparedDocument bytes(const std::string& data, const std::string& name,
                           std::optional<std::string> type = std::nullopt) {
        return loop.runUntilDone(preparation.prepare(bytesOf(data), name, std::move(type)));
    }
    PreparedDocument file(const std::filesystem::path& path) { return loop.runUntilDone(preparation.prepare(path)); }
};

// Runs the call and returns the kind of its DocumentError, or nothing when it succeeds. Other
// exceptions pass through and fail the test, so an OfficeError or a FileError is not mistaken for
// a document refusal.
template <class F>
std::optional<DocumentError::Kind> documentRefusal(F&& f) {
    try {
        f();
    } catch (const DocumentError& e) {
        return e.kind();
    }
    return std::nullopt;
}

const std::string header(pdf_text::header);
const std::string ocrHeading(pdf_text::recognizedPageHeading);

// ---- PDF ----

TEST(DocumentPreparation, PdfPagesComeUnderTheirHeadingsSeparatedByBlankLines) {
    Preparation p;
    const PreparedDocument document =
        p.bytes(pdf({PageSpec{{"First page"}}, PageSpec{{"Second page", "more"}}, PageSpec{{"Third page"}}}), "r.pdf");
    EXPECT_EQ(document.name(), "r.pdf");
    // Extracted page text ends with a line break of its own; two more separate it from the next
    // heading, which makes the three seen here.
    EXPECT_EQ(document.text(), header + "Page 1\nFirst page\n\n\nPage 2\nSecond page\nmore\n\n\nPage 3\nThird page\n");
    // The two sizes pin the fixed wording: the expected texts are built from the same constants,
    // so a changed header would otherwise go unnoticed.
    EXPECT_EQ(header.size(), 115u);
    EXPECT_EQ(ocrHeading.size(), 48u);
    // Pages that carry text never reach the recogniser.
    EXPECT_TRUE(p.recognizer->sizes.empty());
}

TEST(DocumentPreparation, PagesWithoutTextAreRecognisedFromA2048Rendering) {
    Preparation p;
    p.recognizer->lines = {{"Scanned line one", 0.93}, {"two", 0.5}};
    std::thread::id recognisedOn;
    // Written on the preparation's thread and read below only after the preparation has finished.
    p.recognizer->onCall = [&] { recognisedOn = std::this_thread::get_id(); };
    const PreparedDocument document = p.bytes(pdf({PageSpec{{"Typed"}}, PageSpec{}}), "scan.pdf");
    // Recognised lines are joined by line breaks with none at the end, unlike extracted page text.
    EXPECT_EQ(document.text(), header + "Page 1\nTyped\n\n\nPage 2\n" + ocrHeading + "Scanned line one\ntwo");
    ASSERT_EQ(p.recognizer->sizes.size(), 1u);
    EXPECT_EQ(p.recognizer->sizes[0].second, 2048);  // 612 × 792 points: the height fills the box
    // The scale is 2048 / 792 = 2.586 pixels per point, and 612 × 2.586 is about 1582.5; the
    // tolerance of one allows either rounding.
    EXPECT_NEAR(p.recognizer->sizes[0].first, 1583, 1);
    EXPECT_NE(recognisedOn, std::this_thread::get_id());  // the blocking work runs off the caller's loop

    // A page on which nothing is recognised is not refused: it keeps its heading with no text
    // under it.
    p.recognizer->lines = {};
    EXPECT_EQ(p.bytes(pdf({PageSpec{}}), "blank.pdf").text(), header + "Page 1\n" + ocrHeading);

    // A page a few points across is enlarged to at most 1,200 dots per inch, not to fill the box.
    p.recognizer->sizes.clear();
    p.bytes(pdf({PageSpec{{}, nullptr, 3, 6}}), "tiny.pdf");
    ASSERT_EQ(p.recognizer->sizes.size(), 1u);
    EXPECT_NEAR(p.recognizer->sizes[0].first, 50, 1);  // 3 pt at 1,200 dpi
    // The height follows the same cap: 6 points / 72 × 1,200 = 100 pixels.
    EXPECT_NEAR(p.recognizer->sizes[0].second, 100, 1);

    // One weak page refuses the whole document, although page 1 has real text. The earlier script
    // with scores of 0.93 and 0.5 passed; this one with 0.9 and 0.49 does not.
    p.recognizer->lines = {{"clear", 0.9}, {"smudge", 0.49}};
    EXPECT_EQ(documentRefusal([&] {
                  p.bytes(pdf({PageSpec{{"Typed"}}, PageSpec{}}), "scan.pdf");
              }),
              DocumentError::Kind::scannedPDF);
}

TEST(DocumentPreparation, RecognisesAScannedPageForReal) {
    const PageImage picture = scannedLine("Quarterly report");
    ManualClock clock;
    // Without a recogniser in the options the preparation makes its own, so this test covers real
    // rendering and recognition together. The typed cover shows that both kinds of page can stand
    // in one document.
    DocumentPreparation preparation(DocumentPreparation::Options{&clock, nullptr});
    RunLoop loop(clock);
    const PreparedDocument document = loop.runUntilDone(
        preparation.prepare(bytesOf(pdf({PageSpec{{"Cover"}}, PageSpec{{}, &picture, 420, 60}})), "scan.pdf", {}));
    EXPECT_EQ(document.text(), header + "Page 1\nCover\n\n\nPage 2\n" + ocrHeading + "Quarterly report");
}

TEST(DocumentPreparation, RefusesPdfsThatCannotBeRead) {
    Preparation p;
    std::vector<PageSpec> many(101, PageSpec{{"p"}});
    // The two 32-byte password entries are filler digits rather than values derived from a
    // password, so the file has the form of a locked PDF without being openable.
    const std::string encrypt = "<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 /O <" + std::string(64, 'a') +
                                "> /U <" + std::string(64, 'b') + "> >>";
    // Pages of 120-character lines in a 2-point font: about 32,000 bytes of text each.
    const PageSpec dense{std::vector<std::string>(300, std::string(120, 'x')), nullptr, 612, 792, 2};
    // In the last case the dense lines are 3 points apart from y = 788 down, so about 263 of the
    // 300 lie on the page: 263 × 121 bytes is roughly 31,800, and three pages come to some 95,000.
    // Bytes that do not parse as a PDF, even none at all, count as locked rather than empty.
    const struct {
        const char* name;
        std::string bytes;
        DocumentError::Kind kind;
    } cases[] = {
        {"no pages", pdf({}), DocumentError::Kind::pageLimit},
        {"101 pages", pdf(many), DocumentError::Kind::pageLimit},
        {"locked",
         pdf({PageSpec{{"secret"}}}, "/ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]",
             encrypt),
         DocumentError::Kind::lockedPDF},
        {"not a PDF", "%PDF-1.4 nothing else", DocumentError::Kind::lockedPDF},
        {"empty bytes", "", DocumentError::Kind::lockedPDF},
        {"pages over the text limit", pdf({dense, dense, dense}), DocumentError::Kind::tooLarge},
    };
    for (const auto& c : cases) EXPECT_EQ(documentRefusal([&] { p.bytes(c.bytes, "f.pdf"); }), c.kind) << c.name;

    // The counterpart of the 101-page case: exactly 100 pages are still accepted, and the last one
    // is in the text.
    std::vector<PageSpec> hundred(100, PageSpec{{"p"}});
    EXPECT_NE(p.bytes(pdf(hundred), "f.pdf").text().find("Page 100\np"), std::string::npos);
}

TEST(DocumentPreparation, TheDeadlineIsCheckedBetweenPagesAndAtTheEnd) {
    SteppingClock clock;
    DocumentPreparation preparation(DocumentPreparation::Options{&clock, std::make_shared<ScriptedRecognizer>()});
    // Called directly, so extraction runs on the test's own thread. The PDF covers the path with
    // pages; the plain text below has no pages, which leaves the check at the end to catch it.
    EXPECT_EQ(documentRefusal([&] { preparation.extract(bytesOf(pdf({PageSpec{{"a"}}})), "a.pdf", {}); }),
              DocumentError::Kind::timeout);
    EXPECT_EQ(documentRefusal([&] { preparation.extract(bytesOf("words"), "a.txt", {}); }),
              DocumentError::Kind::timeout);
}

// ---- text, types and limits ----

TEST(DocumentPreparation, TextIsStrictUtf8ChosenByExtensionOrType) {
    Preparation p;
    // The lengths are given because both strings contain zero bytes; without them the constructor
    // would stop at the first one and the case would test something else.
    const std::string utf16("\xff\xfeh\0i\0", 6);
    const std::string withNul("a\0b", 3);
    // A row without a refusal expects its data back byte for byte. The rows around the limits show
    // that they are inclusive: 65,536 bytes pass and 65,537 are too long, while one byte over the
    // file limit is refused as too large before the text length counts.
    const struct {
        const char* name;
        std::string data;
        std::optional<std::string> type;
        std::optional<DocumentError::Kind> refusal;
    } cases[] = {
        {"notes.txt", "caf\xc3\xa9\n", std::nullopt, std::nullopt},
        {"README.MD", "# Title", std::nullopt, std::nullopt},
        {"table.csv", "a,b", std::string("image/png"), std::nullopt},  // a text extension wins over the type
        {"table.csv", "a,b", std::string("application/pdf"), DocumentError::Kind::lockedPDF},  // unless it is PDF
        {"blob.bin", "plain", std::string("text/plain"), std::nullopt},
        {"script.py", "print(1)", std::nullopt, std::nullopt},
        {"blob.bin", "plain", std::nullopt, DocumentError::Kind::unsupported},
        {"noextension", "plain", std::nullopt, DocumentError::Kind::unsupported},
        {"photo.png", "\x89PNG", std::nullopt, DocumentError::Kind::unsupported},
        {"utf16.txt", utf16, std::nullopt, DocumentError::Kind::encoding},
        {"latin1.txt", "caf\xe9", std::nullopt, DocumentError::Kind::encoding},
        {"nul.txt", withNul, std::nullopt, DocumentError::Kind::encoding},
        {"blank.txt", " \n\t\r\n ", std::nullopt, DocumentError::Kind::empty},
        {"max.txt", std::string(65'536, 'a'), std::nullopt, std::nullopt},
        {"over.txt", std::string(65'537, 'a'), std::nullopt, DocumentError::Kind::contextTooLong},
        {"huge.txt", std::string(DocumentPreparation::maximumFileBytes + 1, 'a'), std::nullopt,
         DocumentError::Kind::tooLarge},
    };
    for (const auto& c : cases) {
        if (c.refusal) {
            EXPECT_EQ(documentRefusal([&] { p.bytes(c.data, c.name, c.type); }), c.refusal) << c.name;
        } else {
            EXPECT_EQ(p.bytes(c.data, c.name, c.type).text(), c.data) << c.name;  // never trimmed
        }
    }
}

// Builds the archive in memory and returns its bytes. The body goes into the XML unescaped, so it
// must not contain markup characters.
Bytes docxPackage(const std::string& body) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Closing the archive gives up its reference to the buffer. This extra one keeps the finished
    // bytes readable afterwards and is released by the last zip_source_free.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    const std::string xml =
        "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>" + body + "</w:t></w:r></w:p></w:body></w:document>";
    // The library neither copies nor frees the XML here and reads it only when the archive is
    // closed, so the string must live until zip_close.
    zip_file_add(archive, "word/document.xml", zip_source_buffer(archive, xml.data(), xml.size(), 0), 0);
    zip_close(archive);
    zip_stat_t stat;
    // The size is known only now, since closing the archive is what writes it into the buffer.
    zip_source_stat(target, &stat);
    Bytes bytes(stat.size);
    zip_source_open(target);
    zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    zip_source_free(target);
    return bytes;
}

TEST(DocumentPreparation, OfficeExtensionsGoToOfficeExtractionWhateverTheirType) {
    Preparation p;
    const Bytes package = docxPackage("Minutes");
    const PreparedDocument document =
        p.loop.runUntilDone(p.preparation.prepare(package, "minutes.docx", std::string("text/plain")));
    EXPECT_EQ(document.text(), std::string(OfficeExtractor::header) + "Minutes\n");
    // The extension decides alone: bytes that are no archive fail in the archive reader instead of
    // falling back to plain text, even with a text type.
    EXPECT_THROW(p.bytes("plain words", "fake.docx", std::string("text/plain")), ZipArchiveError);
    // A document whose paragraphs are all empty leaves nothing but the header and counts as
    // damaged. The error is caught by hand because documentRefusal() lets an OfficeError through.
    try {
        p.loop.runUntilDone(p.preparation.prepare(docxPackage(""), "empty.docx", std::nullopt));
        ADD_FAILURE() << "no refusal";
    } catch (const OfficeError& e) {
        EXPECT_EQ(e.kind(), OfficeError::Kind::damaged);
    }
}

TEST(DocumentPreparation, NamesAreCutTo200CharactersAndRefusalsSpeakOfTheFile) {
    Preparation p;
    // The extension lies beyond character 200, yet the bytes are read as text, so the choice is
    // made on the full name and not on the shortened one.
    std::string name(246, 'n');
    name += "\u00e9.txt";  // 250 characters, one of them two bytes
    const PreparedDocument document = p.bytes("  body  ", name);
    EXPECT_EQ(document.name(), std::string(200, 'n'));
    EXPECT_EQ(document.text(), "  body  ");
    // The blank check belongs to PreparedDocument itself and holds for one built directly.
    EXPECT_THROW(PreparedDocument("a", "   \n"), DocumentError);

    for (auto kind : {DocumentError::Kind::timeout, DocumentError::Kind::contextTooLong}) {
        const std::string text = DocumentError(kind).errorDescription();
        EXPECT_EQ(text.rfind("This file", 0), 0u) << text;
        EXPECT_STREQ(DocumentError(kind).what(), text.c_str());
    }
}

// ---- files ----

TEST(DocumentPreparation, FilesAreCheckedBeforeTheyAreRead) {
    Preparation p;
    TemporaryDirectory folder;
    const auto at = [&](const std::string& name) { return folder.path() / name; };
    writeFileAtomic(at("notes.txt"), std::string_view("file words"));
    writeFileAtomic(at("photo.png"), std::string_view("not even a picture"));
    writeFileAtomic(at("exact.txt"), std::string(DocumentPreparation::maximumFileBytes, 'a'));
    writeFileAtomic(at("over.txt"), std::string(DocumentPreparation::maximumFileBytes + 1, 'a'));
    writeFileAtomic(at("report.pdf"), pdf({PageSpec{{"On disk"}}}));
    std::filesystem::create_directory(at("folder.txt"));
    ::mkfifo(at("pipe.txt").c_str(), 0600);

    EXPECT_EQ(p.file(at("notes.txt")), PreparedDocument("notes.txt", "file words"));
    EXPECT_EQ(p.file(at("report.pdf")).text(), header + "Page 1\nOn disk\n");
    // The folder and the pipe have a text extension, so only their not being regular files can
    // refuse them. The pipe has no writer; a blocking open for reading would hang the test, which
    // makes the check before opening essential. The last two sizes show that the file limit is
    // inclusive.
    const struct {
        const char* name;
        DocumentError::Kind kind;
    } cases[] = {
        {"folder.txt", DocumentError::Kind::tooLarge},
        {"pipe.txt", DocumentError::Kind::tooLarge},
        {"over.txt", DocumentError::Kind::tooLarge},
        {"photo.png", DocumentError::Kind::unsupported},
        // Read whole (not refused as too large), then too long to attach.
        {"exact.txt", DocumentError::Kind::contextTooLong},
    };
    for (const auto& c : cases) EXPECT_EQ(documentRefusal([&] { p.file(at(c.name)); }), c.kind) << c.name;
    // A missing file is a failure to read its attributes, not a document refusal.
    EXPECT_THROW(p.file(at("missing.txt")), FileError);
}

// ---- cancellation ----

TEST(DocumentPreparation, CancellationEndsAPreparationWithACancellationError) {
    Preparation p;
    std::stop_source stopped;
    stopped.request_stop();
    // The stop is already requested on entry, so the very first check ends the extraction.
    EXPECT_THROW(p.preparation.extract(bytesOf("words"), "a.txt", {}, stopped.get_token()), CancellationError);

    // Cancelled while page 1 is being recognised: page 2 is never looked at.
    TaskHandle<PreparedDocument> handle;
    // Guards the handle, which the test's thread assigns and the recogniser's callback uses on
    // another thread.
    std::mutex mutex;
    p.recognizer->lines = {{"line", 0.9}};
    p.recognizer->onCall = [&] {
        std::lock_guard lock(mutex);
        handle.cancel();
    };
    {
        // Held across the spawn: recognition may start before the assignment is done, and the
        // callback must wait until there is a real handle to cancel.
        std::lock_guard lock(mutex);
        handle = spawn(p.loop, p.preparation.prepare(bytesOf(pdf({PageSpec{}, PageSpec{}})), "scan.pdf", {}));
    }
    // Posts an empty job when the task ends, so that the loop has something to run and looks at
    // its condition again.
    handle.onDone([&p] { p.loop.post([] {}); });
    p.loop.driveWhile([&] { return !handle.isDone(); });
    EXPECT_THROW(handle.wait(), CancellationError);
    // One recorded picture means that the second page never got as far as recognition.
    EXPECT_EQ(p.recognizer->sizes.size(), 1u);
}

}  // namespace
}  // namespace orvan
