/*
 * Builds the schema for an outline and checks a model's reply against the members it requires,
 * plus limits the schema leaves out. Checking goes from the outside in: white space and fence are
 * stripped, the text is parsed, then come the top-level members, the section count and each
 * section. The failed checks share one error code, so a caller can't tell which rule was broken.
 */
#include "worker/ai/walkthrough_outline.h"

#include <algorithm>

#include "base/Json.h"
#include "base/Text.h"
#include "worker/ai/provider_error.h"

namespace orvan::worker {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && text::isASCIISpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && text::isASCIISpace(text.back())) text.remove_suffix(1);
    return text;
}

[[noreturn]] void invalid() { throw ProviderError("INVALID_WALKTHROUGH_OUTLINE"); }

bool is_text(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string();
}

}  // namespace

nlohmann::json outline_schema() {
    const nlohmann::json text = {{"type", "string"}};
    const nlohmann::json section = {{"type", "object"},
                                    {"properties", {{"title", text}, {"objective", text}}},
                                    {"required", {"title", "objective"}},
                                    {"additionalProperties", false}};
    return {
        {"type", "object"},
        {"properties", {{"knowledge", text}, {"teacher", text}, {"sections", {{"type", "array"}, {"items", section}}}}},
        {"required", {"knowledge", "teacher", "sections"}},
        {"additionalProperties", false}};
}

nlohmann::json validate_outline(std::string_view raw, std::optional<int> section_count) {
    std::string_view text = trim(raw);
    if (text.starts_with("```")) {
        const auto first_break = text.find('\n');
        if (first_break == std::string_view::npos) invalid();
        text.remove_prefix(first_break + 1);
        const auto last_break = text.rfind('\n');
        // Drops the last line as the closing fence. A block with only one line break leaves an
        // empty body, which then fails to parse.
        text = last_break == std::string_view::npos ? std::string_view{} : text.substr(0, last_break);
    }
    auto parsed = tryParseJson(text);
    if (!parsed || !parsed->is_object()) invalid();
    const nlohmann::json& outline = *parsed;
    const auto sections = outline.find("sections");
    if (sections == outline.end() || !sections->is_array()) invalid();
    if (!is_text(outline, "knowledge") || !is_text(outline, "teacher")) invalid();
    const std::size_t count = sections->size();
    if (count < 3 || count > 50) invalid();
    // The 3 to 50 range also binds a requested count, so asking for 2 can't succeed.
    if (section_count && count != static_cast<std::size_t>(*section_count)) invalid();
    for (const auto& section : *sections) {
        // Must come before the lookups below: operator[] on a const object needs the key to exist,
        // and get_ref throws on a value that isn't a string.
        if (!section.is_object() || !is_text(section, "title") || !is_text(section, "objective")) invalid();
        const std::size_t title_length = text::scalarCount(section["title"].get_ref<const std::string&>());
        if (title_length < 1 || title_length > 160) invalid();
        if (trim(section["objective"].get_ref<const std::string&>()).empty()) invalid();
    }
    return outline;
}

}  // namespace orvan::worker
