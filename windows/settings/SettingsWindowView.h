#pragma once

// The settings window's content: a sidebar with the search field and the list of panes, a divider, and the
// detail column with its header (the pane's title and accessory) over the shown pane in a scroll view, all on
// the window surface with a soft indigo glow at the top-left corner. It keeps no state of its own: the pane,
// the search and the action edit are the navigation's; signed out, every pane but General, Appearance,
// Shortcuts and Switcher & snippets shows the sign-in line. Each pane's view is made by its factory the first
// time it shows and kept. Main thread only.

#include <QWidget>

#include <functional>
#include <map>

#include "base/Observable.h"
#include "windows/settings/SettingsPane.h"

class QLineEdit;
class QScrollArea;

namespace orvan {

class AppearanceSettings;
class SettingsNavigation;

namespace ui {
class TextView;
}

class SettingsWindowView : public QWidget {
public:
    struct Services {
        SettingsNavigation& navigation;
        AppearanceSettings& appearance;
        std::function<bool()> signedIn;
        const Observable* signedInChanged = nullptr;
        // The panes' views; a pane without one shows a note that this build does not have it.
        std::map<SettingsPane, std::function<QWidget*()>> panes;
        // The Shortcuts pane's header accessory; none: nothing.
        std::function<QWidget*()> shortcutsHeader;
        // Starts a sign-in, offered under the line that a signed-out pane shows; none: the line alone.
        std::function<void()> signIn = {};
    };

    explicit SettingsWindowView(Services services, QWidget* parent = nullptr);
    ~SettingsWindowView() override;

    // What the scroll view shows now (the pane's view or the sign-in line).
    QWidget* shownContent() const;
    QLineEdit* searchField() const { return search_; }

    // The content's smallest size. The window is as small where its screen is smaller, and scrolls the content.
    static constexpr int minimumWidth = 900;
    static constexpr int minimumHeight = 600;
    static constexpr int sidebarWidth = 210;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Ctrl+W and Escape close the window, as the desktop's other windows do (Escape first clears a search).
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The window's minimum: the content's, bounded by the screen's free area.
    void fitScreen();
    // Once the window manager has framed the window (it is exposed): frame and all within the screen's free area.
    void keepOnScreen();
    void render();
    void renderRows();
    // The sidebar's arrow keys: the pane `step` rows on among those listed is shown, its row focused.
    void moveSelection(int step);
    void renderHeader();
    void renderContent();
    QWidget* page(SettingsPane pane);

    Services services_;
    QWidget* background_ = nullptr;
    QScrollArea* frame_ = nullptr;    // the whole content, scrolled on a screen smaller than it
    QObject* screenWatch_ = nullptr;  // follows the window moving to another screen
    QLineEdit* search_ = nullptr;
    std::map<SettingsPane, QWidget*> rows_;
    ui::TextView* headerTitle_ = nullptr;
    QWidget* accessory_ = nullptr;
    QWidget* accessoryHost_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* keep_ = nullptr;  // the hidden parent of the pages not shown
    std::map<SettingsPane, QWidget*> pages_;
    QWidget* gate_ = nullptr;
    Observable::Subscription navigationChanges_;
    Observable::Subscription signIn_;
};

}  // namespace orvan
