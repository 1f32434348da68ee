/*
 * Rebuilds both row lists from the settings model and the speed table and hands each KeyedRows a
 * complete new list; a settings or speed notification rebuilds both, a new query or order only the
 * chat rows.
 */
#include "chat/answers/ModelsPaneModel.h"

#include <utility>

#include "launcher/foundation/BuildStamp.h"

namespace orvan {

ModelsPaneModel::ModelsPaneModel(Services services) : services_(std::move(services)) {
    watch_ = services_.settings.changes().observe([this] { refresh(); });
    if (services_.speedsChanged) watchSpeeds_ = services_.speedsChanged->observe([this] { refresh(); });
    // Filled before the constructor returns, so an observer attached afterwards gets no diff for
    // the first rows.
    refresh();
}

void ModelsPaneModel::setQuery(std::string query) {
    if (query == query_) return;
    query_ = std::move(query);
    refreshModels();
}

void ModelsPaneModel::setOrder(ModelsPaneRules::Order order) {
    order_ = order;
    refreshModels();
}

ModelsPaneRules::Speeds ModelsPaneModel::speeds() const {
    return services_.speeds ? services_.speeds() : std::nullopt;
}

void ModelsPaneModel::refresh() {
    refreshModels();
    const auto& settings = services_.settings.settings();
    images_.set(ModelsPaneRules::imageLines(settings, ModelsPaneRules::imageList(services_.settings.models()),
                                            speeds()));
}

void ModelsPaneModel::refreshModels() {
    // One reading of the table serves both the sort and the detail lines, so the order agrees with
    // the speeds shown.
    const auto speedTable = speeds();
    const auto list =
        ModelsPaneRules::chatList(services_.settings.models(), query_, order_, speedTable,
                                  services_.locale.empty() ? currentLocaleIdentifier() : services_.locale);
    models_.set(
        ModelsPaneRules::chatLines(services_.settings.settings(), list, speedTable, services_.clock.wallNow()));
}

}  // namespace orvan
