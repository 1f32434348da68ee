/*
 * Answers every getter from the user defaults or the appearance settings at the time of the call,
 * with no copy kept in the model. The two folder setters store the value, tell folder work and
 * then notify; the three appearance setters only write through, and their notice comes back by the
 * subscription made in the constructor. Picking a choice runs these same setters.
 */
#include "canvas/model/CanvasPaneModel.h"

#include <algorithm>

#include "os/defaults/UserDefaults.h"
#include "ui/design/AppearanceSettings.h"

namespace orvan {

CanvasPaneModel::CanvasPaneModel(Services services) : services_(std::move(services)) {
    // The callback uses changes_, so the subscription is the last member declared and is destroyed
    // first.
    appearanceChanges_ = services_.appearance.observe([this] { changes_.notify(); });
}

bool CanvasPaneModel::readFolders() const { return services_.defaults.boolValue(readFoldersKey).value_or(true); }

std::int64_t CanvasPaneModel::atOnce() const {
    const std::optional<DefaultsValue> value = services_.defaults.value(folderQuestionsKey);
    // The type is checked first, so a stored string "3" gives 2 and is not converted.
    if (value && value->type() == DefaultsValue::Type::integer) return *value->integer();
    return 2;
}

std::string CanvasPaneModel::countPhrase(std::int64_t atOnce) {
    static constexpr const char* phrases[] = {"One runs", "Two run", "Three run", "Four run"};
    // Clamped before indexing to stay inside the array: 7 becomes 4 and reads entry 3, 0 becomes 1
    // and reads entry 0.
    return phrases[std::clamp<std::int64_t>(atOnce, 1, 4) - 1];
}

std::string CanvasPaneModel::folderQuestionsSubtitle() const {
    return countPhrase(atOnce()) + " at the same time; the rest wait for a slot on this computer";
}

std::vector<CanvasPaneModel::Choice> CanvasPaneModel::folderQuestionChoices() {
    std::vector<Choice> choices;
    // Picks capture this, so the list must not be used after the model is gone; the checks are
    // fixed when it is built.
    const std::int64_t current = atOnce();
    for (int n = 1; n <= 4; ++n)
        choices.push_back({std::to_string(n), current == n, [this, n] { chooseFolderQuestions(n); }});
    return choices;
}

bool CanvasPaneModel::showSources() const { return services_.appearance.canvasShowSources(); }

const std::string& CanvasPaneModel::textSize() const { return services_.appearance.textSize(); }

// Any value but "never" counts as "Where useful".
bool CanvasPaneModel::visualsNever() const { return services_.appearance.canvasVisuals() == "never"; }

std::string CanvasPaneModel::visualsLabel() const {
    return visualsNever() ? CanvasPaneTexts::visualsNever : CanvasPaneTexts::visualsUseful;
}

std::string CanvasPaneModel::visualsSubtitle() const {
    return visualsNever() ? CanvasPaneTexts::neverSubtitle : CanvasPaneTexts::usefulSubtitle;
}

std::vector<CanvasPaneModel::Choice> CanvasPaneModel::visualsChoices() {
    const bool never = visualsNever();
    return {{CanvasPaneTexts::visualsUseful, !never, [this] { setVisuals("useful"); }},
            {CanvasPaneTexts::visualsNever, never, [this] { setVisuals("never"); }}};
}

void CanvasPaneModel::setReadFolders(bool on) {
    // Stored before the callback, which gets no argument: a reader it sets off finds the new
    // value.
    services_.defaults.set(readFoldersKey, on);
    if (services_.readFoldersChanged) services_.readFoldersChanged();
    changes_.notify();
}

void CanvasPaneModel::chooseFolderQuestions(int count) {
    services_.defaults.set(folderQuestionsKey, count);
    if (services_.folderQuestionsChanged) services_.folderQuestionsChanged();
    changes_.notify();
}

// The appearance settings tell of their own changes (observed above).
void CanvasPaneModel::setShowSources(bool on) { services_.appearance.setShowSources(on); }
void CanvasPaneModel::setTextSize(const std::string& size) { services_.appearance.setTextSize(size); }
void CanvasPaneModel::setVisuals(const std::string& visuals) { services_.appearance.setCanvasVisuals(visuals); }

}  // namespace orvan
