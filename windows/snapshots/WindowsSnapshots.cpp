// snap_windows_windowssnapshots <folder> [name...]: renders the main window's views in their main states, dark
// and light, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <vector>

#include "tests/support/windows/SidebarTesting.h"
#include "ui/design/MenuLook.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"
#include "windows/views/MainWindowView.h"
#include "windows/views/MenuBarIcon.h"
#include "windows/views/MenuEntries.h"
#include "windows/views/Sidebar.h"
#include "windows/views/SidebarFilterButton.h"
#include "windows/views/SidebarItemRow.h"
#include "windows/views/SidebarLibraryList.h"
#include "windows/views/SidebarRowMenu.h"

namespace orvan {
namespace {

// The tray image in each state at the tray's sizes, one state a row, on the panel colour of the appearance.
QImage menuBarIcons(Appearance appearance) {
    // Six rows: nothing set, each flag alone, a count alone, and each flag together with a count.
    // Counts of one and two digits are both present, since the width of an icon may differ between
    // states.
    const std::vector<MenuBarIcon> states = {
        menuBarIcon(false, false, 0), menuBarIcon(true, false, 0),  menuBarIcon(false, true, 0),
        menuBarIcon(false, false, 3), menuBarIcon(true, false, 12), menuBarIcon(false, true, 7),
    };
    const double scale = 2;  // device pixels per pixel of the output
    const std::vector<double> heights = {16, 22, 32, 64};
    // Starts with the left margin and adds, for each height, the widest icon at that height plus a
    // gap of 16. If the icons were as wide as they are high, this would give 16 + 32 + 38 + 48 +
    // 80 = 214.
    double width = 16;
    for (const double h : heights) {
        double widest = 0;
        for (const MenuBarIcon& icon : states) widest = std::max(widest, icon.width() * h / MenuBarIcon::side);
        width += widest + 16;
    }
    double height = 16;
    // Each row is as tall as the largest size, so six states give 16 + 6 * (64 + 16) = 496, or 992
    // device pixels at the scale of 2.
    for (std::size_t i = 0; i < states.size(); ++i) height += heights.back() + 16;
    QImage out(static_cast<int>(width * scale), static_cast<int>(height * scale), QImage::Format_ARGB32);
    // From here the painter works in logical units, so the coordinates below need no factor of 2.
    // The fill that follows is needed because a new QImage holds undefined pixels.
    out.setDevicePixelRatio(scale);
    out.fill(ui::color(OrvanColor::panel, appearance));
    QPainter painter(&out);
    double y = 16;
    for (const MenuBarIcon& icon : states) {
        double x = 16;
        for (const double h : heights) {
            const double factor = h / MenuBarIcon::side;
            // The target rectangle is in logical units, while the icon is rendered at factor times
            // scale so that it has enough pixels for the doubled output and is not enlarged when
            // drawn.
            painter.drawImage(QRectF(x, y, icon.width() * factor, h), icon.render(factor * scale, appearance));
            // Moves on by the widest icon of this column rather than by the one just drawn, so the
            // columns line up across the rows. It must be the same sum as the one used for the
            // total width, or the last column would not fit.
            double widest = 0;
            for (const MenuBarIcon& other : states) widest = std::max(widest, other.width() * h / MenuBarIcon::side);
            x += widest + 16;
        }
        y += heights.back() + 16;
    }
    return out;
}

// popup() returns at once, where exec() would wait for the menu to close and never reach the grab.
// The menu stays with the caller and is just hidden.
QImage shootMenu(QMenu& menu) {
    menu.popup(QPoint(0, 0));
    (void)QTest::qWaitForWindowExposed(&menu);
    QCoreApplication::processEvents();
    QImage image = menu.grab().toImage();
    menu.hide();
    return image;
}

// The filter menu with its Type and Status submenus, for a refined filter with some counts.
QImage filterMenu(Appearance appearance) {
    // The counts and the filter are in place before the button is built, so its menu can reflect
    // them from the start.
    testing::SidebarFixture fixture;
    fixture.library.counts = {{LibraryFilter::Status::running, 3},
                              {LibraryFilter::Status::needsAttention, 1},
                              {LibraryFilter::Status::archived, 14}};
    LibraryFilter filter;
    filter.kinds = LibraryFilter::Kinds::canvases;
    filter.withFolder = true;
    fixture.scene->sidebar().setFilter(filter);
    SidebarFilterButton button(*fixture.scene, fixture.sidebarServices());
    std::vector<QImage> images = {shootMenu(*button.filterMenu())};
    // The submenus are found by object name and the result is dereferenced, so these names must
    // match those the button gives its menus. Each is popped up by itself, which gives four
    // pictures side by side.
    for (const char* name : {"Type", "Status", "Sort by"})
        images.push_back(shootMenu(*button.filterMenu()->findChild<QMenu*>(name)));
    return ui::snapshotRow(images, appearance);
}

// The row menus of a chat, a pinned and archived canvas and a recording.
QImage rowMenus(Appearance appearance) {
    testing::SidebarFixture fixture;
    LibraryItem canvas = testing::item(LibraryItem::Kind::canvas, "k1");
    // Both flags are set on one canvas, so a single menu shows the entries for an item that is
    // pinned and for one that is archived.
    canvas.pinned = canvas.archived = true;
    std::vector<QImage> images;
    for (const LibraryItem& item :
         {testing::item(LibraryItem::Kind::chat, "c1"), canvas,
          testing::item(LibraryItem::Kind::recording, "5c1b7c3e-2f0a-4d7e-9a61-0b1c2d3e4f50")}) {
        // Declared before the menu, so the menu is destroyed first, while the model its entries
        // came from still exists.
        SidebarRowMenu model(item, *fixture.scene, fixture.sidebarServices());
        QMenu menu;
        fillMenu(menu, model.entries());
        ui::followAppearance(&menu);  // as the row does for its menus
        images.push_back(shootMenu(menu));
    }
    return ui::snapshotRow(images, appearance);
}

// A plain background in one palette colour around a view.
class Backdrop : public QWidget {
public:
    // The colour is looked up on each paint with this widget as context, so the appearance set by
    // shoot() reaches the backdrop too.
    explicit Backdrop(OrvanColor color) : color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ui::color(color_, this));
    }

private:
    OrvanColor color_;
};

// The appearance goes on before the view is shown, and pending events are handled before the grab,
// so layout and style changes are in the picture. The caller keeps the view and must keep it alive
// during the call.
QImage shoot(QWidget& view, Appearance appearance) {
    ui::setAppearance(&view, appearance);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    QCoreApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

LibraryItem sample(LibraryItem::Kind kind, const char* id, const char* title) { return testing::item(kind, id, title); }

// The library list: a capture running, pinned items, two date sections, one row selected, one hovered, one
// with a badge; then the empty list and a refined filter that matches nothing.
QImage libraryList(Appearance appearance) {
    std::vector<QImage> images;
    {
        // This block ends before the empty lists are made, so the filled library and the running
        // capture are gone by then.
        testing::SidebarFixture fixture;
        fixture.recordings.capture = SidebarRecordings::Capture{"Weekly product sync", true, 1325};
        LibraryItem pinned = sample(LibraryItem::Kind::canvas, "k1", "Launch plan");
        pinned.pinned = true;
        LibraryItem attention = sample(LibraryItem::Kind::recording, "5c1b7c3e-2f0a-4d7e-9a61-0b1c2d3e4f50",
                                       "Customer interview with a rather long title that gets cut");
        // The state that gives this row its badge; the long title on the same item shows how text
        // and badge share the narrow row.
        attention.activityState = "needs_attention";
        fixture.library.shown.pinned = {pinned};
        fixture.library.shown.sections = {{"Today",
                                           {sample(LibraryItem::Kind::chat, "c1", "Summarise the quarterly report"),
                                            attention, sample(LibraryItem::Kind::canvas, "k2", "Pricing page draft")}},
                                          {"Previous 7 days",
                                           {sample(LibraryItem::Kind::chat, "c2", "Regex for ISO dates"),
                                            sample(LibraryItem::Kind::chat, "c3", "Trip to Lisbon")}}};
        // The cast is unchecked and relies on the fixture's scene using a DraftChat. The id must
        // be that of a listed chat: "c1" is the first row under Today, which becomes the selected
        // one.
        static_cast<DraftChat&>(fixture.scene->chat()).setThread("c1", "Summarise the quarterly report");
        Backdrop backdrop(OrvanColor::surface);
        // The backdrop owns the list but has no layout, so the list gets the same 260 by 360 by
        // hand.
        auto* list = new SidebarLibraryList(*fixture.scene, fixture.sidebarServices(), &backdrop);
        backdrop.resize(260, 360);
        list->setGeometry(0, 0, 260, 360);
        // Shown early, and its events handled, so that the rows exist and are laid out before one
        // is looked up.
        backdrop.show();
        QCoreApplication::processEvents();
        // The row's object name is built from the item's id, here k2. Sending the enter event
        // straight to the row gives the hover look without a real pointer, wherever the cursor
        // happens to be.
        if (auto* row = list->findChild<SidebarItemRow*>("row:k2")) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(row, &enter);
        }
        images.push_back(shoot(backdrop, appearance));
        // Finishes queued work while the list and the fixture it refers to are both still alive.
        fixture.loop.runUntilIdle();
    }
    // The library is empty in both rounds and just the filter differs, so the two pictures show
    // how the list words "nothing yet" and "nothing matches".
    for (const bool refined : {false, true}) {
        testing::SidebarFixture fixture;
        if (refined) {
            LibraryFilter filter;
            filter.status = LibraryFilter::Status::done;
            fixture.scene->sidebar().setFilter(filter);
        }
        Backdrop backdrop(OrvanColor::surface);
        auto* list = new SidebarLibraryList(*fixture.scene, fixture.sidebarServices(), &backdrop);
        backdrop.resize(260, 360);
        list->setGeometry(0, 0, 260, 360);
        images.push_back(shoot(backdrop, appearance));
        fixture.loop.runUntilIdle();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ui::snapshotRow(images, appearance);
}

// A library to show: pinned, two date sections, a chat with a badge-worthy state.
void fillLibrary(testing::SidebarFixture& fixture) {
    // Fills the fixture's shown state directly, so nothing has to be loaded. It has to be called
    // before the view is built. The item that needs attention is the recording, and "c1" is the
    // chat that sidebar() later opens as the current thread.
    LibraryItem pinned = sample(LibraryItem::Kind::canvas, "k1", "Launch plan");
    pinned.pinned = true;
    LibraryItem attention =
        sample(LibraryItem::Kind::recording, "5c1b7c3e-2f0a-4d7e-9a61-0b1c2d3e4f50", "Customer interview");
    attention.activityState = "needs_attention";
    fixture.library.shown.pinned = {pinned};
    fixture.library.shown.sections = {{"Today",
                                       {sample(LibraryItem::Kind::chat, "c1", "Summarise the quarterly report"),
                                        attention, sample(LibraryItem::Kind::canvas, "k2", "Pricing page draft")}},
                                      {"Older", {sample(LibraryItem::Kind::chat, "c2", "Regex for ISO dates")}}};
}

// The whole sidebar: a capture running, an update on offer, new tips, a signed-in account; then one with a
// search typed, Canvases picked and nothing running.
QImage sidebar(Appearance appearance) {
    std::vector<QImage> images;
    // Each round has its own fixture, so the capture, the badge and the thread set in the first do
    // not leak into the second.
    for (const bool second : {false, true}) {
        testing::SidebarFixture fixture;
        fillLibrary(fixture);
        // The second round has an email address but no name, so the account is shown in both its
        // forms.
        fixture.displayName = second ? std::nullopt : std::optional<std::string>("Ada Lovelace");
        fixture.email = "ada@example.com";
        if (!second) {
            fixture.recordings.capture = SidebarRecordings::Capture{"Weekly product sync", true, 1325};
            fixture.discover.count = 2;
            UpdateBadge badge;
            badge.phase = UpdateBadge::Phase::available;
            badge.version = "2.1";
            fixture.updates.held = badge;
            static_cast<DraftChat&>(fixture.scene->chat()).setThread("c1", "Summarise the quarterly report");
        } else {
            LibraryFilter filter;
            filter.kinds = LibraryFilter::Kinds::canvases;
            fixture.scene->sidebar().setFilter(filter);
            // Another section is chosen here, so the second picture has its selection outside the
            // library list.
            fixture.scene->navigation().setSection(MainNavigation::Section::discover);
        }
        Backdrop backdrop(OrvanColor::surface);
        auto* view = new Sidebar(*fixture.scene, fixture.sidebarServices(), &backdrop);
        backdrop.resize(Sidebar::columnWidth, 640);
        view->setGeometry(0, 0, Sidebar::columnWidth, 640);
        // The search field belongs to the sidebar, so the text can be set once that is built.
        // setText() emits textChanged, so the sidebar reacts as it would to typing.
        if (second) view->searchField()->setText("report");
        images.push_back(shoot(backdrop, appearance));
        fixture.loop.runUntilIdle();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ui::snapshotRow(images, appearance);
}

// The main window signed in with its sidebar, signed in with the sidebar collapsed (the canvas section), and
// signed out; the views of later parts of the app show their placeholders.
QImage mainWindow(Appearance appearance) {
    std::vector<QImage> images;
    // State 0 is signed in with the sidebar open, state 1 folds the sidebar, and state 2 passes
    // false for signed in. The view is declared after its fixture and is destroyed before it.
    for (int state = 0; state < 3; ++state) {
        testing::SidebarFixture fixture;
        fillLibrary(fixture);
        fixture.displayName = "Ada Lovelace";
        if (state == 1) {
            fixture.scene->sidebar().setCollapsed(true);
            fixture.scene->navigation().setSection(MainNavigation::Section::canvas);
        }
        MainWindowView view(*fixture.scene, fixture.sidebarServices(), {}, state != 2);
        // The smallest allowed size, where crowding or cut text would show first. No backdrop is
        // needed because the window paints its own background.
        view.resize(MainWindowView::smallestWidth, MainWindowView::smallestHeight);
        images.push_back(shoot(view, appearance));
        fixture.loop.runUntilIdle();
    }
    // Runs after the three windows are gone, so that anything they left for deferred deletion is
    // removed before the pictures are joined.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ui::snapshotRow(images, appearance);
}

}  // namespace
}  // namespace orvan

// The names here are what a caller can pass to pick pictures, and they become the start of the
// file names.
int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_windows_windowssnapshots", [] {
        return std::vector<ui::SnapshotView>{{"MenuBarIcon", menuBarIcons}, {"SidebarFilterMenu", filterMenu},
                                             {"SidebarRowMenu", rowMenus},  {"SidebarLibraryList", libraryList},
                                             {"Sidebar", sidebar},          {"MainWindow", mainWindow}};
    });
}
