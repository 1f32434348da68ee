#pragma once

// ModelPickerPanelModel: the model picker panel apart from its widgets: the choice it is given and the typed
// search, and from them its two lists as keyed rows (by model id): your models, each marked when chosen, and
// while searching the matching models not in your picker. A new choice or search publishes which rows were
// inserted, removed, moved or changed, so a new choice touches the rows of the models chosen before and now
// alone. No Qt here. Main thread only.

#include <functional>
#include <string>

#include "base/Observable.h"
#include "chat/answers/ModelPickerLayout.h"
#include "ui/design/KeyedRows.h"

namespace orvan {

class ModelPickerPanelModel {
public:
    // A row of your models.
    struct YourRow {
        ModelPicker::Entry entry;
        bool chosen = false;
        bool operator==(const YourRow&) const = default;
    };

    explicit ModelPickerPanelModel(ModelPickerChoice choice);
    ModelPickerPanelModel(const ModelPickerPanelModel&) = delete;
    ModelPickerPanelModel& operator=(const ModelPickerPanelModel&) = delete;

    const ModelPickerChoice& choice() const { return choice_; }
    void setChoice(ModelPickerChoice choice);
    const std::string& query() const { return query_; }
    void setQuery(std::string query);

    const ModelPickerLayout::Lists& lists() const { return lists_; }
    // Each list tells its own changes (read its lastDiff() in the callback).
    const ui::KeyedRows<YourRow>& yours() const { return yours_; }
    const ui::KeyedRows<ModelPicker::Entry>& others() const { return others_; }

    // Told after every new choice or search, once the rows are in line.
    const Observable& changes() const { return changes_; }

private:
    void refresh();

    ModelPickerChoice choice_;
    std::string query_;
    ModelPickerLayout::Lists lists_;
    ui::KeyedRows<YourRow> yours_{[](const YourRow& row) { return row.entry.id; }};
    ui::KeyedRows<ModelPicker::Entry> others_{[](const ModelPicker::Entry& entry) { return entry.id; }};
    Observable changes_;
};

}  // namespace orvan
