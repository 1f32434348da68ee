/*
 * Filters a transcript's segments and renders what is left as headed passages or as a JSON
 * document. render drops the blank segments, returns none when nothing remains and otherwise hands
 * pointers to the kept ones to one of two renderers. The line renderer trims the text and shows
 * the first translation; the JSON renderer keeps the text as stored and lists every translation.
 * The pointers refer to the caller's segments, so they must not outlive the call.
 */
#include "recordings/meeting/TranscriptExport.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/Text.h"

namespace orvan {

namespace {

bool hasTranslations(const ServerSegment& segment) { return segment.translations && !segment.translations->empty(); }

// Needs at least one kept segment, which render ensures: with none, the closing pop_back would eat
// into the blank line after the title.
std::string renderLines(std::string_view title, const std::vector<const ServerSegment*>& kept,
                        const RecordingShareOptions& options) {
    const bool markdown = options.format == RecordingShareOptions::Format::markdown;
    std::string out;
    out.reserve(64 * (kept.size() + 1));
    if (markdown) out += "# ";
    out += title;
    out += "\n\n";
    for (const ServerSegment* segment : kept) {
        if (options.speakerNames || options.timestamps) {
            std::string header;
            // Only a missing speaker becomes "Speaker"; an empty name stays empty, so the header
            // can start with the dot.
            if (options.speakerNames) header += segment->speaker ? *segment->speaker : "Speaker";
            if (options.timestamps) {
                if (options.speakerNames) header += " \u00B7 ";
                header += TranscriptExport::timestamp(segment->startSeconds);
            }
            if (markdown) out += "**";
            out += header;
            if (markdown) out += "**";
            out += '\n';
        }
        // Line feeds survive this trim, so a text ending in one leaves an extra empty line.
        out += text::trimSpaces(segment->text);
        out += '\n';
        if (options.translations && hasTranslations(*segment)) {
            out += markdown ? "> " : "  ";
            out += segment->translations->front().text;
            out += '\n';
        }
        out += '\n';
    }
    // Every passage ends with an empty line: the lines joined by line feeds end in one line feed.
    out.pop_back();
    return out;
}

std::string renderJSON(std::string_view title, const std::vector<const ServerSegment*>& kept,
                       const RecordingShareOptions& options) {
    nlohmann::json passages = nlohmann::json::array();
    passages.get_ref<nlohmann::json::array_t&>().reserve(kept.size());
    for (const ServerSegment* segment : kept) {
        nlohmann::json passage = {{"text", segment->text}};
        // Unlike in the line formats, a missing speaker is written as an empty string, so the key
        // is there whenever names are on.
        if (options.speakerNames) passage["speaker"] = segment->speaker.value_or("");
        if (options.timestamps) {
            passage["start_seconds"] = segment->startSeconds;
            passage["end_seconds"] = segment->endSeconds;
        }
        if (options.translations && hasTranslations(*segment)) {
            nlohmann::json translations = nlohmann::json::array();
            for (const ServerTranslation& t : *segment->translations)
                translations.push_back({{"language", t.language}, {"text", t.text}});
            passage["translations"] = std::move(translations);
        }
        passages.push_back(std::move(passage));
    }
    const nlohmann::json document = {{"title", std::string(title)}, {"passages", std::move(passages)}};
    try {
        // A failure ends as an empty string, which render passes on as a text and not as none.
        return prettyJSONEscapingSlashes(document);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::string prettyJSONEscapingSlashes(const nlohmann::json& value) {
    const std::string dumped = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // A "/" stands only inside strings in a JSON text, so every one of them is escaped.
    std::string out;
    out.reserve(dumped.size() + dumped.size() / 64);
    std::size_t from = 0;
    // For "a/b" the first pass copies "a", writes the escaped slash and sets from to 2; the append
    // after the loop adds "b".
    for (std::size_t at = dumped.find('/'); at != std::string::npos; at = dumped.find('/', from)) {
        out.append(dumped, from, at - from);
        out += "\\/";
        from = at + 1;
    }
    out.append(dumped, from);
    return out;
}

std::string TranscriptExport::timestamp(double seconds) {
    long long t = 0;
    // The bound lies below the largest long long, about 9.22e18, so the cast cannot overflow; NaN,
    // infinities, negatives and larger values stay at 0. 3599.9 is cut to 3599 and reads "59:59",
    // while 3600 takes the hour form "1:00:00".
    if (std::isfinite(seconds) && seconds > 0 && seconds < 9.0e18) t = static_cast<long long>(seconds);
    char text[64];
    if (t < 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld", t / 60, t % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", t / 3600, (t / 60) % 60, t % 60);
    }
    return text;
}

std::string_view TranscriptExport::fileExtension(RecordingShareOptions::Format format) {
    switch (format) {
        case RecordingShareOptions::Format::markdown: return "md";
        case RecordingShareOptions::Format::text: return "txt";
        case RecordingShareOptions::Format::json: return "json";
    }
    return "";
}

std::optional<std::string> TranscriptExport::render(std::string_view title, const std::vector<ServerSegment>& segments,
                                                    const RecordingShareOptions& options) {
    std::vector<const ServerSegment*> kept;
    kept.reserve(segments.size());
    for (const ServerSegment& segment : segments)
        if (!text::trimWhitespaceView(segment.text).empty()) kept.push_back(&segment);
    if (kept.empty()) return std::nullopt;
    if (options.format == RecordingShareOptions::Format::json) return renderJSON(title, kept, options);
    return renderLines(title, kept, options);
}

}  // namespace orvan
