#include "chat/answers/ModelPickerPanelModel.h"

#include <unordered_set>

namespace orvan {
namespace {

// The entries once each: the first of an id is the one a row shows (a key names one row).
std::vector<ModelPicker::Entry> firstOfEachID(std::vector<ModelPicker::Entry> entries) {
    std::unordered_set<std::string> seen;
    std::erase_if(entries, [&](const ModelPicker::Entry& entry) { return !seen.insert(entry.id).second; });
    return entries;
}

}  // namespace

ModelPickerPanelModel::ModelPickerPanelModel(ModelPickerChoice choice) : choice_(std::move(choice)) { refresh(); }

void ModelPickerPanelModel::setChoice(ModelPickerChoice choice) {
    if (choice == choice_) return;
    choice_ = std::move(choice);
    refresh();
}

void ModelPickerPanelModel::setQuery(std::string query) {
    if (query == query_) return;
    query_ = std::move(query);
    refresh();
}

void ModelPickerPanelModel::refresh() {
    lists_ = ModelPickerLayout::lists(choice_, query_);
    lists_.yours = firstOfEachID(std::move(lists_.yours));
    lists_.others = firstOfEachID(std::move(lists_.others));
    std::vector<YourRow> yours;
    yours.reserve(lists_.yours.size());
    for (const ModelPicker::Entry& entry : lists_.yours)
        yours.push_back({entry, ModelPickerLayout::isChosenRow(choice_, entry)});
    yours_.set(std::move(yours));
    others_.set(lists_.others);
    changes_.notify();
}

}  // namespace orvan
