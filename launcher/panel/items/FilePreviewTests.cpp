/*
 * Checks the text heads, the choice of presentation and the host's handling of reads that finish
 * late or after its end. The plain tests call the functions directly, while the fixture gives the
 * host a run loop and an executor that the test steps by hand. A showFile therefore has no loaded
 * result until settle() runs the loop, the held reads and the loop again, and a test can look at
 * the state in between or finish the reads out of order.
 */
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>

#include "base/async/BlockingGuard.h"
#include "base/async/Executor.h"
#include "base/async/RunLoop.h"
#include "launcher/panel/items/FilePreviewHost.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

using FilePreview::Head;
using testing::TempTree;

std::string lines(int count, bool finalNewline) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += "line " + std::to_string(i);
        if (i < count || finalNewline) text += "\n";
    }
    return text;
}

TEST(FilePreviewTests, HeadsKeepTwentyLinesAndEightKilobytes) {
    TempTree tree;
    struct Case {
        std::string name;
        std::string contents;
        Head head;
    };
    // Behind 8190 letters it takes up offsets 8190 to 8192, so a limit of 8192 bytes cuts off its
    // third byte.
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    // Twenty lines that end in a newline are not truncated: only the empty line after them is
    // dropped. In nineteen.txt that empty line is the twentieth and stays. The literals of bad.txt
    // are split because a hex escape would otherwise take in the "d" of "done".
    const std::vector<Case> cases = {
        {"twenty.txt", lines(20, true), {lines(20, false), false}},
        {"twentyone.txt", lines(21, true), {lines(20, false), true}},
        {"nineteen.txt", lines(19, true), {lines(19, true), false}},  // keeps its final empty line
        {"long.txt", std::string(10'000, 'a'), {std::string(8192, 'a'), true}},
        {"cut.txt", std::string(8190, 'a') + euro + "tail", {std::string(8190, 'a'), true}},  // no half character
        {"bad.txt",
         "ok\xFF"
         "done",
         {"ok\xEF\xBF\xBD"
          "done",
          false}},
        {"empty.txt", "", {std::nullopt, false}},
    };
    for (const Case& c : cases) {
        tree.write(c.name, c.contents);
        EXPECT_EQ(FilePreview::readHead(tree / c.name, 20, 8192), c.head) << c.name;
    }
    // A missing file gives the same Head as an empty one.
    EXPECT_EQ(FilePreview::readHead(tree / "missing.txt", 20, 8192), Head{});
    EXPECT_EQ(FilePreview::displayText({"a\nb", true}), "a\nb\n\u2026");
    EXPECT_EQ(FilePreview::displayText({}), "");
}

// None of these paths needs to exist, since only the names are looked at.
TEST(FilePreviewTests, TextAndSourceShowAsHeadsButRichTextAndWebPagesDoNot) {
    using P = FilePreview::Presentation;
    EXPECT_EQ(FilePreviewHost::presentationOf("/x/notes.txt", true), P::headText);
    EXPECT_EQ(FilePreviewHost::presentationOf("/x/main.cpp", true), P::headText);
    EXPECT_EQ(FilePreviewHost::presentationOf("/x/build.py", true), P::headText);
    EXPECT_EQ(FilePreviewHost::presentationOf("/x/page.html", true), P::blank);
    EXPECT_EQ(FilePreviewHost::presentationOf("/x/letter.rtf", true), P::blank);
    EXPECT_EQ(FilePreviewHost::presentationOf("/x/photo.png", true), P::image);
    EXPECT_EQ(FilePreviewHost::presentationOf("/x/paper.pdf", true), P::pdf);
    EXPECT_EQ(FilePreviewHost::presentationOf("/x/archive.zip", true), P::blank);
}

// Holds posted work until the test runs it, in any order.
class HeldWork final : public Executor {
public:
    // Nothing runs here, so the host stays in its "name known, contents not read" state until the
    // test goes on.
    void post(std::function<void()> fn) override { held.push_back(std::move(fn)); }
    bool isCurrent() const override { return false; }
    void runAt(std::size_t index) {
        // Moved out and erased before it runs, so work that posts more work finds the queue in
        // order. Later entries move down by one index.
        auto fn = std::move(held[index]);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(index));
        // Lets the held function block on the test's own thread, which stands in for the
        // executor's.
        AllowBlocking blocking;
        fn();
    }
    void runAll() {
        while (!held.empty()) runAt(0);
    }
    std::deque<std::function<void()>> held;
};

class FilePreviewHostTests : public ::testing::Test {
protected:
    FilePreviewHostTests() {
        tree.write("a.txt", "first file");
        tree.write("b.txt", lines(30, true));
        QImage picture(40, 20, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        picture.save(QString::fromStdString((tree / "pic.png").string()));
        QPdfWriter pdf(QString::fromStdString((tree / "doc.pdf").string()));
        QPainter painter(&pdf);
        painter.fillRect(QRect(0, 0, 400, 400), Qt::blue);
        // Ends the PDF, so that doc.pdf is complete before a test reads it.
        painter.end();
        host.resize(300, 300);
    }
    void settle() {
        loop.runUntilIdle();  // the tasks start and hand their reads over
        work.runAll();
        // Resumes the loads with their results. One round is enough, because each load hands over
        // a single read.
        loop.runUntilIdle();
    }
    std::string text() const { return host.headText()->toPlainText().toStdString(); }

    TempTree tree;
    RunLoop loop;
    HeldWork work;
    // Declared after the loop and the executor it refers to, so it is destroyed before them.
    FilePreviewHost host{loop, work};
};

TEST_F(FilePreviewHostTests, ShowsHeadsAndPicturesAndTheSameFileTwiceLoadsOnce) {
    host.showFile(tree / "a.txt");
    EXPECT_TRUE(host.showsText());
    settle();
    EXPECT_EQ(text(), "first file");
    host.showFile(tree / "a.txt");
    // A second load would have posted its read by now, so the empty queue shows that none was
    // spawned.
    loop.runUntilIdle();
    EXPECT_TRUE(work.held.empty());  // nothing read again
    host.showFile(tree / "b.txt");
    settle();
    // Of the 30 lines in b.txt the first 20 remain, followed by the line that marks the cut.
    EXPECT_EQ(text(), lines(20, false) + "\n\u2026");

    host.showFile(tree / "pic.png");
    EXPECT_FALSE(host.showsText());  // at once, before the picture is read
    EXPECT_EQ(text(), "");
    settle();
    EXPECT_EQ(host.preview()->item(), tree / "pic.png");
    EXPECT_EQ(host.preview()->image().size(), QSize(40, 20));
    host.showFile(tree / "doc.pdf");
    settle();
    EXPECT_FALSE(host.preview()->image().isNull());

    host.showFile(tree / "a.txt");  // back to text: the picture part lets go of its item
    EXPECT_EQ(host.preview()->item(), std::nullopt);
    settle();
    EXPECT_EQ(text(), "first file");
}

// A picture is read by the format its bytes name; an SVG is drawn only when it names nothing outside itself
// (its reader would load what it names: a picture of this computer, or a FIFO that holds the read for ever).
TEST_F(FilePreviewHostTests, PicturesAreReadByTheirBytesAndAnSvgOnlyWhenItStaysInsideItself) {
    // Left without its closing tag; each case adds its own content and closes it.
    const std::string open = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                             R"(width="40" height="20">)";
    const auto reaching = [&](const std::filesystem::path& target) {
        return open + R"(<image xlink:href=")" + target.string() + R"(" width="40" height="20"/></svg>)";
    };
    const std::filesystem::path fifo = tree / "fifo";
    // Nothing ever writes to this pipe, so a reader that opened it would show as a hanging test,
    // not as a failed expectation.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(FilePreviewHost::pictureOf(tree / "pic.png").size(), QSize(40, 20));
    EXPECT_EQ(
        FilePreviewHost::pictureOf(tree.write("square.svg", open + R"(<rect width="40" height="20"/></svg>)")).size(),
        QSize(40, 20));
    // The picture named here exists and loads by itself above, so a missing target cannot explain
    // the null result.
    EXPECT_TRUE(FilePreviewHost::pictureOf(tree.write("reaching.svg", reaching(tree / "pic.png"))).isNull());
    // SVG text under a PNG name: the name neither makes it a raster picture nor spares it the
    // check.
    EXPECT_TRUE(FilePreviewHost::pictureOf(tree.write("named.png", reaching(tree / "pic.png"))).isNull());
    EXPECT_TRUE(FilePreviewHost::pictureOf(tree.write("fifo.svg", reaching(fifo))).isNull());
}

TEST_F(FilePreviewHostTests, ALateReadForAnotherFileAndReadsAfterDisposeAreDropped) {
    host.showFile(tree / "b.txt");
    host.showFile(tree / "a.txt");
    loop.runUntilIdle();
    // Both reads were handed over in the order of the calls: index 0 is b.txt, index 1 is a.txt.
    ASSERT_EQ(work.held.size(), 2u);
    work.runAt(1);  // a.txt first
    loop.runUntilIdle();
    work.runAt(0);  // then the long one, late
    loop.runUntilIdle();
    EXPECT_EQ(text(), "first file");

    host.showFile(tree / "b.txt");
    host.dispose();
    settle();
    // present() emptied the area for b.txt, and its head must not arrive after dispose().
    EXPECT_EQ(text(), "");
    host.showFile(tree / "pic.png");
    loop.runUntilIdle();
    EXPECT_TRUE(work.held.empty());
    // showFile returned before recording the path.
    EXPECT_EQ(host.shown(), std::nullopt);
}

}  // namespace
}  // namespace orvan
