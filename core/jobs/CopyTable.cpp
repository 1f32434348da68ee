/*
 * Parses a JSON status-text document into string maps for one platform, then turns a key and its
 * parameters into the sentence to show. Both constructors run build(), the one place that fills
 * the maps; after that they are only read. words() picks the text for a key and hands it to
 * fill(), which finds the names with placeholders(), puts in the values and removes parts left
 * unfilled. shared() loads one process-wide table on first use, and an atomic flag lets
 * sharedIfLoaded() answer without starting that load.
 */
#include "core/jobs/CopyTable.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "base/Files.h"
#include "base/Json.h"
#include "base/Text.h"
#include "base/async/Offload.h"
#include "os/bundle/Bundle.h"

namespace orvan {

namespace {

// The status-text document is small; anything larger is not one.
constexpr std::size_t kMaxDocumentBytes = 16 * 1024 * 1024;

bool isObjectOfObjects(const nlohmann::json& value) {
    if (!value.is_object()) return false;
    for (const auto& [name, member] : value.items()) {
        (void)name;
        if (!member.is_object()) return false;
    }
    return true;
}

// One non-string member fails the whole object: {"a": "B", "b": 1} is refused, and build() then
// takes none of those overrides.
bool isObjectOfStrings(const nlohmann::json& value) {
    if (!value.is_object()) return false;
    for (const auto& [name, member] : value.items()) {
        (void)name;
        if (!member.is_string()) return false;
    }
    return true;
}

// One or more characters, each a letter, a numeric character or "_". A combining mark counts with the
// character it follows, so a letter written with a combining accent is still one letter.
bool isPlaceholderName(std::string_view candidate) {
    if (candidate.empty() || !text::isValidUTF8(candidate)) return false;
    // False only for the first character, since a refused one returns at once; a name that begins
    // with a combining mark is therefore refused.
    bool previousAccepted = false;
    for (char32_t c : text::scalars(candidate)) {
        text::GeneralCategory category = text::generalCategory(c);
        bool accepted = c == U'_' || category == text::GeneralCategory::letter ||
                        category == text::GeneralCategory::number ||
                        (category == text::GeneralCategory::mark && previousAccepted);
        if (!accepted) return false;
        previousAccepted = true;
    }
    return true;
}

void replaceAll(std::string& text, const std::string& pattern, const std::string& value) {
    std::size_t position = 0;
    while ((position = text.find(pattern, position)) != std::string::npos) {
        text.replace(position, pattern.size(), value);
        // Steps over the inserted value. With "{n}" as the value for "{n}", searching from the
        // same place would never end.
        position += value.size();
    }
}

// The separator of a text's parts: "Sending stopped · {reason}".
constexpr std::string_view kPartSeparator = " \u00b7 ";

// Takes out every part of `text` (from a separator up to the next one, or the end) that holds `pattern`, an
// unfilled placeholder: "Something went wrong · {reason}" without a reason reads "Something went wrong". A
// placeholder in the first part has no separator before it and stays as written.
void dropUnfilledParts(std::string& text, const std::string& pattern) {
    std::size_t from = 0;
    while ((from = text.find(pattern, from)) != std::string::npos) {
        const std::size_t start = text.rfind(kPartSeparator, from);
        if (start == std::string::npos) {
            from += pattern.size();
            continue;
        }
        std::size_t end = text.find(kPartSeparator, from + pattern.size());
        if (end == std::string::npos) end = text.size();
        text.erase(start, end - start);
        // The next separator, if any, now sits at start. Dropping {done} from "Sent · {done} of
        // {total} · {n} left" leaves "Sent · {n} left".
        from = start;
    }
}

}  // namespace

CopyTableError::CopyTableError() : Error("The data couldn't be read because it isn't in the correct format.") {}

// platform_ must be set before build() runs, because build() uses it to choose the device section.
CopyTable::CopyTable(const Bytes& data, std::string platform) : platform_(std::move(platform)) {
    build(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

CopyTable::CopyTable(std::string_view data, std::string platform) : platform_(std::move(platform)) { build(data); }

void CopyTable::build(std::string_view data) {
    nlohmann::json document = parseJson(data);
    // A bare value (string, number, true, false, null) at the top level is not accepted by the reader.
    if (!document.is_object() && !document.is_array()) {
        throw JsonError::malformed("JSON text did not start with an array or object");
    }
    // An array passes the check above and stops here, so "[]" gives CopyTableError while a bare
    // string gives JsonError.
    if (!document.is_object()) throw CopyTableError();
    auto keys = document.find("keys");
    if (keys == document.end() || !isObjectOfObjects(*keys)) throw CopyTableError();

    for (const auto& [key, entry] : keys->items()) {
        // Each field is taken on its own. With "en": 5 the key gets no entry in words_, so words()
        // answers with the key itself, yet its token is still kept.
        if (auto en = entry.find("en"); en != entry.end() && en->is_string()) {
            words_.emplace(key, en->get<std::string>());
        }
        if (auto token = entry.find("token"); token != entry.end() && token->is_string()) {
            tokens_.emplace(key, token->get<std::string>());
        }
        if (auto bare = entry.find("bare"); bare != entry.end() && bare->is_string()) {
            bare_.emplace(key, bare->get<std::string>());
        }
        if (auto one = entry.find("one"); one != entry.end() && one->is_string()) {
            auto count = entry.find("count");
            one_.emplace(key, Singular{one->get<std::string>(),
                                       count != entry.end() && count->is_string() ? count->get<std::string>() : "n"});
        }
    }

    auto devices = document.find("devices");
    // Devices are optional: without a usable section the key texts still serve. One member that is
    // not an object discards the whole section.
    if (devices == document.end() || !isObjectOfObjects(*devices)) return;

    if (auto mine = devices->find(platform_); mine != devices->end()) {
        for (const auto& [name, value] : mine->items()) {
            // Takes "label" too when it is a string, so {label} can be filled as a device value;
            // the "overrides" object is passed over here.
            if (value.is_string()) device_.emplace(name, value.get<std::string>());
        }
        if (auto overrides = mine->find("overrides"); overrides != mine->end() && isObjectOfStrings(*overrides)) {
            for (const auto& [key, text] : overrides->items()) overrides_.emplace(key, text.get<std::string>());
        }
    }
    for (const auto& [name, entry] : devices->items()) {
        if (auto label = entry.find("label"); label != entry.end() && label->is_string()) {
            labels_.emplace(name, label->get<std::string>());
        }
    }
}

namespace {
std::atomic<bool> sharedLoaded{false};
}

const CopyTable* CopyTable::sharedIfLoaded() {
    // shared() would start the load or wait for one in progress, so it is called only once the
    // flag is up. The acquire pairs with the release store in shared().
    return sharedLoaded.load(std::memory_order_acquire) ? shared() : nullptr;
}

Task<void> CopyTable::warmShared() {
    co_await offload([] { (void)shared(); });
}

const CopyTable* CopyTable::shared() {
    // The language runs this initialiser once, and threads that arrive meanwhile wait for it. A
    // null result is kept as well, so a failed load is not tried again.
    static const std::unique_ptr<const CopyTable> table = [] {
        std::unique_ptr<const CopyTable> loaded;
        try {
            // The resource "copy.json": at the top of the resources folder, or in its "copy" folder.
            const auto& resources = Bundle::main().resourcesPath();
            for (const auto& path : {resources / "copy.json", resources / "copy" / "copy.json"}) {
                if (auto parsed = load(path.string(), "macos")) {
                    loaded = std::make_unique<const CopyTable>(std::move(*parsed));
                    break;
                }
            }
        } catch (...) {
            // No bundle, no table: callers show keys.
        }
        return loaded;
    }();
    sharedLoaded.store(true, std::memory_order_release);
    return table.get();
}

std::optional<CopyTable> CopyTable::load(const std::string& path, std::string platform) {
    try {
        auto bytes = readFileIfExists(path, kMaxDocumentBytes);
        if (!bytes) return std::nullopt;
        return CopyTable(*bytes, std::move(platform));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::set<std::string> CopyTable::keys() const {
    std::set<std::string> result;
    for (const auto& [key, text] : words_) result.insert(key);
    return result;
}

bool CopyTable::contains(std::string_view key) const { return words_.find(std::string(key)) != words_.end(); }

std::optional<std::string> CopyTable::token(std::string_view key) const {
    if (auto it = tokens_.find(std::string(key)); it != tokens_.end()) return it->second;
    return std::nullopt;
}

std::optional<std::string> CopyTable::label(std::string_view platform) const {
    std::string name = platform == "extension" ? std::string("web") : std::string(platform);
    if (auto it = labels_.find(name); it != labels_.end()) return it->second;
    return std::nullopt;
}

std::string CopyTable::fill(const std::string& chosen, const std::map<std::string, CopyValue>& params,
                            bool& complete) const {
    std::string text = chosen;
    std::vector<std::string> unfilled;
    // Names come from the chosen text, so a value adds no names of its own, but a later name can
    // still fill it. In "{a} then {b}" with a = "{b}" and b = "B", the first pass gives "{b} then
    // {b}" and the second "B then B".
    for (const std::string& placeholder : placeholders(chosen)) {
        std::optional<std::string> value;
        if (auto param = params.find(placeholder); param != params.end()) {
            value = param->second.description();
        } else if (auto device = device_.find(placeholder); device != device_.end()) {
            value = device->second;
        }
        if (value) {
            replaceAll(text, "{" + placeholder + "}", *value);
        } else {
            unfilled.push_back(placeholder);
        }
    }
    complete = true;
    // Parts are dropped only after the known values are in. A pattern still found afterwards stood
    // in the first part, and words() uses that to decide whether to try the bare text.
    for (const std::string& placeholder : unfilled) {
        const std::string pattern = "{" + placeholder + "}";
        dropUnfilledParts(text, pattern);
        if (text.find(pattern) != std::string::npos) complete = false;
    }
    return text;
}

std::string CopyTable::words(std::string_view key, const std::map<std::string, CopyValue>& params) const {
    std::string name(key);
    bool complete = true;
    // An override wins outright and skips the singular and bare forms. Without one, a key that has
    // no entry in words_ comes back as it is, even if it has a "one" or "bare" text.
    if (auto it = overrides_.find(name); it != overrides_.end()) return fill(it->second, params, complete);
    auto en = words_.find(name);
    if (en == words_.end()) return name;
    const std::string* chosen = &en->second;
    if (auto one = one_.find(name); one != one_.end()) {
        auto count = params.find(one->second.count);
        if (count != params.end() && count->second.isNumber() && count->second.numberValue() == 1)
            chosen = &one->second.text;
    }
    std::string text = fill(*chosen, params, complete);
    if (complete) return text;
    // A value the first part needs is missing: the key's form without it, when the document has one.
    if (auto bare = bare_.find(name); bare != bare_.end()) return fill(bare->second, params, complete);
    return text;
}

std::vector<std::string> CopyTable::placeholders(std::string_view text) {
    std::vector<std::string> names;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t open = text.find('{', position);
        if (open == std::string_view::npos) break;
        // Pairs the "{" with the nearest "}" and resumes behind it. In "{{n}}" the candidate is
        // "{n", which is refused, and the inner braces are not looked at again.
        std::size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        std::string_view candidate = text.substr(open + 1, close - open - 1);
        if (isPlaceholderName(candidate)) names.emplace_back(candidate);
        position = close + 1;
    }
    return names;
}

}  // namespace orvan
