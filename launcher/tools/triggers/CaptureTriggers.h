#pragma once

// The triggers of the two screen-area operations (capture an area; capture and mark up): each its own
// global shortcut, or two quick taps of Shift, or of Ctrl. The choice is kept in the user defaults; a
// shortcut is held only while it is its operation's trigger, and double taps are read from the desktop's key
// activity. Main thread only.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/hotkeys/KeyActivity.h"
#include "os/hotkeys/Shortcut.h"

namespace orvan {

class GlobalShortcuts;
class UserDefaults;

enum class CaptureTrigger { keys, doubleShift, doubleControl };

std::string_view rawText(CaptureTrigger trigger);
std::optional<CaptureTrigger> captureTrigger(std::string_view raw);
// "Double Shift", "Double Control" (Control is Ctrl here); none for `keys`.
std::optional<std::string> triggerName(CaptureTrigger trigger);

enum class CaptureOperation { area, markup };

struct CaptureTriggers {
    static constexpr std::string_view areaKey = "orvan.capture.trigger.area";
    static constexpr std::string_view markupKey = "orvan.capture.trigger.markup";
    static constexpr std::string_view formerKey = "orvan.capture.doubleShift";
    static inline const std::string areaShortcut = "captureArea";
    static inline const std::string markupShortcut = "captureAreaMarkup";
    // Shift+Super+S and Shift+Super+M (Alt+Tab is the switcher's).
    static constexpr Shortcut areaDefault{'s', Shortcut::shift | Shortcut::control};
    static constexpr Shortcut markupDefault{'m', Shortcut::shift | Shortcut::control};

    CaptureTrigger area = CaptureTrigger::keys;
    CaptureTrigger markup = CaptureTrigger::keys;

    static CaptureTriggers load(const UserDefaults& defaults);
    void save(UserDefaults& defaults) const;
    // Why `candidate` cannot be the trigger of `operation`: the other operation already uses that double
    // tap. None when it can.
    std::optional<std::string> refusal(CaptureTrigger candidate, CaptureOperation operation) const;
    // The operation a double tap of this kind starts (the area capture when both use it).
    std::optional<CaptureOperation> operation(CaptureTrigger trigger) const;

    bool operator==(const CaptureTriggers&) const = default;
};

// One double-tap detector: a tap is a press and release of the watched modifier alone, with no key pressed
// and no other modifier held in between; two clean releases within 0.3 s make a double tap.
struct DoubleTap {
    bool keyDown = false;
    bool dirty = false;
    std::optional<double> lastTap;

    // True when this event completes a double tap of `watched` (a Shortcut modifier bit).
    bool observe(const KeyActivity& activity, std::uint32_t watched);
};

// The triggers in effect: the shortcuts switched on or off, and the double-tap watch.
class CaptureTriggerService {
public:
    using Begin = std::function<void(CaptureOperation)>;

    CaptureTriggerService(UserDefaults& defaults, GlobalShortcuts& shortcuts, KeyActivitySource* activity, Begin begin);
    ~CaptureTriggerService();

    // Makes the two shortcut names and runs their operations on their key-downs (once, at launch).
    void registerShortcuts();
    // Reads the triggers and puts them in effect; after every accepted change too.
    void install();
    // Stores a new trigger for the operation and installs it, unless refused (the message is returned).
    std::optional<std::string> choose(CaptureOperation operation, CaptureTrigger trigger);

    const CaptureTriggers& triggers() const { return triggers_; }
    // The double-tap kinds watched now, in order.
    std::vector<CaptureTrigger> watchedKinds() const;

private:
    void observe(const KeyActivity& activity);

    UserDefaults& defaults_;
    GlobalShortcuts& shortcuts_;
    KeyActivitySource* activity_;
    Begin begin_;
    CaptureTriggers triggers_;
    std::vector<std::pair<CaptureTrigger, DoubleTap>> detectors_;
    KeyActivitySource::Watch watch_;
};

}  // namespace orvan
