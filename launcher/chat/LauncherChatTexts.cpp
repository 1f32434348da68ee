/*
 * Turns counts, offers, turn progress and shortcuts into the finished strings of the launcher's
 * chat tab. Parts that may be absent are gathered in a vector and joined with the middle-dot
 * separator, and the same separator takes apart detail strings that arrive already joined. No
 * state is kept between calls; shortcut texts are read from the key map at each call, so a caller
 * has to ask again after the map changes.
 */
#include "launcher/chat/LauncherChatTexts.h"

#include "base/Text.h"
#include "chat/window/ChatModel.h"
#include "core/jobs/CopyTable.h"
#include "base/LocaleTexts.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan::launcherchat {

namespace {

// The search goes on from the place of the cut, not before it, so "aabb" without "ab" ends as
// "ab". The text to remove must not be empty: it would be found at the same place for ever.
void eraseAll(std::string& text, std::string_view what) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// Returns at least one part, and keeps empty ones, so callers may use front() or drop the first
// part without a check. "a · b" gives "a" and "b"; an empty text gives one empty part. The
// separator must not be empty.
std::vector<std::string> splitOn(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (auto at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        parts.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        // Tests the output, not the index: {"", "a"} gives "a", but {"a", ""} gives "a" with a
        // separator after it.
        if (!out.empty()) out += dot;
        out += part;
    }
    return out;
}

std::string commandKeys(const OrvanKeyMap& keys, OrvanKeyMap::Command command) {
    return OrvanKeyMap::displayText(keys.shortcut(command));
}

}  // namespace

// Only nouns whose plural just adds "s" fit.
std::string count(std::int64_t number, std::string_view noun) {
    return std::to_string(number) + " " + std::string(noun) + (number == 1 ? "" : "s");
}

std::string excerptLine(const std::string& excerpt) {
    std::string line;
    for (const auto& piece : splitOn(excerpt, "\n")) {
        if (!text::trimAscii(piece, text::spacesAndTabs).empty()) {
            line = piece;
            break;
        }
    }
    // The marks go before the final trim because they leave spaces behind: "## **Summary**" is "
    // Summary" until the trim.
    eraseAll(line, "**");
    eraseAll(line, "#");
    return std::string(text::trimAscii(line, text::spacesAndTabs));
}

std::string timeText(TimePoint time, TimePoint now, std::string_view locale) {
    // Counts calendar days, not spans of 24 hours; a result other than 0 or 1 takes the
    // day-and-month form.
    const int days = calendarDaysBefore(time, now);
    if (days == 0) return shortTimeText(time, locale);
    if (days == 1) return "Yesterday";
    return dayMonthText(time, locale);
}

std::optional<StartRow> startRow(const ContextOffers::Offer& offer) {
    if (offer.kind == ContextOffers::Kind::selection) {
        std::optional<std::string> subtitle;
        if (offer.rowDetail) {
            // "1,204 chars · 31 lines" with the detail "Safari" becomes "1,204 chars from Safari";
            // the line count is dropped.
            const auto first = splitOn(*offer.rowDetail, dot).front();
            subtitle = first + " from " + offer.detail.value_or("the app");
        }
        return StartRow{"character.cursor.ibeam", "New chat with the selection", subtitle};
    }
    if (offer.kind == ContextOffers::Kind::finder) {
        std::string what = offer.title;
        // The title built below says "selected in Finder" itself, so "3 files in Finder" is cut to
        // "3 files" first.
        eraseAll(what, " in Finder");
        std::optional<std::string> subtitle;
        if (offer.rowDetail) {
            auto parts = splitOn(*offer.rowDetail, dot);
            // The first part is the count, which the title already carries. A detail of only "1
            // file" leaves no parts, so the subtitle is then present but empty, not absent.
            parts.erase(parts.begin());
            subtitle = joined(parts);
        }
        return StartRow{"folder", "New chat with the " + what + " selected in Finder", subtitle};
    }
    return std::nullopt;
}

std::string previewSummary(bool pinned, std::int64_t messages, std::optional<TimePoint> lastAnswer,
                           std::string_view locale) {
    std::vector<std::string> parts;
    if (pinned) parts.emplace_back("Pinned");
    // Added without a condition, so the summary is never empty.
    parts.push_back(count(messages, "message"));
    if (lastAnswer) parts.push_back("last answer " + shortTimeText(*lastAnswer, locale));
    return joined(parts);
}

std::string contextText(const std::optional<ChatSessions::Preview>& preview) {
    if (!preview) return "\u2014";
    std::vector<std::string> parts;
    if (preview->files >= 1) parts.push_back(count(preview->files, "file"));
    if (preview->selections >= 1) parts.push_back(count(preview->selections, "selection"));
    return parts.empty() ? "Nothing attached" : joined(parts);
}

std::string modelName(const std::vector<LLMModel>& models, const std::optional<std::string>& id) {
    // An id that is not in the list ends in the same text as no id at all.
    if (id) {
        for (const auto& model : models) {
            if (model.id == *id) return model.display_name;
        }
    }
    return "Automatic";
}

std::string savedLine(const ChatThread& thread) {
    // The session ID decides, not the messages: a thread without one reads as new even if it
    // already holds messages.
    if (!thread.sessionID) return "New chat \u00b7 saved to your account";
    return count(static_cast<std::int64_t>(thread.messages.size()), "message") + " \u00b7 saved to your account";
}

std::string chipSymbol(LauncherPickup::Kind kind) {
    switch (kind) {
        case LauncherPickup::Kind::selection: return "character.cursor.ibeam";
        case LauncherPickup::Kind::screenArea: return "camera.viewfinder";
        case LauncherPickup::Kind::copiedText:
        case LauncherPickup::Kind::copiedImage: return "clipboard";
    }
    // Reached only by a value outside the kinds listed above.
    return "clipboard";
}

std::string statusText(const TurnProgress& turn, const std::string& model, const CopyTable* copy) {
    // Comes first because a file in the making outranks the phase and the step, which may still
    // say "writing".
    if (turn.making) return "Making a file" + std::string(dot) + model;
    const std::string writing = "Writing" + std::string(dot) + model;
    if (turn.state.phase == JobPhase::running && (!turn.state.step || *turn.state.step == "writing")) return writing;
    auto ref = turn.state.words();
    if (!ref) return writing;
    // The launcher has no running clock, so an ellipsis stands in for the elapsed time, as in
    // "Researching · …".
    if (ref->key == "step.research_running") ref->params.insert_or_assign("elapsed", CopyValue("\u2026"));
    std::string text = copy ? copy->words(*ref) : ref->key;
    // If the wording still holds a literal "{elapsed}", it goes together with the separator before
    // it.
    eraseAll(text, std::string(dot) + "{elapsed}");
    return text;
}

std::vector<KeyHint> conversationHints(const OrvanKeyMap& keys, const std::optional<std::string>& target, bool share) {
    // An empty target name counts as none, so the label never ends in a bare "Insert into ".
    const std::string app = target && !target->empty() ? *target : "the app";
    std::vector<KeyHint> hints{{commandKeys(keys, OrvanKeyMap::Command::stop), "Stop"},
                               {"\u23ce", "Send"},
                               {commandKeys(keys, OrvanKeyMap::Command::insert), "Insert into " + app},
                               {"Ctrl+C", "Copy answer"}};
    // Added last, so the places of the other four hints are the same with and without it.
    if (share) hints.push_back({commandKeys(keys, OrvanKeyMap::Command::share), "Share"});
    return hints;
}

std::vector<KeyHint> conversationTrailingHints() {
    return {{"Ctrl+Shift+\u23ce", "Open in Chat app"}, {"esc", "Close"}};
}

std::vector<KeyHint> newChatHints(const OrvanKeyMap& keys) {
    return {{"\u23ce", "Open"},
            {"Ctrl+Shift+\u23ce", "Open in Chat app"},
            {commandKeys(keys, OrvanKeyMap::Command::newChat), "New chat"}};
}

}  // namespace orvan::launcherchat
