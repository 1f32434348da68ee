#pragma once

// The settings pane "Switcher & snippets": the window switcher (on or off, its key and a preview, which
// windows it lists, the screen it opens on, its permissions) with the app exceptions, and the text snippets
// with their editor. It holds no settings of its own: every control writes the switcher's preferences or the
// snippet service at once. Showing it starts the snippet service; hiding it stops a key recording. Main thread
// only.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "launcher/foundation/TextSnippet.h"
#include "os/hotkeys/Shortcut.h"

class QLineEdit;

namespace orvan {

class GlobalShortcuts;
class SnippetEditor;
class SnippetService;
class WindowSwitcher;
class WindowSwitcherPreferences;

namespace ui {
class KeyButton;
class OrvanButton;
class OrvanSwitch;
class TextView;
}  // namespace ui

class SwitcherSnippetsPane : public QWidget {
public:
    static inline const std::string recordingTarget = "switcher";
    static inline const std::string shortcutName = "windowSwitcher";

    // The app's key recorder: one recording at a time; the handler judges the key (a refusal or nothing).
    struct KeyRecording {
        std::function<std::optional<std::string>()> recording;
        std::function<std::optional<std::string>()> problem;
        std::function<void(std::string, std::function<std::optional<std::string>(const Shortcut&)>)> start;
        std::function<void()> stop;
        const Observable* changes = nullptr;
    };
    struct Services {
        WindowSwitcherPreferences& preferences;
        WindowSwitcher* switcher = nullptr;  // none where the desktop offers no switcher
        SnippetService* snippets = nullptr;
        GlobalShortcuts& shortcuts;
        KeyRecording recorder;
        std::function<bool(const Shortcut&)> desktopHolds;
        // The desktop's accessibility settings; unset where it has none (no button then).
        std::function<void()> openAccessibility;
    };

    explicit SwitcherSnippetsPane(Services services, QWidget* parent = nullptr);
    ~SwitcherSnippetsPane() override;

    // The snippet editor open now, if any (its window).
    QWidget* editor() const;
    void editSnippet(const TextSnippet& snippet);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void rebuild();
    void toggleKeyRecording();
    void addException(const std::string& bundleID);
    void chooseApp();
    QWidget* switcherCard();
    QWidget* exceptionsCard();
    QWidget* snippetsCard();
    // The "Accessibility…" button, or nullptr.
    QWidget* accessibilityButton();

    Services services_;
    QWidget* body_ = nullptr;
    QLineEdit* bundleField_ = nullptr;
    std::string bundleText_;
    std::unique_ptr<SnippetEditor> editor_;
    std::vector<Observable::Subscription> subscriptions_;
    bool rebuildPosted_ = false;
    bool previewRefused_ = false;  // a preview was asked for without a running listener
};

}  // namespace orvan
