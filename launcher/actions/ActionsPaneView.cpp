/*
 * Builds the pane's three screens once, in a stack, and keeps them in step with the model. Changes
 * arrive by two ways: the rows' own observer hands the list a diff, and render() picks the screen
 * and refreshes the rest of the list screen. The rows come first, since the model publishes them
 * before it tells its general observers. Presses on the list and the picker go to the model, and
 * what they change comes back through those observers. The editor itself is made on demand for a
 * given target, and dropped when the pane leaves it.
 */
#include "launcher/actions/ActionsPaneView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "launcher/actions/ActionEditorModel.h"
#include "launcher/actions/ActionEditorView.h"
#include "launcher/actions/ActionsPaneModel.h"
#include "launcher/actions/ActionsViewParts.h"
#include "ui/design/Indicators.h"
#include "ui/design/LazyList.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/OrvanTone.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {

using ui::q;
using Content = ActionsPaneModel::Content;
using Screen = ActionsPaneModel::Screen;
namespace Texts = ActionsPaneTexts;

namespace {

ColorRef toneColor(ActionWords::Tone tone) {
    switch (tone) {
        case ActionWords::Tone::neutral: return OrvanColor::textSecondary;
        case ActionWords::Tone::green: return OrvanColor::greenText;
        case ActionWords::Tone::indigo: return OrvanColor::indigoText;
    }
    return OrvanColor::textSecondary;
}

// One action: the place's symbol, the name over its line, then (under All) the place, the owner tag, the
// switch and "Edit".
class ActionRowView final : public QWidget {
public:
    // Only what stays the same is set up here; set() fills in the rest, now and at each update.
    // The object names take the id just once, so a row view may only be updated with a row of the
    // same action.
    ActionRowView(ActionsPaneModel& model, const ActionsPaneModel::Row& row, QWidget* parent = nullptr)
        : QWidget(parent), model_(model) {
        const std::string& id = row.action.id;
        setObjectName(q("row:" + id));
        setMinimumHeight(46);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        divider_ = new ui::Rule(OrvanColor::hairline);
        outer->addWidget(divider_);
        auto* line = new QHBoxLayout;
        line->setContentsMargins(16, 8, 16, 8);
        line->setSpacing(10);
        symbol_ = new ui::SymbolView(QString(), 14, OrvanColor::textSecondary, 30);
        line->addWidget(symbol_);
        auto* words = new QVBoxLayout;
        words->setSpacing(1);
        name_ = new ui::TextView(QString(), ui::font(13), OrvanColor::textPrimary, 1);
        summary_ = new ui::TextView(QString(), ui::font(11.5), OrvanColor::textTertiary, 1);
        words->addWidget(name_);
        words->addWidget(summary_);
        line->addLayout(words, 1);
        place_ = new ui::TextView(QString(), ui::font(12), OrvanColor::textTertiary, 1);
        line->addWidget(place_);
        tag_ = new ui::TextView(QString(), ui::font(11, QFont::Medium), OrvanColor::textSecondary, 1);
        line->addWidget(tag_);
        switch_ = new ui::OrvanSwitch(QString());
        switch_->setObjectName(q("switch:" + id));
        // row_ is read at the press rather than captured, so after an update the action sent is
        // the latest one. The switch's own state at that moment is taken as the state wanted.
        connect(switch_, &QPushButton::clicked, this, [this] { model_.setEnabled(row_.action, switch_->isOn()); });
        line->addWidget(switch_);
        edit_ = new ui::OrvanButton(q(Texts::edit), {.kind = OrvanButtonKind::quiet, .height = 26, .fontSize = 12});
        edit_->setObjectName(q("edit:" + id));
        connect(edit_, &QPushButton::clicked, this, [this] { model_.edit(row_.action); });
        line->addWidget(edit_);
        outer->addLayout(line);
        set(row);
    }

    // The same widget goes from one state to another, so visibility is set both ways: a row that
    // is no longer first gets its divider back, and one shown under All loses its place when a
    // filter is set.
    void set(const ActionsPaneModel::Row& row) {
        row_ = row;
        const AccountAction& a = row.action;
        divider_->setVisible(!row.first);
        symbol_->setSymbol(q(ActionsPaneModel::placeSymbol(a.place)));
        name_->setText(q(a.name));
        summary_->setText(q(row.line));
        place_->setVisible(row.showPlace);
        place_->setText(q(label(a.place)));
        const ActionWords::OwnerWords owner = ActionWords::owner(a);
        tag_->setText(q(owner.tag));
        tag_->setColor(toneColor(owner.tone));
        switch_->setAccessibleName(q(a.name));
        switch_->setOn(a.enabled);
        edit_->setAccessibleName(q(Texts::editLabel(a.name)));
    }

private:
    ActionsPaneModel& model_;
    ActionsPaneModel::Row row_;
    ui::Rule* divider_;
    ui::SymbolView* symbol_;
    ui::TextView* name_;
    ui::TextView* summary_;
    ui::TextView* place_;
    ui::TextView* tag_;
    ui::OrvanSwitch* switch_;
    ui::OrvanButton* edit_;
};

// A row of the card made of a title, an optional subtitle and a button.
QWidget* messageRow(const char* name, const std::string& title, const std::string& subtitle, ui::OrvanButton* button,
                    int minHeight) {
    // An empty subtitle becomes no subtitle at all. A null button is passed on as it is, which the
    // loading row relies on.
    auto* row = new ui::OrvanCardRow({.title = title,
                                      .subtitle = subtitle.empty() ? std::nullopt : std::optional(subtitle),
                                      .first = true,
                                      .minHeight = static_cast<double>(minHeight)},
                                     button);
    row->setObjectName(name);
    return row;
}

}  // namespace

struct ActionsPaneView::Parts {
    // The widgets belong to their Qt parents; these pointers only find them again. The editor and
    // the message come and go, so their pointers are cleared or replaced as soon as the old widget
    // is retired.
    QStackedLayout* screens = nullptr;
    QWidget* list = nullptr;
    QWidget* picker = nullptr;
    QWidget* editorHolder = nullptr;
    QVBoxLayout* editorLayout = nullptr;
    ActionEditorView* editor = nullptr;
    // What the current editor was made for, compared with the navigation's target to tell whether
    // it can stay.
    std::optional<ActionEditTarget> editorTarget;

    actions_view::ChoiceRow* pills = nullptr;
    QWidget* staleBanner = nullptr;
    QWidget* message = nullptr;  // the error, loading or empty row
    // What the message row shows now, empty when there is none; renderList() rebuilds the row only
    // when this differs.
    std::string messageKind;
    // The action rows, built only when they come near the scroll area's viewport: a list of 500 actions shows
    // its first frame with the few rows in view.
    ui::LazyList* rows = nullptr;
    int rowHeight = 0;  // of a row with its divider, from one row made for the measure
    QWidget* translateCard = nullptr;
    actions_view::Select* translate = nullptr;
    ui::TextView* problemNote = nullptr;
    QVBoxLayout* cardColumn = nullptr;
};

ActionsPaneView::ActionsPaneView(ActionsPaneModel& model, MakeEditor makeEditor, QWidget* parent)
    : QWidget(parent), model_(model), makeEditor_(std::move(makeEditor)), parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    setObjectName("actionsPane");
    p.screens = new QStackedLayout(this);

    // The list screen.
    p.list = new QWidget;
    auto* column = new QVBoxLayout(p.list);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    p.pills = new actions_view::ChoiceRow(
        model.pills(), [this](const std::string& id) { model_.choosePill(id); }, 26, 12);
    p.pills->setObjectName("pills");
    header->addWidget(p.pills);
    header->addStretch();
    auto* newAction =
        new ui::OrvanButton(q(Texts::newAction), {.kind = OrvanButtonKind::primary, .height = 28, .fontSize = 13});
    newAction->setObjectName("newAction");
    connect(newAction, &QPushButton::clicked, this, [this] { model_.startNew(); });
    header->addWidget(newAction);
    column->addLayout(header);

    auto* card = new ui::OrvanCard;
    auto* cardBody = new QWidget;
    // The column holds the stale banner at index 0 and the action rows after it. renderList() puts
    // the message between them at index 1, so a widget added ahead of the rows would upset that
    // position.
    p.cardColumn = new QVBoxLayout(cardBody);
    p.cardColumn->setContentsMargins(0, 0, 0, 0);
    p.cardColumn->setSpacing(0);
    auto* retry =
        new ui::OrvanButton(q(Texts::tryAgain), {.kind = OrvanButtonKind::quiet, .height = 24, .fontSize = 12});
    connect(retry, &QPushButton::clicked, this, [this] { model_.reload(); });
    p.staleBanner = new ui::OrvanCardRow({.symbol = std::string("exclamationmark.circle"),
                                          .symbolColor = OrvanColor::saffronText,
                                          .title = std::string(Texts::staleBanner),
                                          .first = true,
                                          .minHeight = 40},
                                         retry);
    p.staleBanner->setObjectName("staleBanner");
    p.cardColumn->addWidget(p.staleBanner);
    // The callbacks get an index and look the row up in the model at that moment. The list's keys
    // must therefore match the model's rows, which the rows' observer below sees to by applying
    // each diff as it is published.
    p.rows = new ui::LazyList(
        {.make = [this](std::size_t i) -> QWidget* { return new ActionRowView(model_, model_.rows()[i]); },
         .update = [this](QWidget* row, std::size_t i) { static_cast<ActionRowView*>(row)->set(model_.rows()[i]); },
         .estimate =
             [this](std::size_t i, int) {
                 Parts& p = *parts_;
                 const ActionsPaneModel::Row& row = model_.rows()[i];
                 // Measured once from a throwaway widget and used for all rows, which differ in
                 // their words but not in their layout. The sample has first turned off so that
                 // its divider counts.
                 if (p.rowHeight == 0) {
                     ActionsPaneModel::Row sample = row;
                     sample.first = false;
                     ActionRowView measure(model_, sample);
                     p.rowHeight = std::max(measure.minimumHeight(), measure.sizeHint().height());
                 }
                 // If the size hint is 51, say, it wins over the minimum of 46: a row with a
                 // divider is then estimated at 51 and the first one at 50.
                 return row.first ? p.rowHeight - 1 : p.rowHeight;  // the card's first row has no divider
             }});
    p.rows->setObjectName("actionRows");
    p.cardColumn->addWidget(p.rows);
    card->addRow(cardBody);
    column->addWidget(card);

    // The choices come from a callable that reads the stored language when it runs, so the tick
    // needs no update from render(). Each entry copies its code, since the list it comes from is
    // gone once the callable returns.
    p.translate = new actions_view::Select(
        [this] {
            std::vector<ActionEditorModel::Choice> choices;
            for (const ActionsPaneModel::Language& language : model_.languages()) {
                choices.push_back(
                    {language.name, language.checked, [this, code = language.code] { model_.chooseLanguage(code); }});
            }
            return choices;
        },
        150);
    p.translate->setObjectName("translate");
    p.translateCard = new ui::OrvanCard;
    static_cast<ui::OrvanCard*>(p.translateCard)
        ->addRow(new ui::OrvanCardRow({.symbol = std::string("photo"),
                                       .title = std::string(Texts::translateTitle),
                                       .subtitle = std::string(Texts::translateSubtitle),
                                       .first = true,
                                       .minHeight = 46},
                                      p.translate));
    column->addWidget(p.translateCard);

    p.problemNote = new ui::TextView(QString(), ui::font(12), OrvanColor::madderText, 0);
    p.problemNote->setObjectName("problemNote");
    column->addWidget(p.problemNote);
    column->addWidget(new ui::TextView(q(Texts::closingNote), ui::font(12), OrvanColor::textTertiary, 0));
    column->addStretch();
    p.screens->addWidget(p.list);

    // The place picker.
    p.picker = new QWidget;
    auto* pickerColumn = new QVBoxLayout(p.picker);
    pickerColumn->setContentsMargins(20, 16, 20, 20);
    pickerColumn->setSpacing(12);
    auto* places = new ui::OrvanCard;
    places->addRow(new ui::OrvanCardRow(
        {.title = std::string(Texts::pickerTitle), .first = true, .minHeight = 36, .strong = true}));
    for (ActionPlace place : ActionPlaces::allCases) {
        auto* chevron = new ui::SymbolView("chevron.right", 10, OrvanColor::textTertiary, 16);
        auto* button = new ui::OrvanPlainButton(8);
        button->setObjectName(q("place:" + std::string(toString(place))));
        button->setAccessibleName(q(label(place)));
        button->setAccessibleDescription(q(line(place)));
        auto* layout = new QHBoxLayout(button);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* row = new ui::OrvanCardRow({.symbol = std::string(ActionsPaneModel::placeSymbol(place)),
                                          .title = std::string(label(place)),
                                          .subtitle = std::string(line(place)),
                                          .minHeight = 52,
                                          .subtitleLines = 1},
                                         chevron);
        // Lets presses fall through to the button, whatever the card row or its children would do
        // with the mouse.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(row);
        button->setMinimumHeight(52);
        // The place is captured by value, as the loop variable ends with its turn.
        connect(button, &QPushButton::clicked, this, [this, place] { model_.choosePlace(place); });
        places->addRow(button);
    }
    pickerColumn->addWidget(places);
    auto* pickerFooter = new QHBoxLayout;
    pickerFooter->addWidget(new ui::TextView(q(Texts::pickerNote), ui::font(12), OrvanColor::textTertiary, 0), 1);
    auto* cancel =
        new ui::OrvanButton(q(Texts::cancel), {.kind = OrvanButtonKind::secondary, .height = 28, .fontSize = 13});
    cancel->setObjectName("pickerCancel");
    // Qt fires a button's shortcut only while the button is visible, so this one leaves Escape
    // alone on the list and in the editor.
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(cancel, &QPushButton::clicked, this, [this] { model_.closePicker(); });
    pickerFooter->addWidget(cancel);
    pickerColumn->addLayout(pickerFooter);
    pickerColumn->addStretch();
    p.screens->addWidget(p.picker);

    // The editor's place.
    p.editorHolder = new QWidget;
    p.editorLayout = new QVBoxLayout(p.editorHolder);
    p.editorLayout->setContentsMargins(20, 16, 20, 20);
    p.screens->addWidget(p.editorHolder);

    // A diff describes just the step from the rows published before it, so missing one would leave
    // the list out of step with the model.
    rowsSubscription_ =
        model.rows().observe([this] { parts_->rows->apply(model_.rows().keys(), model_.rows().lastDiff()); });
    subscription_ = model.changes().observe([this] { render(); });
    // Rows published before the observer was attached are in no diff it will hear, so the list
    // starts with all of them as inserted: with two rows, indexes 0 and 1.
    p.rows->apply(model_.rows().keys(), ui::RowDiff::allInserted(model_.rows().size()));
    render();
}

ActionsPaneView::~ActionsPaneView() {
    // Both callbacks reach into parts_, so they are ended before any member is destroyed, whatever
    // the order of declaration.
    subscription_.reset();
    rowsSubscription_.reset();
}

void ActionsPaneView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt calls this when the pane itself is shown, also when a minimised window returns; a change
    // of screen inside the pane goes through render() alone. With the picker or the editor open,
    // no load is started.
    if (model_.screen() == Screen::list) model_.appeared();
}

void ActionsPaneView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_.disappeared();
}

void ActionsPaneView::render() {
    Parts& p = *parts_;
    const Screen screen = model_.screen();
    if (screen == Screen::list) {
        p.screens->setCurrentWidget(p.list);
        renderList();
    } else if (screen == Screen::placePicker) {
        p.screens->setCurrentWidget(p.picker);
    } else {
        // A changed target is a fresh editor, with its own key and no problem.
        const std::optional<ActionEditTarget> target = model_.navigationTarget();
        // The same target keeps its editor, so a store change in the background doesn't throw away
        // what was typed. The target has a value here, as screen() gives the editor only while
        // something is being edited.
        if (p.editor == nullptr || target != p.editorTarget) {
            if (p.editor != nullptr) ui::retire(p.editor);
            p.editor = new ActionEditorView(makeEditor_(*target));
            p.editorTarget = target;
            p.editorLayout->addWidget(p.editor);
        }
        p.screens->setCurrentWidget(p.editorHolder);
        return;
    }
    // Reached for the list and the picker only. The target is forgotten with the editor, so
    // opening the same action again builds a new one instead of bringing back old edits.
    if (p.editor != nullptr) {
        ui::retire(p.editor);
        p.editor = nullptr;
        p.editorTarget.reset();
    }
}

void ActionsPaneView::renderList() {
    Parts& p = *parts_;
    p.pills->setChosen(model_.selectedPill());
    p.staleBanner->setVisible(model_.showsStaleBanner());
    const Content content = model_.content();
    // With rows to show, this stays empty, so a message left from before is retired and none takes
    // its place.
    std::string kind;
    if (content == Content::error) kind = "error";
    if (content == Content::loading) kind = "loading";
    if (content == Content::empty) kind = "empty:" + model_.emptyTitle();
    // Another store change while loading keeps the same widget, as the kind is unchanged. The
    // empty kind carries its title, because the filter alters the words: going from Keyboard to
    // All turns "empty:No Keyboard actions yet" into "empty:No actions yet", and the row is
    // rebuilt.
    if (kind != p.messageKind) {
        if (p.message != nullptr) ui::retire(p.message);
        p.message = nullptr;
        if (content == Content::error) {
            auto* retry = new ui::OrvanButton(q(Texts::tryAgain),
                                              {.kind = OrvanButtonKind::secondary, .height = 26, .fontSize = 12});
            connect(retry, &QPushButton::clicked, this, [this] { model_.reload(); });
            p.message =
                messageRow("errorRow", std::string(Texts::loadFailed), std::string(Texts::checkConnection), retry, 56);
        } else if (content == Content::loading) {
            p.message = messageRow("loadingRow", std::string(Texts::loading), "", nullptr, 44);
        } else if (content == Content::empty) {
            auto* start = new ui::OrvanButton(q(Texts::newAction),
                                              {.kind = OrvanButtonKind::primary, .height = 26, .fontSize = 12});
            connect(start, &QPushButton::clicked, this, [this] { model_.startNew(); });
            p.message = messageRow("emptyRow", model_.emptyTitle(), std::string(Texts::emptySubtitle), start, 64);
        }
        // Index 1 is just below the stale banner, which keeps index 0 even while hidden.
        if (p.message != nullptr) p.cardColumn->insertWidget(1, p.message);
        p.messageKind = kind;
    }
    p.translateCard->setVisible(model_.showsTranslateRow());
    p.translate->setLabel(q(model_.translateLabel()));
    const std::optional<std::string> problem = model_.problemNote();
    p.problemNote->setVisible(problem.has_value());
    // When the problem goes, the old text can stay, since the note is hidden.
    if (problem) p.problemNote->setText(q(*problem));
}

void ActionsPaneView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
}

}  // namespace orvan
