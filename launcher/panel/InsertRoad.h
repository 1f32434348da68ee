#pragma once

// Putting launcher output into the app the person works in: the text goes onto the clipboard, the app comes
// forward with its focus put back, the key that confirmed the command is let go, the paste keys are typed
// (Ctrl+V, in a terminal Ctrl+Shift+V), and the person's own clipboard contents come back a moment later. When no
// paste happens, the text stays on the clipboard (marked transient) for the person to paste, and their own copy
// goes to the clipboard history. Its twin without the paste only gives the focus back. Every step waits on the main
// loop without blocking it; a newer launcher interaction ends a chain at its next step. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "launcher/foundation/LauncherRules.h"
#include "launcher/panel/CaptureSnapshot.h"
#include "os/events/SyntheticKeyboard.h"
#include "os/pasteboard/Pasteboard.h"

namespace orvan {

class Executor;
class LauncherDesktop;
class LauncherFocusRestorer;
class RunLoop;
class SyntheticKeyboard;

class InsertRoad {
public:
    static constexpr std::string_view transientType = "org.nspasteboard.TransientType";
    static constexpr std::string_view restoredType = "org.nspasteboard.RestoredType";
    static constexpr double confirmPoll = 0.01;
    static constexpr double confirmLimit = 1.0;
    static constexpr double firstFocusCheck = 0.04;
    static constexpr double activationDeadline = 1.2;
    static constexpr double focusRecheck = 0.03;
    static constexpr double afterFocus = 0.08;
    static constexpr double restoreDelay = 0.25;
    static constexpr std::uint32_t vKey = 0x0076;  // the X keysym of V

    struct Options {
        Pasteboard* pasteboard = nullptr;       // required
        SyntheticKeyboard* keyboard = nullptr;  // required
        LauncherDesktop* desktop = nullptr;     // required
        // The restorer of a captured focus at the time of the restore; none (or null): it cannot be put back.
        std::function<LauncherFocusRestorer*()> focus;
        // The window system's time of the person's last action in the launcher (its key, a key or click in the
        // panel), which the focus is given back for; none: unknown.
        std::function<std::optional<std::uint32_t>()> eventTime;
        RunLoop* loop = nullptr;       // required
        Executor* blocking = nullptr;  // where key state and typing run; default the blocking executor
        // Whether the app may type into other apps, as last checked.
        std::function<bool()> trusted;
        // Whether the launcher counts the account as signed in.
        std::function<bool()> signedIn;
        // The person's saved clipboard contents that cannot be put back (no paste was possible and the text stays
        // for the person to paste, or someone copied something meanwhile): the clipboard history keeps them while it
        // is on.
        std::function<void(std::vector<PasteboardItem>)> keepDropped;
        // An insert (`insert`) could not paste: its text waits on the clipboard for the person to paste with these
        // keys (the target's paste keys), and the launcher says so. None: nothing is said.
        std::function<void(PasteKeys keys)> leftToPaste;
        // While the paste keys are typed, the app's own system-wide shortcut of the same keys (the clipboard
        // history's Ctrl+Shift+V) lets them through to the target, until the handle goes; none: nothing to do.
        std::function<std::shared_ptr<void>(PasteKeys)> stepAside;
    };

    static std::shared_ptr<InsertRoad> create(Options options);

    // Who hears of an insert that could not paste, with the keys the person pastes its text with: the one that
    // asked for it, where it was asked.
    using LeftToPaste = std::function<void(PasteKeys keys)>;

    // Pastes the text into the snapshot's app; the text stays on the clipboard when no paste is possible, and
    // `leftToPaste` is told.
    void insert(std::string text, CaptureSnapshot snapshot);
    // Every insert's one way: the chain of `insertChain`, and `tell` hears when no paste happened. True once the
    // paste keys were typed into the target.
    Task<bool> insertAndTell(std::string text, CaptureSnapshot snapshot, LeftToPaste tell);
    // The launcher's own word for an insert left to paste (`leftToPaste` of the options).
    LeftToPaste launcherTells() const { return options_.leftToPaste; }
    // Gives the focus back to the app without pasting.
    void returnFocus(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus);
    // Ctrl+Shift+V is a terminal's paste as well as the clipboard history's key. Pressed over a terminal (not
    // this app), the terminal gets it: once V is let go the road types Ctrl+Shift+V into it, the app's own
    // shortcut stepping aside, and answers true. Anywhere else it answers false and does nothing.
    bool passTerminalPaste();

    // What the launcher says of an insert whose text was left on the clipboard for the person to paste with `keys`.
    static std::string leftToPasteText(PasteKeys keys);

    static std::vector<PasteboardItem> savePasteboardItems(Pasteboard& pasteboard);
    // Puts the saved contents back with the restored marker, unless someone wrote since `expected`.
    static void restorePasteboard(Pasteboard& pasteboard, std::int64_t expected, std::vector<PasteboardItem> saved);
    // "<n> chars, starts <kind>, ends <kind>" of the clipboard's text, for the log.
    static std::string describe(const std::optional<std::string>& text);

    // The chain of one insert (it runs in the road's own scope from `insert`): true once Ctrl+V was typed into
    // the target; false when no paste happened (no permission, no target, the target did not come forward, the
    // clipboard changed meanwhile, the launcher moved on, or the keys could not be sent). Either way the chain
    // ends with the clipboard as the steps above say: after a paste the person's own contents are put back (unless
    // someone copied meanwhile); without one the text stays, and the person's contents go to the history.
    Task<bool> insertChain(std::string text, CaptureSnapshot snapshot);
    // Brings the app forward with its focus put back and, with `expected` (the clipboard's change count that
    // holds the text), types Ctrl+V: true when the keys were sent.
    Task<bool> pasteIntoTarget(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus,
                               std::optional<std::int64_t> expected);
    // The same paste started now in the road's own scope, so that it ends with the road whoever waits for it
    // (the clipboard history's paste).
    Task<bool> pasteInScope(RunningApplication app, std::optional<FocusSnapshot> focus, std::int64_t expected);

private:
    struct Token {};

public:
    InsertRoad(Token, Options options);

private:
    Task<void> focusChain(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus);
    // The restore's plan, or none when it was not done within `within` (it is left to end on its own).
    Task<std::optional<FocusRestore::Plan>> restoreWithin(LauncherFocusRestorer& restorer, FocusSnapshot focus,
                                                          std::optional<std::uint32_t> eventTime, Duration within);
    Task<void> terminalPasteChain(RunningApplication terminal);
    void dropSaved(std::vector<PasteboardItem> saved);

    Options options_;
    TaskScope chains_;  // last: the chains end before the road goes
};

}  // namespace orvan
