/*
 * Turns the settings, the model library and the speed table into the texts, menus and rows the
 * pane shows, keeping no state between calls. What depends on a purpose's setting looks it up
 * through entry(), which treats absent settings and an absent purpose alike. A card's rows come in
 * two steps: chatList or imageList filters the library and fixes the order, then chatLines or
 * imageLines turns that list into rows without reordering it. speed() feeds both the speed sort
 * and the detail line, so a model sorts by the number it shows.
 */
#include "chat/answers/ModelsPaneRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/Text.h"
#include "core/platform/ModelPicker.h"

namespace orvan {

namespace {

// The pointer leads into `settings`, so it must not outlive the argument. Null means either no
// settings yet or no entry for the purpose.
const OrvanBackend::Settings::ModelChoice* entry(const ModelsPaneRules::Settings& settings,
                                                 const std::string& purpose) {
    if (!settings) return nullptr;
    const auto found = settings->models.find(purpose);
    return found == settings->models.end() ? nullptr : &found->second;
}

// The text with its first character upper-cased and the rest unchanged.
std::string capitalizedFirst(const std::string& text) {
    if (text.empty()) return text;
    std::int32_t index = 0;
    UChar32 first = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), index, static_cast<std::int32_t>(text.size()), first);
    // U8_NEXT gives a negative value for malformed UTF-8; such text comes back untouched.
    if (first < 0) return text;
    const UChar32 upper = u_toupper(first);
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    UBool failed = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, U8_MAX_LENGTH, upper, failed);
    if (failed) return text;
    // `index` now stands just past the first character, however many bytes it took: for "école"
    // two bytes are dropped and the two of "É" put in their place.
    return std::string(buffer, static_cast<std::size_t>(length)) + text.substr(static_cast<std::size_t>(index));
}

}  // namespace

std::string_view ModelsPaneRules::rawValue(Order order) {
    switch (order) {
        case Order::name: return "Name";
        case Order::newest: return "Newest";
        case Order::speed: return "Speed";
    }
    // Reached only by a value outside the enumerators, since the switch returns for each of them.
    return "Name";
}

std::optional<ModelsPaneRules::Order> ModelsPaneRules::order(std::string_view raw) {
    for (Order order : {Order::name, Order::newest, Order::speed}) {
        if (rawValue(order) == raw) return order;
    }
    return std::nullopt;
}

const std::vector<ModelsPaneRules::Purpose>& ModelsPaneRules::purposes() {
    // The keys are the ones looked up in the settings' models map, and automaticTag repeats them
    // with its own labels, so a new purpose needs both tables. The last field is compared with a
    // model's kind in purposeChoices.
    static const std::vector<Purpose> table{{"chat", "Chat and canvas", "chat"},
                                            {"quick_actions", "Quick actions and the launcher", "chat"},
                                            {"images", "Images", "image"}};
    return table;
}

std::string ModelsPaneRules::automaticSubtitle(const Settings& settings) {
    const auto* chat = entry(settings, "chat");
    const std::string name = chat && chat->displayName ? *chat->displayName : "the model";
    return "Orvan picks a model for each purpose from the visible ones below. The result always names the model: "
           "\u201cAutomatic \u2192 " +
           name + "\u201d.";
}

// The name is tried in steps: the entry's own display name, then the library's name for the chosen
// id, then the bare id, so a choice that has left the library still shows something. A display
// name wins even when nothing was chosen.
std::string ModelsPaneRules::selectLabel(const Settings& settings, const Models& models, const std::string& purpose) {
    const auto* choice = entry(settings, purpose);
    if (!choice) return "Automatic";
    if (choice->displayName) return *choice->displayName;
    if (choice->choice) {
        for (const auto& model : models) {
            if (model.id == *choice->choice) return model.displayName;
        }
        return *choice->choice;
    }
    return "Automatic";
}

std::optional<std::string> ModelsPaneRules::choiceNote(const Settings& settings, const std::string& purpose) {
    const auto* choice = entry(settings, purpose);
    if (!choice || !choice->reason) return std::nullopt;
    if (*choice->reason == "unavailable") return "Not available now \u00b7 choose another model, or Automatic";
    if (*choice->reason == "none_usable") return "No visible model fits \u00b7 show one below";
    // Any other reason gives no note.
    return std::nullopt;
}

bool ModelsPaneRules::unavailable(const Settings& settings, const std::string& purpose) {
    const auto* choice = entry(settings, purpose);
    // An empty `reason` compares unequal to the text, so it needs no check of its own.
    return choice && choice->reason == "unavailable";
}

std::vector<std::optional<ModelsPaneRules::Choice>> ModelsPaneRules::purposeChoices(const Settings& settings,
                                                                                    const Models& models,
                                                                                    const Purpose& purpose) {
    const auto* current = entry(settings, purpose.key);
    // No choice means Automatic: its entry is checked exactly when `chosen` is empty.
    const std::optional<std::string> chosen = current ? current->choice : std::nullopt;
    std::vector<std::optional<Choice>> out;
    out.push_back(Choice{"Automatic", !chosen, std::nullopt});
    out.push_back(std::nullopt);
    for (const auto& model : models) {
        // A chosen model that this filter drops, or that the library lacks, leaves the whole menu
        // without a check mark, Automatic included.
        if (model.kind != purpose.kind || !model.callable || model.hidden) continue;
        out.push_back(Choice{model.displayName, chosen == model.id, model.id});
    }
    return out;
}

// Of the model's usable measurements, the preferred test without reasoning comes first, then the
// preferred test with reasoning, then whichever usable one stands first in the table. With "text"
// rows of 10 (reasoning) and 41.5 (no reasoning), a chat model gets 41.5 and so 42.
std::optional<std::int64_t> ModelsPaneRules::speed(const PlatformAccount::Model& model, const Speeds& speeds) {
    if (!speeds) return std::nullopt;
    std::vector<const PlatformModelSpeed::Item*> candidates;
    for (const auto& item : speeds->items) {
        if (item.model == model.id && item.status == "measured" && item.tokens_per_second) candidates.push_back(&item);
    }
    if (candidates.empty()) return std::nullopt;
    const std::string preferred = model.kind == "image" ? "image_reading" : "text";
    const PlatformModelSpeed::Item* picked = nullptr;
    for (const auto* item : candidates) {
        if (item->test == preferred && !item->reasoning) {
            picked = item;
            break;
        }
    }
    if (!picked) {
        for (const auto* item : candidates) {
            if (item->test == preferred) {
                picked = item;
                break;
            }
        }
    }
    if (!picked) picked = candidates.front();
    const double rounded = std::round(*picked->tokens_per_second);  // halves away from zero
    // A measurement that does not fit a whole number of tokens shows no speed.
    if (!std::isfinite(rounded) || rounded >= 9.2e18 || rounded <= -9.2e18) return std::nullopt;
    // The check above keeps this cast defined: 9.2e18 lies just under the int64_t limit of about
    // 9.22e18, and NaN and infinities have already returned.
    return static_cast<std::int64_t>(rounded);
}

ModelsPaneRules::Models ModelsPaneRules::chatList(const Models& models, const std::string& query, Order order,
                                                  const Speeds& speeds, const std::string& locale) {
    Models list;
    for (const auto& model : models) {
        if (model.kind == "chat" && model.callable) list.push_back(model);
    }
    // A query of nothing but spaces and tabs filters nothing.
    const auto first = query.find_first_not_of(" \t");
    const bool searching = first != std::string::npos;
    if (searching) {
        Models kept;
        for (const auto& model : list) {
            // Each model is searched on its own and only asked whether it matched, so the kept
            // models stay in library order for the sort below.
            const ModelPicker::Entry entry{model.id, model.displayName, {}, true, false, false};
            if (!ModelPicker::search(query, {entry}, false).yours.empty()) kept.push_back(model);
        }
        list = std::move(kept);
    }
    switch (order) {
        case Order::name:
            // All three sorts are stable, so models that compare equal keep their library order.
            std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
                return text::localizedStandardCompare(a.displayName, b.displayName, locale) < 0;
            });
            break;
        case Order::newest:
            std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
                // Dates are compared as text, which orders year-first dates such as "2025-03-01"
                // and "2025-01-02" correctly. A model without a date counts as "" and goes last.
                return a.newSince.value_or("") > b.newSince.value_or("");
            });
            break;
        case Order::speed:
            std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
                // A model without a speed counts as -1, which puts it after one measured at 0.
                return speed(a, speeds).value_or(-1) > speed(b, speeds).value_or(-1);
            });
            break;
    }
    return list;
}

ModelsPaneRules::Models ModelsPaneRules::imageList(const Models& models) {
    Models list;
    for (const auto& model : models) {
        if (model.kind == "image" && model.callable) list.push_back(model);
    }
    return list;
}

std::string ModelsPaneRules::providerName(const std::string& family) {
    // Only these exact lower-case spellings are mapped. "OpenAI" falls through to
    // capitalizedFirst, which leaves it as it is.
    if (family == "openai") return "OpenAI";
    if (family == "anthropic") return "Anthropic";
    if (family == "gemini") return "Google";
    if (family == "soniox") return "Soniox";
    return capitalizedFirst(family);
}

std::vector<ModelsPaneRules::Line> ModelsPaneRules::chatLines(const Settings& settings, const Models& list,
                                                              const Speeds& speeds, TimePoint now) {
    std::vector<Line> lines;
    lines.reserve(list.size());
    for (const PlatformAccount::Model& model : list)
        lines.push_back({.model = model,
                         .detail = detailLine(model, speeds),
                         .isNew = ModelPicker::isNew(model.newSince, now),
                         .automatic = automaticTag(settings, model.id),
                         .on = chatSwitchOn(model)});
    return lines;
}

std::vector<ModelsPaneRules::Line> ModelsPaneRules::imageLines(const Settings& settings, const Models& list,
                                                               const Speeds& speeds) {
    std::vector<Line> lines;
    lines.reserve(list.size());
    for (const PlatformAccount::Model& model : list)
        lines.push_back({.model = model,
                         .detail = detailLine(model, speeds),
                         .automatic = automaticTag(settings, model.id),
                         .on = imageSwitchOn(model)});
    return lines;
}

std::string ModelsPaneRules::detailLine(const PlatformAccount::Model& model, const Speeds& speeds) {
    std::string line;
    if (model.family) line = providerName(*model.family);
    // Either half may be missing, so the dot goes in only between two present ones: "OpenAI · 87
    // tok/s", "87 tok/s", "OpenAI", or an empty line.
    if (auto tokens = speed(model, speeds)) {
        if (!line.empty()) line += " \u00b7 ";
        line += std::to_string(*tokens) + " tok/s";
    }
    return line;
}

std::optional<std::string> ModelsPaneRules::automaticTag(const Settings& settings, const std::string& model) {
    static const std::vector<std::pair<std::string, std::string>> labels{
        {"chat", "chat"}, {"quick_actions", "quick"}, {"images", "images"}};
    std::string joined;
    for (const auto& [key, label] : labels) {
        const auto* choice = entry(settings, key);
        // A purpose counts only while it is left on Automatic and resolves to this model. If chat
        // and quick_actions both resolve to "m" but images has an explicit choice, "m" reads
        // "Automatic · chat, quick".
        if (choice && !choice->choice && choice->resolved == model) {
            if (!joined.empty()) joined += ", ";
            joined += label;
        }
    }
    if (joined.empty()) return std::nullopt;
    return "Automatic \u00b7 " + joined;
}

bool ModelsPaneRules::chatSwitchOn(const PlatformAccount::Model& model) {
    // Being callable comes first: a model that is not stays off even with `shown` true. After that
    // an explicit `shown` overrides `hidden`.
    if (!model.callable) return false;
    return model.shown ? *model.shown : !model.hidden;
}

std::string ModelsPaneRules::emptyTitle(bool loading, const std::string& query) {
    // Loading wins over the query, so a search typed early does not report that nothing matches.
    if (loading) return "Reading the library\u2026";
    if (!query.empty()) return "No chat model matches";
    return "No models to show";
}

std::string ModelsPaneRules::speedNote(bool hasSpeeds) {
    return hasSpeeds ? "Speed measured by Orvan Account every ten days \u00b7 prices in your Orvan Account"
                     : "Prices in your Orvan Account";
}

}  // namespace orvan
