/*
 * Gathers keys from several services into rows for the pane and takes a newly pressed key through
 * its checks. press() starts the recorder with a check that fits the row; the check either stores
 * the key and returns nothing, or returns the sentence that refuses it. Global keys are stored in
 * the shortcuts service and command keys in the key map, while the model itself remembers only the
 * refusals of a trigger. rows() is worked out afresh on each call, so a change in a source needs
 * no more than a notification. Optional callbacks are tested before they are called.
 */
#include "windows/settings/ShortcutsPaneModel.h"

#include <algorithm>
#include <array>

#include "os/hotkeys/GlobalShortcuts.h"

namespace orvan {
namespace {

using Command = OrvanKeyMap::Command;

// Pairs the name a shortcut is stored under with the title used in a refusal. The launcher's main
// key and its fallback share a title, so the person reads "Launcher" whichever of them holds the
// key.
struct GlobalName {
    const char* name;
    const char* title;
};
// The global shortcuts a new global key is compared with, by the title that names the holder.
constexpr std::array<GlobalName, 5> globalNames{{
    {ShortcutsPaneModel::launcherName, "Launcher"},
    {ShortcutsPaneModel::fallbackName, "Launcher"},
    {ShortcutsPaneModel::clipboardName, "Clipboard history"},
    {ShortcutsPaneModel::areaName, "Capture an area"},
    {ShortcutsPaneModel::markupName, "Capture and mark up"},
}};

// Doubles as the test for a fixed key: a command with a help text here is shown as not editable by
// rows() and is not recorded by press(). Adding a case therefore locks that command's key.
std::optional<std::string> fixedHelp(Command command) {
    switch (command) {
        case Command::read:
        case Command::explain:
        case Command::attach:
        case Command::folder: return "The canvas\u2019s own key";
        case Command::nextWindow: return "The desktop\u2019s own key";
        default: return std::nullopt;
    }
}

// A global shortcut needs Ctrl, Alt or Super, or is a function key.
bool usableAsGlobal(const Shortcut& pressed) {
    // Refused whatever the modifiers: Ctrl+Escape fails here too.
    if (pressed.key == 0 || pressed.key == Shortcut::escapeKey) return false;
    // Shift is left out on purpose of the rule above, since Shift with a letter is ordinary
    // typing. Shift+A is refused, while Ctrl+A and F5 alone pass.
    const bool modified = (pressed.modifiers & (Shortcut::command | Shortcut::option | Shortcut::control)) != 0;
    const bool functionKey = pressed.key >= 0xffbe && pressed.key <= 0xffe0;  // F1 to F35
    return modified || functionKey;
}

std::string usesThatKey(std::string_view title) { return "\u201c" + std::string(title) + "\u201d uses that key."; }

// Maps a row's id to the name its shortcut is stored under. Null means that the row is not a
// global key, which is how press() chooses between the global check and the command check.
const char* nameOfRow(const std::string& rowId) {
    if (rowId == "launcher") return ShortcutsPaneModel::launcherName;
    if (rowId == "clipboard") return ShortcutsPaneModel::clipboardName;
    if (rowId == ShortcutsPaneModel::areaName) return ShortcutsPaneModel::areaName;
    if (rowId == ShortcutsPaneModel::markupName) return ShortcutsPaneModel::markupName;
    return nullptr;
}

}  // namespace

// The sources are merged into one notification that does not say what changed; listeners read the
// rows again. The observers capture this, so the model must stay at the same address while
// watches_ holds them.
ShortcutsPaneModel::ShortcutsPaneModel(Services services) : services_(std::move(services)) {
    watches_.push_back(services_.recorder.changes().observe([this] { changes_.notify(); }));
    watches_.push_back(services_.keyMap.changes().observe([this] { changes_.notify(); }));
    watches_.push_back(services_.shortcuts.changes().observe([this] { changes_.notify(); }));
    if (services_.actionsChanged != nullptr)
        watches_.push_back(services_.actionsChanged->observe([this] { changes_.notify(); }));
    for (const Observable* changes : services_.changes)
        if (changes != nullptr) watches_.push_back(changes->observe([this] { changes_.notify(); }));
}

// Pairs of raw value and title. The raw values are what the trigger service is given and what
// rows() compares with; the first pair's title is the one rows() starts from.
const std::vector<std::pair<std::string, std::string>>& ShortcutsPaneModel::triggerChoices() {
    static const std::vector<std::pair<std::string, std::string>> choices{
        {"keys", "Key combination"}, {"doubleShift", "Double Shift"}, {"doubleControl", "Double Control"}};
    return choices;
}

// The launcher's key comes from launcherKey where that is set, ahead of the stored shortcut.
// globalHolder() makes the same choice, so the key shown is also the key that new ones are
// compared with.
std::string ShortcutsPaneModel::globalText(const std::string& name) const {
    const std::optional<Shortcut> key =
        name == launcherName && services_.launcherKey ? services_.launcherKey() : services_.shortcuts.shortcut(name);
    return key ? key->description() : std::string(ShortcutsTexts::none);
}

std::vector<ShortcutsPaneModel::Row> ShortcutsPaneModel::rows() const {
    const std::optional<std::string> recording = services_.recorder.recording();
    // The row being recorded shows the prompt in place of its key. With no recording the optional
    // is empty and equals no id, so the key texts stay.
    const auto button = [&](const std::string& id, std::string text) {
        return recording == id ? std::string(ShortcutsTexts::typeAKey) : std::move(text);
    };
    // Read once, so that the subtitle and the conflict tag of one reading cannot disagree.
    const bool clash = services_.launcherClashes && services_.launcherClashes();
    std::vector<Row> rows;
    rows.push_back({.id = "launcher",
                    .title = "Launcher",
                    .subtitle = clash ? "The desktop holds Ctrl+Space \u00b7 answering on Alt+Space"
                                      : "Opens the launcher from any app",
                    .kind = Kind::global,
                    .keyText = button("launcher", globalText(launcherName)),
                    .conflict = clash,
                    .topAligned = true});
    // This row and the next are plain text and read no stored key, so a change to those launcher
    // keys has to be repeated here by hand.
    rows.push_back({.id = "launcherTabs",
                    .title = "Launcher tabs",
                    .subtitle = "Quick \u00b7 Apps \u00b7 Files \u00b7 Clipboard \u00b7 Emojis \u00b7 Symbols \u00b7 "
                                "Calculator \u00b7 Chat",
                    .kind = Kind::fixed,
                    .keyText = "Ctrl+1 \u2026 Ctrl+8",
                    .editable = false,
                    .help = "The launcher\u2019s eight tabs keep Ctrl+1 to Ctrl+8",
                    .topAligned = true});
    rows.push_back({.id = "launcherShortcuts",
                    .title = "Launcher shortcuts",
                    .subtitle = "The list of the launcher\u2019s keys",
                    .kind = Kind::fixed,
                    .keyText = "Ctrl+K",
                    .editable = false,
                    .help = "The launcher keeps Ctrl+K for its list of keys",
                    .topAligned = true});
    rows.push_back({.id = "clipboard",
                    .title = "Clipboard history",
                    .subtitle = "The last 200 things you copied, from any app",
                    .kind = Kind::global,
                    .keyText = button("clipboard", globalText(clipboardName)),
                    .topAligned = true});
    for (Capture capture : {Capture::area, Capture::markup}) {
        const bool area = capture == Capture::area;
        const std::string name = area ? areaName : markupName;
        // Without a trigger service the capture counts as set to a key combination, and its key
        // button shows.
        const std::string trigger = services_.trigger ? services_.trigger(capture) : std::string("keys");
        std::string triggerTitle = triggerChoices().front().second;
        for (const auto& [raw, title] : triggerChoices())
            if (raw == trigger) triggerTitle = title;
        // A refusal takes the place of the usual subtitle until chooseTrigger() is next called for
        // the same capture.
        const std::optional<std::string>& refusal = area ? areaRefusal_ : markupRefusal_;
        rows.push_back({.id = name,
                        .title = area ? "Capture an area" : "Capture and mark up",
                        .subtitle = refusal ? *refusal
                                            : std::string(area ? "Select part of the screen; the launcher opens with it"
                                                               : "The same, with arrows, boxes, highlights and text "
                                                                 "first"),
                        .kind = Kind::capture,
                        .keyText = button(name, globalText(name)),
                        .trigger = triggerTitle,
                        .showsKey = trigger == "keys",
                        .topAligned = true});
    }
    const auto commandRow = [&](Command command, std::string title, std::optional<std::string> subtitle) {
        const std::string raw(OrvanKeyMap::rawValue(command));
        // The help text decides three things together: the row's kind, whether it is editable, and
        // whether its key text can give way to the recording prompt.
        const std::optional<std::string> help = fixedHelp(command);
        return Row{.id = raw,
                   .title = std::move(title),
                   .subtitle = std::move(subtitle),
                   .kind = help ? Kind::fixed : Kind::command,
                   .keyText = help ? OrvanKeyMap::displayText(services_.keyMap.shortcut(command))
                                   : button(raw, OrvanKeyMap::displayText(services_.keyMap.shortcut(command))),
                   .editable = !help,
                   .help = help,
                   .topAligned = command == Command::pinAnswer};
    };
    // Pinning comes first, with a title and subtitle of its own; the loop below skips it so that
    // it is not listed twice.
    rows.push_back(
        commandRow(Command::pinAnswer, "Pin the answer", "Keeps the launcher\u2019s answer open when you switch apps"));
    for (Command command : OrvanKeyMap::allCommands()) {
        if (command == Command::pinAnswer) continue;
        rows.push_back(commandRow(command, std::string(OrvanKeyMap::title(command)), std::nullopt));
    }
    return rows;
}

std::vector<ShortcutsPaneModel::ActionRow> ShortcutsPaneModel::actions() const {
    return services_.actions ? services_.actions() : std::vector<ActionRow>{};
}

// A press on the row being recorded cancels the recording, so the same button starts and stops it.
// Otherwise the row's id decides which check the recorder gets, and a fixed or unknown row does
// nothing.
void ShortcutsPaneModel::press(const std::string& rowId) {
    if (services_.recorder.recording() == rowId) {
        services_.recorder.stop();
        return;
    }
    if (nameOfRow(rowId) != nullptr) {
        // Where the desktop sets the global keys, nothing is recorded here: the press opens the
        // desktop's own settings if there is a way to, and otherwise has no effect.
        if (services_.desktopSetsGlobalKeys) {
            if (services_.openDesktopShortcuts) services_.openDesktopShortcuts();
            return;
        }
        // The check runs later, when a key is typed, so it keeps its own copy of the id and not
        // the reference passed in.
        services_.recorder.start(rowId, [this, rowId](const Shortcut& pressed) { return checkGlobal(rowId, pressed); });
        return;
    }
    const std::optional<Command> command = OrvanKeyMap::command(rowId);
    if (!command || fixedHelp(*command)) return;  // fixed keys do not record
    services_.recorder.start(rowId, [this, c = *command](const Shortcut& pressed) { return checkCommand(c, pressed); });
}

// Gives the title of the first other global shortcut that holds the key, or nothing if it is free.
// Names in also count as the asker's own. With Alt+Space on the fallback, the clipboard's row is
// told "Launcher", while the launcher's row, which passes the fallback in also, is let through.
std::optional<std::string> ShortcutsPaneModel::globalHolder(const Shortcut& key, const std::string& name,
                                                            const std::vector<std::string>& also) const {
    for (const GlobalName& other : globalNames) {
        if (other.name == name || std::ranges::find(also, other.name) != also.end()) continue;
        if (!services_.shortcuts.isEnabled(other.name)) continue;  // a capture key of a double-tap trigger
        const std::optional<Shortcut> held = std::string(other.name) == launcherName && services_.launcherKey
                                                 ? services_.launcherKey()
                                                 : services_.shortcuts.shortcut(other.name);
        if (held && *held == key) return std::string(other.title);
    }
    return std::nullopt;
}

// Returns the refusal to show, or nothing once the key is stored. The checks run before any write,
// so a refused key leaves the old one in place.
std::optional<std::string> ShortcutsPaneModel::checkGlobal(const std::string& rowId, const Shortcut& pressed) {
    const char* found = nameOfRow(rowId);
    if (found == nullptr) return std::nullopt;
    const std::string name = found;
    const bool launcher = name == launcherName;
    if (!usableAsGlobal(pressed)) {
        if (launcher) return std::string(ShortcutsTexts::launcherCant);
        if (name == clipboardName) return std::string(ShortcutsTexts::clipboardCant);
        return std::string(ShortcutsTexts::captureCant);
    }
    // The launcher may take Ctrl+Space even while the desktop holds it: the fallback answers then.
    const bool desktopMayHold = launcher && pressed == ctrlSpace;
    // Taking Alt+Space, the launcher lets its own fallback go first.
    const std::vector<std::string> alsoMine =
        launcher ? std::vector<std::string>{fallbackName} : std::vector<std::string>{};
    if (const auto holder = globalHolder(pressed, name, alsoMine)) return usesThatKey(*holder);
    // Asked after the app's own shortcuts, so a key held by both is refused with the name of the
    // app's own holder.
    if (!desktopMayHold && services_.desktopHolds && services_.desktopHolds(pressed))
        return std::string(ShortcutsTexts::desktopHolds);
    // Only Alt+Space clears the fallback here, before the same key is stored as the launcher's;
    // any other key leaves it as it is.
    if (launcher && pressed == altSpace) services_.shortcuts.setShortcut(std::nullopt, fallbackName);
    services_.shortcuts.setShortcut(pressed, name);
    // Comes after the key is stored, so that the callback finds the new one. Capture keys do not
    // need it.
    if ((launcher || name == clipboardName) && services_.checkLauncherKey) services_.checkLauncherKey();
    return std::nullopt;
}

// The same contract as checkGlobal(), for keys kept in the key map as text. A key that has no text
// form is refused as lacking a modifier.
std::optional<std::string> ShortcutsPaneModel::checkCommand(Command command, const Shortcut& pressed) {
    const std::optional<std::string> text = OrvanKeyMap::keyText(pressed);
    if (!text) return std::string(ShortcutsTexts::needsModifier);
    // The lowered copy serves the comparisons only; the text is stored as keyText() gave it. The
    // unsigned char matters because tolower() is undefined for negative values.
    std::string lowered = *text;
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Only pinning is compared with the launcher's own keys; the other commands may share them.
    if (command == Command::pinAnswer && OrvanKeyMap::launcherKeys().contains(lowered))
        return std::string(ShortcutsTexts::launcherUses);
    if (const auto other = services_.keyMap.commandUsing(*text, command)) return usesThatKey(OrvanKeyMap::title(*other));
    // This key belongs to no command in the map, so commandUsing() does not find it and it is
    // refused by its text. Pinning is exempt.
    if (command != Command::pinAnswer && lowered == "alt+cmd+s") return usesThatKey("Show sidebar");
    if (services_.desktopHolds && services_.desktopHolds(pressed)) return std::string(ShortcutsTexts::desktopHolds);
    services_.keyMap.setShortcut(*text, command);
    return std::nullopt;
}

// The answer replaces the last refusal, so a trigger that is accepted also clears the old message.
// Each capture has its own, and one choice leaves the other's message alone. The model notifies by
// itself because the refusals live here, not in a watched service.
void ShortcutsPaneModel::chooseTrigger(Capture capture, const std::string& trigger) {
    std::optional<std::string>& refusal = capture == Capture::area ? areaRefusal_ : markupRefusal_;
    refusal = services_.chooseTrigger ? services_.chooseTrigger(capture, trigger) : std::nullopt;
    changes_.notify();
}

void ShortcutsPaneModel::resetAll() {
    // Stopped first, so that a key typed into an open recording cannot be stored over the reset.
    services_.recorder.stop();
    services_.keyMap.resetAll();
    // The fallback is cleared and the launcher's key reset before checkLauncherKey runs, so that
    // it judges the reset state and not the old keys.
    services_.shortcuts.setShortcut(std::nullopt, fallbackName);
    services_.shortcuts.reset({launcherName});
    if (services_.checkLauncherKey) services_.checkLauncherKey();
    services_.shortcuts.reset({clipboardName});
    // The watched services may notify midway; this last one comes when all the resets are done, so
    // the final reading is complete.
    changes_.notify();
}

// The pane calls this on every hide, so having no recording under way is an ordinary case and
// leaves the recorder untouched.
void ShortcutsPaneModel::stopRecording() {
    if (services_.recorder.recording()) services_.recorder.stop();
}

void ShortcutsPaneModel::editAction(const std::string& id) {
    if (services_.editAction) services_.editAction(id);
}

}  // namespace orvan
