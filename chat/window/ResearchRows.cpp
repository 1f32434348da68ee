/*
 * Turns a research turn's state and the stored messages into the words the thread shows. card()
 * serves a research that is still running, researchLine() and reportLine() a finished report. The
 * two lines are built by join(), and the helpers return an empty or missing value for whatever is
 * unknown, so that part drops out together with its dot. Nothing is kept between calls.
 */
#include "chat/window/ResearchRows.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/jobs/CopyTable.h"
#include "launcher/gateway/PlatformError.h"

namespace orvan {

namespace {

const std::string kDot = " \u00b7 ";

// Puts the dot only between two parts that both have text, so callers can pass an empty part
// without checking it.
void join(std::string& line, const std::string& part) {
    if (part.empty()) return;
    if (!line.empty()) line += kDot;
    line += part;
}

// Missing when there are no prices at all or none for this processor; an unknown price is not
// shown as zero.
std::optional<std::string> price(const std::optional<ToolPrices>& prices, const std::string& processor,
                                 const std::string& locale) {
    if (!prices) return std::nullopt;
    const auto amount = prices->researchPrice(processor);
    if (!amount) return std::nullopt;
    return eurosAmount(amount->toString(), locale);
}

// The locale's short time of day, without a date, in the process's time zone.
std::string shortTime(TimePoint time, const std::string& locale) {
    icu::Locale icuLocale(locale.c_str());
    // A locale name that ICU cannot use falls back to the root locale, so a time is still shown.
    if (icuLocale.isBogus()) icuLocale = icu::Locale::getRoot();
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale));
    // An empty text makes join() leave the time out of the line.
    if (!format) return {};
    icu::UnicodeString formatted;
    // ICU counts time as a double of milliseconds since 1970, hence the conversion.
    format->format(static_cast<UDate>(std::chrono::duration<double, std::milli>(time.time_since_epoch()).count()),
                   formatted);
    std::string out;
    formatted.toUTF8String(out);
    return out;
}

}  // namespace

ResearchRows::Depth ResearchRows::depth(const std::optional<std::string>& processor) {
    if (processor == "ultra") return {"Deeper", "5 to 25", 25};
    return {"Standard", "2 to 10", 10};
}

ThreadResearchCard::Model ResearchRows::card(const std::string& processor, TimePoint started,
                                             const TurnProgress& progress, const std::optional<ToolPrices>& prices,
                                             const CopyTable* copy, const std::string& locale) {
    const Depth d = depth(processor);
    ThreadResearchCard::Model model;
    model.depth = d.label;
    model.minutes = d.minutes;
    model.maxMinutes = d.maxMinutes;
    model.started = started;
    const auto& state = progress.state;
    // A named research step decides before the phase does: "research_running" shows as running
    // even while the phase is still starting. Other steps, or none, leave it to the phase.
    if (state.step == "research_queued") {
        model.step = ThreadResearchCard::Step::queued;
    } else if (state.step == "research_running") {
        model.step = ThreadResearchCard::Step::running;
    } else {
        model.step =
            state.phase == JobPhase::starting ? ThreadResearchCard::Step::queued : ThreadResearchCard::Step::running;
    }
    model.price = price(prices, processor, locale);
    // Waiting for any other reason, such as credit, does not count as offline and shows no waiting
    // line.
    model.waiting = state.phase == JobPhase::waiting && state.reason == JobState::Reason::network;
    const bool recovered =
        std::find(state.flags.begin(), state.flags.end(), JobState::Flag::recovered) != state.flags.end();
    // Waiting comes first: a run that is both offline and recovered shows only the connection
    // message. With neither, both texts stay unset.
    if (model.waiting) {
        model.runningLine = copy ? copy->words("state.waiting.network.research", {}) : "Waiting for a connection";
        model.note =
            "This computer is offline. The run keeps going on your account; the report lands here when you are back, "
            "and waits 24 hours.";
    } else if (recovered) {
        model.runningLine = "Running \u00b7 continued after Orvan restarted";
        model.note =
            "Orvan reattached to the run after it restarted; the timer continues from the server\u2019s clock.";
    }
    model.place = place;
    return model;
}

std::string ResearchRows::sourcesText(std::size_t count) {
    if (count == 0) return {};
    return std::to_string(count) + " source" + (count == 1 ? "" : "s");
}

std::string ResearchRows::researchLine(const ChatMessageInfo& message, const ChatMessageInfo* previous,
                                       const std::string& locale) {
    std::string line = "Deep research";
    join(line, depth(message.researchProcessor()).label);
    // The duration needs both times and an answer later than the question; otherwise the part is
    // left out rather than shown as zero or negative.
    if (message.createdAt && previous && previous->createdAt && *message.createdAt > *previous->createdAt) {
        const double seconds = std::chrono::duration<double>(*message.createdAt - *previous->createdAt).count();
        // 90 seconds are 1.5 minutes and give 2; 29 seconds round to 0 and are raised to 1.
        const long minutes = std::max(1L, std::lround(seconds / 60));  // halves away from zero
        join(line, std::to_string(minutes) + " min");
    }
    join(line, sourcesText(message.sources.size()));
    if (message.createdAt) join(line, shortTime(*message.createdAt, locale));
    return line;
}

std::string ResearchRows::reportLine(const ChatMessageInfo& message, const std::optional<ToolPrices>& prices,
                                     const std::string& locale) {
    std::string line = sourcesText(message.sources.size());
    // A message without a recorded processor is priced as "pro". One with a processor that has no
    // price gets no charge at all.
    if (auto charged = price(prices, message.researchProcessor().value_or("pro"), locale)) {
        join(line, "charged " + *charged);
    }
    return line;
}

}  // namespace orvan
