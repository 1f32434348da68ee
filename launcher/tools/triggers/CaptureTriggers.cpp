/*
 * Turns stored strings into triggers, recognises double taps in modifier events and starts the
 * matching capture operation. install() loads the stored pair, enables the shortcut of each
 * operation set to keys and builds a detector for each double-tap kind in use; choose() checks and
 * saves a change, then calls install() again. Key events pass through the service's observe() to
 * the detectors, and a completed double tap is mapped back to an operation for the begin callback.
 * Shortcut key-downs reach that callback directly, through the handlers set in
 * registerShortcuts().
 */
#include "launcher/tools/triggers/CaptureTriggers.h"

#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/GlobalShortcuts.h"

namespace orvan {

namespace {

// Compared with a strict "greater than", so a gap of exactly this length still counts.
constexpr double kDoubleTapSeconds = 0.3;
constexpr std::uint32_t kModifiers = Shortcut::allModifiers;

std::string title(CaptureOperation operation) {
    return operation == CaptureOperation::area ? "Capture an area" : "Capture and mark up";
}

std::uint32_t watchedFlag(CaptureTrigger kind) {
    // Ctrl, not Super: a tap of Super opens the desktop's overview.
    return kind == CaptureTrigger::doubleShift ? Shortcut::shift : Shortcut::command;
}

}  // namespace

// These strings are what save() stores. Changing one makes choices already stored under it
// unreadable, and load() then falls back.
std::string_view rawText(CaptureTrigger trigger) {
    switch (trigger) {
        case CaptureTrigger::keys: return "keys";
        case CaptureTrigger::doubleShift: return "doubleShift";
        case CaptureTrigger::doubleControl: return "doubleControl";
    }
    return "keys";
}

// Compares against rawText(), so reading and writing share one spelling. A new trigger must join
// this list, or its stored value is not recognised.
std::optional<CaptureTrigger> captureTrigger(std::string_view raw) {
    for (const auto t : {CaptureTrigger::keys, CaptureTrigger::doubleShift, CaptureTrigger::doubleControl}) {
        if (rawText(t) == raw) return t;
    }
    return std::nullopt;
}

std::optional<std::string> triggerName(CaptureTrigger trigger) {
    switch (trigger) {
        case CaptureTrigger::keys: return std::nullopt;
        case CaptureTrigger::doubleShift: return "Double Shift";
        case CaptureTrigger::doubleControl: return "Double Control";
    }
    return std::nullopt;
}

CaptureTriggers CaptureTriggers::load(const UserDefaults& defaults) {
    CaptureTriggers triggers;
    const auto area = defaults.string(areaKey);
    // A missing or unknown area value falls back to the former switch: true gives doubleShift,
    // anything else keys. A stored "keys" is a valid choice and wins over a former switch that is
    // still true.
    if (const auto parsed = area ? captureTrigger(*area) : std::nullopt) {
        triggers.area = *parsed;
    } else {
        triggers.area =
            defaults.boolValue(formerKey).value_or(false) ? CaptureTrigger::doubleShift : CaptureTrigger::keys;
    }
    const auto markup = defaults.string(markupKey);
    triggers.markup = (markup ? captureTrigger(*markup) : std::nullopt).value_or(CaptureTrigger::keys);
    return triggers;
}

// Writes both values, even one that was only a default, so after the first save the former switch
// no longer decides the area trigger.
void CaptureTriggers::save(UserDefaults& defaults) const {
    defaults.set(areaKey, std::string(rawText(area)));
    defaults.set(markupKey, std::string(rawText(markup)));
}

std::optional<std::string> CaptureTriggers::refusal(CaptureTrigger candidate, CaptureOperation operation) const {
    const CaptureOperation other =
        operation == CaptureOperation::area ? CaptureOperation::markup : CaptureOperation::area;
    const CaptureTrigger otherTrigger = other == CaptureOperation::area ? area : markup;
    // Both operations may use keys, since each has its own shortcut. Past this line the candidate
    // is a double tap, so triggerName() has a value to dereference.
    if (candidate == CaptureTrigger::keys || candidate != otherTrigger) return std::nullopt;
    return "\u201C" + title(other) + "\u201D uses " + *triggerName(candidate) + ". Choose another for one of them.";
}

std::optional<CaptureOperation> CaptureTriggers::operation(CaptureTrigger trigger) const {
    if (trigger == CaptureTrigger::keys) return std::nullopt;
    if (trigger == area) return CaptureOperation::area;
    if (trigger == markup) return CaptureOperation::markup;
    return std::nullopt;
}

bool DoubleTap::observe(const KeyActivity& activity, std::uint32_t watched) {
    // Any event that is not a modifier change spoils the tap in progress and forgets a pending
    // first one.
    if (activity.kind != KeyActivity::Kind::modifiers) {
        dirty = true;
        lastTap.reset();
        return false;
    }
    const bool pressed = (activity.modifiers & watched) != 0;
    const bool other = (activity.modifiers & kModifiers & ~watched) != 0;
    if (other) {
        dirty = true;
        lastTap.reset();
    }
    if (pressed) {
        // Only the change from up to down begins a tap. If Ctrl is let go while Shift stays down,
        // Shift is still marked dirty, and its release will not count.
        if (!keyDown) {
            keyDown = true;
            if (!other) dirty = false;
        }
        return false;
    }
    if (!keyDown) return false;
    keyDown = false;
    if (other || dirty) {
        lastTap.reset();
        return false;
    }
    // The gap runs from release to release: 0.1 and 0.35 are 0.25 s apart and fire, while 0.1 and
    // 0.45 are too far apart, so the second becomes a new first tap.
    if (!lastTap || activity.time - *lastTap > kDoubleTapSeconds) {
        lastTap = activity.time;
        return false;
    }
    // Forgotten once used, so a third quick tap cannot pair with the second.
    lastTap.reset();
    return true;
}

// Keeps references to the defaults and shortcuts and a plain pointer to the activity source, so
// all of them must outlive the service.
CaptureTriggerService::CaptureTriggerService(UserDefaults& defaults, GlobalShortcuts& shortcuts,
                                             KeyActivitySource* activity, Begin begin)
    : defaults_(defaults), shortcuts_(shortcuts), activity_(activity), begin_(std::move(begin)) {}

CaptureTriggerService::~CaptureTriggerService() = default;

void CaptureTriggerService::registerShortcuts() {
    shortcuts_.makeName(CaptureTriggers::areaShortcut, CaptureTriggers::areaDefault);
    shortcuts_.makeName(CaptureTriggers::markupShortcut, CaptureTriggers::markupDefault);
    shortcuts_.onKeyDown(CaptureTriggers::areaShortcut, [this] { begin_(CaptureOperation::area); });
    shortcuts_.onKeyDown(CaptureTriggers::markupShortcut, [this] { begin_(CaptureOperation::markup); });
}

std::vector<CaptureTrigger> CaptureTriggerService::watchedKinds() const {
    std::vector<CaptureTrigger> kinds;
    for (const auto& [kind, detector] : detectors_) kinds.push_back(kind);
    return kinds;
}

void CaptureTriggerService::install() {
    triggers_ = CaptureTriggers::load(defaults_);
    shortcuts_.setEnabled(CaptureTriggers::areaShortcut, triggers_.area == CaptureTrigger::keys);
    shortcuts_.setEnabled(CaptureTriggers::markupShortcut, triggers_.markup == CaptureTrigger::keys);
    // A pending first tap is forgotten with the old detectors.
    detectors_.clear();
    // One detector per kind, even if both operations are stored with the same one.
    for (const auto kind : {CaptureTrigger::doubleShift, CaptureTrigger::doubleControl}) {
        if (triggers_.area == kind || triggers_.markup == kind) detectors_.emplace_back(kind, DoubleTap{});
    }
    // Dropped even when no new watch follows, so nothing stays watched once both triggers are
    // keys.
    watch_.reset();
    if (activity_ != nullptr && !detectors_.empty()) {
        watch_ = activity_->watch([this](const KeyActivity& activity) { observe(activity); });
    }
}

std::optional<std::string> CaptureTriggerService::choose(CaptureOperation operation, CaptureTrigger trigger) {
    CaptureTriggers current = CaptureTriggers::load(defaults_);
    // Refused before anything is saved or installed. Only the other operation's trigger matters,
    // so choosing the current one again is accepted.
    if (auto refused = current.refusal(trigger, operation)) return refused;
    (operation == CaptureOperation::area ? current.area : current.markup) = trigger;
    current.save(defaults_);
    install();
    return std::nullopt;
}

void CaptureTriggerService::observe(const KeyActivity& activity) {
    const CaptureTriggers triggers = triggers_;
    std::vector<CaptureOperation> started;
    // Every detector gets every event, because a press of Ctrl must also spoil a Shift tap.
    for (auto& [kind, detector] : detectors_) {
        if (!detector.observe(activity, watchedFlag(kind))) continue;
        if (const auto operation = triggers.operation(kind)) started.push_back(*operation);
    }
    // Runs after the loop: a callback that calls choose() makes install() clear detectors_, which
    // must not happen while they are being iterated.
    for (const auto operation : started) begin_(operation);
}

}  // namespace orvan
