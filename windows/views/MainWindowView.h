#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "base/Observable.h"
#include "base/async/Spawn.h"
#include "windows/scene/MainNavigation.h"
#include "windows/views/SidebarServices.h"

class QPropertyAnimation;
class QShortcut;
class QStackedWidget;
class QDialog;

namespace orvan {

class Sidebar;

// The views of other subsystems that a main window shows, made on demand. A factory that is not given, or
// gives nothing, leaves a plain placeholder naming what belongs there.
struct MainWindowParts {
    // The sign-in gate shown in place of everything while nobody is signed in.
    std::function<QWidget*(QWidget* parent)> signInGate;
    // The view of a section (chat, recordings, canvas, Recently deleted, Discover, activity).
    std::function<QWidget*(MainNavigation::Section section, WindowScene& scene, QWidget* parent)> section;
    // The delete dialog for the request; it calls `close` when it is done.
    std::function<QDialog*(const DeleteRequest& request, WindowScene& scene, QWidget* parent)> deleteDialog;
    // Binds the window's chat model to the account (each time the main layout comes into view).
    std::function<void(WindowScene& scene)> connectChat;
};

// The content of a main window: the sign-in gate while signed out; otherwise the sidebar (unless collapsed),
// a divider and the current section's view. While the sidebar is collapsed the window keeps its new-chat,
// search and new-canvas keys; the delete dialog opens whenever the sidebar state holds a delete request.
// objectName "mainWindow"; "signInGate", "mainLayout", "sidebar", "detail:<section>", "deleteDialog".
class MainWindowView : public QWidget {
public:
    static constexpr int smallestWidth = 760;
    static constexpr int smallestHeight = 520;
    static constexpr int animationMs = 180;

    MainWindowView(WindowScene& scene, SidebarServices services, MainWindowParts parts, bool signedIn,
                   QWidget* parent = nullptr);
    ~MainWindowView() override;

    void setSignedIn(bool signedIn);
    bool signedIn() const { return signedIn_; }

    // The view shown for the current section.
    QWidget* detail() const { return detail_; }
    Sidebar* sidebarView() const { return sidebar_; }
    QDialog* deleteDialog() const { return dialog_; }
    // The keys the window keeps while the sidebar is collapsed (disabled while it is shown).
    QShortcut* newChatKey() const { return newChatKey_; }
    QShortcut* searchKey() const { return searchKey_; }
    QShortcut* newCanvasKey() const { return newCanvasKey_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildMain();
    void tearDownMain();
    void showSection();
    void applyCollapsed(bool animate);
    void showDeleteDialog();

    WindowScene& scene_;
    SidebarServices services_;
    MainWindowParts parts_;
    bool signedIn_;
    QStackedWidget* stack_ = nullptr;
    QWidget* gate_ = nullptr;
    QWidget* main_ = nullptr;
    Sidebar* sidebar_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* detail_ = nullptr;
    std::optional<MainNavigation::Section> detailSection_;
    QDialog* dialog_ = nullptr;
    QPropertyAnimation* animation_ = nullptr;
    QShortcut* newChatKey_ = nullptr;
    QShortcut* searchKey_ = nullptr;
    QShortcut* newCanvasKey_ = nullptr;
    std::optional<TaskHandle<void>> loading_;
    bool collapsedShown_ = false;
    std::vector<Observable::Subscription> subscriptions_;
};

// The section's name as a person reads it ("Recently deleted").
const char* sectionTitle(MainNavigation::Section section);

}  // namespace orvan
