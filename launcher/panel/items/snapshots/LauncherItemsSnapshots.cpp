// snap_launcher_items_launcheritemssnapshots <folder> [name...]: renders the launcher's chrome, item list,
// Files tab and pin button in their main states, dark and light, into <folder>/<name>-<appearance>.png.

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

#include <cstdlib>
#include <fstream>

#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "launcher/panel/items/FileIndex.h"
#include "launcher/panel/items/FileSearchModel.h"
#include "launcher/panel/items/FileSearchView.h"
#include "launcher/panel/items/LauncherChromeViews.h"
#include "launcher/panel/items/LauncherItemListView.h"
#include "launcher/panel/items/LauncherPinButton.h"
#include "os/defaults/UserDefaults.h"
#include "os/workspace/Workspace.h"
#include "ui/design/PaletteQt.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

// The panel's surface under the views.
class Surface final : public QWidget {
public:
    // Without a parent the surface is a window of its own, so this size is also the size of the
    // picture. The layout has no margins or spacing, so a view's own edges are what the image
    // shows.
    Surface(int width, int height) {
        resize(width, height);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    // The cast holds because the constructor installs a QVBoxLayout and nothing here replaces it.
    QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ui::color(OrvanColor::background, this));
    }
};

// The appearance is set before the view is shown, so the first paint already uses its colours. The
// result of the wait is dropped: if the window is not exposed in time, the grab still goes ahead
// and yields an image.
QImage shoot(QWidget& view, Appearance appearance) {
    ui::setAppearance(&view, appearance);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    // Layout requests and repaints posted while showing are handled now, so the grab finds the
    // child widgets in their final places.
    QCoreApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

// `hidden` holds the ids of tabs to leave out; the default empty set hides none. Selecting does
// nothing, since no tab is clicked in a snapshot.
LauncherTabStrip strip(std::optional<std::string> selected, std::set<std::string> hidden = {}) {
    LauncherTabStrip s;
    s.tabs = visibleLauncherTabs(hidden);
    s.selected = std::move(selected);
    s.select = [](const std::string&) {};
    return s;
}

QImage chrome(Appearance appearance) {
    // The parts add up to a height of 200 pixels; a row added below needs its height added here
    // too.
    Surface surface(760, 56 + 40 + 40 + 40 + 24);
    auto* tabs = new LauncherTabStripView();
    tabs->setStrip(strip("quick"));
    surface.column()->addWidget(tabs);
    auto* hidden = new LauncherTabStripView();
    // The same strip with two tabs hidden and another one selected, to show how the remaining tabs
    // close up.
    hidden->setStrip(strip("bexil-clipboard", {"bexil-apps", "bexil-files"}));
    surface.column()->addWidget(hidden);
    surface.column()->addWidget(new Hairline());
    surface.column()->addSpacing(20);
    surface.column()->addWidget(
        new LauncherFooter({{"\u21A9", "Run"}, {"Tab", "Tabs"}, {"esc", "Close"}},
                           new LauncherFooterLinkView({"questionmark.bubble", "Shortcuts", [] {}})));
    surface.column()->addWidget(new LauncherFooter({}, new LauncherFooterLinkView({"folder", "Open folder", [] {}})));
    // The stretch takes up the height left over, which would otherwise be shared out between the
    // rows above.
    surface.column()->addStretch(1);
    return shoot(surface, appearance);
}

Action action(std::string id, std::string title, std::string subtitle, std::string icon, std::string tint,
              ActionOutputMode mode, std::optional<std::string> alias) {
    Action a;
    a.id = std::move(id);
    a.title = std::move(title);
    a.subtitle = std::move(subtitle);
    a.iconName = std::move(icon);
    a.tint = std::move(tint);
    a.outputMode = mode;
    a.alias = std::move(alias);
    return a;
}

QImage itemList(Appearance appearance) {
    LauncherItemRows rows;  // outlives the list shown over it
    Surface surface(640, 420);
    auto* list = new LauncherItemListView(rows, [](const LauncherItem&) {}, [](int) {});
    // The rows cover the cases that draw differently: actions with and without an alias, a symbol
    // name that does not exist, an application with an empty icon name, and the two built-in
    // entries for files and the clipboard.
    std::vector<LauncherItem> items = {
        {action("fix", "Fix grammar", "Correct spelling and grammar", "wand.and.sparkles", "blue",
                ActionOutputMode::replaceSelection, "fg")},
        {action("sum", "Summarize", "Three bullet points", "text.quote", "green", ActionOutputMode::dialogue,
                std::nullopt)},
        {action("odd", "Unknown symbol", "Falls back to a rectangle", "no.such.symbol", "orange",
                ActionOutputMode::copy, "uk")},
        {InstalledApplication{"/usr/share/applications/vim.desktop", "Vim", {"vim"}, "gvim", std::nullopt}},
        {InstalledApplication{"/usr/share/applications/none.desktop", "No Icon App", {"x"}, "", std::nullopt}},
        {LauncherItem::Files{}},
        {LauncherItem::Clipboard{}},
    };
    LauncherItemListContent content{items, 0, "quick",
                                    "Couldn\u2019t open Vim: Failed to execute child process \u201cvim\u201d"};
    // Shortcuts are keyed by action id, so "fix" and "sum" get one and "odd" stays without.
    content.shortcuts = {{"fix", "Ctrl+Shift+G"}, {"sum", "Ctrl+Alt+S"}};
    rows.set(std::move(content));
    surface.column()->addWidget(list);
    return shoot(surface, appearance);
}

// Both row models are declared before the surface and so are destroyed after it and the lists it
// owns. The two lists differ only in their tab id, which shows the empty state of each tab.
QImage emptyLists(Appearance appearance) {
    LauncherItemRows appRows;
    LauncherItemRows quickRows;
    Surface surface(640, 200);
    auto* apps = new LauncherItemListView(appRows, [](const LauncherItem&) {}, [](int) {});
    appRows.set({{}, 0, "bexil-apps", std::nullopt});
    auto* quick = new LauncherItemListView(quickRows, [](const LauncherItem&) {}, [](int) {});
    quickRows.set({{}, 0, "quick", std::nullopt});
    surface.column()->addWidget(apps);
    surface.column()->addWidget(new Hairline());
    surface.column()->addWidget(quick);
    return shoot(surface, appearance);
}

// The Files tab over a small home folder of its own, its file work run as the loop is driven.
class FilesScene {
public:
    FilesScene() {
        // mkdtemp writes the chosen name over the X characters, so the template must sit in a
        // writable string rather than a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvan-files-snapshot-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        home_ = root_ / "home";
        write("Documents/Quarterly report.txt",
              "Quarterly report\n================\n\nRevenue grew 12 % over the quarter.\nCosts stayed flat.\n\n"
              "Next steps:\n- hire two engineers\n- ship the launcher\n");
        write("Documents/notes.md", "# Notes\n\n* one\n* two\n");
        // Only the name makes this an archive: the content is 2,400,000 bytes of the letter z,
        // enough to give the row a size in megabytes.
        write("Documents/archive.zip", std::string(2'400'000, 'z'));
        std::filesystem::create_directories(home_ / "Documents/Projects");
        QImage picture(320, 200, QImage::Format_ARGB32);
        picture.fill(QColor(46, 131, 255));
        QPainter painter(&picture);
        painter.fillRect(QRect(40, 40, 120, 120), QColor(241, 197, 106));
        // Painting must end before the picture is saved; the painter object itself lives on until
        // the constructor returns.
        painter.end();
        picture.save(QString::fromStdString((home_ / "Documents/poster.png").string()));
        // The final 1 replaces a HOME that is already set. The change holds for the whole process,
        // so whatever runs later sees this folder as home too.
        setenv("HOME", home_.c_str(), 1);
    }
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    ~FilesScene() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Each shot builds its own clock, loop, model and view over the shared folder, so no query or
    // selection carries over from the last one. The order of declaration matters: destruction runs
    // backwards, so the view goes before the model, and the model before the index, executor and
    // loop it was given.
    QImage shot(Appearance appearance, const std::string& query, int selected, bool searchWords = false) {
        ManualClock clock;
        RunLoop loop(clock);
        OnLoop work(loop);
        auto defaults = UserDefaults::inMemory();
        HomeFolderIndex index(home_, work);
        SimulatedWorkspace workspace(clock);
        FileSearchModel files(*defaults, index, workspace, {.requireSignIn = [] { return true; }, .hidePanel = [] {}},
                              loop, work);
        Surface surface(760, 460);
        auto* view = new FileSearchView(files, {.backToActions = [] {}, .showsFiles = [] { return true; }}, nullptr,
                                        &loop, &work);
        surface.column()->addWidget(view);
        files.setQuery(query);
        // The loop runs on the manual clock, so work the query put off by up to a second runs here
        // without a real wait.
        loop.advance(seconds(1));
        // The row is chosen only after the query has been worked through, as the index refers to
        // the list it produced.
        files.setSelectedIndex(selected);
        // Selecting a row may start more file work, which comes back through the same loop; the
        // repeated passes let it finish before the picture is taken.
        for (int i = 0; i < 3; ++i) loop.runUntilIdle();
        (void)searchWords;
        return shoot(surface, appearance);
    }

private:
    // Runs file work on the loop as it is driven (the snapshot has no other thread to wait for).
    class OnLoop final : public Executor {
    public:
        explicit OnLoop(Executor& loop) : loop_(loop.ref()) {}
        // Closing here happens while loop_ still exists, as members are destroyed after this body.
        ~OnLoop() override { close(); }
        void post(std::function<void()> fn) override {
            // The job runs on the loop's own thread, so blocking is allowed for the length of this
            // one job and no longer.
            loop_.post([fn = std::move(fn)]() mutable {
                AllowBlocking blocking;
                fn();
            });
        }
        // The answer is no even while a job runs, so code that asks does not take the loop's
        // thread for the file thread.
        bool isCurrent() const override { return false; }

    private:
        ExecutorRef loop_;
    };

    // Missing parent folders are made first, since opening a file does not create them. The stream
    // is a temporary, so the file is flushed and closed by the time this returns.
    void write(const std::string& relative, const std::string& text) {
        const std::filesystem::path file = home_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    // The destructor removes this folder whole; home_ is its child "home".
    std::filesystem::path root_;
    std::filesystem::path home_;
};

// The scene is built when the first Files snapshot asks for it, shared by the others, and
// destroyed at normal exit, which removes its folder.
FilesScene& filesScene() {
    static FilesScene scene;
    return scene;
}

// The last argument is a row index. Documents holds five entries, so adding, removing or renaming
// a file in the constructor can change which one these indexes pick.
QImage filesText(Appearance appearance) { return filesScene().shot(appearance, "~/Documents/", 1); }
QImage filesFolder(Appearance appearance) { return filesScene().shot(appearance, "~/Documents/", 0); }
QImage filesPicture(Appearance appearance) { return filesScene().shot(appearance, "~/Documents/", 4); }
QImage filesNamed(Appearance appearance) { return filesScene().shot(appearance, "report", 0, true); }
// No name in Documents contains "zzz", so the list comes out empty.
QImage filesEmpty(Appearance appearance) { return filesScene().shot(appearance, "~/Documents/zzz", 0); }

QImage pinButtons(Appearance appearance) {
    auto defaults = UserDefaults::inMemory();
    OrvanKeyMap keys(*defaults);
    Surface surface(120, 60);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* off = new LauncherPinButton(keys, [] {});
    auto* on = new LauncherPinButton(keys, [] {});
    on->setPinned(true);
    row->addWidget(off);
    row->addWidget(on);
    row->addStretch(1);
    // The buttons were made without a parent; adding the row to the surface's layout makes the
    // surface their owner.
    surface.column()->addLayout(row);
    return shoot(surface, appearance);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_launcher_items_launcheritemssnapshots", [] {
        // hicolor is only the fallback theme and carries few icons of its own, so named icons
        // could be missing from the pictures; Adwaita is used instead, while any other theme is
        // kept.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");
        return std::vector<ui::SnapshotView>{
            {"launcher-chrome", chrome},
            {"launcher-item-list", itemList},
            {"launcher-item-list-empty", emptyLists},
            {"launcher-files-text", filesText},
            {"launcher-files-folder", filesFolder},
            {"launcher-files-picture", filesPicture},
            {"launcher-files-search", filesNamed},
            {"launcher-files-empty", filesEmpty},
            {"launcher-pin", pinButtons},
        };
    });
}
