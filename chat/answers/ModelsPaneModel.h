#pragma once

// The models pane's lists, apart from its widgets: the chat models (searched and sorted) and the image models,
// each as rows keyed by the model's id, worked out again whenever the settings model or the speed table changes
// and whenever the search text or the sort order does. The pane applies what changed. Main thread only.

#include <functional>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/async/Clock.h"
#include "chat/answers/ModelSettings.h"
#include "chat/answers/ModelsPaneRules.h"
#include "ui/design/KeyedRows.h"

namespace orvan {

class ModelsPaneModel {
public:
    struct Services {
        ModelSettings& settings;
        // The launcher's model speed table, none until loaded; `speedsChanged` (may be null) tells of a new one.
        std::function<std::optional<PlatformModelSpeed>()> speeds;
        const Observable* speedsChanged = nullptr;
        Clock& clock;        // "new" models are new for a while after their date
        std::string locale;  // the sort's locale (the person's when empty)
    };

    explicit ModelsPaneModel(Services services);
    ModelsPaneModel(const ModelsPaneModel&) = delete;
    ModelsPaneModel& operator=(const ModelsPaneModel&) = delete;

    const std::string& query() const { return query_; }
    ModelsPaneRules::Order order() const { return order_; }
    void setQuery(std::string query);
    void setOrder(ModelsPaneRules::Order order);

    // The speed table as it stands now.
    ModelsPaneRules::Speeds speeds() const;
    // The chat models card's rows and the image models card's.
    const ui::KeyedRows<ModelsPaneRules::Line>& models() const { return models_; }
    const ui::KeyedRows<ModelsPaneRules::Line>& images() const { return images_; }

private:
    void refresh();
    void refreshModels();

    Services services_;
    std::string query_;
    ModelsPaneRules::Order order_ = ModelsPaneRules::Order::name;
    ui::KeyedRows<ModelsPaneRules::Line> models_{[](const ModelsPaneRules::Line& line) { return line.model.id; }};
    ui::KeyedRows<ModelsPaneRules::Line> images_{[](const ModelsPaneRules::Line& line) { return line.model.id; }};
    Observable::Subscription watch_;
    Observable::Subscription watchSpeeds_;
};

}  // namespace orvan
