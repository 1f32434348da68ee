#include "launcher/panel/InsertRoad.h"

#include <chrono>

#include "base/Text.h"
#include "base/async/Async.h"
#include "base/async/RunLoop.h"
#include "base/async/WhenAll.h"
#include "launcher/foundation/LauncherRules.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/LauncherDesktop.h"
#include "launcher/panel/LauncherNeighbours.h"
#include "os/events/SyntheticKeyboard.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

Duration secondsOf(double s) { return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s)); }

std::string bundleOf(const std::optional<RunningApplication>& app) {
    return app && !app->name.empty() ? app->name : std::string("none");
}

// The first code point of UTF-8 text (0 for an empty or broken one).
char32_t firstCodePoint(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return lead;
    int length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || text.size() < static_cast<std::size_t>(length)) return 0;
    char32_t value = lead & (0x7f >> length);
    for (int i = 1; i < length; ++i) value = (value << 6) | (byte(static_cast<std::size_t>(i)) & 0x3f);
    return value;
}

// The window in front is the one the launcher was called over: the same window where the window system names
// it (another window of the same process, one terminal server's other window say, is not), else the same
// process.
bool isTarget(const std::optional<RunningApplication>& front, const RunningApplication& target) {
    if (!front) return false;
    if (target.window == 0) return front->processID == target.processID;
    return front->window == target.window && (target.processID == 0 || front->processID == target.processID);
}

std::string_view kindOf(std::string_view character) {
    if (character.empty()) return "empty";
    const char32_t c = firstCodePoint(character);
    const bool newline = (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
    return newline ? "newline" : "text";
}

}  // namespace

std::shared_ptr<InsertRoad> InsertRoad::create(Options options) {
    return std::make_shared<InsertRoad>(Token{}, std::move(options));
}

InsertRoad::InsertRoad(Token, Options options) : options_(std::move(options)), chains_(*options_.loop) {
    if (options_.blocking == nullptr) options_.blocking = &blockingExecutor();
}

std::string InsertRoad::describe(const std::optional<std::string>& maybeText) {
    const std::string text = maybeText.value_or("");
    std::size_t count = 0;
    std::string_view first;
    std::string_view last;
    try {
        count = text::graphemeCount(text);
        if (count > 0) {
            const std::string head = text::graphemePrefix(text, 1);
            const std::string allButLast = text::graphemePrefix(text, count - 1);
            first = std::string_view(text).substr(0, head.size());
            last = std::string_view(text).substr(allButLast.size());
        }
    } catch (const std::exception&) {
        count = text.size();
        first = std::string_view(text).substr(0, text.empty() ? 0 : 1);
        last = std::string_view(text).substr(text.empty() ? 0 : text.size() - 1);
    }
    return std::to_string(count) + " chars, starts " + std::string(kindOf(first)) + ", ends " +
           std::string(kindOf(last));
}

std::string InsertRoad::leftToPasteText(PasteKeys keys) {
    return "Not pasted. It's on the clipboard: switch to your app and press " + std::string(toString(keys)) + ".";
}

std::vector<PasteboardItem> InsertRoad::savePasteboardItems(Pasteboard& pasteboard) { return pasteboard.items(); }

void InsertRoad::restorePasteboard(Pasteboard& pasteboard, std::int64_t expected, std::vector<PasteboardItem> saved) {
    if (pasteboard.changeCount() != expected) return;
    // The person's contents and the restored marker in one change: a history never sees them unmarked.
    if (saved.empty()) saved.emplace_back();
    saved.front().data[std::string(restoredType)] = Bytes{};
    pasteboard.writeItems(std::move(saved));
}

void InsertRoad::dropSaved(std::vector<PasteboardItem> saved) {
    if (options_.keepDropped && !saved.empty()) options_.keepDropped(std::move(saved));
}

void InsertRoad::insert(std::string text, CaptureSnapshot snapshot) {
    chains_.spawn(insertAndTell(std::move(text), std::move(snapshot), options_.leftToPaste));
}

Task<bool> InsertRoad::insertAndTell(std::string text, CaptureSnapshot snapshot, LeftToPaste tell) {
    const bool terminal = snapshot.sourceApp && snapshot.sourceApp->terminal;
    if (co_await insertChain(std::move(text), std::move(snapshot))) co_return true;
    if (tell) tell(terminal ? PasteKeys::controlShiftV : PasteKeys::controlV);
    co_return false;
}

void InsertRoad::returnFocus(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus) {
    chains_.spawn(focusChain(std::move(app), std::move(focus)));
}

bool InsertRoad::passTerminalPaste() {
    const std::optional<RunningApplication> front = options_.desktop->frontmostApplication();
    if (!front || !front->terminal || front->processID == options_.desktop->ownProcessID()) return false;
    chains_.spawn(terminalPasteChain(*front));
    return true;
}

Task<void> InsertRoad::terminalPasteChain(RunningApplication terminal) {
    const Options& o = options_;
    Clock& clock = o.loop->clock();
    const Logger& log = log::insert();
    SyntheticKeyboard* keyboard = o.keyboard;
    // The held V would make the typed press a repeat of it; the modifiers may stay held.
    const MonotonicTime t0 = clock.monotonicNow();
    while (co_await offload(*o.blocking, [keyboard] { return keyboard->keyDown(vKey); })) {
        if (clock.monotonicNow() - t0 >= secondsOf(confirmLimit)) break;
        co_await sleepFor(clock, secondsOf(confirmPoll));
    }
    std::shared_ptr<void> aside = o.stepAside ? o.stepAside(PasteKeys::controlShiftV) : nullptr;
    const bool sent =
        co_await offload(*o.blocking, [keyboard] { return keyboard->postPaste(PasteKeys::controlShiftV); });
    aside.reset();
    if (sent) {
        log.notice("Ctrl+Shift+V passed on to the terminal %{public}s", bundleOf(terminal));
    } else {
        log.error("Ctrl+Shift+V could not be passed on to the terminal %{public}s", bundleOf(terminal));
    }
}

Task<bool> InsertRoad::pasteInScope(RunningApplication app, std::optional<FocusSnapshot> focus, std::int64_t expected) {
    return chains_.spawn(pasteIntoTarget(std::move(app), std::move(focus), expected)).value();
}

Task<void> InsertRoad::focusChain(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus) {
    co_await pasteIntoTarget(std::move(app), std::move(focus), std::nullopt);
}

Task<bool> InsertRoad::insertChain(std::string text, CaptureSnapshot snapshot) {
    InsertRoad* self = this;
    Pasteboard& pasteboard = *self->options_.pasteboard;
    std::vector<PasteboardItem> saved = savePasteboardItems(pasteboard);
    const bool trusted = self->options_.trusted && self->options_.trusted();
    if (!snapshot.sourceApp || !trusted) {
        // No paste: the text stays for the person to paste, an ordinary copy.
        pasteboard.setString(text);
        self->dropSaved(std::move(saved));
        co_await self->pasteIntoTarget(snapshot.sourceApp, snapshot.focus, std::nullopt);
        co_return false;
    }
    // The text and the transient marker in one change, so that no clipboard history records the text.
    PasteboardItem item;
    item.data[std::string(Pasteboard::textType)] = Bytes(text.begin(), text.end());
    item.data[std::string(transientType)] = Bytes{};
    pasteboard.writeItems({std::move(item)});
    const std::int64_t expected = pasteboard.changeCount();
    const bool posted = co_await self->pasteIntoTarget(snapshot.sourceApp, snapshot.focus, expected);
    if (!posted) {
        // Nothing was pasted: the text stays, marked, for the person to paste by hand (or whatever someone wrote
        // since stays), and the person's own contents go to the history.
        self->dropSaved(std::move(saved));
        co_return false;
    }
    co_await sleepFor(self->options_.loop->clock(), secondsOf(restoreDelay));
    if (pasteboard.changeCount() != expected) {
        // Someone copied something meanwhile: theirs stays, and the person's old contents go to the history.
        self->dropSaved(std::move(saved));
        co_return true;
    }
    restorePasteboard(pasteboard, expected, std::move(saved));
    co_return true;
}

Task<std::optional<FocusRestore::Plan>> InsertRoad::restoreWithin(LauncherFocusRestorer& restorer, FocusSnapshot focus,
                                                                  std::optional<std::uint32_t> eventTime,
                                                                  Duration within) {
    struct Late {};
    // The restore runs in the road's scope, so that it may go on past the wait (its work ends on its own).
    TaskHandle<FocusRestore::Plan> restoring =
        chains_.spawn(restorer.restoreFocus(std::move(focus), eventTime, within));
    bool late = false;
    std::optional<FocusRestore::Plan> plan;
    try {
        plan = co_await withDeadline(options_.loop->clock(), within, Late{}, restoring.value());
    } catch (const Late&) {
        late = true;
    }
    if (late) restoring.cancel();  // what has not started yet is left undone
    co_return plan;
}

Task<bool> InsertRoad::pasteIntoTarget(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus,
                                       std::optional<std::int64_t> expected) {
    const Options& o = options_;
    LauncherDesktop& desktop = *o.desktop;
    Clock& clock = o.loop->clock();
    const Logger& log = log::insert();
    const auto signedIn = [&] { return o.signedIn && o.signedIn(); };
    log.notice("returnFocus to %{public}s; front %{public}s; orvan active %{public}d", bundleOf(app),
               bundleOf(desktop.frontmostApplication()), desktop.appIsActive());
    const std::uint64_t generation = LauncherGeneration::value();
    const MonotonicTime t0 = clock.monotonicNow();
    const auto elapsed = [&] { return std::chrono::duration<double>(clock.monotonicNow() - t0).count(); };

    // The confirm key (Return or keypad Enter) is let go first, or the app would see Ctrl+V with Return held.
    SyntheticKeyboard* keyboard = o.keyboard;
    for (;;) {
        const auto [returnDown, enterDown] = co_await offload(*o.blocking, [keyboard] {
            return std::pair<bool, bool>(keyboard->keyDown(SyntheticKeyboard::returnKey),
                                         keyboard->keyDown(SyntheticKeyboard::keypadEnterKey));
        });
        const auto down = [&](std::uint16_t code) { return code == 36 ? returnDown : code == 76 ? enterDown : false; };
        if (!ConfirmKeyRelease::waiting(down, elapsed(), confirmLimit)) break;
        co_await sleepFor(clock, secondsOf(confirmPoll));
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonicNow() - t0);
    log.debug("confirm key released after %{public}ld ms; front %{public}s", static_cast<long>(waited.count()),
              bundleOf(desktop.frontmostApplication()));

    bool frontmost = false;
    if (LauncherGeneration::value() != generation) {
        if (!expected) co_return false;
    } else {
        log.notice("deactivate orvan, activate target");
        desktop.deactivateApp();
        if (app && !desktop.isTerminated(*app) && app->processID != desktop.ownProcessID()) {
            // For the person's last action: a window manager that guards against focus stealing lets it through.
            const std::optional<std::uint32_t> time = o.eventTime ? o.eventTime() : std::nullopt;
            LauncherFocusRestorer* restorer = o.focus ? o.focus() : nullptr;
            desktop.activate(*app, time);
            const MonotonicTime deadline = clock.monotonicNow() + secondsOf(activationDeadline);
            co_await sleepFor(clock, secondsOf(firstFocusCheck));
            bool cameForward = false;
            for (;;) {
                if (LauncherGeneration::value() != generation || !signedIn() || desktop.isTerminated(*app)) break;
                if (isTarget(desktop.frontmostApplication(), *app)) {
                    cameForward = true;
                    std::string outcome = "not captured";
                    if (focus && restorer != nullptr) {
                        // The paste waits for the caret until the activation's deadline at the latest.
                        const Duration left = std::max(Duration::zero(), deadline - clock.monotonicNow());
                        const std::optional<FocusRestore::Plan> restored =
                            co_await restoreWithin(*restorer, *focus, time, left);
                        const FocusRestore::Plan plan = restored.value_or(FocusRestore::Plan::nothing);
                        if (!restored) {
                            outcome = "not in time, the paste goes on without it";
                        } else if (plan == FocusRestore::Plan::nothing) {
                            outcome = "nothing, the app kept it";
                        } else {
                            outcome = std::string("focus ") + (plan.focus ? "true" : "false") + ", caret " +
                                      (plan.selection ? "true" : "false");
                        }
                    }
                    log.notice("target frontmost; focus put back: %{public}s", outcome);
                    co_await sleepFor(clock, secondsOf(afterFocus));
                    frontmost = LauncherGeneration::value() == generation && signedIn() &&
                                isTarget(desktop.frontmostApplication(), *app);
                    break;
                }
                if (clock.monotonicNow() >= deadline) break;
                co_await sleepFor(clock, secondsOf(focusRecheck));
            }
            if (!cameForward && LauncherGeneration::value() == generation && focus && restorer != nullptr) {
                // The restorer asks once more for the captured window, or says that it is gone; nothing waits for it.
                log.notice("target did not come forward in time");
                chains_.spawn(restorer->restoreFocus(*focus, time, secondsOf(activationDeadline)));
            }
        }
    }
    if (!expected) co_return false;  // giving the focus back: nothing follows

    Pasteboard& pasteboard = *o.pasteboard;
    const bool unchanged = pasteboard.changeCount() == *expected;
    if (signedIn() && frontmost && unchanged) {
        // A terminal takes Ctrl+V as a control character: it pastes with Ctrl+Shift+V.
        const PasteKeys keys = app->terminal ? PasteKeys::controlShiftV : PasteKeys::controlV;
        log.notice("paste into %{public}s; pasteboard %{public}s", bundleOf(desktop.frontmostApplication()),
                   describe(pasteboard.string()));
        std::shared_ptr<void> aside = o.stepAside ? o.stepAside(keys) : nullptr;
        const bool sent = co_await offload(*o.blocking, [keyboard, keys] { return keyboard->postPaste(keys); });
        aside.reset();  // the keys were taken by the display when the typing returned
        if (sent) {
            log.notice("paste keys %{public}s sent", toString(keys));
        } else {
            log.error("paste keys %{public}s could not be sent to %{public}s", toString(keys), bundleOf(app));
        }
        co_return sent;
    }
    log.notice("no paste: activated %{public}d, pasteboard changed %{public}d", frontmost, !unchanged);
    co_return false;
}

}  // namespace orvan
