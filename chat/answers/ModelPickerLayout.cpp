/*
 * Turns a ModelPickerChoice into the words, lists and picks that the pill and the panel show.
 * Nothing here keeps state: lists() sorts the entries for a query, and the header, note and Return
 * functions read its result. In the functions that return a pick or an effort, nullopt stands for
 * Automatic, the default effort or nothing to pick, depending on the function.
 */
#include "chat/answers/ModelPickerLayout.h"

#include <algorithm>

#include "base/Text.h"

namespace orvan::ModelPickerLayout {

std::string pillLabel(const ModelPickerChoice& choice) {
    if (choice.selected) return ModelPicker::label(choice.selectedEntry(), choice.effort);
    // An effort beside Automatic makes sense only if the current automatic model takes one;
    // otherwise the stored effort is left out of the label.
    const bool automaticTakesEffort = choice.automatic && !choice.automatic->efforts.empty();
    return ModelPicker::label(std::nullopt, automaticTakesEffort ? choice.effort : std::nullopt);
}

std::string pillHelp(std::string_view keys) { return "Choose the model " + std::string(keys); }

Lists lists(const ModelPickerChoice& choice, std::string_view query) {
    Lists out;
    // Trimming serves this test alone; search() below gets the query as typed.
    if (text::trimAscii(query, text::spacesAndTabs).empty()) {
        out.yours = ModelPicker::choices(choice.entries, choice.pictures);
        return out;
    }
    out.searching = true;
    ModelPicker::SearchResult found = ModelPicker::search(query, choice.entries, choice.pictures);
    out.yours = std::move(found.yours);
    out.others = std::move(found.others);
    return out;
}

std::string yoursHeader(const Lists& lists) {
    if (!lists.searching) return "Your models";
    return "Your models \u00b7 " + std::to_string(lists.yours.size());
}

std::string emptyNote(const Lists& lists) {
    return lists.searching ? "None of your models match." : "No models in your picker yet.";
}

std::string automaticSubtitle(const ModelPickerChoice& choice) {
    if (choice.automatic) return "Orvan chooses \u00b7 now " + choice.automatic->name;
    return "Orvan chooses the model";
}

std::optional<std::string> automaticOffPick(const ModelPickerChoice& choice) {
    if (choice.automatic) return choice.automatic->id;
    // Uses the picture filter too, so a message with pictures doesn't fall back to a model that
    // choices() leaves out.
    const auto offered = ModelPicker::choices(choice.entries, choice.pictures);
    if (!offered.empty()) return offered.front().id;
    return std::nullopt;
}

std::optional<ModelPicker::Entry> effortModel(const ModelPickerChoice& choice) {
    std::optional<ModelPicker::Entry> model = choice.selected ? choice.selectedEntry() : choice.automatic;
    // Also covers a selected id without an entry, because selectedEntry() gives it no efforts.
    if (!model || model->efforts.empty()) return std::nullopt;
    return model;
}

bool isChosenEffort(const ModelPickerChoice& choice, std::string_view effort) {
    if (!choice.effort) return false;
    // Lowercases the stored effort but not the argument, so callers pass lower case: a stored
    // "HIGH" matches "high".
    return text::asciiLowercased(*choice.effort) == effort;
}

std::string effortTitle(std::string_view effort) {
    std::string title(effort);
    // The check keeps an empty effort from being indexed.
    if (!title.empty()) title[0] = text::asciiUppercase(title[0]);
    return title;
}

std::optional<std::string> effortClick(const ModelPickerChoice& choice, const std::string& effort) {
    if (isChosenEffort(choice, effort)) return std::nullopt;
    return effort;
}

std::optional<std::string> returnPick(const Lists& lists) {
    if (lists.yours.empty()) return std::nullopt;
    return lists.yours.front().id;
}

bool isChosenRow(const ModelPickerChoice& choice, const ModelPicker::Entry& entry) {
    return choice.selected && *choice.selected == entry.id;
}

std::string rowAccessibleName(const ModelPicker::Entry& entry) { return entry.name + (entry.isNew ? ", New" : ""); }

std::string addAccessibleName(const ModelPicker::Entry& entry) { return "Add " + entry.name + " to your models"; }

}  // namespace orvan::ModelPickerLayout
