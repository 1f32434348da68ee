#pragma once

#include <QWidget>

#include <functional>

namespace orvan {

class LauncherKey;
class SystemSettingsLinks;

// The first-run prompt's content: why the launcher also answers on Alt+Space, with two ways out.
// "Open Keyboard Shortcuts" is the default button (Return).
class LauncherKeyPromptView : public QWidget {
public:
    struct Texts {
        static constexpr const char* title = "Orvan\u2019s launcher uses Ctrl+Space \u2014 which your desktop uses now";
        static constexpr const char* bodyBefore =
            "Until you free Ctrl+Space in your desktop\u2019s settings, the launcher answers on ";
        static constexpr const char* bodyKey = "Alt+Space";
        // Where the key can be changed today: the desktop's keyboard shortcuts (the primary button opens
        // them), or this prompt's first button.
        static constexpr const char* bodyAfter =
            ". Free it in your desktop\u2019s keyboard shortcuts and the launcher takes it back, or keep Alt+Space "
            "for good.";
        static constexpr const char* useOptionSpace = "Use Alt+Space instead";
        static constexpr const char* openKeyboardShortcuts = "Open Keyboard Shortcuts";
    };

    LauncherKeyPromptView(std::function<void()> useOptionSpace, std::function<void()> openKeyboardShortcuts,
                          QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> openKeyboardShortcuts_;
};

// The prompt panel: one at a time, floating above other windows. The buttons act on the launcher key and the
// settings links, then close it.
class LauncherKeyPrompt {
public:
    LauncherKeyPrompt(LauncherKey& launcherKey, const SystemSettingsLinks& links);
    ~LauncherKeyPrompt();

    // Shows the panel centred, or brings the open one to the front.
    void show();
    QWidget* panel() const { return panel_; }

private:
    void done();

    LauncherKey& launcherKey_;
    const SystemSettingsLinks& links_;
    QWidget* panel_ = nullptr;
};

}  // namespace orvan
