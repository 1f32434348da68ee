/*
 * Builds the text, HTML and mailto forms of a meeting email and gathers the transcript an export
 * needs. The three forms share one copy of the document without its title and metadata, and the
 * link carries the plain text form as its body. The transcript is fetched page by page under the
 * first page's watermark, and loading stops with an error if the pages disagree or grow past the
 * limits.
 */
#include "recordings/meeting/MeetingEmailDraft.h"

#include <regex>
#include <unordered_set>

#include "base/Text.h"
#include "base/URL.h"
#include "base/async/Cancellation.h"

namespace orvan {

std::vector<std::string> MeetingEmailDraft::addresses(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(",;", start);
        std::string piece =
            text::trimWhitespace(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (!piece.empty()) out.push_back(std::move(piece));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

bool MeetingEmailDraft::validAddress(std::string_view text) {
    // \s in the platform's pattern is any Unicode white space: ASCII spaces are checked by the pattern, others here.
    static const std::regex pattern("^[^\\s<>@,;]+@[^\\s<>@,;]+\\.[^\\s<>@,;]+$");
    for (char32_t c : text::scalars(text))
        if (c > 0x7F && text::isWhitespace(c)) return false;
    return std::regex_match(text.begin(), text.end(), pattern);
}

MeetingExport MeetingEmailDraft::bodyDocument() const {
    // Works on a copy, so clearing the title and metadata leaves the draft's own document as it
    // was.
    MeetingExport body = document;
    body.title.clear();
    body.metadata.clear();
    return body;
}

std::string MeetingEmailDraft::plainText() const {
    return introduction + "\n\n" + bodyDocument().plainText(selection) + "\n\nSent from Orvan";
}

std::string MeetingEmailDraft::html() const {
    std::string intro;
    for (char c : introduction) {
        switch (c) {
            case '&': intro += "&amp;"; break;
            case '<': intro += "&lt;"; break;
            case '>': intro += "&gt;"; break;
            case '\n': intro += "<br>"; break;
            default: intro += c; break;
        }
    }
    std::string page = bodyDocument().html(selection);
    // The tag is matched exactly; a page without it comes back without the introduction. The
    // closing tag is sought from the end, so an earlier occurrence is not taken for it.
    if (auto at = page.find("<body>"); at != std::string::npos)
        page.replace(at, 6, "<body><p dir=\"auto\">" + intro + "</p>");
    if (auto at = page.rfind("</body>"); at != std::string::npos) page.replace(at, 7, "<p>Sent from Orvan</p></body>");
    return page;
}

std::optional<std::string> MeetingEmailDraft::mailtoURL() const {
    std::string path;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        if (!validAddress(recipients[i])) return std::nullopt;
        if (i > 0) path += ',';
        path += recipients[i];
    }
    std::string oneLine = subject;
    for (char& c : oneLine)
        if (c == '\r' || c == '\n') c = ' ';
    // Addresses that pass the check hold nothing a mailto path must encode but "%"; the query's values are
    // encoded for a query component, which writes "+" as "%2B" (a "+" reads as a space to some mail programs).
    std::string link = "mailto:";
    for (char c : path) link += c == '%' ? std::string("%25") : std::string(1, c);
    link += "?subject=" + percentEncodeQueryComponent(oneLine) + "&body=" + percentEncodeQueryComponent(plainText());
    // The limit applies to the encoded link, where one character of the text may take three bytes
    // or more.
    if (link.size() > maxLinkBytes) return std::nullopt;
    return link;
}

MeetingExportError::MeetingExportError(Kind kind) : Error(std::string(description(kind))), kind_(kind) {}

std::string_view MeetingExportError::description(Kind kind) {
    switch (kind) {
        case Kind::notReady: return "Sharing is available when the transcript is ready.";
        case Kind::changed: return "The meeting changed while preparing the export. Try again.";
        case Kind::tooLarge: return "This meeting is too large to export on this device.";
        case Kind::empty: return "Choose at least one section with content.";
    }
    return "";
}

// id and fetch are taken by value so that they live in the coroutine across its suspensions.
Task<MeetingExportTranscript> MeetingExportTranscript::load(UUID id, Fetch fetch) {
    using E = MeetingExportError;
    MeetingExportTranscript out;
    bool haveFirst = false;
    std::optional<std::int64_t> watermark;
    std::unordered_set<UUID> seen;
    std::int64_t bytes = 0;
    std::int64_t pages = 0;
    std::int64_t offset = 0;
    for (;;) {
        co_await checkCancelled();
        ServerTranscriptPage page = co_await fetch(id, offset, watermark);
        if (page.id != id || (watermark && page.watermark != *watermark)) throw E(E::Kind::changed);
        if (page.phase != "complete") throw E(E::Kind::notReady);
        if (!haveFirst) {
            haveFirst = true;
            watermark = page.watermark;
            out.first = page;
        }
        for (const ServerSegment& segment : page.segments) {
            // An id seen before, on this page or an earlier one, is taken as a sign that the
            // transcript shifted between fetches.
            if (!seen.insert(segment.id).second) throw E(E::Kind::changed);
            bytes += static_cast<std::int64_t>(segment.text.size());
            if (segment.translations)
                for (const ServerTranslation& translation : *segment.translations)
                    bytes += static_cast<std::int64_t>(translation.text.size());
            if (bytes > maxTextBytes) throw E(E::Kind::tooLarge);
        }
        out.segments.insert(out.segments.end(), page.segments.begin(), page.segments.end());
        const std::optional<std::int64_t> next = page.nextOffset;
        if (!next) co_return out;
        // The offset must grow, or the loop could ask for the same pages again.
        if (*next <= offset) throw E(E::Kind::changed);
        // Checked when another page is due: with maxPages at 3, a third page that ends the
        // transcript is returned, while one that names a next offset is refused.
        if (pages == maxPages - 1) throw E(E::Kind::tooLarge);
        ++pages;
        offset = *next;
    }
}

}  // namespace orvan
