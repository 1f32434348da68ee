/*
 * Drives a real FileSearchView and FileSearchModel over a temporary home folder and checks what
 * the widgets show and what reaches the workspace. The fixture supplies the clock, run loop,
 * blocking work, index and workspace, so a test types a query, advances the loop and then reads
 * settled results. Folder queries list the temporary tree, while plain words go to an index that
 * finds nothing. Work on the RunLoop and Qt's own deferred events are separate queues, and a test
 * has to turn the one it waits for.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "base/async/RunLoop.h"
#include "launcher/panel/items/FileIndex.h"
#include "launcher/panel/items/FilePreviewHost.h"
#include "launcher/panel/items/FileSearchModel.h"
#include "launcher/panel/items/FileSearchView.h"
#include "os/defaults/UserDefaults.h"
#include "os/workspace/Workspace.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempTree.h"
#include "tests/support/ui/WidgetCount.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

using testing::TempTree;

class NoIndex final : public FileIndex {
public:
    Task<std::vector<std::string>> search(MetadataPredicate) override { return answer(); }

private:
    // Takes no parameters, so the coroutine frame holds nothing that belongs to the caller of
    // search().
    static Task<std::vector<std::string>> answer() { co_return std::vector<std::string>{}; }
};

class FileSearchViewTests : public ::testing::Test {
protected:
    FileSearchViewTests() {
        // The sizes matter to the preview checks: 1234 bytes shows as "1.2 kB", and the five
        // characters of the Makefile as "5 bytes".
        tree.write("home/Documents/report.pdf", std::string(1234, 'x'));
        tree.write("home/Documents/Makefile", "all:\n");
        tree.folder("home/Documents/old");
        window.resize(760, 480);
        // The host's functions read the fixture's members when called, so a test can change
        // showsFiles after the view is built.
        view = new FileSearchView(files,
                                  {.backToActions = [this] { ++backs; }, .showsFiles = [this] { return showsFiles; }},
                                  &window, &loop, &work);
        view->setGeometry(0, 0, 760, 480);
        window.show();
        window.activateWindow();
        QApplication::processEvents();
    }
    void type(const std::string& text) {
        view->searchField()->setFocus();
        QTest::keyClicks(view->searchField(), QString::fromStdString(text));
        // Time moves only when a test advances it; without this second the checks would run before
        // the search has delivered.
        loop.advance(seconds(1));
    }

    TempTree tree;
    // Needs the tree above it, and comes before the model so that HOME already points into the
    // tree when the model is built.
    testing::ScopedEnv home{"HOME", (tree / "home").c_str()};
    ManualClock clock;
    RunLoop loop{clock};
    testing::BlockingWorkOnLoop work{loop};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    NoIndex index;
    SimulatedWorkspace workspace{clock};
    FileSearchModel files{*defaults, index, workspace, {.requireSignIn = [] { return true; }, .hidePanel = [] {}},
                          loop,      work};
    // Declared after the model and the loop, so it is destroyed before them and takes its child,
    // the view, along while both still exist.
    QWidget window;
    FileSearchView* view;
    int backs = 0;
    bool showsFiles = true;
};

TEST_F(FileSearchViewTests, AnEmptyOutcomeShowsOnlyTheMessageAndNothingToOpen) {
    type("nothing");
    EXPECT_EQ(view->rowCount(), 0u);
    EXPECT_EQ(view->messageText()->text(), "No indexed matches. Try a folder path to browse directly.");
    EXPECT_EQ(view->countText()->text(), "0 items");
    EXPECT_EQ(view->sectionTitle()->text(), "Search results");
    EXPECT_FALSE(view->openButton()->isEnabled());
    EXPECT_EQ(view->openButton()->title(), "Open");
    EXPECT_TRUE(view->browseButton()->isHidden());
    EXPECT_FALSE(view->parentButton()->isEnabled());
    EXPECT_TRUE(view->details().empty());
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    // Gives an open that Return might have queued the chance to run; otherwise the empty list
    // would prove nothing.
    loop.runUntilIdle();
    EXPECT_TRUE(workspace.opened().empty());
}

TEST_F(FileSearchViewTests, TheHighlightedEntryDecidesTheFooterAndThePreviewDetails) {
    type("~/Documents/");
    EXPECT_EQ(view->sectionTitle()->text(), "~/Documents");
    EXPECT_EQ(view->countText()->text(), "3 items");
    EXPECT_TRUE(view->parentButton()->isEnabled());
    // Folders first: old, then Makefile, report.pdf.
    EXPECT_EQ(view->openButton()->title(), "Open in File Manager");
    EXPECT_FALSE(view->browseButton()->isHidden());
    // A folder has three detail lines, as no size is shown for it.
    EXPECT_EQ(view->details(), (std::vector<std::string>{"old", "~/Documents", "Folder"}));
    EXPECT_TRUE(view->preview()->isHidden());

    // Rows count from zero, so row 1 is the Makefile.
    QTest::mouseClick(view->row(1), Qt::LeftButton);
    EXPECT_EQ(files.selectedIndex(), 1);
    EXPECT_TRUE(view->searchField()->hasFocus());
    EXPECT_EQ(view->openButton()->title(), "Open");
    EXPECT_TRUE(view->browseButton()->isHidden());
    // Without an extension the kind is empty but keeps its place before the size.
    EXPECT_EQ(view->details(), (std::vector<std::string>{"Makefile", "~/Documents", "", "5 bytes"}));
    EXPECT_FALSE(view->preview()->isHidden());

    // Counts from here on, so the rows built by the listing and the click are left out.
    testing::WidgetCount count;
    files.moveSelection(1);
    EXPECT_EQ(count.created(), 0u);  // the rows stay; only their highlight changes
    EXPECT_EQ(view->details(), (std::vector<std::string>{"report.pdf", "~/Documents", "PDF", "1.2 kB"}));

    QTest::mouseDClick(view->row(2), Qt::LeftButton);
    loop.runUntilIdle();
    EXPECT_EQ(workspace.opened(), std::vector<std::filesystem::path>{tree / "home/Documents/report.pdf"});
}

TEST_F(FileSearchViewTests, FooterButtonsAndBackActOnTheModel) {
    type("~/Documents/");
    // The first entry, the folder "old", is highlighted after the listing, so Browse adds "old/"
    // to the query. The loop is not advanced before the checks: query and field have to change
    // within the click.
    QTest::mouseClick(view->browseButton(), Qt::LeftButton);
    EXPECT_EQ(files.query(), "~/Documents/old/");
    EXPECT_EQ(view->searchField()->text(), "~/Documents/old/");
    QTest::mouseClick(view->parentButton(), Qt::LeftButton);
    EXPECT_EQ(files.query(), "~/Documents/");
    EXPECT_TRUE(view->searchField()->hasFocus());
    QTest::mouseClick(view->findChild<QWidget*>("back"), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
}

TEST_F(FileSearchViewTests, ShowingThePanelAgainPutsTheFocusBackWhileTheTabShows) {
    // A widget has the focus only in an active window, so the checks below depend on this.
    window.activateWindow();
    view->panelShown();
    // Checked before Qt's events run, to catch the moment between giving up the focus and taking
    // it back.
    EXPECT_FALSE(view->searchField()->hasFocus());
    QApplication::processEvents();
    EXPECT_TRUE(view->searchField()->hasFocus());
    showsFiles = false;  // another tab won in between
    view->panelShown();
    QApplication::processEvents();
    EXPECT_FALSE(view->searchField()->hasFocus());
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

TEST_F(FileSearchViewTests, AHugeFolderBuildsRowsOnlyNearTheView) {
    // The names run from f1000 to f1999, all with four digits, so sorting by name and by number
    // gives the same order.
    for (int i = 0; i < 1000; ++i) tree.write("home/big/f" + std::to_string(1000 + i), "");
    type("~/big/");
    ASSERT_EQ(files.entries().size(), 1000u);
    EXPECT_EQ(view->rowCount(), 1000u);
    EXPECT_LT(view->builtRowCount(), 100u);
    testing::WidgetCount made;
    files.setSelectedIndex(700);  // the arrow keys went far down
    QApplication::processEvents();
    // An assertion that ends the test, since the next line dereferences the row and an unbuilt one
    // is null.
    ASSERT_NE(view->row(700), nullptr);
    EXPECT_FALSE(view->row(700)->visibleRegion().isEmpty());  // and scrolled into view
    EXPECT_LT(view->builtRowCount(), 100u);
    EXPECT_LT(made.created(), 100u);  // the rows near it, not the ones in between
}

}  // namespace
}  // namespace orvan
