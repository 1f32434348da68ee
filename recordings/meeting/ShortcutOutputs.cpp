/*
 * Picks one result out of the list and turns it into text. Results by other authors or without a
 * document are skipped, and the newest of the rest wins. Its next steps are joined first, because
 * both the items-only answer and the built text use them. The whole text is the saved body when
 * there is one, otherwise sections made from the document.
 */
#include "recordings/meeting/ShortcutOutputs.h"

#include "base/Time.h"

namespace orvan {

namespace {

constexpr std::string_view kMidDot = " \u00B7 ";

// The result's time: its date-time with or without fractional seconds; the distant past without one.
TimePoint timeOf(const AssistantResult& result) {
    if (!result.createdAt) return TimePoint::min();
    return tryParseRFC3339(*result.createdAt).value_or(TimePoint::min());
}

}  // namespace

std::optional<std::string> ShortcutOutputs::text(const std::vector<AssistantResult>& results, std::string_view userID,
                                                 bool itemsOnly) {
    const AssistantResult* chosen = nullptr;
    TimePoint chosenTime;
    for (const AssistantResult& result : results) {
        if (result.authorId != userID || !result.document) continue;
        const TimePoint time = timeOf(result);
        // The first match is taken whatever its time, as a result without a readable time counts
        // as TimePoint::min() and could not beat a start value. Equal times go to the smaller
        // uppercase id, so the list's order does not decide.
        if (!chosen || time > chosenTime || (time == chosenTime && result.id.uppercase() < chosen->id.uppercase())) {
            chosen = &result;
            chosenTime = time;
        }
    }
    if (!chosen) return std::nullopt;
    const AssistantOutputDocument& document = *chosen->document;

    std::string items;
    for (std::size_t i = 0; i < document.nextSteps.size(); ++i) {
        const AssistantOutputDocument::Step& step = document.nextSteps[i];
        if (i > 0) items += '\n';
        // A full step reads like "Send notes · Ana · Friday"; a missing owner or date takes its
        // dot with it.
        items += step.title;
        if (step.owner) items += std::string(kMidDot) + *step.owner;
        if (step.dueDate) items += std::string(kMidDot) + *step.dueDate;
    }
    if (itemsOnly) return items.empty() ? std::string("No saved action items.") : items;
    if (chosen->body && !chosen->body->empty()) return *chosen->body;

    std::vector<std::string> sections;
    if (!document.summary.empty()) sections.push_back(document.summary);
    if (!document.decisions.empty()) {
        std::string decisions = "Decisions";
        for (const std::string& decision : document.decisions) decisions += "\n" + decision;
        sections.push_back(std::move(decisions));
    }
    if (!items.empty()) sections.push_back("Action items\n" + items);
    std::string out;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (i > 0) out += "\n\n";
        out += sections[i];
    }
    // A document with no summary, decisions or steps gives an empty string here, not none.
    return out;
}

}  // namespace orvan
