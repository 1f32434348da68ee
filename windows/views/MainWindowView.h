#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "base/Observable.h"
#include "base/async/Spawn.h"
#include "windows/scene/MainNavigation.h"
#include "windows/views/SidebarServices.h"

class QMenu;
class QPropertyAnimation;
class QShortcut;
class QStackedWidget;
class QDialog;

namespace orvan {

class Sidebar;
class SidebarToggle;

namespace ui {
class OrvanIconButton;
}

// The views of other subsystems that a main window shows, made on demand. A factory that is not given, or
// gives nothing, leaves a plain placeholder naming what belongs there.
struct MainWindowParts {
    ui::HookSet hooks;  // before the hooks
    // The sign-in gate shown in place of everything while nobody is signed in.
    ui::Hook<QWidget*(QWidget* parent)> signInGate{hooks, "signInGate"};
    // The view of a section (chat, recordings, canvas, Recently deleted, Discover, activity).
    ui::Hook<QWidget*(MainNavigation::Section section, WindowScene& scene, QWidget* parent)> section{hooks, "section"};
    // The delete dialog for the request; it calls `close` when it is done.
    ui::Hook<QDialog*(const DeleteRequest& request, WindowScene& scene, QWidget* parent)> deleteDialog{hooks,
                                                                                                       "deleteDialog"};
    // Binds the window's chat model to the account (each time the main layout comes into view).
    ui::Hook<void(WindowScene& scene)> connectChat{hooks, "connectChat"};
};

// The content of a main window: the sign-in gate while signed out; otherwise the sidebar (unless collapsed),
// a divider and, beside them, a title bar (the sidebar toggle at its start, the app menu button at its end)
// over the current section's view. While the sidebar is collapsed the window keeps its new-chat, search and
// new-canvas keys; the delete dialog opens whenever the sidebar state holds a delete request. The app menu
// lists the window's own actions (the app commands the shell gives every window); it opens from its
// button, with F10, and as the window's context menu. objectName "mainWindow"; "accountSettling", "signInGate",
// "mainLayout", "sidebar", "titleBar", "sidebarToggle", "appMenuButton", "appMenu", "detail:<section>", "deleteDialog".
class MainWindowView : public QWidget {
public:
    static constexpr int smallestWidth = 760;
    static constexpr int smallestHeight = 520;
    static constexpr int animationMs = 180;
    static constexpr int titleBarHeight = 40;

    // `signedIn` is none while the account is still settling (a saved session being restored): the window
    // then shows an empty page, and neither the gate nor the main layout is built until it is told.
    MainWindowView(WindowScene& scene, SidebarServices services, MainWindowParts parts, std::optional<bool> signedIn,
                   QWidget* parent = nullptr);
    ~MainWindowView() override;

    void setSignedIn(std::optional<bool> signedIn);
    bool signedIn() const { return signedIn_; }

    // The view shown for the current section.
    QWidget* detail() const { return detail_; }
    Sidebar* sidebarView() const { return sidebar_; }
    QDialog* deleteDialog() const { return dialog_; }
    // The keys the window keeps while the sidebar is collapsed (disabled while it is shown).
    QShortcut* newChatKey() const { return newChatKey_; }
    QShortcut* searchKey() const { return searchKey_; }
    QShortcut* newCanvasKey() const { return newCanvasKey_; }
    // "Record", in every section while the window shows its main layout.
    QShortcut* recordKey() const { return recordKey_; }
    SidebarToggle* sidebarToggle() const { return toggle_; }
    // The app menu, filled with the window's actions each time it opens.
    QMenu* appMenu() const { return appMenu_; }
    // Opens the app menu at a point on the screen (below its button when none is given).
    void openAppMenu(std::optional<QPoint> at = std::nullopt);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildMain();
    void tearDownMain();
    void showSection();
    void applyCollapsed(bool animate);
    void showDeleteDialog();

    WindowScene& scene_;
    SidebarServices services_;
    MainWindowParts parts_;
    bool signedIn_ = false;
    QStackedWidget* stack_ = nullptr;
    QWidget* gate_ = nullptr;
    QWidget* settling_ = nullptr;  // the empty page shown while the account settles
    QWidget* main_ = nullptr;
    Sidebar* sidebar_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* column_ = nullptr;
    SidebarToggle* toggle_ = nullptr;
    ui::OrvanIconButton* menuButton_ = nullptr;
    QMenu* appMenu_ = nullptr;
    QWidget* detail_ = nullptr;
    std::optional<MainNavigation::Section> detailSection_;
    QDialog* dialog_ = nullptr;
    QPropertyAnimation* animation_ = nullptr;
    QShortcut* newChatKey_ = nullptr;
    QShortcut* searchKey_ = nullptr;
    QShortcut* newCanvasKey_ = nullptr;
    QShortcut* recordKey_ = nullptr;
    std::optional<TaskHandle<void>> loading_;
    bool collapsedShown_ = false;
    std::vector<Observable::Subscription> subscriptions_;
};

}  // namespace orvan
