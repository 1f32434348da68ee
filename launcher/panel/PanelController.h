#pragma once

// PanelController: the owner of the launcher's one floating panel. It makes the window once, brings it up over
// the app the person works in (placed on the screen under the pointer), hides it again, decides when a loss of
// focus closes it, fades it when motion is reduced, keeps its size in the user defaults, remembers which app
// the launcher was called over, and gives focus or text back to that app (through the insert road). Every
// other part of the launcher shows, hides or targets through it. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/LauncherDesktop.h"

namespace orvan {

class InsertRoad;
class RunLoop;
class UserDefaults;

class PanelController final : public LauncherPanelActions, public std::enable_shared_from_this<PanelController> {
public:
    static constexpr std::string_view widthKey = "bexil.windowWidth";
    static constexpr std::string_view heightKey = "bexil.windowHeight";
    static constexpr double fadeSeconds = 0.12;

    struct Options {
        std::shared_ptr<AppState> state;         // required
        LauncherDesktop* desktop = nullptr;      // required
        std::shared_ptr<UserDefaults> defaults;  // default: the standard user defaults
        // Makes the window with the launcher's root view in it; called once.
        std::function<std::shared_ptr<LauncherWindow>()> makeWindow;
        std::shared_ptr<InsertRoad> insert;  // the paste road; none: text stays on the clipboard
        RunLoop* loop = nullptr;             // default: the state's loop
    };

    static std::shared_ptr<PanelController> create(Options options);
    ~PanelController() override;

    // The window, made on first need with its stored size, never released.
    LauncherWindow& makePanel();
    const std::shared_ptr<LauncherWindow>& panel() const { return panel_; }

    void show() override;
    void showClipboardHistory();
    void toggle();
    void hide() override;
    void hideAndReturnFocus() override;
    std::optional<RunningApplication> targetApplication() const override;
    bool hasClosed(const RunningApplication& app) const override;
    void insert(std::string text, CaptureSnapshot snapshot) override;
    void returnFocus(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus) override;

    void rememberInvocationCaller();
    void rememberCameOver(bool keep);
    // Puts the panel on the screen under the pointer (centred when there is no screen).
    void placeOnPointerScreen();
    // Raises fadeGeneration and sets the window's animation; true when the panel should fade in.
    bool prepareEntrance(bool wasVisible);
    void fade(double target, std::function<void()> completion);
    // The app or the panel lost the focus: hides unless pinned, in a modal dialog or in one of the panel's own.
    void scheduleHideCheck();
    void hideIfFocusLeft();
    void applicationDidResignActive() { hideIfFocusLeft(); }
    void saveSize();
    void applyAppearance();

    // A modal dialog started from launcher content opens (+1) or closes (-1): the panel stays while one is open.
    void beginModalInteraction() { ++modalInteractions_; }
    void endModalInteraction() {
        if (modalInteractions_ > 0) --modalInteractions_;
    }
    // The app's start-up applies the window settings again while this is set.
    void setApplyingWindowBehavior(bool on) { applyingWindowBehavior_ = on; }

    const std::optional<RunningApplication>& invocationCaller() const { return invocationCaller_; }
    const std::optional<RunningApplication>& cameOver() const { return cameOver_; }
    std::uint64_t fadeGeneration() const { return fadeGeneration_; }
    // The number of the panel's current showing (each showing from hidden has a new one); none while hidden.
    std::optional<std::uint64_t> showing() const {
        return shown_ ? std::optional<std::uint64_t>(showings_) : std::nullopt;
    }
    bool reduceMotion() const;

private:
    // Hides the panel (with its fade) and ends what it was doing; logs nothing. True when it was showing.
    bool orderOut();
    struct Token {};

public:
    PanelController(Token, Options options);

private:
    struct Fade;
    static void fadeTick(const std::shared_ptr<Fade>& fade);
    bool isOtherApp(const std::optional<RunningApplication>& app) const;
    // Windows of other apps closed: the capture of one that is gone with them is dropped.
    void windowsClosed();
    bool hideConditionsHold() const;
    // Places the panel and brings it forward with the focus, noting a new showing.
    void bringToFront();
    std::optional<double> stored(std::string_view key) const;

    std::shared_ptr<AppState> state_;
    LauncherDesktop& desktop_;
    std::shared_ptr<UserDefaults> defaults_;
    std::function<std::shared_ptr<LauncherWindow>()> makeWindow_;
    std::shared_ptr<InsertRoad> insert_;
    RunLoop& loop_;

    std::shared_ptr<LauncherWindow> panel_;
    bool applyingWindowBehavior_ = false;
    // The panel had the focus since it was last shown: only then does its losing the focus mean that the person
    // went elsewhere. A notice of a focus lost in an earlier showing (the toolkit may bring the last one's late)
    // must not hide a panel shown again meanwhile.
    bool keyThisShowing_ = false;
    bool shown_ = false;  // brought to the front and not hidden since
    std::uint64_t showings_ = 0;
    std::optional<RunningApplication> invocationCaller_;
    std::optional<RunningApplication> cameOver_;
    std::uint64_t fadeGeneration_ = 0;
    std::uint64_t fadeRun_ = 0;
    int modalInteractions_ = 0;
    Observable::Subscription appearance_;
};

}  // namespace orvan
