#include "launcher/foundation/ActionCatalog.h"

#include <array>
#include <string_view>

#include "base/Json.h"

namespace orvan {
namespace {

struct Entry {
    std::string_view id;
    std::string_view title;
    std::string_view subtitle;
    std::string_view iconName;
    std::string_view tint;
    std::string_view alias;
    ActionInput input;
    ActionOutputMode outputMode;
    std::string_view systemPrompt;
    std::string_view userPrompt;
};

using In = ActionInput;
using Out = ActionOutputMode;

constexpr std::string_view kInput = "{{input}}";

// clang-format off
constexpr std::array<Entry, 22> kEntries{{
    {"summarize_mac", "Summarize", "Tighten to the essentials", "text.quote", "accent", "ss", In::selectedText, Out::dialogue,
     "You are a concise editor. Summarize the user's text. No preamble.", "Summarize:\n\n{{input}}"},
    {"fixgrammar", "Fix grammar", "Spelling & grammar, nothing else", "checkmark.circle", "green", "fg", In::selectedText, Out::replaceSelection,
     "Fix spelling and grammar only. Preserve meaning, tone, and formatting. Return only the corrected text.", kInput},
    {"ask", "Ask anything", "Use your typed prompt as the command", "questionmark.bubble", "purple", "ak", In::command, Out::dialogue,
     "You are Orvan, a fast, precise assistant. Answer directly.", kInput},
    {"explain-quick", "Explain this", "Plain-language explanation", "lightbulb", "orange", "ex", In::autoInput, Out::dialogue,
     "Explain the user's input in plain language.", kInput},
    {"concise", "Make concise", "Same meaning, fewer words", "arrow.down.right.and.arrow.up.left", "teal", "mc", In::selectedText, Out::replaceSelection,
     "Rewrite more concisely. Same meaning, fewer words. Return only the rewrite.", kInput},
    {"improve", "Improve writing", "Clearer, smoother, still you", "wand.and.stars", "purple", "iw", In::selectedText, Out::replaceSelection,
     "Improve clarity and flow while keeping the author's voice. Return only the rewrite.", kInput},
    {"tone", "Change tone", "Friendly \u00B7 formal \u00B7 confident", "theatermasks", "pink", "ct", In::selectedText, Out::dialogue,
     "Offer the text in a friendlier, more confident tone.", kInput},
    {"reply", "Draft a reply", "Respond in context", "arrowshape.turn.up.left", "cyan", "rp", In::selectedText, Out::dialogue,
     "Draft a thoughtful reply to the following message.", kInput},
    {"expand", "Continue writing", "Pick up where the cursor is", "arrow.turn.down.right", "accent", "cw", In::autoInput, Out::paste,
     "Continue the writing naturally from where it stops.", kInput},
    {"explain-code", "Explain code", "What it does, line by line", "doc.text.magnifyingglass", "orange", "ec", In::selectedText, Out::dialogue,
     "Explain what this code does, clearly.", kInput},
    {"fixbug", "Find the bug", "Diagnose & propose a fix", "ant", "red", "fb", In::selectedText, Out::dialogue,
     "Find the bug and propose a fix with a short explanation.", kInput},
    {"comments", "Add comments", "Document the selection", "text.bubble", "teal", "cm", In::selectedText, Out::replaceSelection,
     "Add helpful comments. Return only the commented code.", kInput},
    {"tests", "Write tests", "Unit tests for the selection", "testtube.2", "green", "wt", In::selectedText, Out::dialogue,
     "Write focused unit tests for this code.", kInput},
    {"regex", "Regex for\u2026", "Describe it, get a pattern", "asterisk", "purple", "rx", In::command, Out::copy,
     "Return only a single regular expression for the request, no prose.", kInput},
    {"commit", "Commit message", "From your staged changes", "arrow.triangle.branch", "accent", "gc", In::none, Out::copy,
     "Write a conventional commit message.", "Write a commit message."},
    {"describe", "Describe image", "Say what's in the picture", "eye", "purple", "di", In::image, Out::dialogue,
     "Describe this image.", ""},
    {"ocr", "Extract text", "Pull copyable text (OCR)", "doc.viewfinder", "teal", "ot", In::image, Out::copy,
     "Transcribe all text in this image. Return only the text.", ""},
    {"numbers", "Extract numbers", "Read a chart or table", "chart.bar", "cyan", "en", In::image, Out::dialogue,
     "Extract the numbers from this chart or table.", ""},
    {"altimg", "Write alt text", "Accessible description", "figure.stand", "green", "at", In::image, Out::copy,
     "Write concise alt text for this image.", ""},
    {"tr-en", "To English", "Translate the selection", "character.bubble", "accent", "te", In::selectedText, Out::replaceSelection,
     "Translate to English. Return only the translation.", kInput},
    {"tr-es", "To Spanish", "Traducir al espa\u00F1ol", "character.bubble", "orange", "es", In::selectedText, Out::replaceSelection,
     "Translate to Spanish. Return only the translation.", kInput},
    {"tr-detect", "Detect & translate", "Auto-detect, then translate", "character.magnify", "pink", "tr", In::autoInput, Out::dialogue,
     "Detect the language, then translate to English.", kInput},
}};
// clang-format on

// The tab of a built-in action: the first rule that applies.
std::string tabFor(const Action& action) {
    if (action.requiresVision) return "vision";
    if (action.id.starts_with("tr-")) return "translate";
    for (std::string_view id : {"summarize_mac", "fixgrammar", "ask", "explain-quick"}) {
        if (action.id == id) return "quick";
    }
    for (std::string_view id : {"concise", "improve", "tone", "reply", "expand"}) {
        if (action.id == id) return "writing";
    }
    return "code";
}

std::vector<Action> buildActions() {
    std::vector<Action> actions;
    actions.reserve(kEntries.size());
    for (const Entry& entry : kEntries) {
        Action action;
        action.id = entry.id;
        action.title = entry.title;
        action.subtitle = entry.subtitle;
        action.iconName = entry.iconName;
        action.tint = entry.tint;
        action.alias = std::string(entry.alias);
        action.input = entry.input;
        action.systemPrompt = entry.systemPrompt;
        action.userPrompt = entry.userPrompt;
        action.outputMode = entry.outputMode;
        action.isEnabled = true;
        action.requiresVision = entry.input == ActionInput::image;
        action.platforms = {"ios", "macos"};
        actions.push_back(std::move(action));
    }
    for (Action& action : actions) action.assignedTabID = tabFor(action);
    return actions;
}

}  // namespace

const std::vector<LauncherTab>& ActionCatalog::tabs() { return LauncherTab::defaults(); }

const std::vector<Action>& ActionCatalog::actions() {
    static const std::vector<Action> actions = buildActions();
    return actions;
}

void from_json(const nlohmann::json& json, ActionLibraryPayload& payload) {
    requireJsonObject(json);
    ActionLibraryPayload read;
    read.version = jsonOptional<int>(json, "version");
    read.actions = jsonRequire<std::vector<Action>>(json, "actions");
    read.tabs = jsonOptional<std::vector<LauncherTab>>(json, "tabs");
    payload = std::move(read);
}

void to_json(nlohmann::json& json, const ActionLibraryPayload& payload) {
    json = nlohmann::json::object();
    jsonPutOptional(json, "version", payload.version);
    json["actions"] = payload.actions;
    if (payload.tabs) json["tabs"] = *payload.tabs;
}

}  // namespace orvan
