// snap_launcher_items_launcheritemssnapshots <folder> [name...]: renders the launcher's chrome, item list,
// Files tab and pin button in their main states, dark and light, into <folder>/<name>-<appearance>.png.

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

#include "launcher/panel/items/LauncherChromeViews.h"
#include "launcher/panel/items/LauncherItemListView.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

// The panel's surface under the views.
class Surface final : public QWidget {
public:
    Surface(int width, int height) {
        resize(width, height);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ui::color(OrvanColor::background, this));
    }
};

QImage shoot(QWidget& view, Appearance appearance) {
    ui::setAppearance(&view, appearance);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    QCoreApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

LauncherTabStrip strip(std::optional<std::string> selected, std::set<std::string> hidden = {}) {
    LauncherTabStrip s;
    s.tabs = visibleLauncherTabs(hidden);
    s.selected = std::move(selected);
    s.select = [](const std::string&) {};
    return s;
}

QImage chrome(Appearance appearance) {
    Surface surface(760, 56 + 40 + 40 + 40 + 24);
    auto* tabs = new LauncherTabStripView();
    tabs->setStrip(strip("quick"));
    surface.column()->addWidget(tabs);
    auto* hidden = new LauncherTabStripView();
    hidden->setStrip(strip("bexil-clipboard", {"bexil-apps", "bexil-files"}));
    surface.column()->addWidget(hidden);
    surface.column()->addWidget(new Hairline());
    surface.column()->addSpacing(20);
    surface.column()->addWidget(
        new LauncherFooter({{"\u21A9", "Run"}, {"Tab", "Tabs"}, {"esc", "Close"}},
                           new LauncherFooterLinkView({"questionmark.bubble", "Shortcuts", [] {}})));
    surface.column()->addWidget(new LauncherFooter({}, new LauncherFooterLinkView({"folder", "Open folder", [] {}})));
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
    Surface surface(640, 420);
    auto* list = new LauncherItemListView([](const LauncherItem&) {}, [](int) {});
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
    list->setContent({items, 0, "quick", "Couldn\u2019t open Vim: Failed to execute child process \u201cvim\u201d"});
    surface.column()->addWidget(list);
    return shoot(surface, appearance);
}

QImage emptyLists(Appearance appearance) {
    Surface surface(640, 200);
    auto* apps = new LauncherItemListView([](const LauncherItem&) {}, [](int) {});
    apps->setContent({{}, 0, "bexil-apps", std::nullopt});
    auto* quick = new LauncherItemListView([](const LauncherItem&) {}, [](int) {});
    quick->setContent({{}, 0, "quick", std::nullopt});
    surface.column()->addWidget(apps);
    surface.column()->addWidget(new Hairline());
    surface.column()->addWidget(quick);
    return shoot(surface, appearance);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_launcher_items_launcheritemssnapshots", [] {
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");
        return std::vector<ui::SnapshotView>{
            {"launcher-chrome", chrome},
            {"launcher-item-list", itemList},
            {"launcher-item-list-empty", emptyLists},
        };
    });
}
