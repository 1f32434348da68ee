/*
 * Turns a message's sources into the rows of a sources card, and the citation markers in its
 * Markdown into links. Both functions are pure: they read the same source list and return new
 * values.
 */
#include "chat/answers/ThreadRow.h"

#include <unordered_map>

#include "base/Encoding.h"
#include "base/Text.h"
#include "base/URL.h"

namespace orvan {

namespace {

// A percent sign is left as it is, so an address that is already encoded is not encoded twice. The
// loop takes unsigned bytes: as signed chars, UTF-8 bytes from 0x80 up would be negative and count
// as control characters.
std::string linkTarget(const std::string& url) {
    std::string out = "<";
    for (unsigned char c : url) {
        if (c == ' ' || c == '<' || c == '>' || c == '\n' || c == '\r' || c == '\t' || c == '\\' || c < 0x20) {
            out += '%';
            appendHexByte(out, c, true);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + ">";
}

// The search resumes after the inserted text, so a replacement is never searched itself. `from`
// must not be empty, since an empty string is found at every position.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::vector<ThreadSource> threadSources(const std::vector<ChatSource>& sources) {
    std::vector<ThreadSource> out;
    out.reserve(sources.size());
    for (const auto& source : sources) {
        ThreadSource row{source.number, source.title, "", std::nullopt};
        if (const auto url = URL::parse(source.url)) {
            row.url = source.url;
            row.site = url->host();
            replaceAll(row.site, "www.", "");
        }
        // A source whose address does not parse is still listed, without site or link, so the rows
        // match the sources in number and order.
        out.push_back(std::move(row));
    }
    return out;
}

std::string linkCitations(const std::string& text, const std::vector<ChatSource>& sources) {
    if (sources.empty()) return text;
    // One pass over the text: a marker's number as written picks its link (the first source of a number wins), so
    // a long answer with hundreds of markers is copied once, and no inserted address is searched again.
    std::unordered_map<std::string, std::string> links;
    for (const auto& source : sources) links.try_emplace(std::to_string(source.number), linkTarget(source.url));
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t copied = 0;
    for (std::size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) {
        std::size_t end = at + 1;
        if (end < text.size() && text[end] == '-') ++end;
        while (end < text.size() && text::isASCIIDigit(text[end])) ++end;
        // For "[12]" at 0, `end` stops at 3 and the number is the two characters from 1. A
        // rejected bracket moves the search on by one character only, so the inner marker of
        // "[[2]]" is still found.
        if (end >= text.size() || text[end] != ']' || end == at + 1) continue;
        const auto link = links.find(text.substr(at + 1, end - at - 1));
        if (link == links.end()) continue;
        out.append(text, copied, at - copied);
        out.append("[").append(text, at, end - at + 1).append("](").append(link->second).append(")");
        copied = end + 1;
        at = end;
    }
    // A linked marker is at least three characters long, so `copied` is zero only if nothing was
    // linked.
    if (copied == 0) return text;
    out.append(text, copied, std::string::npos);
    return out;
}

}  // namespace orvan
