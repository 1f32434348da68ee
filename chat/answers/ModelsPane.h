#pragma once

// The models pane of the settings: which model serves each purpose (Automatic by default), which chat models
// the picker offers (searched and sorted), which image models are visible, and where transcription comes from.
// Its lists (and its search text and sort order) are its ModelsPaneModel's; everything else it reads from the
// settings model and the launcher's speed table, and every change is a task on the settings model. Lists update
// in place, keyed by the model's id. objectNames: "purposes", "select:<purpose>", "unavailable:<purpose>", "models", "search",
// "sort", "emptyModels", "model:<id>", "switch:<id>", "new:<id>", "automatic:<id>", "images", "image:<id>",
// "problem", "speedNote".

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/TaskScope.h"
#include "chat/answers/ModelSettings.h"
#include "chat/answers/ModelsPaneModel.h"
#include "chat/answers/ModelsPaneRules.h"

class QLineEdit;

namespace orvan {

namespace ui {
class OrvanCard;
class OrvanSelect;
class OrvanCardRow;
class RowStack;
class TextView;
}  // namespace ui

class ModelsPane : public QWidget {
public:
    struct Services {
        ModelsPaneModel::Services lists;  // the settings model, the speed table, the clock and the sort's locale
        Executor& main;                   // where its tasks run
    };

    explicit ModelsPane(Services services, QWidget* parent = nullptr);
    ~ModelsPane() override;

    const std::string& query() const { return model_.query(); }
    ModelsPaneRules::Order order() const { return model_.order(); }
    void setQuery(std::string query);
    void setOrder(ModelsPaneRules::Order order);
    // The chat models as listed now, by id.
    std::vector<std::string> listed() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void renderPurposes();
    void renderLists();
    void applyModels(const ui::RowDiff& diff);
    void applyImages(const ui::RowDiff& diff);

    Services services_;
    ModelsPaneModel model_;
    ui::OrvanCardRow* automatic_ = nullptr;
    std::map<std::string, ui::OrvanCardRow*> purposeRows_;
    std::map<std::string, ui::OrvanSelect*> purposeSelects_;
    std::map<std::string, QWidget*> unavailableTags_;
    ui::TextView* speedNote_ = nullptr;
    QLineEdit* search_ = nullptr;
    ui::OrvanSelect* sort_ = nullptr;
    ui::OrvanCardRow* empty_ = nullptr;
    ui::RowStack* models_ = nullptr;
    ui::OrvanCard* imageCard_ = nullptr;
    ui::RowStack* images_ = nullptr;
    ui::TextView* problem_ = nullptr;
    Observable::Subscription watchModels_;
    Observable::Subscription watchImages_;
    Observable::Subscription watch_;
    Observable::Subscription watchSpeeds_;
    TaskScope tasks_;  // last: its tasks use the pane
};

}  // namespace orvan
