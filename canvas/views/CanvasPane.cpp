/*
 * Builds the pane once, as three cards of rows, and afterwards rewrites only what those rows show.
 * A control hands what the person picks to the model, the model's change notice runs render(), and
 * render() reads the values back, so the pane keeps no settings of its own. Lists of choices are
 * asked for through callbacks and so follow the model too. The controls and rows kept as members
 * are those that render() updates.
 */
#include "canvas/views/CanvasPane.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSegments.h"
#include "ui/design/OrvanSelect.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"

namespace orvan {

namespace {

using Choices = std::vector<std::optional<ui::OrvanSelect::Choice>>;
using T = CanvasPaneTexts;

// Takes the vector by value so that each title and action can be moved out of it. Every choice
// comes out enabled and none is empty, though the type allows both.
Choices selectChoices(std::vector<CanvasPaneModel::Choice> choices) {
    Choices out;
    for (CanvasPaneModel::Choice& choice : choices)
        out.push_back(ui::OrvanSelect::Choice{.title = std::move(choice.title),
                                              .checked = choice.checked,
                                              .enabled = true,
                                              .action = std::move(choice.pick)});
    return out;
}

}  // namespace

CanvasPane::CanvasPane(Services services, QWidget* parent) : QWidget(parent), model_(std::move(services)) {
    setObjectName("canvasPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* folders = new ui::OrvanCard(this);
    readFolders_ =
        ui::kit::named(ui::kit::toggle(T::readFolders, [this](bool on) { model_.setReadFolders(on); }), "readFolders");
    // The third argument is true for a card's first row and false for those below it, so it has to
    // change when rows are reordered.
    folders->addRow(ui::kit::cardRow(T::readFolders, T::readFoldersSubtitle, true, readFolders_, std::nullopt, 44));
    atOnce_ = new ui::OrvanSelect(std::to_string(model_.atOnce()),
                                  [this] { return selectChoices(model_.folderQuestionChoices()); });
    atOnce_->setObjectName("folderQuestions");
    atOnceRow_ =
        ui::kit::cardRow(T::folderQuestions, model_.folderQuestionsSubtitle(), false, atOnce_, std::nullopt, 44);
    folders->addRow(atOnceRow_);
    // Kept in no member, as render() has nothing to update here: the one choice is always checked
    // and its action is empty.
    auto* reindex = new ui::OrvanSelect(T::reindexManual, [] {
        return Choices{
            ui::OrvanSelect::Choice{.title = T::reindexManual, .checked = true, .enabled = true, .action = [] {}}};
    });
    reindex->setObjectName("reindex");
    folders->addRow(ui::kit::cardRow(T::reindex, T::reindexSubtitle, false, reindex, std::nullopt, 44));
    folders->addRow(ui::kit::cardRow(T::folderLimits, T::folderLimitsSubtitle, false, nullptr, std::nullopt, 44));
    column->addWidget(folders);

    auto* leaving = new ui::OrvanCard(this);
    leaving->addRow(ui::kit::cardRow(T::whatLeaves, T::whatLeavesSubtitle, true, nullptr, std::nullopt, 44));
    showSources_ =
        ui::kit::named(ui::kit::toggle(T::showSources, [this](bool on) { model_.setShowSources(on); }), "showSources");
    leaving->addRow(ui::kit::cardRow(T::showSources, T::showSourcesSubtitle, false, showSources_, std::nullopt, 44));
    column->addWidget(leaving);

    auto* reading = new ui::OrvanCard(this);
    textSize_ = new ui::OrvanSegments(ui::textSizeSegments(),
                                      {.get = [this] { return model_.textSize(); },
                                       .set = [this](const std::string& size) { model_.setTextSize(size); }});
    textSize_->setObjectName("textSize");
    reading->addRow(ui::kit::cardRow(T::textSize, std::nullopt, true, textSize_, std::nullopt, 44));
    visuals_ = new ui::OrvanSelect(T::visualsUseful, [this] { return selectChoices(model_.visualsChoices()); });
    visuals_->setObjectName("visuals");
    // The label and subtitle given here belong to one fixed choice; the render() that ends the
    // constructor replaces them with the model's.
    visualsRow_ = ui::kit::cardRow(T::visuals, T::usefulSubtitle, false, visuals_, std::nullopt, 44);
    reading->addRow(visualsRow_);
    column->addWidget(reading);
    column->addStretch(1);

    // The subscription is declared after model_, so it is destroyed before the model it observes.
    // The first render() comes last because it uses the controls made above.
    changes_ = model_.observe([this] { render(); });
    render();
}

void CanvasPane::render() {
    const bool reading = model_.readFolders();
    ui::kit::setOnQuietly(readFolders_, reading);
    atOnce_->setLabel(std::to_string(model_.atOnce()));
    // With folder reading off the count can't be changed, but its label and subtitle still show
    // the stored number.
    atOnce_->setEnabled(reading);
    atOnceRow_->subtitleView()->setText(QString::fromStdString(model_.folderQuestionsSubtitle()));
    ui::kit::setOnQuietly(showSources_, model_.showSources());
    textSize_->refresh();
    visuals_->setLabel(model_.visualsLabel());
    visualsRow_->subtitleView()->setText(QString::fromStdString(model_.visualsSubtitle()));
}

}  // namespace orvan
