#include "chat/window/MarkdownPlainText.h"

#include <vector>

#include "base/Text.h"
#include "markdown/model/MarkdownTree.h"

namespace orvan {

namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// A thematic break: three or more of one of "-", "*", "_", with nothing else but spaces and tabs.
bool isThematicBreak(std::string_view core) {
    const char mark = core.front();
    int count = 0;
    for (char c : core) {
        if (c == mark) {
            ++count;
        } else if (!isSpaceOrTab(c)) {
            return false;
        }
    }
    return count >= 3;
}

bool isTagStart(std::string_view core) {
    if (core.size() < 2) return false;
    const char next = core[1];
    if (next == '!' || next == '?' || next == '/') return true;
    std::size_t end = 1;
    while (end < core.size() && (text::isASCIIAlphanumeric(core[end]) || core[end] == '-')) ++end;
    if (end == 1 || !text::isASCIIAlpha(next)) return false;
    return end == core.size() || core[end] == ' ' || core[end] == '\t' || core[end] == '>' || core[end] == '/';
}

// The line with what would open a block escaped, so that the parser reads it as inline text only: list
// bullets, thematic breaks, heading marks, quote marks, code fences, link definitions, HTML blocks and the
// "." or ")" after the digits of an ordered list item.
std::string inlineOnly(std::string_view core) {
    std::string out(core);
    const char first = core.front();
    const bool spaceAfter = core.size() == 1 || isSpaceOrTab(core[1]);
    bool escape = false;
    switch (first) {
        case '-':
        case '+':
        case '*': escape = spaceAfter || (first != '+' && isThematicBreak(core)); break;
        case '_': escape = isThematicBreak(core); break;
        case '>': escape = true; break;
        case '~': escape = core.starts_with("~~~"); break;
        case '#': {
            std::size_t hashes = 0;
            while (hashes < core.size() && core[hashes] == '#') ++hashes;
            escape = hashes <= 6 && (hashes == core.size() || isSpaceOrTab(core[hashes]));
            break;
        }
        case '[': escape = core.find("]:") != std::string_view::npos; break;
        case '<': escape = isTagStart(core); break;
        default: break;
    }
    if (escape) return "\\" + out;
    std::size_t digits = 0;
    while (digits < core.size() && digits < 10 && text::isASCIIDigit(core[digits])) ++digits;
    if (digits > 0 && digits < core.size() && (core[digits] == '.' || core[digits] == ')')) {
        out.insert(digits, "\\");
    }
    return out;
}

// The characters of one line read as inline Markdown; leading and trailing spaces stay as written.
std::string readInline(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && isSpaceOrTab(line[start])) ++start;
    std::size_t end = line.size();
    while (end > start && isSpaceOrTab(line[end - 1])) --end;
    const std::string_view core = line.substr(start, end - start);
    std::string out(line.substr(0, start));
    if (!core.empty()) {
        const auto tree = MarkdownParser::parse(inlineOnly(core));
        std::string text;
        for (const auto& run : tree->runs()) text += run.text;
        // A line the parser reads as nothing at all (an HTML comment, a bare tag) keeps its characters.
        out += text.empty() ? std::string(core) : text;
    }
    out += line.substr(end);
    return out;
}

}  // namespace

std::string markdownPlainText(std::string_view markdown) {
    const std::string input = text::sanitizeUTF8(markdown);
    std::vector<std::string_view> kept;
    std::string_view rest = input;
    for (;;) {
        const auto newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        const std::string_view trimmed = text::trimAscii(line, text::spacesAndTabs);
        if (trimmed.starts_with("```")) {
            // a code fence: the line goes
        } else {
            std::size_t hashes = 0;
            while (hashes < trimmed.size() && trimmed[hashes] == '#') ++hashes;
            if (hashes >= 1 && hashes <= 6 && hashes < trimmed.size() && trimmed[hashes] == ' ') {
                kept.push_back(trimmed.substr(hashes + 1));
            } else {
                kept.push_back(line);
            }
        }
        if (newline == std::string_view::npos) break;
        rest.remove_prefix(newline + 1);
    }
    std::string out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += '\n';
        out += readInline(kept[i]);
    }
    return out;
}

}  // namespace orvan
