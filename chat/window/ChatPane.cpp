/*
 * Builds the chat settings pane as three cards and keeps their controls in step with the pane's
 * members. The constructor fills the members from the stored defaults, makes the rows and ends
 * with a first render(). Each switch or menu pick then goes through a setter that changes the
 * member, writes the default and calls render() again. The default model takes another path: a
 * pick spawns a task on the settings model, and the pane redraws when that model announces a
 * change. render() reads only members and the settings model, not the stored defaults, so a setter
 * has to update its member before calling it.
 */
#include "chat/window/ChatPane.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "base/Text.h"
#include "os/defaults/UserDefaults.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {

namespace {

using ui::q;

// Null stands both for settings that are not there yet and for settings without a "chat" entry,
// and callers show either as Automatic. The pointer leads into the argument, so it must not
// outlive that object or a change to its map.
const OrvanBackend::Settings::ModelChoice* chatChoice(const std::optional<OrvanBackend::Settings>& settings) {
    if (!settings) return nullptr;
    const auto found = settings->models.find("chat");
    return found == settings->models.end() ? nullptr : &found->second;
}

}  // namespace

bool ChatPane::searchDefault(const UserDefaults& defaults) { return defaults.boolValue(searchKey).value_or(true); }

bool ChatPane::attachSelection(const UserDefaults& defaults) {
    return defaults.boolValue(attachSelectionKey).value_or(false);
}

// Only a space starts a new word, and the rest of each word is lowered: "very HIGH" gives "Very
// High", while "x-high" gives "X-high".
std::string ChatPane::effortTitle(const std::string& effort) {
    if (effort.empty()) return "Automatic";
    std::string out = effort;
    bool start = true;
    for (char& c : out) {
        if (c == ' ') {
            start = true;
            continue;
        }
        c = start ? text::asciiUppercase(c) : text::asciiLowercase(c);
        start = false;
    }
    return out;
}

// Any value but "ultra" reads as the standard length, so an unknown stored text still gets a valid
// note.
std::string ChatPane::researchNote(const std::string& research) {
    return research == "ultra" ? "Deeper (5\u201325 min) for every deep research run on this computer"
                               : "Standard (2\u201310 min) for every deep research run on this computer";
}

std::string ChatPane::modelNote(const std::optional<OrvanBackend::Settings>& settings) {
    const auto* choice = chatChoice(settings);
    return (choice ? choice->line() : std::string("Automatic")) + " \u00b7 change it per chat in the composer";
}

// Falls back in steps: no choice gives "Automatic", an id found in the list gives its display
// name, and an id the list lacks is shown as it is. Unlike modelChoices(), the search skips no
// model, so a chosen model that has since been hidden keeps its name here.
std::string ChatPane::modelLabel(const std::optional<OrvanBackend::Settings>& settings,
                                 const std::vector<PlatformAccount::Model>& models) {
    const auto* choice = chatChoice(settings);
    if (!choice || !choice->choice) return "Automatic";
    for (const auto& model : models) {
        if (model.id == *choice->choice) return model.displayName;
    }
    return *choice->choice;
}

std::vector<std::optional<ui::OrvanSelect::Choice>> ChatPane::modelChoices() {
    const auto* choice = chatChoice(services_.settings.settings());
    // An entry that holds no model id counts as no choice, the same as a missing entry, so both
    // check Automatic below.
    const std::optional<std::string> chosen = choice ? choice->choice : std::nullopt;
    std::vector<std::optional<ui::OrvanSelect::Choice>> out;
    out.push_back(ui::OrvanSelect::Choice{"Automatic", !chosen, true,
                                          [this] { tasks_.spawn(services_.settings.setModelChoice("chat", {})); }});
    for (const auto& model : services_.settings.models()) {
        if (model.kind != "chat" || !model.callable || model.hidden) continue;
        // Comparing the optional with an id is false when nothing is chosen, so Automatic and a
        // model are not checked together. The id is captured by value because the pick happens
        // after this loop, when `model` is gone.
        out.push_back(ui::OrvanSelect::Choice{model.displayName, chosen == model.id, true, [this, id = model.id] {
                                                  tasks_.spawn(services_.settings.setModelChoice("chat", id));
                                              }});
    }
    return out;
}

// The initialisers read services_, not the parameter, which has been moved from by then; this
// relies on services_ being declared first. A missing permission function counts as not trusted.
ChatPane::ChatPane(Services services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      search_(searchDefault(services_.defaults)),
      research_(services_.defaults.string(researchKey).value_or("pro")),
      effort_(services_.defaults.string(effortKey).value_or("")),
      selection_(attachSelection(services_.defaults)),
      trusted_(services_.accessibilityTrusted && services_.accessibilityTrusted()),
      tasks_(services_.main) {
    setObjectName(QStringLiteral("chatPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* defaultsCard = new ui::OrvanCard(this);
    searchSwitch_ = ui::kit::toggle(QStringLiteral("Search on by default"), [this](bool on) { setSearch(on); });
    defaultsCard->addRow(ui::kit::named(
        ui::kit::cardRow("Search on by default",
                         "Every new chat may search the web; the model decides per question. Turn it off per "
                         "chat in the composer.",
                         true, searchSwitch_, std::nullopt, 44),
        "search"));
    // The menu comes from a function, so its check marks follow research_ at the time the function
    // runs, not at the time the pane is built.
    researchSelect_ = new ui::OrvanSelect("Standard", [this] {
        // The two tests are exact opposites, so one entry is checked whatever was stored: "fast"
        // checks Standard.
        return std::vector<std::optional<ui::OrvanSelect::Choice>>{
            ui::OrvanSelect::Choice{"Standard", research_ != "ultra", true, [this] { setResearch("pro"); }},
            ui::OrvanSelect::Choice{"Deeper", research_ == "ultra", true, [this] { setResearch("ultra"); }}};
    });
    researchRow_ = ui::kit::named(
        ui::kit::cardRow("Deep research", researchNote(research_), false, researchSelect_, std::nullopt, 44),
        "research");
    defaultsCard->addRow(researchRow_);
    modelSelect_ = new ui::OrvanSelect("Automatic", [this] { return modelChoices(); });
    // The note is built without settings here just to fill the row; the render() at the end of the
    // constructor puts in the real one.
    modelRow_ = ui::kit::named(
        ui::kit::cardRow("Default model", modelNote(std::nullopt), false, modelSelect_, std::nullopt, 44),
        "defaultModel");
    defaultsCard->addRow(modelRow_);
    effortSelect_ = new ui::OrvanSelect("Automatic", [this] {
        std::vector<std::optional<ui::OrvanSelect::Choice>> choices{
            ui::OrvanSelect::Choice{"Automatic", effort_.empty(), true, [this] { setEffort(""); }}};
        // The stored value stays in lower case while the menu shows its title: "medium" appears as
        // "Medium". A stored effort outside this list checks no entry, yet the label still shows
        // it, so "max" would read "Max". Each action holds its own copy of `level`.
        for (const std::string level : {"low", "medium", "high"}) {
            choices.push_back(ui::OrvanSelect::Choice{effortTitle(level), effort_ == level, true,
                                                      [this, level] { setEffort(level); }});
        }
        return choices;
    });
    effortRow_ = ui::kit::named(ui::kit::cardRow("Effort", "", false, effortSelect_, std::nullopt, 44), "effort");
    defaultsCard->addRow(effortRow_);
    column->addWidget(defaultsCard);

    auto* attachCard = new ui::OrvanCard(this);
    selectionSwitch_ =
        ui::kit::toggle(QStringLiteral("Attach the selection automatically"), [this](bool on) { setSelection(on); });
    attachCard->addRow(ui::kit::named(
        ui::kit::cardRow("Attach the selection automatically",
                         "Adds the front app\u2019s selection to each new message; remove it before sending", true,
                         selectionSwitch_, std::nullopt, 44),
        "attachSelection"));
    attachCard->addRow(ui::kit::named(
        ui::kit::cardRow("Files per message",
                         "3 files per chat and 4 images per message \u00b7 deep research reads about the last "
                         "15,000 characters",
                         false,
                         new ui::TextView(QStringLiteral("3 \u00b7 4"), ui::font(13), OrvanColor::textTertiary, 1),
                         std::nullopt, 44),
        "limits"));
    column->addWidget(attachCard);

    auto* permissionCard = new ui::OrvanCard(this);
    // The slot holds the permission tag and, where there is one, the button. The tag is not made
    // here: render() adds it at the front, which keeps it left of the button.
    tagSlot_ = new QWidget;
    auto* trailing = new QHBoxLayout(tagSlot_);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(8);
    if (services_.openAccessibilitySettings) {  // only where the desktop has such a page
        auto* open =
            new ui::OrvanButton(QStringLiteral("Open Settings"),
                                OrvanButtonStyle{.kind = OrvanButtonKind::quiet, .height = 28, .fontSize = 13});
        open->setObjectName(QStringLiteral("openSettings"));
        QObject::connect(open, &QPushButton::clicked, open, [this] { services_.openAccessibilitySettings(); });
        trailing->addWidget(open);
    }
    permissionCard->addRow(ui::kit::named(
        ui::kit::cardRow("Accessibility access", "Needed to type into other apps", true, tagSlot_, std::nullopt, 44),
        "accessibility"));
    column->addWidget(permissionCard);
    column->addStretch(1);

    // The permission can change while another app is in front, so it is read again whenever this
    // app becomes active. With a plain QCoreApplication the cast gives null and nothing is
    // connected. Passing `this` as the context ends the connection with the pane.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) recheckTrust();
        });
    }
    // Both steps come last because render() uses the switches, rows, menus and tag slot without
    // checking them for null.
    watch_ = services_.settings.changes().observe([this] { render(); });
    render();
}

ChatPane::~ChatPane() = default;

// Takes the object name of a row that has a menu. Other names give null, "search" included, since
// that row holds a switch.
ui::OrvanSelect* ChatPane::select(const std::string& name) const {
    if (name == "research") return researchSelect_;
    if (name == "defaultModel") return modelSelect_;
    if (name == "effort") return effortSelect_;
    return nullptr;
}

// The refresh belongs to showing the pane, not to making it, so it is asked for again each time
// the pane is shown.
void ChatPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tasks_.spawn(services_.settings.refreshAccess());
}

void ChatPane::setSearch(bool on) {
    search_ = on;
    services_.defaults.set(searchKey, on);
    render();
}

void ChatPane::setResearch(std::string research) {
    // The argument is moved into the member first, so the line below has to store research_ and
    // not the emptied parameter.
    research_ = std::move(research);
    services_.defaults.set(researchKey, research_);
    render();
}

// Takes the stored form, such as "medium", not the title. The constructor reads a missing value as
// empty too, so a stored empty text and no value at all both show Automatic.
void ChatPane::setEffort(std::string effort) {
    effort_ = std::move(effort);
    services_.defaults.set(effortKey, effort_);  // Automatic stores the empty text, not nothing
    render();
}

void ChatPane::setSelection(bool on) {
    selection_ = on;
    services_.defaults.set(attachSelectionKey, on);
    render();
}

void ChatPane::recheckTrust() {
    trusted_ = services_.accessibilityTrusted && services_.accessibilityTrusted();
    render();
}

// Brings every changing part of the pane up to date and may run at any time once the constructor
// has made the widgets. The switches must be set without running their callbacks, because
// setSearch() and setSelection() call render() themselves.
void ChatPane::render() {
    ui::kit::setOnQuietly(searchSwitch_, search_);
    ui::kit::setOnQuietly(selectionSwitch_, selection_);
    researchSelect_->setLabel(research_ == "ultra" ? "Deeper" : "Standard");
    researchRow_->subtitleView()->setText(q(researchNote(research_)));
    const auto& settings = services_.settings.settings();
    modelSelect_->setLabel(modelLabel(settings, services_.settings.models()));
    modelRow_->subtitleView()->setText(q(modelNote(settings)));
    effortSelect_->setLabel(effortTitle(effort_));
    // An empty effort shows just "Automatic"; "high" gives "High where the model takes an effort".
    effortRow_->subtitleView()->setText(
        q(effort_.empty() ? std::string("Automatic") : effortTitle(effort_) + " where the model takes an effort"));
    const std::string tagText = trusted_ ? "Allowed" : "Not allowed";
    // The tag is replaced only when its text differs, so a redraw for a model change leaves it
    // alone. The accessible name doubles as the record of what is shown, which is why each new tag
    // must be given it; without it every render() would build another tag.
    if (!tag_ || tag_->accessibleName() != q(tagText)) {
        auto* tag = new ui::OrvanTag(
            ui::OrvanTagModel{.text = tagText, .tone = trusted_ ? OrvanTone::green : OrvanTone::saffron}, tagSlot_);
        tag->setAccessibleName(q(tagText));
        tag->setObjectName(QStringLiteral("trustTag"));
        if (tag_) ui::retire(tag_);
        // The cast relies on the QHBoxLayout that the constructor gave the slot.
        static_cast<QHBoxLayout*>(tagSlot_->layout())->insertWidget(0, tag);
        tag_ = tag;
    }
}

}  // namespace orvan
