/*
 * Answers questions about a pane from one static table, where each row holds the identifier,
 * title, symbol, tint and search words. Lookups by pane index the table with the enum's value,
 * while parse goes the other way and scans the identifiers. The enum, the table and kAll must
 * therefore keep the same order, and a new pane needs an entry in all three.
 */
#include "windows/settings/SettingsPane.h"

#include <vector>

namespace orvan {

namespace {

// The texts are views of string literals, so a row owns only its keyword list, which differs in
// length from pane to pane.
struct Row {
    SettingsPane pane;
    std::string_view identifier;
    std::string_view title;
    std::string_view symbol;
    settings_pane::Tint tint;
    std::vector<std::string_view> keywords;
};

// Built on the first call and never changed afterwards, so references to rows and spans of their
// keywords stay valid while the program runs normally.
const std::vector<Row>& table() {
    static const std::vector<Row> rows = {
        {SettingsPane::general,
         "general",
         "General",
         "slider.horizontal.3",
         {140, 133, 121},
         {"launch at login", "tray", "menu bar", "launcher key", "updates", "check for updates", "install"}},
        {SettingsPane::appearance,
         "appearance",
         "Appearance",
         "paintpalette",
         {47, 76, 156},
         {"theme", "dark", "light", "follow system", "glass", "reduce transparency", "launcher theme", "text size",
          "reduce motion"}},
        {SettingsPane::shortcuts,
         "shortcuts",
         "Shortcuts",
         "keyboard",
         {107, 101, 92},
         {"shortcut", "key", "launcher", "new chat", "record", "insert", "reset"}},
        {SettingsPane::actions,
         "actions",
         "Actions",
         "sparkle",
         {110, 31, 46},
         {"action", "meeting minutes", "quick", "summarize", "translate", "new action", "pictures"}},
        {SettingsPane::chat,
         "chat",
         "Chat",
         "bubble.left",
         {62, 158, 106},
         {"search", "deep research", "default model", "effort", "selection", "files", "insert", "accessibility"}},
        {SettingsPane::canvas,
         "canvas",
         "Canvas",
         "point.3.connected.trianglepath.dotted",
         {214, 155, 46},
         {"folders", "re-index", "folder limits", "what leaves this computer", "sources", "reading text size",
          "visuals"}},
        {SettingsPane::recordings,
         "recordings",
         "Recordings",
         "mic",
         {201, 66, 58},
         {"microphone", "meeting audio", "recover uploads", "translation", "public links", "webhooks"}},
        {SettingsPane::models,
         "models",
         "Models",
         "chevron.left.forwardslash.chevron.right",
         {76, 142, 194},
         {"automatic", "visible models", "model"}},
        {SettingsPane::clipboard,
         "clipboard",
         "Clipboard",
         "paperclip",
         {107, 101, 92},
         {"cloud clipboard", "history", "devices", "storage", "clear"}},
        {SettingsPane::switcher,
         "switcher",
         "Switcher & snippets",
         "macwindow.on.rectangle",
         {107, 101, 92},
         {"window switcher", "windows", "switch windows", "spaces", "previews", "exceptions", "snippets",
          "text snippets", "keyword", "expand"}},
        {SettingsPane::integrations,
         "integrations",
         "Integrations",
         "link",
         {214, 155, 46},
         {"selection", "finder", "browser", "mail", "share", "services", "shortcuts", "url scheme"}},
        {SettingsPane::usage, "usage", "Usage", "hourglass", {63, 158, 151}, {"time saved", "statistics", "estimates"}},
        {SettingsPane::account,
         "account",
         "Account",
         "info.circle",
         {140, 133, 121},
         {"account", "plan", "credit", "sign out", "this computer", "rename", "role"}},
    };
    return rows;
}

// The value is the index: canvas is 5 and finds the sixth row. A row out of place would give its
// pane another's title and words without any error, and the index is not range-checked, so `pane`
// must be one of the enumerators.
const Row& paneRow(SettingsPane pane) { return table()[static_cast<std::size_t>(pane)]; }

// The size is written out, so a fourteenth entry does not compile until it is raised. One entry
// too few does compile: the last place would be filled with value 0, which is general, listing
// that pane twice.
constexpr std::array<SettingsPane, 13> kAll = {
    SettingsPane::general,   SettingsPane::appearance, SettingsPane::shortcuts,    SettingsPane::actions,
    SettingsPane::chat,      SettingsPane::canvas,     SettingsPane::recordings,   SettingsPane::models,
    SettingsPane::clipboard, SettingsPane::switcher,   SettingsPane::integrations, SettingsPane::usage,
    SettingsPane::account,
};

}  // namespace

namespace settings_pane {

std::span<const SettingsPane> all() { return kAll; }

std::optional<SettingsPane> parse(std::string_view identifier) {
    // Compares whole identifiers byte for byte, with no trimming or case folding: "switcher" gives
    // the switcher pane, while its title "Switcher & snippets" and an empty text reach the end and
    // give nullopt.
    for (const Row& r : table()) {
        if (r.identifier == identifier) return r.pane;
    }
    return std::nullopt;
}

}  // namespace settings_pane

std::string_view toString(SettingsPane pane) { return paneRow(pane).identifier; }
std::string_view title(SettingsPane pane) { return paneRow(pane).title; }
std::string_view symbol(SettingsPane pane) { return paneRow(pane).symbol; }
settings_pane::Tint tint(SettingsPane pane) { return paneRow(pane).tint; }
// The span points into the static row and copies nothing, so callers may keep it.
std::span<const std::string_view> keywords(SettingsPane pane) { return paneRow(pane).keywords; }

}  // namespace orvan
