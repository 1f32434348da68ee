#pragma once

// What the chat thread shows of deep research: the card of a running research (its depth and estimate, where it
// stands, its price, the waiting and recovered lines), the note that a research read only the end of a long
// message, and for a finished report its header line and the line of sources and charge beside its actions.
// Pure functions of the chat's values.

#include <optional>
#include <string>

#include "chat/answers/ThreadResearchCard.h"
#include "chat/turns/TurnProgress.h"
#include "core/platform/ChatMessageInfo.h"
#include "core/platform/TurnRecords.h"

namespace orvan {

class CopyTable;

struct ResearchRows {
    struct Depth {
        std::string label;    // "Deeper" or "Standard"
        std::string minutes;  // "5 to 25" or "2 to 10"
        double maxMinutes = 10;
    };
    // "ultra" is the deeper kind; any other processor (none included) the standard one.
    static Depth depth(const std::optional<std::string>& processor);

    static constexpr const char* cutNote =
        "The research read only the end of your message \u2014 the last 15,000 characters. Files beyond that were "
        "not read.";
    static constexpr const char* place = "on this computer";

    // The card's values (all but the cancel action). `locale` formats the price.
    static ThreadResearchCard::Model card(const std::string& processor, TimePoint started, const TurnProgress& progress,
                                          const std::optional<ToolPrices>& prices, const CopyTable* copy,
                                          const std::string& locale);
    // "Deep research · Standard · 2 min · 3 sources · 3:04 PM": the header line of a report.
    static std::string researchLine(const ChatMessageInfo& message, const ChatMessageInfo* previous,
                                    const std::string& locale);
    // "3 sources · charged €0.25": beside the report's actions; empty without either part.
    static std::string reportLine(const ChatMessageInfo& message, const std::optional<ToolPrices>& prices,
                                  const std::string& locale);
    // "1 source", "3 sources"; empty for none.
    static std::string sourcesText(std::size_t count);
};

}  // namespace orvan
