/*
 * Runs the viewer and its windows over real files in a temporary folder, on a run loop and a
 * manual clock that the tests turn by hand. A test first puts the copy on disk, then opens a
 * viewer and turns the loop until loaded() is done, so that its checks see a finished state. The
 * fixture records the save, canvas and copy actions instead of carrying them out. The tests at the
 * end go through MadeFilesWindows, where a closed window is gone only after its deferred deletion
 * has been delivered.
 */
#include "chat/answers/MadeFileViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <sys/stat.h>

#include "chat/answers/ThreadColor.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using MadeFileKinds::readTextPrefix;
using MadeFileKinds::TextPrefix;

// The process id and the test's name keep runs side by side out of each other's files. It must be
// built while a test is running, since current_test_info() is null otherwise. Its destructor
// removes everything written below the path.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("made-file-viewer-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
    fs::path write(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written out before the path is returned. An existing file of that name is replaced,
        // which lets the tests reuse names.
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

TEST(MadeFileViewer, ReadTextPrefixCutsAtBytesAndLeavesNoHalfCharacter) {
    Folder folder;
    struct Case {
        std::string bytes;
        std::size_t limit;
        TextPrefix expected;
    };
    // The limit counts bytes of the file, not of the resulting text. In the row marked "both", 7
    // bytes meet a limit of 6: three bytes of the last character remain and are dropped, while the
    // FF inside grows into a three-byte replacement. In the row after it nothing is cut, so there
    // the broken end is kept as a replacement.
    const Case cases[] = {
        {"abcdef", 6, {"abcdef", false}},
        {"abcdefg", 6, {"abcdef", true}},
        {"ab\xC3\xA9", 3, {"ab", true}},  // é split by the cut: no replacement left behind
        {"a\xFF"
         "b",
         10,
         {"a\xEF\xBF\xBD"
          "b",
          false}},  // an invalid byte inside shows as U+FFFD
        {"a\xFF"
         "b\xF0\x9F\x98\x80",
         6,
         {"a\xEF\xBF\xBD"
          "b",
          true}},                                                         // both
        {"caf\xC3\xA9\xE2\x80", 10, {"caf\xC3\xA9\xEF\xBF\xBD", false}},  // a file that ends inside a character
        {"ok\xEF\xBF\xBDz", 5, {"ok", true}},  // a replacement character right at the cut goes too
    };
    for (const Case& c : cases) EXPECT_EQ(readTextPrefix(folder.write("f", c.bytes), c.limit), c.expected);
    EXPECT_EQ(readTextPrefix(folder.path / "missing", 10), std::nullopt);

    // A file whose size isn't known ahead (a pipe) is read on past the first buffer.
    const fs::path pipe = folder.path / "pipe";
    // Opening a pipe blocks until its other end is opened too, so the writer needs a thread of its
    // own. It sends one byte more than the limit, which is what tells a cut from an exact fit.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << std::string(150'001, 'x'); });
    const auto read = readTextPrefix(pipe, 150'000);
    // Joined before the assertions: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process.
    writer.join();
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->cut);
    EXPECT_EQ(read->text, std::string(150'000, 'x'));
}

// ASCII text written as UTF-16, little- or big-endian, with a byte-order mark or without.
std::string utf16(std::string_view ascii, bool bigEndian, bool mark) {
    std::string out;
    // Neither mark contains a zero byte, so assigning it from a plain literal keeps both bytes.
    if (mark) out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        // The braces make a string of exactly these two chars, zero included: "A" becomes 00 41 in
        // big-endian order and 41 00 in little-endian.
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
}

// The loop is made from the clock, so the clock has to be declared before it.
struct ViewerTest : ::testing::Test {
    Folder folder;
    ManualClock clock;
    RunLoop loop{clock};
    std::vector<QByteArray> copied;
    int saves = 0;
    int canvases = 0;

    // Returns a viewer that has finished loading, whether or not the copy exists. Its callbacks
    // capture the fixture and its options point at the fixture's clock and loop, so the viewer
    // must be gone before the fixture is.
    std::unique_ptr<MadeFileViewer> open(const ChatFile& file, const fs::path& copy) {
        MadeFileViewer::Options options;
        options.file = file;
        options.copy = copy;
        options.save = [this] { ++saves; };
        options.openInCanvas = [this] { ++canvases; };
        options.copyText = [this](const QByteArray& text) { copied.push_back(text); };
        options.clock = &clock;
        options.loop = &loop;
        auto viewer = std::make_unique<MadeFileViewer>(std::move(options));
        viewer->resize(780, 620);
        viewer->show();
        // Showing the widget doesn't complete the read. Without this wait the model could still be
        // loading when a test looks at it.
        loop.runUntilDone(viewer->loaded());
        return viewer;
    }
    // Work that closed viewers left on the loop runs here, while the folder and the other members
    // still exist: they are destroyed after this body.
    ~ViewerTest() override { loop.runUntilIdle(); }
};

// The viewer over real copies: the model's rules (MadeFileViewerModelTests) meet the readers of Qt and PDF.
TEST_F(ViewerTest, EachKindShowsWhatItCan) {
    using Showing = MadeFileViewerModel::Showing;
    namespace texts = MadeFileViewerTexts;
    struct Case {
        std::string name;
        std::string bytes;
        Showing showing;
        std::string_view message;
    };
    // Encoded by Qt and read back, so the table holds a real PNG. The file also stays on disk as
    // the target of the SVGs that point at it, so their refusal can't be put down to a missing
    // picture.
    QImage png(4, 3, QImage::Format_RGB32);
    png.fill(Qt::red);
    png.save(QString::fromStdString((folder.path / "p.png").string()));
    std::ifstream in(folder.path / "p.png", std::ios::binary);
    const std::string pngBytes((std::istreambuf_iterator<char>(in)), {});
    constexpr std::string_view kSquare =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="5" height="5"/></svg>)";
    const std::string reaching =
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
        R"(width="4" height="3"><image xlink:href=")" +
        (folder.path / "p.png").string() + R"(" width="4" height="3"/></svg>)";
    // The internal entity that hid an image from a check of the source text: of a local picture, and of a FIFO,
    // whose opening would hold the main thread until something wrote to it.
    const fs::path fifo = folder.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto entity = [](const fs::path& target) {
        return R"(<!DOCTYPE svg [<!ENTITY pic "<image width='4' height='3' xlink:href=&#39;)" + target.string() +
               R"(&#39;/>">]><svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
               R"(width="4" height="3">&pic;</svg>)";
    };
    // big.html is one byte over the HTML limit, so it is cut and refused as too large, while
    // a.html is whole and refused as a page. wide.svg has no byte-order mark, so its encoding must
    // be found from its zero bytes. declared.svg claims UTF-16 over single-byte text and is still
    // drawn.
    const Case cases[] = {
        {"a.md", "# Title\n\nText.", Showing::markdown, ""},
        {"a.py", "print('hi')\n", Showing::code, ""},
        {"a.csv", "a,b\n1,2\n", Showing::code, ""},
        {"a.html", "<p>hi</p>", Showing::message, texts::pageUnsafe},
        {"big.html", std::string(2'500'001, 'x'), Showing::message, texts::pageTooLarge},
        {"a.svg",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="5" height="5"/></svg>)",
         Showing::picture, ""},
        {"huge.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="900000" height="10"/>)", Showing::message,
         texts::pictureFailed},
        {"bad.svg", "not a picture", Showing::message, texts::pictureFailed},
        // The check reads what the parser reads, whatever the document's encoding.
        {"wide.svg", utf16(kSquare, false, false), Showing::picture, ""},
        {"reaching.svg", utf16(reaching, false, false), Showing::message, texts::pictureFailed},
        {"reaching-be.svg", utf16(reaching, true, true), Showing::message, texts::pictureFailed},
        {"declared.svg", R"(<?xml version="1.0" encoding="UTF-16"?>)" + std::string(kSquare), Showing::picture, ""},
        {"entity.svg", entity(folder.path / "p.png"), Showing::message, texts::pictureFailed},
        {"fifo.svg", entity(fifo), Showing::message, texts::pictureFailed},
        {"p.png", pngBytes, Showing::picture, ""},
        // A picture is read by the format its bytes name: an SVG under a picture's name is not drawn.
        {"svg.png", reaching, Showing::message, texts::pictureFailed},
        {"bad.png", "not a picture", Showing::message, texts::pictureFailed},
        {"a.docx", "PK", Showing::message, texts::cannotShow},
        {"a.bin", "\x01\x02", Showing::message, texts::noPreview},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path copy = folder.write(c.name, c.bytes);
        auto viewer = open(ChatFile("F", c.name, "", static_cast<std::int64_t>(c.bytes.size())), copy);
        EXPECT_EQ(viewer->model().showing(), c.showing) << toString(viewer->model().showing());
        EXPECT_EQ(viewer->model().message(), c.message);
        const auto* shown = viewer->findChild<QWidget*>("message");
        // Checked in both directions: the message widget must be missing whenever something else
        // is shown.
        EXPECT_EQ(shown != nullptr, c.showing == Showing::message);
        // open() passes a canvas action for each file, so the button's absence on the other kinds
        // comes from the kind.
        EXPECT_EQ(viewer->canvasButton() != nullptr, c.name == "a.md");
    }
    // A copy that can't be read says so instead of spinning.
    auto gone = open(ChatFile("F", "gone.txt", "text/plain", 3), folder.path / "gone.txt");
    EXPECT_EQ(gone->model().message(), texts::cannotShow);
    EXPECT_NE(gone->findChild<QWidget*>("message"), nullptr);
}

// An open viewer follows a theme change: its ground (under the header too) is the new theme's, so the file name
// is drawn, the size line and a refusal keep their contrast, and a code view's text takes the new colour.
TEST_F(ViewerTest, AnOpenViewerFollowsAThemeChange) {
    // The appearance belongs to the application, so it is put back at the end, or the tests that
    // follow would run under the last one set here.
    const std::optional<Appearance> before = ui::applicationAppearance();
    // Both directions are tried, because a colour that failed to follow might still have enough
    // contrast in one of them.
    for (const Appearance first : {Appearance::dark, Appearance::light}) {
        const Appearance second = first == Appearance::dark ? Appearance::light : Appearance::dark;
        SCOPED_TRACE(second == Appearance::dark ? "to dark" : "to light");
        ui::setApplicationAppearance(first);
        auto refused = open(ChatFile("F", "a.bin", "", 2), folder.write("a.bin", "\x01\x02"));
        auto code = open(ChatFile("F", "a.py", "", 12), folder.write("a.py", "print('hi')\n"));
        // Both viewers are built and loaded by now, so the new colours can reach them only through
        // their handling of the change.
        ui::setApplicationAppearance(second);
        const QColor ground = ui::color(ThreadColor::background, second);
        // The most a part's pixels stand out from the ground.
        const auto strongest = [&](QWidget* viewer, const char* name) {
            QWidget* part = viewer->findChild<QWidget*>(name);
            EXPECT_NE(part, nullptr) << name;
            // A lambda that returns a value can't use ASSERT, which returns void. A result of 0
            // lies below every threshold used here, so the caller's check fails too.
            if (part == nullptr) return 0.0;
            // The whole viewer is grabbed rather than the part, so that the part is seen over the
            // ground its parents really paint.
            const QImage shot = viewer->grab().toImage();
            const QRect box(part->mapTo(viewer, QPoint(0, 0)), part->size());
            // 1 is the ratio of a colour with itself. Taking the strongest pixel passes over the
            // gaps between letters and their smoothed edges, and text in the ground's own colour
            // stays at 1.
            double most = 1;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    most = std::max(most, ui::contrastRatio(shot.pixelColor(x, y), ground));
            return most;
        };
        for (MadeFileViewer* viewer : {refused.get(), code.get()}) {
            EXPECT_EQ(viewer->grab().toImage().pixelColor(4, 4).rgb(), ground.rgb()) << "the header's ground";
            EXPECT_GE(strongest(viewer, "title"), 4.5) << "the file name";
            EXPECT_GE(strongest(viewer, "subtitle"), 3.0) << "the size line";
        }
        EXPECT_GE(strongest(refused.get(), "message"), 4.5) << "the refusal";
        EXPECT_EQ(code->findChild<CodeTextView*>("code")->palette().color(QPalette::Text),
                  ui::color(ThreadColor::text, second));
    }
    ui::setApplicationAppearance(before);
}

TEST_F(ViewerTest, CutTextShowsTheNoteAndCopyTakesTheWholeFile) {
    std::string body;
    while (body.size() < 1'000'001) body += "line\n";
    // The loop overshoots, since 200'001 lines of 5 bytes make 1'000'005, so the body is trimmed
    // to one byte above the limit.
    body.resize(1'000'001);
    auto viewer = open(ChatFile("F", "log.txt", "text/plain", 1'000'001), folder.write("log.txt", body));
    ASSERT_TRUE(viewer->text());
    EXPECT_TRUE(viewer->text()->cut);
    EXPECT_NE(viewer->findChild<QWidget*>("cutNote"), nullptr);
    // The code view holds the first megabyte, its lines indexed off the main thread.
    auto* code = viewer->findChild<CodeTextView*>("code");
    ASSERT_NE(code, nullptr);
    // The cut falls right behind a line break: 1'000'000 / 5 is 200'000 whole lines. The count is
    // checked with no further wait, so loaded() has to cover the indexing as well.
    EXPECT_EQ(code->text().size(), 1'000'000);
    EXPECT_EQ(code->lineCount(), 200'001);  // the last line's break opens an empty line
    ASSERT_NE(viewer->copyButton(), nullptr);
    EXPECT_TRUE(viewer->copyButton()->isVisible());
    // The view lacks the file's last byte, so the full body can't come from it and has to be read
    // from the copy. The text arrives through the loop some time after the click, hence the
    // turning below.
    QTest::mouseClick(viewer->copyButton(), Qt::LeftButton);
    while (copied.empty()) loop.runUntilIdle();
    EXPECT_EQ(copied.front(), QByteArray::fromStdString(body));
    EXPECT_EQ(viewer->copyButton()->text(), "Copied");
    // The label changes back by the manual clock, so no real time is spent here.
    loop.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(viewer->copyButton()->text(), "Copy");

    // Exactly 1'000'000 bytes, the limit itself, is not a cut. The size given to ChatFile is 5,
    // and the flag still follows the bytes read.
    auto whole =
        open(ChatFile("F", "short.md", "text/markdown", 5), folder.write("short.md", std::string(body, 0, 1'000'000)));
    EXPECT_FALSE(whole->text()->cut);
    EXPECT_EQ(whole->findChild<QWidget*>("cutNote"), nullptr);
    EXPECT_EQ(whole->copyButton(), nullptr);  // never for Markdown
}

}  // namespace
}  // namespace orvan

#include "chat/answers/MadeFilesWindows.h"

namespace orvan {
namespace {

TEST_F(ViewerTest, OneWindowPerFileThatReportsItsClosing) {
    int closed = 0;  // outlives the windows, which report their closing
    MadeFilesWindows windows({&clock, &loop, {}, {}, {}});
    const ChatFile file("F", "a.txt", "text/plain", 2);
    windows.showViewer("S", file, folder.write("a.txt", "hi"), {}, [&] { ++closed; });
    QWidget* window = windows.viewer("S", "F");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "a.txt");
    EXPECT_EQ(window->minimumSize(), QSize(420, 320));
    EXPECT_TRUE(windows.raiseViewer("S", "F"));
    EXPECT_FALSE(windows.raiseViewer("T", "F"));  // keyed by session and file
    windows.closeViewer("S", "F");
    // The window's deletion waits in a posted event. Delivering it by hand lets the checks below
    // see the window gone and its closing reported.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(windows.viewer("S", "F"), nullptr);

    // Escape and Ctrl+W close it too.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        windows.showViewer("S", file, folder.write("a.txt", "hi"), {}, [&] { ++closed; });
        QWidget* shown = windows.viewer("S", "F");
        ASSERT_NE(shown, nullptr);
        QApplication::setActiveWindow(shown);
        // The key goes where a real press would go, so a focused child that kept Escape for itself
        // would fail the test. The window takes it when nothing has the focus.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : shown;
        QTest::keyClick(focus, keys[0].key(), keys[0].keyboardModifiers());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(windows.viewer("S", "F"), nullptr);
    }
    // One closing by call and one for each of the two key sequences.
    EXPECT_EQ(closed, 3);
}

TEST_F(ViewerTest, CopyInAWindowPutsTheTextOnTheClipboard) {
    MadeFilesWindows windows({&clock, &loop, {}, {}, {}});
    // Two- and three-byte characters, 17 bytes in all, so that a wrong decoding on the way to the
    // clipboard shows.
    const std::string words = "na\xC3\xAFve \xE2\x80\x94 caf\xC3\xA9\n";
    windows.showViewer("S", ChatFile("F", "a.txt", "text/plain", 17), folder.write("a.txt", words), {}, {});
    auto* viewer = windows.viewer("S", "F")->findChild<MadeFileViewer*>();
    ASSERT_NE(viewer, nullptr);
    // Unlike the fixture's open(), showViewer doesn't wait for the read, so the test does.
    loop.runUntilDone(viewer->loaded());
    // Emptied first, so that text left by an earlier test can't pass for this one's.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(viewer->copyButton(), Qt::LeftButton);
    while (viewer->copyButton()->text() != "Copied") loop.runUntilIdle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(words));
    // The raw data is compared too, since text() decodes it and wouldn't show which bytes another
    // program receives.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")),
              QByteArray::fromStdString(words));
    windows.closeViewer("S", "F");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace orvan
