/*
 * Lays out the action editor as one column of rows and keeps it in step with its model. The
 * constructor builds the widgets once and connects each control to a model call; the model then
 * notifies, and `render()` copies its state back into the widgets. No row holds state of its own,
 * so a value the model trims or refuses is corrected on the next render. Rows that depend on the
 * place, and the footer's buttons, are chosen during construction, and those left out stay null in
 * `Parts`. Text is written back only where it differs, which keeps the cursor still while someone
 * types.
 */
#include "launcher/actions/ActionEditorView.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "launcher/actions/ActionEditorModel.h"
#include "launcher/actions/ActionsViewParts.h"
#include "ui/design/FieldFrame.h"
#include "ui/design/Indicators.h"
#include "ui/design/MenuLook.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextArea.h"
#include "ui/design/TextField.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

using actions_view::ChoiceRow;
using actions_view::labelled;
using actions_view::Select;
using ui::q;

namespace {

// Text-only button style shared by the small row buttons and the footer's secondary actions; both
// numbers are in pixels or points as the button style takes them.
OrvanButtonStyle quiet(double height, double size) {
    return {.kind = OrvanButtonKind::quiet, .height = height, .fontSize = size};
}

// Converts to UTF-8, the form the model keeps its text in; `q` goes the other way.
std::string fromQ(const QString& text) { return text.toStdString(); }

}  // namespace

// Plain pointers to the widgets that `render()` updates. The widget tree owns them, so nothing
// here is deleted by hand. A row that wasn't built leaves its pointers null: `code`, `shortcut`
// and `clearShortcut` outside the Mac place, `autoRun` outside meetings, and in the footer either
// `team` or the buttons for an existing action.
struct ActionEditorView::Parts {
    ui::TextView* title = nullptr;
    ui::TextView* subtitle = nullptr;
    ui::TextView* notice = nullptr;
    ui::TextField* name = nullptr;
    Select* model = nullptr;
    ui::TextField* description = nullptr;
    QWidget* inputRow = nullptr;
    Select* input = nullptr;
    ui::TextView* instructionsLabel = nullptr;
    QPlainTextEdit* instructions = nullptr;
    ChoiceRow* shape = nullptr;
    ui::TextField* code = nullptr;
    ui::OrvanButton* shortcut = nullptr;
    ui::OrvanButton* clearShortcut = nullptr;
    ui::OrvanSwitch* autoRun = nullptr;
    QWidget* banner = nullptr;
    ui::SymbolView* bannerSymbol = nullptr;
    ui::TextView* bannerText = nullptr;
    ui::OrvanButton* saveMine = nullptr;
    ui::OrvanButton* reload = nullptr;
    ui::OrvanSwitch* team = nullptr;
    ui::OrvanButton* duplicate = nullptr;
    ui::OrvanButton* reset = nullptr;
    ui::OrvanButton* remove = nullptr;
    ui::OrvanButton* cancel = nullptr;
    ui::OrvanButton* save = nullptr;
};

// Builds the rows from top to bottom, then subscribes and renders once, so labels are created
// empty here and get their text from `render()`.
ActionEditorView::ActionEditorView(std::unique_ptr<ActionEditorModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), parts_(std::make_unique<Parts>()) {
    // The handlers below capture `m` by reference. That reaches the model object itself, which
    // this view owns, and not the local name, so it stays good after the constructor returns.
    ActionEditorModel& m = *model_;
    Parts& p = *parts_;
    setObjectName("actionEditor");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    p.title = new ui::TextView(QString(), ui::font(15, QFont::DemiBold), OrvanColor::textPrimary, 1);
    p.title->setObjectName("title");
    p.subtitle = new ui::TextView(QString(), ui::font(12), OrvanColor::textTertiary, 1);
    p.subtitle->setObjectName("subtitle");
    header->addWidget(p.title);
    header->addStretch();
    header->addWidget(p.subtitle);
    column->addLayout(header);

    p.notice = new ui::TextView(QString(), ui::font(12), OrvanColor::textTertiary, 0);
    p.notice->setObjectName("ownerNotice");
    column->addWidget(p.notice);

    // Name and model.
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(12);
    p.name = new ui::TextField;
    p.name->setObjectName("name");
    p.name->setPlaceholderText("Name");
    p.name->setAccessibleName("Name");
    // `textEdited` fires for typing and not for `setText`, so the text `render()` writes back
    // doesn't return to the model as an edit.
    connect(p.name, &QLineEdit::textEdited, this, [&m](const QString& text) { m.setName(fromQ(text)); });
    nameRow->addWidget(labelled("Name", actions_view::oneLineField(p.name)), 1);
    // The choices are passed as a function, so the list can follow the models and the draft
    // instead of being fixed here.
    p.model = new Select([&m] { return m.modelChoices(); }, 150);
    p.model->setObjectName("model");
    auto* modelColumn = labelled("Model", p.model);
    modelColumn->setFixedWidth(240);
    nameRow->addWidget(modelColumn);
    column->addLayout(nameRow);

    p.description = new ui::TextField;
    p.description->setObjectName("description");
    p.description->setPlaceholderText("Description");
    p.description->setAccessibleName("Description");
    connect(p.description, &QLineEdit::textEdited, this, [&m](const QString& text) { m.setDescription(fromQ(text)); });
    column->addWidget(labelled("Description · one line", actions_view::oneLineField(p.description)));

    p.input = new Select([&m] { return m.inputChoices(); }, 150);
    p.input->setObjectName("input");
    // The labelled wrapper is kept as well as the control, because hiding the row has to take its
    // caption away too.
    p.inputRow = labelled("What it works on", p.input);
    column->addWidget(p.inputRow);

    p.instructions = new ui::TextArea;
    p.instructions->setObjectName("instructions");
    p.instructions->setAccessibleName("Instructions");
    // A fixed height: when the banner shows, the pane's spare room goes below the footer, not into this box.
    p.instructions->setFixedHeight(96);
    // Unlike a line field's `textEdited`, this signal also fires when `render()` calls
    // `setPlainText`. Comparing with the draft ends that echo: after a reload puts "x" in the box,
    // the text equals the draft and no edit is reported.
    connect(p.instructions, &QPlainTextEdit::textChanged, this, [this] {
        const std::string text = fromQ(parts_->instructions->toPlainText());
        if (text != model_->draft().instructions) model_->setInstructions(text);
    });
    auto* instructionsFrame = new ui::FieldFrame(p.instructions, 6);
    auto* instructionsBox = new QWidget;
    auto* instructionsColumn = new QVBoxLayout(instructionsBox);
    instructionsColumn->setContentsMargins(0, 0, 0, 0);
    instructionsColumn->setSpacing(5);
    p.instructionsLabel = new ui::TextView(QString(), ui::font(12), OrvanColor::textSecondary, 1);
    instructionsColumn->addWidget(p.instructionsLabel);
    instructionsColumn->addWidget(instructionsFrame);
    column->addWidget(instructionsBox);

    // The first of each pair is the value stored in the draft, the second the word shown.
    p.shape = new ChoiceRow(
        {{"prose", "Prose"}, {"list", "List"}, {"table", "Table"}},
        [&m](const std::string& value) { m.setShape(value); }, 26, 12);
    p.shape->setObjectName("shape");
    column->addWidget(labelled("The answer’s shape", p.shape));

    // Built for the Mac place only. Elsewhere the three pointers stay null, and `render()` checks
    // them before use.
    if (m.showsCodeAndShortcut()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        p.code = new ui::TextField;
        p.code->setObjectName("code");
        p.code->setAccessibleName("Code");
        connect(p.code, &QLineEdit::textEdited, this, [&m](const QString& text) { m.setCode(fromQ(text)); });
        auto* codeColumn =
            labelled("Code · two letters, typed in the launcher", actions_view::oneLineField(p.code, true));
        codeColumn->setFixedWidth(300);
        row->addWidget(codeColumn, 0, Qt::AlignTop);
        auto* keys = new QWidget;
        auto* keysRow = new QHBoxLayout(keys);
        keysRow->setContentsMargins(0, 0, 0, 0);
        keysRow->setSpacing(6);
        p.shortcut = new ui::OrvanButton(QString(), {.kind = OrvanButtonKind::secondary, .height = 28, .fontSize = 13});
        p.shortcut->setObjectName("shortcut");
        connect(p.shortcut, &QPushButton::clicked, this, [&m] { m.pressShortcutButton(); });
        p.clearShortcut = new ui::OrvanButton("Clear", quiet(26, 12));
        p.clearShortcut->setObjectName("clearShortcut");
        connect(p.clearShortcut, &QPushButton::clicked, this, [&m] { m.clearShortcut(); });
        keysRow->addWidget(p.shortcut);
        keysRow->addWidget(p.clearShortcut);
        keysRow->addStretch();
        row->addWidget(labelled("Shortcut · on every computer of yours", keys), 1, Qt::AlignTop);
        column->addLayout(row);
    }

    if (m.showsAutoRun()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        p.autoRun = new ui::OrvanSwitch("Run when the transcript is ready");
        p.autoRun->setObjectName("autoRun");
        // Passes the switch's state at the click; the next render sets it again from the draft.
        connect(p.autoRun, &QPushButton::clicked, this, [this] { model_->setAutoRun(parts_->autoRun->isOn()); });
        row->addWidget(p.autoRun);
        auto* words = new QVBoxLayout;
        words->setSpacing(1);
        words->addWidget(
            new ui::TextView("Run when the transcript is ready", ui::font(13), OrvanColor::textPrimary, 1));
        words->addWidget(
            new ui::TextView("Off by default · charged on each run", ui::font(11.5), OrvanColor::textTertiary, 1));
        row->addLayout(words, 1);
        column->addLayout(row);
    }

    // The problem banner.
    p.banner = new QWidget;
    p.banner->setObjectName("problem");
    auto* bannerRow = new QHBoxLayout(p.banner);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->setSpacing(6);
    p.bannerSymbol = new ui::SymbolView("exclamationmark.circle", 12, OrvanColor::madderText, 16);
    p.bannerText = new ui::TextView(QString(), ui::font(12), OrvanColor::madderText, 0);
    p.saveMine = new ui::OrvanButton("Save mine", quiet(26, 12));
    p.saveMine->setObjectName("saveMine");
    connect(p.saveMine, &QPushButton::clicked, this, [&m] { m.saveMine(); });
    p.reload = new ui::OrvanButton("Reload", quiet(26, 12));
    p.reload->setObjectName("reload");
    connect(p.reload, &QPushButton::clicked, this, [&m] { m.reload(); });
    bannerRow->addWidget(p.bannerSymbol);
    bannerRow->addWidget(p.bannerText, 1);
    bannerRow->addWidget(p.saveMine);
    bannerRow->addWidget(p.reload);
    column->addWidget(p.banner);

    // The footer.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->setContentsMargins(0, 4, 0, 0);
    // A new action can still choose its owner, so it gets the team switch. An existing one gets
    // the operations that need a saved action: duplicate, and then reset or delete.
    if (!m.action()) {
        p.team = new ui::OrvanSwitch("For my team");
        p.team->setObjectName("team");
        connect(p.team, &QPushButton::clicked, this, [this] { model_->setTeam(parts_->team->isOn()); });
        footer->addWidget(p.team);
        footer->addWidget(new ui::TextView("For my team · admins only", ui::font(12), OrvanColor::textTertiary, 1));
    } else {
        p.duplicate = new ui::OrvanButton("Duplicate to…", quiet(28, 13));
        p.duplicate->setObjectName("duplicate");
        connect(p.duplicate, &QPushButton::clicked, this, [this] {
            // A fresh menu for each click, since the places are asked for at that moment. `popup`
            // returns at once, so the menu must live on the heap; it deletes itself when it
            // closes.
            auto* menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            ui::followAppearance(menu, this);
            for (ActionPlace place : model_->duplicatePlaces()) {
                QAction* item = menu->addAction(q(label(place)));
                // `place` is captured by value because the loop variable is gone by the time an
                // item is chosen.
                connect(item, &QAction::triggered, this, [this, place] { model_->duplicate(place); });
            }
            // Opens with its top left corner at the button's bottom left.
            menu->popup(parts_->duplicate->mapToGlobal(QPoint(0, parts_->duplicate->height())));
        });
        footer->addWidget(p.duplicate);
        // At most one of the two is built, with reset taking precedence: a copy goes back to its
        // original, while an action with none behind it can be deleted.
        if (m.showsReset()) {
            p.reset = new ui::OrvanButton("Reset to the original", quiet(28, 13));
            p.reset->setObjectName("reset");
            connect(p.reset, &QPushButton::clicked, this, [&m] { m.resetToOriginal(); });
            footer->addWidget(p.reset);
        } else if (m.showsDelete()) {
            OrvanButtonStyle danger = quiet(28, 13);
            danger.color = OrvanColor::madderText;
            p.remove = new ui::OrvanButton("Delete…", danger);
            p.remove->setObjectName("delete");
            connect(p.remove, &QPushButton::clicked, this, [&m] { m.confirmDelete(); });
            footer->addWidget(p.remove);
        }
    }
    footer->addStretch();
    p.cancel = new ui::OrvanButton("Cancel", {.kind = OrvanButtonKind::secondary, .height = 28, .fontSize = 13});
    p.cancel->setObjectName("cancel");
    // Escape works through the button, so it does nothing while the button is disabled during a
    // running operation.
    p.cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(p.cancel, &QPushButton::clicked, this, [&m] { m.close(); });
    p.save = new ui::OrvanButton("Save", {.kind = OrvanButtonKind::primary, .height = 28, .fontSize = 13});
    p.save->setObjectName("save");
    connect(p.save, &QPushButton::clicked, this, [&m] { m.save(); });
    footer->addWidget(p.cancel);
    footer->addWidget(p.save);
    column->addLayout(footer);
    // Takes up the spare height below the footer, so the rows keep their own heights in a tall
    // pane.
    column->addStretch();

    // Subscribing comes before the first render, and from here on each notification redraws the
    // whole editor.
    subscription_ = m.changes().observe([this] { render(); });
    render();
}

// Defined here because destroying `parts_` needs the full definition of `Parts`, which the header
// only declares.
ActionEditorView::~ActionEditorView() = default;

// Copies the model's whole state into the widgets. It can run at any time and any number of times,
// since it sets values rather than toggling them. The one step that depends on the previous render
// is the scroll when the banner first appears.
void ActionEditorView::render() {
    ActionEditorModel& m = *model_;
    Parts& p = *parts_;
    const ActionDraft& draft = m.draft();
    // Writes only text that differs, as `setText` moves the cursor to the end and would do so
    // after each letter typed. Where the model changed the input it does write: "Ab1" typed as the
    // code becomes "ab". A null field is a row this place doesn't have.
    auto setField = [](QLineEdit* field, const std::string& text) {
        if (field != nullptr && field->text().toStdString() != text) field->setText(q(text));
    };
    p.title->setText(q(m.title()));
    p.subtitle->setText(q(m.subtitle()));
    const std::optional<std::string> notice = m.ownerNotice();
    p.notice->setVisible(notice.has_value());
    if (notice) p.notice->setText(q(*notice));
    setField(p.name, draft.name);
    setField(p.description, draft.description);
    setField(p.code, draft.code);
    // The same guard for the large box, where `setPlainText` would also clear the undo history.
    if (fromQ(p.instructions->toPlainText()) != draft.instructions) p.instructions->setPlainText(q(draft.instructions));
    p.model->setLabel(q(m.modelLabel()));
    p.inputRow->setVisible(m.showsInput());
    p.input->setLabel(q(m.inputLabel()));
    p.instructionsLabel->setText(q(m.instructionsLabel()));
    p.shape->setChosen(draft.shape);
    if (p.shortcut != nullptr) {
        p.shortcut->setText(q(m.shortcutButtonText()));
        // There is something to clear only while the draft holds a shortcut.
        p.clearShortcut->setVisible(!draft.shortcut.empty());
    }
    if (p.autoRun != nullptr) p.autoRun->setOn(draft.autoRun);

    const std::optional<ActionProblem>& problem = m.problem();
    // Must be read before the next line shows the banner. `isHidden` tells the banner's own flag,
    // whereas `isVisible` would also be false whenever the pane around it is hidden. A problem
    // that replaces another leaves this false, so the pane doesn't jump again.
    const bool bannerAppears = problem.has_value() && p.banner->isHidden();
    p.banner->setVisible(problem.has_value());
    if (bannerAppears) {
        // The banner and its buttons come into view in the pane that scrolls, once laid out.
        QTimer::singleShot(0, this, [this] {
            // Climbs to the nearest scroll area, and does nothing when the view isn't inside one.
            // The banner is asked for last, so it wins over Save when the pane is too low for
            // both. The timer is tied to this view and won't fire once the view is destroyed.
            for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
                if (auto* area = qobject_cast<QScrollArea*>(up)) {
                    area->ensureWidgetVisible(parts_->save, 0, 20);
                    area->ensureWidgetVisible(parts_->banner, 0, 20);
                    return;
                }
            }
        });
    }
    if (problem) {
        const ColorRef tone = m.problemOffersButtons() ? OrvanColor::saffronText : OrvanColor::madderText;
        p.bannerText->setText(q(problem->text));
        p.bannerText->setColor(tone);
        p.bannerSymbol->setColor(tone);
        // A conflict offers both ways out, keeping one's own text or taking the service's. A
        // problem that only asks for a reload shows just that button, and any other shows neither.
        p.saveMine->setVisible(problem->conflict);
        p.reload->setVisible(problem->conflict || problem->reload);
    }
    // Operations are locked while one runs, but the text rows stay editable.
    const bool busy = m.busy();
    p.saveMine->setEnabled(!busy);
    p.reload->setEnabled(!busy);
    if (p.team != nullptr) {
        p.team->setOn(draft.team);
        // Follows the rule `setTeam` applies in the model, so someone who isn't an admin sees the
        // switch but can't move it.
        p.team->setEnabled(m.isTeamAdmin());
    }
    // The footer holds only some of these, so the null ones are skipped.
    for (ui::OrvanButton* button : {p.duplicate, p.reset, p.remove, p.cancel}) {
        if (button != nullptr) button->setEnabled(!busy);
    }
    // Left to the model entirely, which knows whether the draft is complete enough to save.
    p.save->setEnabled(m.canSave());
}

// Fills the whole widget with the panel colour, looked up for this widget on each paint so that it
// follows the current appearance.
void ActionEditorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
}

}  // namespace orvan
