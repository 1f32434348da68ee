/*
 * Builds the widgets for the keys once, then lets the model drive them: a notification runs
 * render(), which writes the current texts and visibilities into the parts kept in rows_ and
 * rebuilds the list of actions. Input goes the other way, as calls on the model that carry a row's
 * id or a trigger, and the handlers touch no widget themselves. Ids are the link between the two
 * sides, so a row has to keep its id from one reading of the model to the next. The pane and its
 * header accessory both hold the model by reference, and it must outlive them.
 */
#include "windows/settings/ShortcutsPane.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSelect.h"
#include "ui/design/Rule.h"
#include "ui/design/SettingsControls.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {
namespace {

using ui::q;

}  // namespace

// Which rows exist, and which parts each has, is settled here from one reading of the model.
// render() only looks parts up by id: a row that had no subtitle at this point cannot gain one
// later.
ShortcutsPane::ShortcutsPane(ShortcutsPaneModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("shortcutsPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* keys = new ui::OrvanCard(this);
    keys->setObjectName("keysCard");
    bool first = true;
    for (const ShortcutsPaneModel::Row& row : model_.rows()) {
        auto* detail = new QWidget;
        auto* titleBlock = new QVBoxLayout(detail);
        titleBlock->setContentsMargins(0, 0, 0, 0);
        titleBlock->setSpacing(1);
        titleBlock->addWidget(new ui::TextView(q(row.title), ui::font(13), OrvanColor::textPrimary, 1));
        // A part left null is one the row does not have. render() tests the first three for null
        // but not the key button, which every row gets below.
        RowParts parts;
        if (row.subtitle) {
            parts.subtitle = new ui::TextView(q(*row.subtitle), ui::font(11.5), OrvanColor::textTertiary, 2);
            titleBlock->addWidget(parts.subtitle);
        }
        QHBoxLayout* trailing = nullptr;
        QWidget* line = ui::settingsRow({.first = first, .alignment = row.topAligned ? Qt::AlignTop : Qt::AlignVCenter},
                                        nullptr, detail, {}, &trailing);
        line->setObjectName(q("row:" + row.id));
        first = false;
        // The model sets a conflict on the launcher's row alone, so no other row carries the tag.
        // It is made even without a conflict, and render() shows or hides it.
        if (row.id == "launcher") {
            parts.conflict =
                new ui::OrvanTag({.text = std::string(ShortcutsTexts::conflict), .tone = OrvanTone::saffron});
            parts.conflict->setObjectName("conflict");
            trailing->addWidget(parts.conflict);
        }
        if (row.kind == ShortcutsPaneModel::Kind::capture) {
            // Whatever is not the area row counts as markup, so a third capture row would need its
            // own case.
            const auto capture = row.id == ShortcutsPaneModel::areaName ? ShortcutsPaneModel::Capture::area
                                                                        : ShortcutsPaneModel::Capture::markup;
            // The callback reads the rows again each time it runs, so the check mark follows the
            // trigger in force then, not the one at construction. The id is captured by copy
            // because row belongs to a list that ends with the loop.
            parts.trigger = new ui::OrvanSelect(row.trigger.value_or(""), [this, capture, id = row.id] {
                std::vector<std::optional<ui::OrvanSelect::Choice>> choices;
                std::string current;
                for (const auto& r : model_.rows())
                    if (r.id == id) current = r.trigger.value_or("");
                // Row::trigger holds a title, not the raw value, so the titles are compared and
                // have to differ from one another. The model is given the raw value: picking
                // "Double Shift" passes "doubleShift".
                for (const auto& [raw, title] : ShortcutsPaneModel::triggerChoices())
                    choices.push_back(ui::OrvanSelect::Choice{
                        .title = title,
                        .checked = title == current,
                        .enabled = true,
                        .action = [this, capture, raw = raw] { model_.chooseTrigger(capture, raw); }});
                return choices;
            });
            parts.trigger->setObjectName("trigger");
            trailing->addWidget(parts.trigger);
        }
        parts.key = new ui::KeyButton(row.keyText, row.editable, [this, id = row.id] { model_.press(id); });
        parts.key->setObjectName("key");
        if (row.help) parts.key->setToolTip(q(*row.help));
        trailing->addWidget(parts.key);
        keys->addRow(line);
        // The map keeps a copy, so the parts are stored only once they are all filled in.
        rows_[row.id] = parts;
    }
    column->addWidget(keys);

    actionsCard_ = new ui::OrvanCard(this);
    actionsCard_->setObjectName("actionsCard");
    auto* header = new QWidget;
    header->setFixedHeight(36);
    auto* headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(16, 0, 16, 0);
    headerLine->setSpacing(8);
    headerLine->addWidget(new ui::Eyebrow(std::string(ShortcutsTexts::actionsEyebrow)));
    headerLine->addStretch(1);
    headerLine->addWidget(new ui::TextView(q(ShortcutsTexts::actionsScope), ui::font(12), OrvanColor::textTertiary, 1));
    actionsCard_->addRow(header);
    // Only this body is emptied and refilled by renderActions(); the header row above it stays.
    actionsBody_ = new QWidget;
    auto* body = new QVBoxLayout(actionsBody_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    actionsCard_->addRow(actionsBody_);
    column->addWidget(actionsCard_);

    // The cast is unchecked and relies on settingsNote() making a ui::TextView, whose setText()
    // render() needs.
    problem_ = static_cast<ui::TextView*>(ui::settingsNote(""));
    problem_->setObjectName("refusal");
    column->addWidget(problem_);
    column->addWidget(ui::settingsNote(std::string(ShortcutsTexts::footer)));

    // Subscribed once every widget that render() writes to exists.
    changes_ = model_.changes().observe([this] { render(); });
    render();
    renderActions();
}

ShortcutsPane::~ShortcutsPane() = default;

// Reads the actions again on each show, which also picks up a change that came without a
// notification.
void ShortcutsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    renderActions();
}

// Qt sends this to a visible child when an ancestor is hidden too, so closing the window ends a
// recording as well.
void ShortcutsPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_.stopRecording();  // the global shortcuts never stay off
}

void ShortcutsPane::render() {
    for (const ShortcutsPaneModel::Row& row : model_.rows()) {
        const auto found = rows_.find(row.id);
        if (found == rows_.end()) continue;
        RowParts& parts = found->second;
        // This text does change: the launcher's with a clash, a capture row's with a refused
        // trigger.
        if (parts.subtitle != nullptr && row.subtitle) parts.subtitle->setText(q(*row.subtitle));
        if (parts.conflict != nullptr) parts.conflict->setVisible(row.conflict);
        if (parts.trigger != nullptr) parts.trigger->setLabel(row.trigger.value_or(""));
        parts.key->setKeyText(row.keyText);
        // A capture row set to a double tap has no key to show: its button hides while the select
        // stays.
        parts.key->setVisible(row.showsKey);
    }
    const std::optional<std::string> problem = model_.problem();
    // Has to be read before setVisible() below changes the answer. A further refusal while the
    // note is already up does not scroll again.
    const bool appeared = problem && !problem_->isVisibleTo(this);
    problem_->setText(q(problem.value_or("")));
    problem_->setVisible(problem.has_value());
    // A refusal shows below the cards: brought into view, so that the person who pressed the key reads it.
    if (appeared) {
        // Queued, so that the layout can first give the newly shown note its place. With the pane
        // as context, the call is dropped if the pane is destroyed before it runs.
        QMetaObject::invokeMethod(
            this,
            [this] {
                for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
                    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                        // Only the nearest scroll area above the pane moves, keeping 40 pixels
                        // above and below the note where it can.
                        scroll->ensureWidgetVisible(problem_, 0, 40);
                        return;
                    }
            },
            Qt::QueuedConnection);
    }
    renderActions();
}

void ShortcutsPane::renderActions() {
    auto* body = static_cast<QVBoxLayout*>(actionsBody_->layout());
    ui::retireAll(body);
    const std::vector<ShortcutsPaneModel::ActionRow> actions = model_.actions();
    if (actions.empty()) {
        auto* empty = new ui::OrvanCardRow({.symbolColor = OrvanColor::textSecondary,
                                            .title = std::string(ShortcutsTexts::noActionTitle),
                                            .subtitle = std::string(ShortcutsTexts::noActionSubtitle),
                                            .first = false,
                                            .minHeight = 44,
                                            .subtitleLines = 2});
        empty->setObjectName("noActionShortcut");
        body->addWidget(empty);
        return;
    }
    for (const ShortcutsPaneModel::ActionRow& action : actions) {
        QHBoxLayout* trailing = nullptr;
        // A switched-off action stays listed with its key, and the second line says why the key
        // does not answer.
        const std::optional<std::string> subtitle =
            action.enabled ? std::nullopt : std::optional<std::string>(ShortcutsTexts::switchedOff);
        QWidget* line = ui::settingsRow({.alignment = subtitle ? Qt::AlignTop : Qt::AlignVCenter}, nullptr,
                                        ui::rowTitle(action.name, subtitle, false), {}, &trailing);
        line->setObjectName(q("action:" + action.id));
        // Display only: the key is not editable here and has no handler. Changing it goes through
        // Edit.
        trailing->addWidget(new ui::KeyButton(action.words, false, {}));
        auto* edit =
            new ui::OrvanButton("Edit", OrvanButtonStyle{.kind = OrvanButtonKind::quiet, .height = 26, .fontSize = 12});
        // The buttons all read "Edit", so the accessible name adds the action's name to tell them
        // apart.
        edit->setAccessibleName(q("Edit " + action.name));
        QObject::connect(edit, &QPushButton::clicked, edit, [this, id = action.id] { model_.editAction(id); });
        trailing->addWidget(edit);
        body->addWidget(line);
    }
}

// Returned without a parent, so the caller has to place it in a widget that will own it.
QWidget* shortcutsHeader(ShortcutsPaneModel& model) {
    auto* header = new QWidget;
    header->setObjectName("shortcutsHeader");
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new ui::TextView(q(ShortcutsTexts::headerHint), ui::font(12), OrvanColor::textTertiary, 1));
    auto* reset = new ui::OrvanButton(q(ShortcutsTexts::resetAll), OrvanButtonStyle{.kind = OrvanButtonKind::quiet});
    reset->setObjectName("resetAll");
    QObject::connect(reset, &QPushButton::clicked, reset, [&model] { model.resetAll(); });
    line->addWidget(reset);
    return header;
}

}  // namespace orvan
