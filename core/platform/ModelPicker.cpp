/*
 * Builds picker entries from the model library and answers the picker's questions about them:
 * which are new, offered or found by a search, which effort comes next and how the choice is
 * labelled. The age of a model is judged once, when entries builds the list, against the time
 * passed in; the later functions work on those finished entries and keep their order. Efforts are
 * matched in lower case against the lists that entries copies from efforts().
 */
#include "core/platform/ModelPicker.h"

#include <algorithm>

#include "base/Text.h"

namespace orvan::ModelPicker {
namespace {

// Compares exactly, case included, so a caller holding text in free case lowers it first, as label
// does.
bool listed(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string lower(std::string_view text) { return text::lowercased(text, ""); }

// Lower-cased, then without diacritics.
std::string searchFold(std::string_view text) { return text::foldDiacritics(lower(text)); }

// A word is stored only when it has characters, so leading, trailing and repeated white space add
// no empty words.
std::vector<std::string> splitAtWhitespace(std::string_view text) {
    std::vector<std::string> words;
    std::vector<char32_t> current;
    for (char32_t c : text::scalars(text)) {
        if (text::isWhitespace(c)) {
            if (!current.empty()) words.push_back(text::fromScalars(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // The last word has no white space after it to close it inside the loop.
    if (!current.empty()) words.push_back(text::fromScalars(current));
    return words;
}

// "yyyy-MM-dd" with exactly four, two and two digits and a real calendar day.
std::optional<TimePoint> parsePlainDate(std::string_view text) {
    // The length is tested first, which keeps the fixed positions read here and below within the
    // text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (!text::isASCIIDigit(text[i])) return std::nullopt;
    }
    // A text such as 2025-02-31 passes the shape checks above; this parse decides whether the day
    // exists.
    return tryParseRFC3339(std::string(text) + "T00:00:00Z");
}

}  // namespace

std::vector<Entry> entries(const std::vector<PlatformAccount::Model>& library, TimePoint now) {
    std::vector<Entry> result;
    for (const auto& model : library) {
        if (model.kind != "chat" || !model.callable) continue;
        Entry entry;
        entry.id = model.id;
        entry.name = model.displayName;
        if (listed(model.capabilities, "effort")) entry.efforts.assign(efforts().begin(), efforts().end());
        entry.shown = model.inPicker();
        entry.isNew = isNew(model.newSince, now);
        entry.readsImages = listed(model.capabilities, "vision");
        result.push_back(std::move(entry));
    }
    return result;
}

bool isNew(const std::optional<std::string>& newSince, TimePoint now) {
    if (!newSince) return false;
    auto since = tryParseRFC3339(*newSince);
    // The plain date is only a fallback, tried when the text is not a full timestamp.
    if (!since) since = parsePlainDate(*newSince);
    if (!since) return false;
    const auto age = now - *since;
    // A date still in the future gives a negative age and is not new. A model 13 days and 23 hours
    // old is new; at exactly 14 days it no longer is.
    return age >= TimePoint::duration::zero() && age < newFor;
}

std::vector<Entry> choices(const std::vector<Entry>& entries, bool pictures) {
    std::vector<Entry> result;
    for (const auto& entry : entries) {
        if (entry.shown && (!pictures || entry.readsImages)) result.push_back(entry);
    }
    return result;
}

SearchResult search(std::string_view query, const std::vector<Entry>& entries, bool pictures) {
    const std::vector<std::string> words = splitAtWhitespace(searchFold(query));
    SearchResult result;
    for (const auto& entry : entries) {
        if (pictures && !entry.readsImages) continue;
        // Words of the query hold no white space, so the space between name and id keeps a word
        // from matching across the two.
        const std::string haystack = searchFold(entry.name) + " " + lower(entry.id);
        // Words may match in any order and inside longer ones: "vis lar" finds "Large Vision".
        const bool matches = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
            return haystack.find(word) != std::string::npos;
        });
        if (!matches) continue;
        (entry.shown ? result.yours : result.others).push_back(entry);
    }
    return result;
}

std::optional<std::string> nextEffort(const std::optional<std::string>& current, const std::optional<Entry>& entry) {
    if (!entry || entry->efforts.empty()) return std::nullopt;
    const auto& offered = entry->efforts;
    if (current) {
        const auto it = std::find(offered.begin(), offered.end(), lower(*current));
        if (it != offered.end()) {
            // With low, medium and high, "Medium" is lowered and leads to high, while high reaches
            // the end and wraps to low.
            const auto next = std::next(it);
            return next == offered.end() ? offered.front() : *next;
        }
    }
    return offered.front();
}

std::string label(const std::optional<Entry>& model, const std::optional<std::string>& effort) {
    std::string result = model ? model->name : std::string("Automatic");
    if (!effort || effort->empty()) return result;
    const std::string lowered = lower(*effort);
    // An entry without efforts offers none, so its label stays the bare name even when an effort
    // is set.
    const bool offered = model ? listed(model->efforts, lowered)
                               : std::find(efforts().begin(), efforts().end(), lowered) != efforts().end();
    if (!offered) return result;
    // The first character upper-cased, the rest lower-cased.
    const auto characters = text::scalars(lowered);
    // Taking one character and leaving the rest needs a text that is not empty; lowered has just
    // matched an offered effort. "HIGH" becomes "high", then "H" and "igh", and ends the label as
    // " High".
    const std::string first = text::fromScalars(std::span<const char32_t>(characters.data(), 1));
    const std::string rest = text::fromScalars(std::span<const char32_t>(characters.data() + 1, characters.size() - 1));
    return result + " " + text::uppercased(first, "") + rest;
}

}  // namespace orvan::ModelPicker

// Covers the same six fields as the defaulted equality, so equal entries hash alike; a field added
// to one must not make equal entries differ here.
std::size_t std::hash<orvan::ModelPicker::Entry>::operator()(const orvan::ModelPicker::Entry& entry) const noexcept {
    std::size_t seed = 0;
    // The shifted seed feeds into each step, so the result depends on the order of the values as
    // well as on the values.
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
    const std::hash<std::string> text;
    mix(text(entry.id));
    mix(text(entry.name));
    for (const auto& effort : entry.efforts) mix(text(effort));
    mix(entry.efforts.size());
    // Each flag has its own bit, so no two combinations collide: shown and readsImages without
    // isNew give 1 + 4 = 5.
    mix((entry.shown ? 1u : 0u) | (entry.isNew ? 2u : 0u) | (entry.readsImages ? 4u : 0u));
    return seed;
}
