/*
 * Turns a meeting document into text that leaves the app. One pass picks the chosen sections and
 * lays them out as an ordered list of styled blocks; the plain text, Markdown and HTML writers all
 * walk that list, so what is included is decided in one place and each writer adds only its own
 * escaping and marks. The calendar part is separate: it composes a shorter text from the same
 * document, then writes it into existing notes between two marker lines that carry the recording's
 * id. Nothing here keeps state between calls.
 */
#include "recordings/meeting/MeetingExport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "base/Text.h"

namespace orvan {

namespace {

using Style = MeetingExport::Block::Style;

constexpr std::string_view kDot = " \u00B7 ";
// Calendar blocks are written with the first word only but recognised under both, so a block found
// under the second is replaced by one under the first.
constexpr std::array<std::string_view, 2> kProductWords = {"Orvan", "Parvels"};

bool blank(std::string_view text) { return text::trimWhitespace(text).empty(); }

std::string passageTime(double seconds) {
    long long t = 0;
    // A NaN or infinite value must not reach the cast, which would be undefined, and stays 0. The
    // rest is cut to whole seconds, and minutes do not roll over into hours: 3725.9 gives 62:05,
    // -4 gives 00:00 and 400000 gives 5999:59.
    if (std::isfinite(seconds)) t = static_cast<long long>(std::clamp(seconds, 0.0, 359999.0));
    char out[32];
    std::snprintf(out, sizeof out, "%02lld:%02lld", t / 60, t % 60);
    return out;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += separator;
        out += pieces[i];
    }
    return out;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Moves past the inserted text. The Markdown writer replaces a line feed with a line feed
        // and two spaces, so searching the insertion again would never end.
        at += to.size();
    }
    return text;
}

std::string escapeMarkdown(std::string_view text) {
    static constexpr std::string_view special = "\\`*_{}[]<>#+-.!|~";
    std::string out;
    out.reserve(text.size());
    // Going byte by byte works for UTF-8, since the special characters are ASCII and never occur
    // inside a longer sequence.
    for (char c : text) {
        if (special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Looks only for the start of a marker, up to the bracket, so the id does not matter. The pieces
// must match what beginMarker and endMarker write.
bool hasMarkerText(std::string_view text) {
    for (std::string_view word : kProductWords) {
        if (text.find("\u2014 " + std::string(word) + " [") != std::string_view::npos) return true;
        if (text.find("\u2014 End " + std::string(word) + " [") != std::string_view::npos) return true;
    }
    return false;
}

std::size_t occurrences(std::string_view text, std::string_view needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

}  // namespace

std::string MeetingExport::Action::text() const {
    const std::string who = owner && !owner->empty() ? *owner : "Unassigned";
    const std::string when = due && !due->empty() ? *due : "no deadline set";
    return who + ": " + title + " (" + when + ")";
}

std::vector<MeetingExport::Block> MeetingExport::blocks(const MeetingExportSelection& selection) const {
    std::vector<Block> out;
    // Blank text is dropped before an id is taken, so ids run from 0 without gaps and equal the
    // block's position.
    auto add = [&out](Style style, std::string text) {
        if (blank(text)) return;
        out.push_back(Block{static_cast<std::int64_t>(out.size()), style, std::move(text)});
    };
    add(Style::title, title);
    add(Style::metadata, metadata);
    if (selection.summary && !summary.empty()) {
        add(Style::heading, "Summary");
        add(Style::paragraph, summary);
    }
    if (selection.decisions && !decisions.empty()) {
        add(Style::heading, "Decisions");
        for (const std::string& decision : decisions) add(Style::bullet, decision);
    }
    if (selection.actions && !actions.empty()) {
        add(Style::heading, "Action items");
        for (const Action& action : actions) add(Style::bullet, action.text());
    }
    if (selection.transcript && !passages.empty()) {
        add(Style::heading, "Transcript");
        for (const Passage& passage : passages) {
            // The separator and time keep this line from being blank, so a passage without a
            // speaker or text still gets it.
            add(Style::speaker, passage.speaker + std::string(kDot) + passageTime(passage.seconds));
            add(Style::paragraph, passage.text);
            if (selection.translations)
                for (const std::string& translation : passage.translations) add(Style::translation, translation);
        }
    }
    // Like the title and metadata, the link does not depend on the selection.
    if (meetingURL) add(Style::link, *meetingURL);
    return out;
}

// Repeats the section conditions of blocks(), and the two must change together. Title, metadata
// and link do not count, and translations alone give nothing because they appear only under the
// transcript.
bool MeetingExport::hasContent(const MeetingExportSelection& selection) const {
    return (selection.summary && !summary.empty()) || (selection.decisions && !decisions.empty()) ||
           (selection.actions && !actions.empty()) || (selection.transcript && !passages.empty());
}

std::string MeetingExport::plainText(const MeetingExportSelection& selection) const {
    std::vector<std::string> pieces;
    for (const Block& block : blocks(selection)) {
        switch (block.style) {
            case Style::bullet: pieces.push_back("\u2022 " + block.text); break;
            case Style::link: pieces.push_back("Open in Orvan: " + block.text); break;
            default: pieces.push_back(block.text); break;
        }
    }
    return joined(pieces, "\n\n");
}

std::string MeetingExport::markdown(const MeetingExportSelection& selection) const {
    std::vector<std::string> pieces;
    for (const Block& block : blocks(selection)) {
        const std::string escaped = escapeMarkdown(block.text);
        switch (block.style) {
            case Style::title: pieces.push_back("# " + escaped); break;
            case Style::heading: pieces.push_back("## " + escaped); break;
            // Further lines are indented by two spaces to stay inside the list item.
            case Style::bullet: pieces.push_back("- " + replaceAll(escaped, "\n", "\n  ")); break;
            case Style::speaker: pieces.push_back("**" + escaped + "**"); break;
            // Each line needs its own quote mark. CR LF counts as one break, so two lines joined
            // by it give two quoted lines without an empty one between them.
            case Style::translation: {
                std::vector<std::string> lines;
                std::size_t start = 0;
                for (;;) {
                    const std::size_t end = escaped.find_first_of("\r\n", start);
                    lines.push_back("> " +
                                    escaped.substr(start, end == std::string::npos ? std::string::npos : end - start));
                    if (end == std::string::npos) break;
                    start = end + (escaped.compare(end, 2, "\r\n") == 0 ? 2 : 1);
                }
                pieces.push_back(joined(lines, "\n"));
                break;
            }
            // The raw text is used, since escaping backslashes would become part of the address.
            case Style::link: pieces.push_back("Open in Orvan: <" + block.text + ">"); break;
            case Style::metadata:
            case Style::paragraph: pieces.push_back(escaped); break;
        }
    }
    return joined(pieces, "\n\n") + "\n";
}

std::string escapeExportHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersands of newly written entities are not escaped again.
    // An entity already in the input has its ampersand escaped and shows as it was typed.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // Both kinds of quote are escaped because html() also puts the result inside an href
            // attribute.
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '\n': out += "<br>"; break;
            default: out += c; break;
        }
    }
    return out;
}

std::string MeetingExport::html(const MeetingExportSelection& selection) const {
    std::vector<std::string> elements;
    for (const Block& block : blocks(selection)) {
        // The automatic direction on the text elements lets each follow its own text, so a
        // translation can run the other way from the passage above it.
        const std::string escaped = escapeExportHTML(block.text);
        switch (block.style) {
            case Style::title: elements.push_back("<h1 dir=\"auto\">" + escaped + "</h1>"); break;
            case Style::heading: elements.push_back("<h2 dir=\"auto\">" + escaped + "</h2>"); break;
            case Style::bullet: elements.push_back("<p dir=\"auto\">\u2022 " + escaped + "</p>"); break;
            case Style::speaker: elements.push_back("<p dir=\"auto\"><strong>" + escaped + "</strong></p>"); break;
            case Style::translation: elements.push_back("<blockquote dir=\"auto\">" + escaped + "</blockquote>"); break;
            case Style::link: elements.push_back("<p><a href=\"" + escaped + "\">Open in Orvan</a></p>"); break;
            case Style::metadata:
            case Style::paragraph: elements.push_back("<p dir=\"auto\">" + escaped + "</p>"); break;
        }
    }
    return "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width\"><style>body{font-family:-apple-system,Arial,sans-serif;line-height:1.5;"
           "color:#14151a;max-width:680px;margin:32px auto;padding:0 24px}h1{font-size:24px}h2{font-size:18px;"
           "margin-top:24px}blockquote{color:#636369;border-inline-start:3px solid #d1d2d8;padding-inline-start:16px}"
           "</style></head><body>" +
           joined(elements, "\n") + "</body></html>";
}

std::string MeetingExport::filename() const {
    const std::string name = title + " \u2014 " + dateLabel;
    std::vector<char32_t> scalars = text::scalars(name);
    for (char32_t& c : scalars) {
        const text::DetailedCategory category = text::detailedCategory(c);
        const bool control = category == text::DetailedCategory::control || category == text::DetailedCategory::format;
        // Each unwanted character turns into its own hyphen, so a tab, a 0x01 and a question mark
        // in a row give three.
        if (control || std::u32string_view(U"/\\:?*\"<>|").find(c) != std::u32string_view::npos) c = U'-';
    }
    // Trimming comes after the replacement, so a line feed at the end has already become a hyphen
    // and stays.
    std::string cleaned = text::trimWhitespace(text::fromScalars(scalars));
    if (cleaned.empty()) return "Meeting";
    // Counts grapheme clusters, so an accent or emoji sequence is not cut apart. A long title can
    // push the date label out of the name.
    return text::graphemePrefix(cleaned, 120);
}

// Blocks already written into calendars are found by exact text. A change to the wording, the
// dashes or the upper-case id would leave them unrecognised, and update() would append a second
// block.
std::string MeetingCalendarNote::beginMarker(std::string_view word, const UUID& recording) {
    return "\u2014 " + std::string(word) + " [" + recording.uppercase() + "] \u2014";
}

std::string MeetingCalendarNote::endMarker(std::string_view word, const UUID& recording) {
    return "\u2014 End " + std::string(word) + " [" + recording.uppercase() + "] \u2014";
}

// The summary flag also brings in the actions; decisions and transcript are left out whatever the
// flags.
MeetingCalendarNote::Result MeetingCalendarNote::content(const MeetingExport& document, bool summary, bool link) {
    std::vector<std::string> sections = {"Orvan" + std::string(kDot) + document.title};
    if (summary) {
        if (!document.summary.empty()) sections.push_back(document.summary);
        if (!document.actions.empty()) {
            std::vector<std::string> lines;
            for (const MeetingExport::Action& action : document.actions) lines.push_back("\u2022 " + action.text());
            sections.push_back("Next steps\n" + joined(lines, "\n"));
        }
    }
    if (link && document.meetingURL) sections.push_back("Open in Orvan: " + *document.meetingURL);
    // The opening line is always there, so a single section means that nothing was chosen or that
    // the chosen parts are empty.
    if (sections.size() < 2) return Failure::emptySelection;
    std::string text = joined(sections, "\n\n");
    // Covers the title line too. Marker-like text inside a block would upset the counting in a
    // later update().
    if (hasMarkerText(text)) return Failure::unsafeContent;
    return text;
}

// Either finds exactly one well-formed block of this recording and replaces it, or finds none and
// appends one. Anything in between is refused, and the caller gets a failure instead of notes.
MeetingCalendarNote::Result MeetingCalendarNote::update(const std::optional<std::string>& existing,
                                                        const std::string& content, const UUID& recording) {
    if (blank(content)) return Failure::emptySelection;
    if (hasMarkerText(content)) return Failure::unsafeContent;
    const std::string block = beginMarker("Orvan", recording) + "\n" + content + "\n" + endMarker("Orvan", recording);
    const std::string notes = existing.value_or("");
    std::optional<std::string_view> found;
    for (std::string_view word : kProductWords) {
        // An end marker does not contain a begin marker, as an extra word follows its dash, so the
        // two counts are independent.
        const std::size_t begins = occurrences(notes, beginMarker(word, recording));
        const std::size_t ends = occurrences(notes, endMarker(word, recording));
        if (begins == 0 && ends == 0) continue;
        // A second block, a lone marker or a block under each word is refused, since it is unclear
        // which text to replace.
        if (found || begins != 1 || ends != 1) return Failure::ambiguousMarkers;
        found = word;
    }
    if (!found) return notes.empty() ? block : notes + "\n\n" + block;
    const std::string begin = beginMarker(*found, recording);
    const std::string end = endMarker(*found, recording);
    const std::size_t beginAt = notes.find(begin);
    const std::size_t endAt = notes.find(end);
    // With one marker of each kind the end may still come first, and the two pieces kept below
    // would then overlap.
    if (beginAt + begin.size() > endAt) return Failure::ambiguousMarkers;
    // Text before and after the block is kept byte for byte; everything between the markers goes,
    // including edits made there by hand.
    return notes.substr(0, beginAt) + block + notes.substr(endAt + end.size());
}

}  // namespace orvan
