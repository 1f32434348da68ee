/*
 * Writes small files into a temporary directory, reads them back through readChatFile, and
 * compares the attachment or the kind of ChatFailure with what each format should give. Text, PDF,
 * picture and RTF files have a test each, with limits tried at the last accepted size and just
 * past it. The inputs are built in the code: pictures through Qt, PDFs through pdfOf, and a PNG
 * header patched by hand with a recomputed checksum. Further tests cover media types, extensions
 * and moving a screen capture into a folder of its own.
 */
#include "chat/window/ChatFileReader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "chat/window/RtfText.h"
#include "chat/window/ScreenAreaFolder.h"
#include "core/platform/ChatFiles.h"
#include "tests/support/os/TextPdf.h"

namespace orvan {
namespace {

using testing::pdfOf;

// The CRC-32 that PNG chunks carry, worked out bit by bit with the lowest bit first. The term 0u -
// (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the polynomial is mixed
// in without a branch.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// With alpha the whole picture is transparent, which lets a test see what colour the reader lays
// underneath; without it the picture is plain blue.
std::string imageOf(int width, int height, const char* format, bool alpha = false) {
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? Qt::transparent : Qt::blue);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data.toStdString();
}

struct ReaderTest : ::testing::Test {
    TemporaryDirectory temp;
    AllowBlocking disk;  // the reader is blocking by design; these tests call it directly

    std::filesystem::path write(const std::string& name, std::string_view content) {
        const auto path = temp.path() / name;
        writeFileAtomic(path, content);
        return path;
    }
    // Catches ChatFailure alone, so a FileError leaves this helper and has to be tested with
    // EXPECT_THROW. A file that is read after all is reported here, and the returned kind is one
    // that no test expects.
    ChatFailure::Kind failure(const std::filesystem::path& path) {
        try {
            readChatFile(path);
        } catch (const ChatFailure& error) {
            return error.kind();
        }
        ADD_FAILURE() << path << " was read";
        return ChatFailure::Kind::noUserMessage;
    }
};

TEST_F(ReaderTest, TextFilesAreReadUpToTheLimitAndMustBeCleanUTF8) {
    // A file of exactly maximumBytes is accepted and one byte more is refused, so the limit is
    // inclusive.
    const std::string full(ChatFileLimits::maximumBytes, 'a');
    auto read = readChatFile(write("full.txt", full));
    EXPECT_EQ(read.text->size(), full.size());
    EXPECT_EQ(read.original.size(), full.size());
    EXPECT_EQ(read.image, std::nullopt);
    EXPECT_EQ(failure(write("over.txt", full + "a")), ChatFailure::Kind::tooLarge);

    // The extension is matched whatever its case, while the name is kept as it is on disk.
    EXPECT_EQ(readChatFile(write("LOUD.TXT", "hi")).text, "hi");
    EXPECT_EQ(readChatFile(write("x.swift", "let a = 1")).name, "x.swift");
    // The length is given because a plain literal would end at the NUL and the file would hold
    // just "a".
    EXPECT_EQ(failure(write("nul.txt", std::string("a\0b", 3))), ChatFailure::Kind::unreadable);
    EXPECT_EQ(failure(write("latin.txt", "caf\xe9")), ChatFailure::Kind::unreadable);
    EXPECT_EQ(failure(write("utf16.txt", std::string("\xff\xfeh\0i\0", 6))), ChatFailure::Kind::unreadable);
    EXPECT_EQ(failure(write("a.exe", "MZ")), ChatFailure::Kind::unsupported);
    // A folder is refused as unsupported even though its name ends in a supported extension.
    createDirectory(temp.path() / "folder.txt");
    EXPECT_EQ(failure(temp.path() / "folder.txt"), ChatFailure::Kind::unsupported);
    EXPECT_THROW(readChatFile(temp.path() / "missing.txt"), FileError);
}

TEST_F(ReaderTest, PdfsGiveTheirTextAndEmptyPagesAreFound) {
    const auto full = write("full.pdf", pdfOf({{"Hello"}, {"World"}}));
    auto read = readChatFile(full);
    EXPECT_NE(read.text->find("Hello"), std::string::npos);
    EXPECT_NE(read.text->find("World"), std::string::npos);
    EXPECT_FALSE(pdfHasEmptyPage(full));

    // One page with text is enough for readChatFile, so the page without text has to be found
    // separately by pdfHasEmptyPage.
    const auto gap = write("gap.pdf", pdfOf({{"Hello"}, {}}));
    EXPECT_TRUE(pdfHasEmptyPage(gap));
    // With no text on any page the direct read fails, yet the empty page is reported, which is
    // what sends such a PDF through document preparation in ChatFileReading.
    const auto blank = write("blank.pdf", pdfOf({{}}));
    EXPECT_EQ(failure(blank), ChatFailure::Kind::unreadable);
    EXPECT_TRUE(pdfHasEmptyPage(blank));
    const auto broken = write("broken.pdf", "%PDF-1.4 nothing");
    EXPECT_EQ(failure(broken), ChatFailure::Kind::unreadable);
    EXPECT_FALSE(pdfHasEmptyPage(broken));
}

TEST_F(ReaderTest, PicturesBecomeSmallJPEGs) {
    auto read = readChatFile(write("wide.PNG", imageOf(3000, 1000, "PNG", true)));
    EXPECT_EQ(read.mime, "image/jpeg");
    ASSERT_TRUE(read.image);
    EXPECT_EQ(read.text, std::nullopt);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(read.image->data()),
                                     static_cast<int>(read.image->size()), "JPEG"));
    // The longer side is brought to 2048 and the other follows: 1000 * 2048 / 3000 = 682.67,
    // rounded to 683.
    EXPECT_EQ(decoded.width(), 2048);
    EXPECT_EQ(decoded.height(), 683);
    EXPECT_GT(qRed(decoded.pixel(10, 10)), 200);  // transparent parts are laid on white
    // The attachment keeps the bytes of the file itself as its original, next to the JPEG made
    // from it.
    EXPECT_EQ(read.original.size(), imageOf(3000, 1000, "PNG", true).size());

    EXPECT_EQ(failure(write("bad.jpg", "not a picture")), ChatFailure::Kind::unreadable);
    // An SVG under a picture's name is read by no SVG reader, which would draw the local picture it names into
    // what is sent.
    const auto local = write("local.png", imageOf(4, 3, "PNG"));
    EXPECT_EQ(failure(write("named.png", R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                                         R"(xmlns:xlink="http://www.w3.org/1999/xlink" width="4" height="3">)"
                                         R"(<image xlink:href=")" +
                                             local.string() + R"(" width="4" height="3"/></svg>)")),
              ChatFailure::Kind::unreadable);
    // A PNG header that claims 100,000 x 100,000 pixels is refused before decoding.
    std::string bomb = imageOf(1, 1, "PNG");
    // Width and height as big-endian 32-bit numbers: 0x000186A0 is 100,000. They start at byte 16,
    // after the 8-byte signature, the 4-byte chunk length and the 4-byte chunk type.
    const unsigned char size[8] = {0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0};
    bomb.replace(16, 8, reinterpret_cast<const char*>(size), 8);
    // The checksum must fit the changed header, or the file could be refused as damaged and the
    // size check would go untested. It is stored at byte 29 (16 + 13), highest byte first.
    const std::uint32_t crc = crc32(std::string_view(bomb).substr(12, 17));  // "IHDR" and its 13 bytes
    for (int i = 0; i < 4; ++i) bomb[29 + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (24 - 8 * i));
    EXPECT_EQ(failure(write("bomb.png", bomb)), ChatFailure::Kind::tooLarge);
}

TEST_F(ReaderTest, RtfIsReadByItsOwnBoundedReader) {
    const std::string rtf =
        R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Helvetica;}}{\*\generator x;}\f0 Caf\'e9 \b bold\b0\par )"
        R"(Smile \u9786? and \uc2\u8364EU gone\tab end\line next})";
    EXPECT_EQ(readChatFile(write("a.rtf", rtf)).text, "Caf\u00e9 bold\nSmile \u263a and \u20ac gone\tend\nnext");
    // The same escape depends on the declared code page: byte CF is U+041F in code page 1251.
    EXPECT_EQ(rtf::plainText(R"({\rtf1\ansicpg1251 \'cf})", 100), "\u041f");
    EXPECT_EQ(failure(write("plain.rtf", "just text")), ChatFailure::Kind::unreadable);
    EXPECT_EQ(failure(write("open.rtf", "{\\rtf1 never closed")), ChatFailure::Kind::unreadable);
    // Ten thousand nested groups must end in a refusal, not in exhausted stack space.
    std::string deep = "{\\rtf1 ";
    for (int i = 0; i < 10'000; ++i) deep += '{';
    deep += "x";
    for (int i = 0; i < 10'000; ++i) deep += '}';
    deep += '}';
    EXPECT_EQ(failure(write("deep.rtf", deep)), ChatFailure::Kind::unreadable);
    EXPECT_EQ(rtf::plainText("{\\rtf1 " + std::string(50, 'x') + "}", 10), std::nullopt);
    // Six code-page bytes are twelve bytes of UTF-8: over the limit, though fewer than ten arrived.
    EXPECT_EQ(rtf::plainText(R"({\rtf1\ansicpg1251 \'cf\'cf\'cf\'cf\'cf\'cf})", 10), std::nullopt);
    // Five such letters are exactly ten bytes of UTF-8, so the limit itself still passes.
    EXPECT_EQ(rtf::plainText(R"({\rtf1\ansicpg1251 \'cf\'cf\'cf\'cf\'cf})", 10), "\u041f\u041f\u041f\u041f\u041f");
}

TEST(ChatFileTypes, MediaTypesAndExtensions) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"pdf", "application/pdf"},
        {"md", "text/markdown"},
        {"markdown", "text/markdown"},
        {"csv", "text/csv"},
        {"json", "application/json"},
        {"html", "text/html"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"MD", "text/plain"},
        {"swift", "text/plain"}};
    // The lookup is case-sensitive, as the "MD" case shows, so a caller has to lowercase the
    // extension first, as ChatModel::send does.
    for (const auto& [extension, type] : cases) EXPECT_EQ(chatMediaType(extension), type) << extension;
    EXPECT_EQ(extensionOf("a.tar.gz"), "gz");
    // A leading dot marks a hidden file and starts no extension.
    EXPECT_EQ(extensionOf(".profile"), "");
    EXPECT_EQ(extensionOf("README"), "");
    EXPECT_EQ(ChatFileError("a.docx", "Broken.").what(), std::string("a.docx: Broken."));
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

TEST_F(ReaderTest, AScreenAreaMovesIntoAPrivateFolderOfItsOwn) {
    const auto captured = write("Screenshot.png", "png");
    const auto kept = keepScreenArea(captured, temp.path() / "tmp");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->filename(), kScreenAreaName);
    EXPECT_FALSE(std::filesystem::exists(captured));
    // The mask leaves the permission bits, which must give access to the owner alone. The picture
    // sits one level below the given folder, so its own folder can be deleted without touching
    // others.
    EXPECT_EQ(permissions(kept->parent_path()) & 0777u, 0700u);
    EXPECT_EQ(kept->parent_path().parent_path(), temp.path() / "tmp");
    EXPECT_EQ(keepScreenArea(temp.path() / "missing.png", temp.path() / "tmp"), std::nullopt);
}

}  // namespace
}  // namespace orvan
