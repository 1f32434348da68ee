#include "core/platform/ChatDocuments.h"

#include "base/Encoding.h"

#include <limits>
#include <utility>

#include "base/Text.h"

namespace orvan {

namespace {

constexpr std::string_view kHeaderStart = "<orvan-documents version=\"1\"";
constexpr std::string_view kDocumentStart = "<document ";
constexpr std::string_view kDocumentEnd = "\n</document>\n";
constexpr std::string_view kFooter = "</orvan-documents>\n\n";

void appendEscaped(std::string& out, std::string_view value) {
    for (const char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

std::size_t escapedSize(std::string_view value) {
    std::size_t size = value.size();
    for (const char c : value) {
        if (c == '&') size += 4;
        else if (c == '<' || c == '>') size += 3;
        else if (c == '"') size += 5;
    }
    return size;
}

// Replaces every occurrence of `from`, left to right and without overlaps.
void replaceAll(std::string& value, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t found = value.find(from); found != std::string::npos; found = value.find(from, start)) {
        out.append(value, start, found - start);
        out += to;
        start = found + from.size();
    }
    if (start == 0) return;
    out.append(value, start, std::string::npos);
    value = std::move(out);
}

// The reverse of appendEscaped, as whole-value replacements in the reverse order ("&amp;" last), so that a
// value holding entity-like text ("&quot;") reads back as written.
std::string unescape(std::string_view value) {
    std::string out(value);
    if (out.find('&') == std::string::npos) return out;
    replaceAll(out, "&quot;", "\"");
    replaceAll(out, "&gt;", ">");
    replaceAll(out, "&lt;", "<");
    replaceAll(out, "&amp;", "&");
    return out;
}

// The value of the attribute `name` in one tag: the first ` name="` that stands outside any attribute value,
// up to the next double quote, unescaped. Values never hold a double quote, so tracking quotes keeps a value
// that itself reads like an attribute (a name such as `x pages=`) from being taken for one.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    bool inValue = false;
    for (std::size_t i = 0; i < tag.size(); ++i) {
        const char c = tag[i];
        if (c == '"') {
            inValue = !inValue;
            continue;
        }
        if (inValue || c != ' ') continue;
        std::string_view rest = tag.substr(i + 1);
        if (!rest.starts_with(name) || !rest.substr(name.size()).starts_with("=\"")) continue;
        const std::size_t start = i + 1 + name.size() + 2;
        const std::size_t end = tag.find('"', start);
        if (end == std::string_view::npos) return std::nullopt;
        return unescape(tag.substr(start, end - start));
    }
    return std::nullopt;
}

// A cursor over valid UTF-8; every step either succeeds and advances or fails and leaves the reading dead.
class BlockReader {
public:
    explicit BlockReader(std::string_view prompt) : text_(prompt) {}

    // The run from the position up to and including the next ">".
    std::optional<std::string_view> tag() {
        const std::size_t end = text_.find('>', position_);
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view run = text_.substr(position_, end + 1 - position_);
        position_ = end + 1;
        return run;
    }

    bool consume(std::string_view literal) {
        if (!text_.substr(position_).starts_with(literal)) return false;
        position_ += literal.size();
        return true;
    }

    // The next `count` scalars, when that many are left. Walks the bytes once and stops at the end, so any
    // count, however large, fails cleanly.
    std::optional<std::string_view> scalars(std::uint64_t count) {
        std::size_t i = position_;
        const std::size_t size = text_.size();
        for (std::uint64_t taken = 0; taken < count; ++taken) {
            if (i >= size) return std::nullopt;
            ++i;
            while (i < size && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) ++i;
        }
        std::string_view run = text_.substr(position_, i - position_);
        position_ = i;
        return run;
    }

    std::string_view rest() const { return text_.substr(position_); }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

std::optional<ChatDocuments::Decoded> readBlock(std::string_view prompt) {
    if (!prompt.starts_with(kHeaderStart)) return std::nullopt;
    BlockReader reader(prompt);
    const auto header = reader.tag();
    if (!header || !reader.consume("\n")) return std::nullopt;
    const auto countText = attribute(*header, "count");
    if (!countText) return std::nullopt;
    const auto count = parseDecimalInteger(*countText);
    if (!count || *count < 1) return std::nullopt;

    ChatDocuments::Decoded decoded;
    decoded.plain = false;
    for (std::int64_t k = 1; k <= *count; ++k) {
        const auto tag = reader.tag();
        if (!tag || !tag->starts_with(kDocumentStart) || !reader.consume("\n")) return std::nullopt;
        const auto index = attribute(*tag, "index");
        if (!index || *index != std::to_string(k)) return std::nullopt;
        auto name = attribute(*tag, "name");
        auto mediaType = attribute(*tag, "media-type");
        auto pages = attribute(*tag, "pages");
        const auto bytesText = attribute(*tag, "bytes");
        const auto charsText = attribute(*tag, "chars");
        const auto truncated = attribute(*tag, "truncated");
        if (!name || !mediaType || !pages || !bytesText || !charsText || !truncated) return std::nullopt;
        const auto bytes = parseDecimalInteger(*bytesText);
        const auto chars = parseDecimalInteger(*charsText);
        if (!bytes || !chars || *chars < 0) return std::nullopt;
        if (*truncated != "true" && *truncated != "false") return std::nullopt;
        const auto text = reader.scalars(static_cast<std::uint64_t>(*chars));
        if (!text || !reader.consume(kDocumentEnd)) return std::nullopt;
        decoded.documents.push_back(ChatDocument{std::move(*name), std::move(*mediaType), *bytes, std::string(*text),
                                                 *truncated == "true", std::move(*pages)});
    }
    if (!reader.consume(kFooter)) return std::nullopt;
    decoded.words = std::string(reader.rest());
    return decoded;
}

}  // namespace

std::size_t ChatDocument::chars() const { return text::scalarCount(text); }

std::string ChatDocuments::encode(const std::vector<ChatDocument>& documents, std::string_view words) {
    if (documents.empty()) return std::string(words);

    std::size_t size = 64 + kFooter.size() + words.size();
    for (const auto& document : documents) {
        size += 160 + escapedSize(document.name) + escapedSize(document.mediaType) + escapedSize(document.pages) +
                document.text.size();
    }
    std::string out;
    out.reserve(size);
    out += "<orvan-documents version=\"1\" count=\"";
    out += std::to_string(documents.size());
    out += "\">\n";
    std::size_t index = 0;
    for (const auto& document : documents) {
        out += "<document index=\"";
        out += std::to_string(++index);
        out += "\" name=\"";
        appendEscaped(out, document.name);
        out += "\" media-type=\"";
        appendEscaped(out, document.mediaType);
        out += "\" bytes=\"";
        out += std::to_string(document.bytes);
        out += "\" chars=\"";
        out += std::to_string(document.chars());
        out += "\" truncated=\"";
        out += document.truncated ? "true" : "false";
        out += "\" pages=\"";
        appendEscaped(out, document.pages);
        out += "\">\n";
        out += document.text;
        out += kDocumentEnd;
    }
    out += kFooter;
    out += words;
    return out;
}

ChatDocuments::Decoded ChatDocuments::decode(std::string_view prompt) {
    std::string repaired;
    if (!text::isValidUTF8(prompt)) {
        repaired = text::sanitizeUTF8(prompt);
        prompt = repaired;
    }
    if (auto decoded = readBlock(prompt)) return std::move(*decoded);
    return Decoded{std::string(prompt), {}, true};
}

std::optional<ChatDocuments::Refusal> ChatDocuments::check(const std::vector<ChatDocument>& documents,
                                                           std::string_view words, std::int64_t sessionFiles,
                                                           std::int64_t images, bool regenerate) {
    if (regenerate) return std::nullopt;

    // Only a message that adds documents can take the chat over its limit; a chat that already holds its
    // documents may still be written to.
    const auto count = static_cast<std::int64_t>(documents.size());
    if (count > 0 && sessionFiles > filesPerChat - count) {
        const std::int64_t room = filesPerChat - sessionFiles;
        const std::size_t position = room > 0 && room < count ? static_cast<std::size_t>(room) : 0;
        return Refusal::files(documents[position].name);
    }

    if (images > imagesPerMessage) return Refusal::images(images - imagesPerMessage);

    const std::string prompt = encode(documents, words);
    if (static_cast<std::int64_t>(text::scalarCount(prompt)) > turnBudget) {
        std::vector<std::string> names;
        names.reserve(documents.size());
        for (const auto& document : documents) names.push_back(document.name);
        return Refusal::tooMuch(std::move(names));
    }
    return std::nullopt;
}

}  // namespace orvan
