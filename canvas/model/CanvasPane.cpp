/*
 * Builds the canvas settings as three cards and keeps their controls in step with the stored
 * values. Folder settings live in the user defaults: their handlers store the value, call the
 * optional change callback and then call render(). Reading and source settings go to
 * AppearanceSettings, whose observer calls render() in turn. render() reads the stored values back
 * and sets the controls from them, so the widgets are never the source of truth.
 */
#include "canvas/model/CanvasPane.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include <algorithm>

#include "os/defaults/UserDefaults.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSegments.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/TextView.h"

namespace orvan {

namespace {

using Choices = std::vector<std::optional<ui::OrvanSelect::Choice>>;

constexpr const char* neverSubtitle = "No diagrams; the answers stay in words";
constexpr const char* usefulSubtitle = "Diagrams where useful, in the canvas\u2019 own style";

// `first` must be true for the top row of a card and false for those below it. Rows without a
// control, such as the folder limits, leave `trailing` null.
ui::OrvanCardRow* row(const std::string& title, std::optional<std::string> subtitle, bool first,
                      QWidget* trailing = nullptr) {
    return new ui::OrvanCardRow(
        {.title = title, .subtitle = std::move(subtitle), .first = first, .minHeight = 44, .subtitleLines = 2},
        trailing);
}

// Listens to clicked, which Qt does not emit for a checked state set by code, so a refresh is not
// mistaken for a person's choice. The control is also the connection's context, so the handler
// goes when the control does.
ui::OrvanSwitch* toggle(const char* name, const QString& label, std::function<void(bool)> set) {
    auto* control = new ui::OrvanSwitch(label);
    control->setObjectName(name);
    QObject::connect(control, &QAbstractButton::clicked, control,
                     [control, set = std::move(set)] { set(control->isOn()); });
    return control;
}

// For 2 this reads "Two run at the same time; the rest wait for a slot on this computer".
std::string folderQuestionsSubtitle(std::int64_t atOnce) {
    return CanvasPane::countPhrase(atOnce) + " at the same time; the rest wait for a slot on this computer";
}

}  // namespace

CanvasPane::CanvasPane(Services services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
    setObjectName("canvasPane");
    // The handlers below run long after the constructor returns. They capture the settings object
    // this refers to, not the local name, so that object must outlive the controls.
    AppearanceSettings& appearance = services_.appearance;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* folders = new ui::OrvanCard(this);
    readFolders_ = toggle("readFolders", "Read folders on this computer", [this](bool on) {
        // Stored before the callback runs, so a listener that reads the setting finds the new
        // value.
        services_.defaults.set(readFoldersKey, on);
        if (services_.readFoldersChanged) services_.readFoldersChanged();
        render();
    });
    folders->addRow(row("Read folders on this computer",
                        "A canvas can chat over a folder. The index lives on this computer; only the excerpts a question "
                        "needs leave it.",
                        true, readFolders_));
    // The choices come from a function, so the checked entry follows the stored number each time
    // they are asked for; the label does not, and render() updates it.
    atOnce_ = new ui::OrvanSelect(std::to_string(atOnce()), [this] { return folderQuestionChoices(); });
    atOnce_->setObjectName("folderQuestions");
    atOnceRow_ = row("Folder questions at once", folderQuestionsSubtitle(atOnce()), false, atOnce_);
    folders->addRow(atOnceRow_);
    // One fixed entry with an empty action. Nothing is stored for it, so the pane keeps no pointer
    // and render() leaves it alone.
    auto* reindex = new ui::OrvanSelect("Manual", [] {
        return Choices{ui::OrvanSelect::Choice{.title = "Manual", .checked = true, .enabled = true, .action = [] {}}};
    });
    reindex->setObjectName("reindex");
    folders->addRow(
        row("Re-index", "Manual \u2014 press Re-index in the context panel when the folder changed", false, reindex));
    folders->addRow(row("Folder limits",
                        "Up to 20,000 files or 32 MB of text per folder \u00b7 larger folders ask for a subfolder",
                        false));
    column->addWidget(folders);

    auto* leaving = new ui::OrvanCard(this);
    leaving->addRow(row("What leaves this computer",
                        "Your question, the excerpts picked for it, and the documents you attach. Never the whole "
                        "folder, never files you did not attach.",
                        true));
    // Doesn't call render() itself, unlike the folder switch: the pane relies on the appearance
    // observer registered at the end.
    showSources_ = toggle("showSources", "Show sources used under answers",
                          [&appearance](bool on) { appearance.setShowSources(on); });
    leaving->addRow(row("Show sources used under answers", "Which excerpts each answer read", false, showSources_));
    column->addWidget(leaving);

    auto* reading = new ui::OrvanCard(this);
    textSize_ =
        new ui::OrvanSegments({{"small", "S"}, {"default", "M"}, {"large", "L"}},
                              {.get = [&appearance] { return appearance.textSize(); },
                               .set = [&appearance](const std::string& size) { appearance.setTextSize(size); }});
    textSize_->setObjectName("textSize");
    reading->addRow(row("Reading text size", std::nullopt, true, textSize_));
    // This label and the row's subtitle are starting texts; the render() that ends the constructor
    // replaces them if "never" is stored.
    visuals_ = new ui::OrvanSelect("Where useful", [this] { return visualsChoices(); });
    visuals_->setObjectName("visuals");
    visualsRow_ = row("Visuals", usefulSubtitle, false, visuals_);
    reading->addRow(visualsRow_);
    column->addWidget(reading);
    column->addStretch(1);

    // Must come after the controls are made, since render() uses them all without null checks.
    appearanceChanges_ = appearance.observe([this] { render(); });
    // The switches were created without a state, so this first call is what shows the stored one.
    render();
}

// On until someone turns it off: a missing value counts as true.
bool CanvasPane::readFolders() const { return services_.defaults.boolValue(readFoldersKey).value_or(true); }

std::int64_t CanvasPane::atOnce() const {
    const std::optional<DefaultsValue> value = services_.defaults.value(folderQuestionsKey);
    // A value of another type, such as text, is treated like a missing one and gives the default
    // of 2.
    if (value && value->type() == DefaultsValue::Type::integer) return *value->integer();
    return 2;
}

std::string CanvasPane::countPhrase(std::int64_t atOnce) {
    static constexpr const char* phrases[] = {"One runs", "Two run", "Three run", "Four run"};
    // Clamped because the number is used as an index into four phrases: 1 maps to index 0, 4 to
    // index 3, and a stored 0 or 9 reads as "One runs" or "Four run" instead of going outside the
    // array.
    return phrases[std::clamp<std::int64_t>(atOnce, 1, 4) - 1];
}

Choices CanvasPane::folderQuestionChoices() {
    Choices choices;
    const std::int64_t current = atOnce();
    // Each action copies n, so it still carries its own number once the loop has ended.
    for (int n = 1; n <= 4; ++n)
        choices.push_back(ui::OrvanSelect::Choice{
            .title = std::to_string(n), .checked = current == n, .enabled = true, .action = [this, n] {
                chooseFolderQuestions(n);
            }});
    return choices;
}

Choices CanvasPane::visualsChoices() {
    // Only the exact text "never" turns diagrams off; any other stored value shows as "Where
    // useful".
    const bool never = services_.appearance.canvasVisuals() == "never";
    return {
        ui::OrvanSelect::Choice{
            .title = "Where useful", .checked = !never, .enabled = true, .action = [this] { setVisuals("useful"); }},
        ui::OrvanSelect::Choice{
            .title = "Never", .checked = never, .enabled = true, .action = [this] { setVisuals("never"); }}};
}

// Keeps the order of the folder switch: store, tell the listener, then redraw. The redraw is
// explicit because the pane observes the appearance settings, not the defaults.
void CanvasPane::chooseFolderQuestions(int count) {
    services_.defaults.set(folderQuestionsKey, count);
    if (services_.folderQuestionsChanged) services_.folderQuestionsChanged();
    render();
}

void CanvasPane::setVisuals(const std::string& visuals) { services_.appearance.setCanvasVisuals(visuals); }

void CanvasPane::render() {
    const AppearanceSettings& appearance = services_.appearance;
    const bool reading = readFolders();
    readFolders_->setOn(reading);
    const std::int64_t count = atOnce();
    atOnce_->setLabel(std::to_string(count));
    // With folder reading off the number can't be changed, but it stays stored and visible, so
    // turning reading on again brings it back.
    atOnce_->setEnabled(reading);
    atOnceRow_->subtitleView()->setText(QString::fromStdString(folderQuestionsSubtitle(count)));
    showSources_->setOn(appearance.canvasShowSources());
    // No value is passed in: the segments have the getter given to them in the constructor.
    textSize_->refresh();
    const bool never = appearance.canvasVisuals() == "never";
    visuals_->setLabel(never ? "Never" : "Where useful");
    visualsRow_->subtitleView()->setText(never ? neverSubtitle : usefulSubtitle);
}

}  // namespace orvan
