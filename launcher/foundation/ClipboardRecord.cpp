/*
 * Gives a clipboard record its title, its search match, its id check and its JSON form. The keys
 * written and read here must stay in step, and the archive's own index encoding has to match
 * to_json byte for byte. Reading fills a separate record and hands it over at the end, so a bad
 * object leaves the caller's record unchanged.
 */
#include "launcher/foundation/ClipboardRecord.h"

#include <vector>

#include <unicode/locid.h>

#include "base/Collation.h"
#include "base/Json.h"
#include "base/Text.h"

namespace orvan {

namespace {

constexpr std::size_t kTitleCharacters = 180;

std::string userLocale() { return icu::Locale::getDefault().getName(); }

// Case-insensitive containment that keeps accents apart, under the locale's collation.
bool containsIgnoringCase(std::string_view haystack, std::string_view needle, std::string_view locale) {
    return text::Collator::shared(locale, {.strength = text::CollationStrength::secondary, .numeric = false})
        ->contains(haystack, needle);
}

}  // namespace

std::string_view toString(ClipboardRecord::Kind kind) noexcept {
    switch (kind) {
        case ClipboardRecord::Kind::text: return "text";
        case ClipboardRecord::Kind::image: return "image";
    }
    // Reached only by a value outside the enum.
    return "text";
}

// Matches exactly, so "Image" gives nothing, and from_json turns that into an error.
std::optional<ClipboardRecord::Kind> parseClipboardRecordKind(std::string_view text) noexcept {
    if (text == "text") return ClipboardRecord::Kind::text;
    if (text == "image") return ClipboardRecord::Kind::image;
    return std::nullopt;
}

std::string ClipboardRecord::title() const {
    if (text) {
        // Cut before white space is collapsed, so leading blanks use up part of the 180
        // characters.
        const std::string head = text::graphemePrefix(*text, kTitleCharacters);
        std::string out;
        std::vector<char32_t> piece;
        auto flush = [&] {
            if (piece.empty()) return;
            if (!out.empty()) out += ' ';
            out += text::fromScalars(piece);
            piece.clear();
        };
        for (char32_t c : text::scalars(head)) {
            // A run of white space flushes once and then finds nothing to add, so "  a \n b"
            // becomes "a b".
            if (text::isWhitespace(c)) flush();
            else piece.push_back(c);
        }
        // The last word has no white space after it and would be lost without this.
        flush();
        return out;
    }
    if (width && height) {
        return "Image (" + std::to_string(*width) + "\u00D7" + std::to_string(*height) + ")";
    }
    return "Image";
}

bool ClipboardRecord::matches(std::string_view query) const { return matches(query, userLocale()); }

bool ClipboardRecord::matches(std::string_view query, std::string_view locale) const {
    if (query.empty()) return true;
    return matchesBy([&](std::string_view field, SearchedField) { return containsIgnoringCase(field, query, locale); });
}

// With 64 characters from 0-9 and a-f there can be no dot or slash, so "<id>.png" names a file
// directly in the archive's folder.
bool ClipboardRecord::hasSafeID() const noexcept {
    if (id.size() != 64) return false;
    for (char c : id) {
        // Hex digits in their lower-case form only.
        if (!text::isASCIIHexDigit(c) || text::asciiLowercase(c) != c) return false;
    }
    return true;
}

void to_json(nlohmann::json& j, const ClipboardRecord& record) {
    // nlohmann::json sorts its keys, so the order of these assignments does not show in the
    // output.
    j = nlohmann::json::object();
    j["id"] = record.id;
    j["kind"] = std::string(toString(record.kind));
    jsonPutOptional(j, "text", record.text);
    j["byteCount"] = record.byteCount;
    jsonPutOptional(j, "width", record.width);
    jsonPutOptional(j, "height", record.height);
    j["source"] = record.source;
    j["copiedAt"] = toReferenceSeconds(record.copiedAt);
}

void from_json(const nlohmann::json& j, ClipboardRecord& record) {
    ClipboardRecord out;
    out.id = jsonRequire<std::string>(j, "id");
    const auto kind = jsonRequire<std::string>(j, "kind");
    const auto parsed = parseClipboardRecordKind(kind);
    if (!parsed) throw JsonError::invalidValue("kind", "unknown clipboard item kind");
    out.kind = *parsed;
    out.text = jsonOptional<std::string>(j, "text");
    out.byteCount = jsonRequire<std::int64_t>(j, "byteCount");
    out.width = jsonOptional<std::int64_t>(j, "width");
    out.height = jsonOptional<std::int64_t>(j, "height");
    out.source = jsonRequire<std::string>(j, "source");
    out.copiedAt = fromReferenceSeconds(jsonRequire<double>(j, "copiedAt"));
    record = std::move(out);
}

}  // namespace orvan
