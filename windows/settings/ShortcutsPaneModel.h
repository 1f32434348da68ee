#pragma once

// The rules of the settings pane "Shortcuts", without Qt: the rows of every key the app answers to (the
// global shortcuts, the capture triggers, the in-window command keys and read-only rows for the keys others
// own), the key recording that changes one, the checks a new key must pass (a refused key changes nothing
// and says why in one sentence), the capture triggers and Reset all. A key another global shortcut or command
// holds is refused, naming the holder, and so is one the desktop holds. Where the desktop's portal owns the
// global shortcuts, their buttons open the desktop's settings page instead. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "os/hotkeys/Shortcut.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {

class GlobalShortcuts;

namespace ShortcutsTexts {
inline constexpr std::string_view typeAKey = "Type a key\u2026";
inline constexpr std::string_view none = "None";
inline constexpr std::string_view desktopHolds = "The desktop uses that key. Choose another.";
inline constexpr std::string_view launcherCant = "That key can\u2019t open the launcher.";
inline constexpr std::string_view clipboardCant = "That key can\u2019t open the clipboard.";
inline constexpr std::string_view captureCant = "That key can\u2019t capture an area.";
inline constexpr std::string_view needsModifier = "A key needs Ctrl or Super.";
inline constexpr std::string_view launcherUses = "The launcher uses that key.";
inline constexpr std::string_view headerHint = "Click a key to change it";
inline constexpr std::string_view resetAll = "Reset all";
inline constexpr std::string_view footer =
    "Click a key to change it. Keys the desktop or another app holds are marked; Orvan never takes a key by "
    "force. Reset all restores the token file\u2019s map.";
inline constexpr std::string_view actionsEyebrow = "Actions in the launcher";
inline constexpr std::string_view actionsScope = "On every computer of yours";
inline constexpr std::string_view noActionTitle = "No action has a shortcut";
inline constexpr std::string_view noActionSubtitle = "Give one a shortcut in its editor, in Settings \u2192 Actions";
inline constexpr std::string_view switchedOff = "Switched off";
inline constexpr std::string_view conflict = "Conflict";
}  // namespace ShortcutsTexts

class ShortcutsPaneModel {
public:
    // The app's key recorder as the pane uses it: one recording at a time, app-wide; the handler judges the key.
    class Recorder {
    public:
        using Handler = std::function<std::optional<std::string>(const Shortcut&)>;
        virtual ~Recorder() = default;
        virtual std::optional<std::string> recording() const = 0;
        virtual std::optional<std::string> problem() const = 0;
        virtual void start(std::string target, Handler handler) = 0;
        virtual void stop() = 0;
        virtual const Observable& changes() const = 0;
    };

    enum class Capture { area, markup };
    struct ActionRow {
        std::string id;
        std::string name;
        bool enabled = true;
        std::string words;  // the shortcut as written
    };

    struct Services {
        GlobalShortcuts& shortcuts;
        OrvanKeyMap& keyMap;
        Recorder& recorder;
        std::function<std::optional<Shortcut>()> launcherKey;  // as the launcher key last read it
        std::function<bool()> launcherClashes;                 // the desktop holds Ctrl+Space too
        std::function<void()> checkLauncherKey;
        std::function<bool(const Shortcut&)> desktopHolds;
        // The capture triggers ("keys", "doubleShift", "doubleControl") and choosing one (a refusal, or none).
        std::function<std::string(Capture)> trigger;
        std::function<std::optional<std::string>(Capture, const std::string&)> chooseTrigger;
        std::function<std::vector<ActionRow>()> actions;
        const Observable* actionsChanged = nullptr;
        std::function<void(const std::string& id)> editAction;
        // The desktop's portal owns the global shortcuts: their buttons open its settings page.
        bool desktopSetsGlobalKeys = false;
        std::function<void()> openDesktopShortcuts;
        std::vector<const Observable*> changes;  // the launcher key, the global shortcuts
    };

    enum class Kind { global, capture, command, fixed };
    struct Row {
        std::string id;  // the recording target ("launcher", "clipboard", "captureArea", a command's raw name)
        std::string title;
        std::optional<std::string> subtitle;
        Kind kind = Kind::command;
        std::string keyText;  // the key button's text
        bool editable = true;
        std::optional<std::string> help;
        bool conflict = false;               // the launcher's clash tag
        std::optional<std::string> trigger;  // capture rows: the trigger's title
        bool showsKey = true;                // capture rows show their key only for "Key combination"
        bool topAligned = false;
        bool operator==(const Row&) const = default;
    };

    static constexpr const char* launcherName = "toggleCommandBar";
    static constexpr const char* fallbackName = "launcherFallback";
    static constexpr const char* clipboardName = "clipboardHistory";
    static constexpr const char* areaName = "captureArea";
    static constexpr const char* markupName = "captureAreaMarkup";
    static constexpr Shortcut ctrlSpace{Shortcut::spaceKey, Shortcut::command};
    static constexpr Shortcut altSpace{Shortcut::spaceKey, Shortcut::option};

    explicit ShortcutsPaneModel(Services services);

    std::vector<Row> rows() const;
    std::vector<ActionRow> actions() const;
    std::optional<std::string> problem() const { return services_.recorder.problem(); }
    // The trigger choices of a capture row, in menu order: (raw value, title).
    static const std::vector<std::pair<std::string, std::string>>& triggerChoices();

    // A key button pressed: stops the row's own recording, else records the next key for it.
    void press(const std::string& rowId);
    void chooseTrigger(Capture capture, const std::string& trigger);
    void resetAll();
    void stopRecording();
    void editAction(const std::string& id);

    // The checks a pressed key passes before it is stored (and, passing, stores it); a refusal otherwise.
    std::optional<std::string> checkGlobal(const std::string& rowId, const Shortcut& pressed);
    std::optional<std::string> checkCommand(OrvanKeyMap::Command command, const Shortcut& pressed);

    Observable& changes() { return changes_; }

private:
    // The title of another global shortcut holding the key, except `name` (and those `also` leaves out).
    std::optional<std::string> globalHolder(const Shortcut& key, const std::string& name,
                                            const std::vector<std::string>& also = {}) const;
    std::string globalText(const std::string& name) const;

    Services services_;
    std::optional<std::string> areaRefusal_;
    std::optional<std::string> markupRefusal_;
    Observable changes_;
    std::vector<Observable::Subscription> watches_;
};

}  // namespace orvan
