#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/Spawn.h"
#include "windows/views/SidebarServices.h"
#include "windows/views/ViewParts.h"

class QLineEdit;
class QShortcut;

namespace orvan {

class SidebarLibraryList;
class SidebarState;
class SidebarRowButton;
class DiscoverRow;

namespace ui {
class Kbd;
class OrvanIconButton;
}  // namespace ui

// The sidebar's actions that are more than a change of one value.
namespace SidebarActions {
// The kind row's click: the kind already shown goes back to all (stored, nothing else moves); another kind
// is selected and the window moves to it.
void pick(LibraryFilter::Kinds kinds, WindowScene& scene, SidebarChats& chats);
// The chat section with a new, empty chat.
void startNewChat(WindowScene& scene, SidebarChats& chats);
// The canvas page's "new" route (the canvas selects its section and brings the window forward).
void startNewCanvas(WindowScene& scene);
}  // namespace SidebarActions

// A 26-point square button with a glyph (a symbol, or the recording's red dot), filled while hovered; the
// help text is its tooltip and accessible name.
class SidebarIconButton : public ClickableView {
public:
    enum class Glyph { plus, recordingDot };
    SidebarIconButton(Glyph glyph, const QString& help, std::function<void()> action, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph glyph_;
};

// The left column of a main window: the search field, the kind rows with their add buttons, the library
// list and the bottom group (Discover, Settings, the account). It follows this machine's jobs for the rows'
// badges while on screen, and moves the focus into the search field when the sidebar state asks for it.
// objectName "sidebar"; children "search", "clearSearch", "searchKey", "kind:chats", "kind:canvases",
// "kind:recordings", "newChat", "newCanvas", "backToRecording", "newRecording", "settingsRow".
class Sidebar : public QWidget {
public:
    static constexpr int columnWidth = 240;
    static constexpr Duration focusDelay = std::chrono::milliseconds(80);

    Sidebar(WindowScene& scene, SidebarServices services, QWidget* parent = nullptr);
    ~Sidebar() override;

    QLineEdit* searchField() const { return search_; }
    SidebarLibraryList* list() const { return list_; }
    // Renders the kind rows, the recording buttons and the search row's end again.
    void render();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusWhenAsked();

    WindowScene& scene_;
    SidebarServices services_;
    QLineEdit* search_ = nullptr;
    ui::Kbd* searchKey_ = nullptr;
    QWidget* clear_ = nullptr;
    SidebarRowButton* kinds_[3] = {};
    SidebarIconButton* backToRecording_ = nullptr;
    SidebarIconButton* newRecording_ = nullptr;
    SidebarLibraryList* list_ = nullptr;
    std::optional<TaskHandle<void>> badges_;
    std::optional<TimerId> focusTimer_;
    std::vector<Observable::Subscription> subscriptions_;
};

// The title-bar button that shows or hides the sidebar ("sidebar.left"; Alt+Ctrl+S whatever the key map
// says); present only while an account is signed in. objectName "sidebarToggle".
class SidebarToggle : public QWidget {
public:
    SidebarToggle(SidebarState& sidebar, bool signedIn, QWidget* parent = nullptr);
    ~SidebarToggle() override;
    void setSignedIn(bool signedIn);
    ui::OrvanIconButton* button() const { return button_; }

private:
    void render();

    SidebarState& sidebar_;
    bool signedIn_;
    ui::OrvanIconButton* button_ = nullptr;
    QShortcut* shortcut_ = nullptr;
    Observable::Subscription subscription_;
};

}  // namespace orvan
