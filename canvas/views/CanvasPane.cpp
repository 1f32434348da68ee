#include "canvas/views/CanvasPane.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSegments.h"
#include "ui/design/OrvanSelect.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/TextView.h"

namespace orvan {

namespace {

using Choices = std::vector<std::optional<ui::OrvanSelect::Choice>>;
using T = CanvasPaneTexts;

ui::OrvanCardRow* paneRow(const std::string& title, std::optional<std::string> subtitle, bool first,
                          QWidget* trailing = nullptr) {
    return new ui::OrvanCardRow(
        {.title = title, .subtitle = std::move(subtitle), .first = first, .minHeight = 44, .subtitleLines = 2},
        trailing);
}

ui::OrvanSwitch* toggle(const char* name, const QString& label, std::function<void(bool)> set) {
    auto* control = new ui::OrvanSwitch(label);
    control->setObjectName(name);
    QObject::connect(control, &QAbstractButton::clicked, control,
                     [control, set = std::move(set)] { set(control->isOn()); });
    return control;
}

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
    readFolders_ = toggle("readFolders", T::readFolders, [this](bool on) { model_.setReadFolders(on); });
    folders->addRow(paneRow(T::readFolders, T::readFoldersSubtitle, true, readFolders_));
    atOnce_ = new ui::OrvanSelect(std::to_string(model_.atOnce()),
                                  [this] { return selectChoices(model_.folderQuestionChoices()); });
    atOnce_->setObjectName("folderQuestions");
    atOnceRow_ = paneRow(T::folderQuestions, model_.folderQuestionsSubtitle(), false, atOnce_);
    folders->addRow(atOnceRow_);
    auto* reindex = new ui::OrvanSelect(T::reindexManual, [] {
        return Choices{
            ui::OrvanSelect::Choice{.title = T::reindexManual, .checked = true, .enabled = true, .action = [] {}}};
    });
    reindex->setObjectName("reindex");
    folders->addRow(paneRow(T::reindex, T::reindexSubtitle, false, reindex));
    folders->addRow(paneRow(T::folderLimits, T::folderLimitsSubtitle, false));
    column->addWidget(folders);

    auto* leaving = new ui::OrvanCard(this);
    leaving->addRow(paneRow(T::whatLeaves, T::whatLeavesSubtitle, true));
    showSources_ = toggle("showSources", T::showSources, [this](bool on) { model_.setShowSources(on); });
    leaving->addRow(paneRow(T::showSources, T::showSourcesSubtitle, false, showSources_));
    column->addWidget(leaving);

    auto* reading = new ui::OrvanCard(this);
    textSize_ = new ui::OrvanSegments({{"small", "S"}, {"default", "M"}, {"large", "L"}},
                                      {.get = [this] { return model_.textSize(); },
                                       .set = [this](const std::string& size) { model_.setTextSize(size); }});
    textSize_->setObjectName("textSize");
    reading->addRow(paneRow(T::textSize, std::nullopt, true, textSize_));
    visuals_ = new ui::OrvanSelect(T::visualsUseful, [this] { return selectChoices(model_.visualsChoices()); });
    visuals_->setObjectName("visuals");
    visualsRow_ = paneRow(T::visuals, T::usefulSubtitle, false, visuals_);
    reading->addRow(visualsRow_);
    column->addWidget(reading);
    column->addStretch(1);

    changes_ = model_.observe([this] { render(); });
    render();
}

void CanvasPane::render() {
    const bool reading = model_.readFolders();
    readFolders_->setOn(reading);
    atOnce_->setLabel(std::to_string(model_.atOnce()));
    atOnce_->setEnabled(reading);
    atOnceRow_->subtitleView()->setText(QString::fromStdString(model_.folderQuestionsSubtitle()));
    showSources_->setOn(model_.showSources());
    textSize_->refresh();
    visuals_->setLabel(model_.visualsLabel());
    visualsRow_->subtitleView()->setText(QString::fromStdString(model_.visualsSubtitle()));
}

}  // namespace orvan
