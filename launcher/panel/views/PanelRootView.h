#pragma once

// The one view that fills the launcher panel: the panel's rounded card, the screen of the launcher's mode
// (the actions screen with its tab strip, query header, item list and footer; the Files tab; the hosted tool
// screens; the result, error and gate screens), the focus of the query field, the root's own keys (Ctrl+K for
// the shortcut help, the account's action shortcuts) and the shortcut help over everything. It keeps nothing
// of the launcher's: it reads the state and calls its operations.

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "base/Observable.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/views/PanelScreens.h"

class QLineEdit;
class QStackedWidget;

namespace orvan {

class ContextChipView;
class ErrorView;
class FileSearchModel;
class FileSearchView;
class LauncherFooter;
class LauncherItemListView;
class LauncherItemRows;
class LauncherListModel;
class LauncherTabStripView;
class MessageCardView;
class OrvanKeyMap;
class ResultView;
class ShortcutHelpView;

namespace ui {
class TextView;
}

class PanelRootView final : public QWidget {
public:
    // A hosted screen, made once when it is first shown, as a child of `parent`.
    using ScreenFactory = std::function<QWidget*(QWidget* parent)>;

    struct Options {
        std::shared_ptr<AppState> state;                     // required
        LauncherListModel* list = nullptr;                   // required: the rows of the actions screen
        OrvanKeyMap* keys = nullptr;                         // required
        FileSearchModel* files = nullptr;                    // the Files tab; none: the tab shows nothing
        LauncherActionShortcuts* actionShortcuts = nullptr;  // none: no action shortcuts
        ScreenFactory chat;                                  // the launcher chat
        ScreenFactory clipboard;                             // the clipboard history
        ScreenFactory characters;                            // the emoji and symbol picker
        ScreenFactory calculator;                            // the calculator
        // Replaces everything while signed out; default: the sign-in card.
        ScreenFactory signedOut;
        // Hides the panel (the cards' "Close"); default: the state's panel.
        std::function<void()> hidePanel;
        // Opens the desktop's page where the app's access is granted, where the desktop has one.
        std::function<void()> openAccessibilitySettings;
    };

    explicit PanelRootView(Options options, QWidget* parent = nullptr);
    ~PanelRootView() override;

    // Brings the view to the state now (changes of the state are otherwise brought on the next turn of the
    // event loop, all at once).
    void render();

    // What is on screen: "actions", "files", ..., "signedOut".
    QString screenName() const;
    QWidget* currentScreen() const;
    QLineEdit* queryField() const { return query_; }
    LauncherTabStripView* tabStrip() const { return tabs_; }
    LauncherItemListView* itemList() const { return list_; }
    ContextChipView* contextChip() const { return chip_; }
    ui::TextView* sourceApp() const { return source_; }
    LauncherFooter* footer() const { return footer_; }
    ResultView* resultView() const { return result_; }
    ErrorView* errorView() const { return error_; }
    MessageCardView* gateCard() const { return gate_; }
    bool showsShortcuts() const { return help_ != nullptr; }
    ShortcutHelpView* shortcutHelp() const { return help_; }
    // The root's key handlers of the actions screen; true when the key was handled.
    bool handleActionKey(const PressedModifiers& modifiers, std::string_view keyName);

    static constexpr double kCornerRadius = 16;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildActionsScreen();
    QWidget* screenFor(const QString& name);
    void scheduleRender();
    void renderActions();
    void renderTabs();
    void chooseTab(const std::string& id);
    void toggleShortcuts();
    void placeHelp();
    void focusQueryIfActions();
    void hidePanel();

    Options options_;
    AppState& state_;
    QWidget* column_;
    LauncherTabStripView* tabs_;
    QStackedWidget* stack_;
    std::map<QString, QWidget*> screens_;
    QLineEdit* query_ = nullptr;
    std::unique_ptr<LauncherItemRows> itemRows_;  // what list_ shows
    LauncherItemListView* list_ = nullptr;
    ContextChipView* chip_ = nullptr;
    ui::TextView* source_ = nullptr;
    LauncherFooter* footer_ = nullptr;
    ResultView* result_ = nullptr;
    ErrorView* error_ = nullptr;
    MessageCardView* gate_ = nullptr;
    FileSearchView* filesView_ = nullptr;
    ShortcutHelpView* help_ = nullptr;
    bool renderPending_ = false;
    std::optional<int> swallowKey_;  // the key press after a ShortcutOverride the root took
    int shownTick_ = -1;
    Observable::Subscription stateSubscription_;
    Observable::Subscription listSubscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvan
