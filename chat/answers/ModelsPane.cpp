/*
 * Builds the settings pane that picks a model per purpose and switches models in and out of the
 * picker. The constructor makes the fixed widgets once, subscribes to the two row lists, the
 * settings and the speeds, and then fills everything in. After that there are two paths: a list's
 * change goes as a row diff to its RowStack, while a change of the settings or speeds runs
 * render(), which rewrites the texts and visibility around the rows. Presses change nothing on
 * screen themselves: they spawn a settings operation in `tasks_`, and the outcome returns through
 * the same subscriptions.
 */
#include "chat/answers/ModelsPane.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/platform/ModelPicker.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSelect.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/RowStack.h"
#include "ui/design/Strings.h"
#include "ui/design/TextField.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {

namespace {

using ui::q;

ui::OrvanTag* tag(const std::string& text, OrvanTone tone, QWidget* parent) {
    return new ui::OrvanTag(ui::OrvanTagModel{.text = text, .tone = tone}, parent);
}

// A model's row: its symbol, name and detail line, then its tags and the switch that shows it in the picker.
class ModelRow : public QWidget {
public:
    ModelRow(const std::string& symbol, bool chat, std::function<void(bool)> flip, QWidget* parent)
        : QWidget(parent), chat_(chat) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        trailing_ = new QWidget;
        auto* trailingRow = new QHBoxLayout(trailing_);
        trailingRow->setContentsMargins(0, 0, 0, 0);
        trailingRow->setSpacing(8);
        newTag_ = tag("New", OrvanTone::indigo, trailing_);
        trailingRow->addWidget(newTag_);
        tags_ = trailingRow;
        switch_ = new ui::OrvanSwitch(QString(), trailing_);
        trailingRow->addWidget(switch_);
        // Qt emits `clicked` for a press and not when the checked state is set from code, so a row
        // update that moves the switch is not taken for a request.
        QObject::connect(switch_, &QAbstractButton::clicked, switch_, [this, flip = std::move(flip)](bool on) {
            // The switch shows the library's state: it moves only when the reloaded library says so.
            switch_->setOn(shownOn_);
            // `on` is the state the press asked for and is not touched by putting the switch back.
            // For a shown model, the press gives false, the switch returns to true, and
            // flip(false) asks to hide it; the switch moves once set() brings a line with `on`
            // false. If the change fails, it already shows the right state.
            flip(on);
        });
        row_ = new ui::OrvanCardRow(
            {.symbol = symbol, .title = "", .subtitle = std::string(), .minHeight = 44, .subtitleLines = 1}, trailing_,
            this);
        layout->addWidget(row_);
    }

    // Brings the whole row in line with `line`; used both to fill a new row and to update one that
    // stays. It has to cope with any earlier content, so optional parts are hidden or removed as
    // well as shown.
    void set(const ModelsPaneRules::Line& line) {
        const PlatformAccount::Model& model = line.model;
        const std::string& detail = line.detail;
        const bool isNew = line.isNew;
        const std::optional<std::string>& automatic = line.automatic;
        const bool on = line.on;
        row_->titleView()->setText(q(model.displayName));
        row_->subtitleView()->setText(q(detail));
        row_->subtitleView()->setVisible(!detail.empty());
        newTag_->setVisible(chat_ && isNew);
        newTag_->setObjectName(q("new:" + model.id));
        // The tag is rebuilt only when its text differs, so an unchanged line leaves the widget
        // alone. The pointer is cleared right after the old tag is retired; otherwise a change
        // from a text to none would leave it pointing at a widget on its way out, to be retired
        // again later.
        if (automatic != automaticText_) {
            automaticText_ = automatic;
            if (automaticTag_) ui::retire(automaticTag_);
            automaticTag_ = nullptr;
            if (automatic) {
                automaticTag_ = tag(*automatic, OrvanTone::neutral, trailing_);
                automaticTag_->setObjectName(q("automatic:" + model.id));
                // The index is looked up at each insertion, since the switch's place shifts with
                // the tags. With the New tag at 0 and the switch at 1, the tag goes in at 1 and
                // the switch moves to 2, which keeps the switch last. A hidden New tag still holds
                // its place in the layout.
                tags_->insertWidget(tags_->indexOf(switch_), automaticTag_);
            }
        }
        shownOn_ = on;
        switch_->setOn(on);
        switch_->setObjectName(q("switch:" + model.id));
        const QString label = chat_ ? q("Show " + model.displayName + " in the picker") : q(model.displayName);
        switch_->setAccessibleName(label);
        switch_->setToolTip(chat_ ? QStringLiteral("Show in the picker") : QString());
    }

private:
    bool chat_;
    ui::OrvanCardRow* row_;
    QWidget* trailing_;
    QHBoxLayout* tags_;
    ui::OrvanTag* newTag_;
    QWidget* automaticTag_ = nullptr;
    // The text `automaticTag_` was built from. The two change together: no text means no tag.
    std::optional<std::string> automaticText_;
    ui::OrvanSwitch* switch_;
    // The state last given to set(), which the click handler puts back after a press.
    bool shownOn_ = false;
};

// A row whose switch shows or hides the library's model `id` in the picker, as the library stands when pressed.
ModelRow* modelRow(const std::string& id, const std::string& symbol, bool chat, ModelSettings& settings,
                   TaskScope& tasks, QWidget* parent) {
    // The row keeps references to `settings` and `tasks`, so both must outlive it; the id is
    // copied.
    return new ModelRow(
        symbol, chat,
        [&settings, &tasks, id](bool on) {
            // The model is looked up at the press because a reload may have replaced the library
            // since the row was made. An id that is gone sends nothing. setShown takes the model
            // by value, so the running task does not depend on the list staying as it is.
            for (const auto& model : settings.models()) {
                if (model.id == id) {
                    tasks.spawn(settings.setShown(model, on));
                    return;
                }
            }
        },
        parent);
}

}  // namespace

// The order of the steps counts: render() and the two apply methods write to widgets without
// checking for null, so every widget must exist before the subscriptions and the first fill at the
// end.
ModelsPane::ModelsPane(Services services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      model_(services_.lists),
      tasks_(services_.main) {
    setObjectName(QStringLiteral("modelsPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Purposes.
    auto* purposes = new ui::OrvanCard(this);
    purposes->setObjectName(QStringLiteral("purposes"));
    automatic_ = new ui::OrvanCardRow({.symbol = std::nullopt,
                                       .symbolColor = OrvanColor::textSecondary,
                                       .title = "Automatic",
                                       .subtitle = ModelsPaneRules::automaticSubtitle(std::nullopt),
                                       .first = true,
                                       .minHeight = 44,
                                       .subtitleLines = 2});
    purposes->addRow(automatic_);
    for (const auto& purpose : ModelsPaneRules::purposes()) {
        auto* trailing = new QWidget;
        auto* row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* unavailable = tag("Unavailable", OrvanTone::saffron, trailing);
        unavailable->setObjectName(q("unavailable:" + purpose.key));
        row->addWidget(unavailable);
        auto* select = new ui::OrvanSelect(
            "Automatic",
            [this, purpose] {
                // The choices are computed when the select asks for them, from the settings and
                // library of that moment, so nothing here needs refreshing when those change.
                // `purpose` is captured by copy because the callback outlives the loop.
                std::vector<std::optional<ui::OrvanSelect::Choice>> choices;
                for (const auto& choice : ModelsPaneRules::purposeChoices(services_.lists.settings.settings(),
                                                                          services_.lists.settings.models(), purpose)) {
                    // An empty optional is passed on as one, so that it keeps its place among the
                    // choices.
                    if (!choice) {
                        choices.push_back(std::nullopt);
                        continue;
                    }
                    // Key and model are copied into the action, since `choice` ends with this loop
                    // and the action runs only when picked. A model of none stores Automatic.
                    choices.push_back(ui::OrvanSelect::Choice{
                        choice->title, choice->checked, true, [this, key = purpose.key, model = choice->model] {
                            tasks_.spawn(services_.lists.settings.setModelChoice(key, model));
                        }});
                }
                return choices;
            },
            150, 28, 13, trailing);
        select->setObjectName(q("select:" + purpose.key));
        row->addWidget(select);
        auto* card = new ui::OrvanCardRow(
            {.title = purpose.title, .subtitle = std::string(), .minHeight = 44, .subtitleLines = 2}, trailing);
        purposes->addRow(card);
        // renderPurposes() reads these three maps with operator[] and uses the pointer at once, so
        // every purpose needs an entry in each. Both loops run over the same purposes() list,
        // which keeps them in step.
        purposeRows_[purpose.key] = card;
        purposeSelects_[purpose.key] = select;
        unavailableTags_[purpose.key] = unavailable;
    }
    // This row offers no choice: its texts are fixed, it is in none of the maps, and render()
    // leaves it alone.
    auto* transcriptionSource =
        new ui::TextView(QStringLiteral("Orvan Account"), ui::font(13), OrvanColor::textSecondary, 1);
    purposes->addRow(new ui::OrvanCardRow({.title = "Transcription",
                                           .subtitle = "Orvan Account\u2019s transcription \u00b7 live and batch",
                                           .minHeight = 44,
                                           .subtitleLines = 2},
                                          transcriptionSource));
    column->addWidget(purposes);

    // Chat models.
    auto* models = new ui::OrvanCard(this);
    models->setObjectName(QStringLiteral("models"));
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 4);
    auto* eyebrow = new ui::Eyebrow("Models in the picker", header);
    // Holds the heading at its full width, so a long speed note beside it cannot squeeze it.
    eyebrow->setMinimumWidth(eyebrow->sizeHint().width());
    headerRow->addWidget(eyebrow);
    headerRow->addStretch(1);
    speedNote_ = new ui::TextView(QString(), ui::font(12), OrvanColor::textTertiary, 1, header);
    speedNote_->setObjectName(QStringLiteral("speedNote"));
    headerRow->addWidget(speedNote_, 0, Qt::AlignRight);
    models->addRow(header);
    auto* bar = new QWidget;
    bar->setFixedHeight(40);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 16, 0);
    barRow->setSpacing(8);
    barRow->addWidget(new ui::SymbolView(QStringLiteral("magnifyingglass"), 12, OrvanColor::textTertiary, 16, bar));
    search_ = new ui::TextField(bar);
    search_->setObjectName(QStringLiteral("search"));
    search_->setFrame(false);
    search_->setPlaceholderText(QStringLiteral("Search models"));
    search_->setAccessibleName(QStringLiteral("Search models"));
    search_->setFont(ui::font(13));
    search_->setAttribute(Qt::WA_MacShowFocusRect, false);
    search_->setStyleSheet(QStringLiteral("background: transparent"));
    // textChanged also fires when the text is set from code, so setQuery() can be entered a second
    // time from its own setText(); its first check ends that.
    QObject::connect(search_, &QLineEdit::textChanged, search_,
                     [this](const QString& text) { setQuery(text.toStdString()); });
    barRow->addWidget(search_, 1);
    barRow->addSpacing(8);
    // render() does not touch this label, only setOrder() does, so the text given here must agree
    // with the order `model_` starts with.
    sort_ = new ui::OrvanSelect(
        "Sort: Name",
        [this] {
            std::vector<std::optional<ui::OrvanSelect::Choice>> choices;
            for (auto order :
                 {ModelsPaneRules::Order::name, ModelsPaneRules::Order::newest, ModelsPaneRules::Order::speed}) {
                choices.push_back(ui::OrvanSelect::Choice{std::string(ModelsPaneRules::rawValue(order)),
                                                          order == model_.order(), true, [this, order] { setOrder(order); }});
            }
            return choices;
        },
        150, 28, 13, bar);
    sort_->setObjectName(QStringLiteral("sort"));
    barRow->addWidget(sort_);
    models->addRow(bar);
    // Stays in the card all the time and is shown only while no chat model is listed.
    empty_ = new ui::OrvanCardRow({.title = "", .minHeight = 44, .subtitleLines = 2});
    empty_->setObjectName(QStringLiteral("emptyModels"));
    models->addRow(empty_);
    models_ = new ui::RowStack;
    models->addRow(models_);
    column->addWidget(models);

    // Image models.
    imageCard_ = new ui::OrvanCard(this);
    imageCard_->setObjectName(QStringLiteral("images"));
    auto* imageHeader = new QWidget;
    auto* imageHeaderRow = new QHBoxLayout(imageHeader);
    imageHeaderRow->setContentsMargins(16, 12, 16, 4);
    imageHeaderRow->addWidget(new ui::Eyebrow("Image models", imageHeader));
    imageCard_->addRow(imageHeader);
    images_ = new ui::RowStack;
    imageCard_->addRow(images_);
    column->addWidget(imageCard_);

    problem_ = new ui::TextView(QString(), ui::font(12), OrvanColor::saffronText, 0, this);
    problem_->setObjectName(QStringLiteral("problem"));
    column->addWidget(problem_);
    auto* closing = new ui::TextView(
        QStringLiteral("Your picker is yours and follows you to every Orvan app. Chats offer only chat models; a model "
                       "you take out of the picker is still available to Automatic only if nothing else fits."),
        ui::font(12), OrvanColor::textTertiary, 0, this);
    column->addWidget(closing);
    column->addStretch(1);

    // Each diff builds on the rows its stack already has, so every notification must be applied to
    // its own stack; a diff skipped or sent to the other one would leave rows and lines out of
    // step.
    watchModels_ = model_.models().observe([this] { applyModels(model_.models().lastDiff()); });
    watchImages_ = model_.images().observe([this] { applyImages(model_.images().lastDiff()); });
    watch_ = services_.lists.settings.changes().observe([this] { render(); });
    if (services_.lists.speedsChanged) watchSpeeds_ = services_.lists.speedsChanged->observe([this] { render(); });
    // The observers above report only later changes, while `model_` may hold lines already. A diff
    // that calls them all inserted, 3 for 3 lines, makes the missing rows; with none, it only
    // settles the visibility.
    applyModels(ui::RowDiff::allInserted(model_.models().size()));  // the first showing: every row new
    applyImages(ui::RowDiff::allInserted(model_.images().size()));
    render();
}

ModelsPane::~ModelsPane() = default;

// Each showing starts a refresh, so changes made elsewhere turn up when the person comes back to
// the pane. The result arrives through the settings' observer, not here.
void ModelsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tasks_.spawn(services_.lists.settings.refreshAccess());
}

// Serves both typing and calls from code. From code, setQuery("a") on an empty field stores "a"
// first and then sets the field, which calls back with "a"; that now equals the stored query and
// returns. Storing after setText() would let the inner call pass the check too.
void ModelsPane::setQuery(std::string query) {
    if (query == model_.query()) return;
    model_.setQuery(std::move(query));
    if (search_->text().toStdString() != model_.query()) search_->setText(q(model_.query()));
    // The title of the empty row depends on the query, and a new query brings no settings change
    // that would run render().
    renderLists();
}

// Rows are not moved here: the new order reaches them as a diff through the list's observer.
void ModelsPane::setOrder(ModelsPaneRules::Order order) {
    model_.setOrder(order);
    sort_->setLabel("Sort: " + std::string(ModelsPaneRules::rawValue(order)));
    renderLists();
}

// The keys of the chat rows only; image rows are not included.
std::vector<std::string> ModelsPane::listed() const { return model_.models().keys(); }

// Reads all its values anew instead of being told what changed, so one method can serve the
// settings and the speeds. It makes and removes no rows.
void ModelsPane::render() {
    renderPurposes();
    renderLists();
    const auto& problem = services_.lists.settings.problem();
    problem_->setText(q(problem.value_or("")));
    problem_->setVisible(problem.has_value());
}

void ModelsPane::renderPurposes() {
    const auto& settings = services_.lists.settings.settings();
    automatic_->subtitleView()->setText(q(ModelsPaneRules::automaticSubtitle(settings)));
    for (const auto& purpose : ModelsPaneRules::purposes()) {
        auto* row = purposeRows_[purpose.key];
        const auto note = ModelsPaneRules::choiceNote(settings, purpose.key);
        row->subtitleView()->setText(q(note.value_or("")));
        row->subtitleView()->setVisible(note.has_value());
        unavailableTags_[purpose.key]->setVisible(ModelsPaneRules::unavailable(settings, purpose.key));
        // The label needs the library as well as the settings, so it is computed again on each
        // render, whichever of the two has changed.
        purposeSelects_[purpose.key]->setLabel(
            ModelsPaneRules::selectLabel(settings, services_.lists.settings.models(), purpose.key));
    }
}

// What stands around the lists: the speed note, the empty list's row and the image card, shown while it has rows.
void ModelsPane::renderLists() {
    speedNote_->setText(q(ModelsPaneRules::speedNote(model_.speeds().has_value())));
    // The title is set even while the row is hidden, so it is right at the moment the row appears.
    // It tells a running load and a search apart from a plain empty list.
    empty_->titleView()->setText(q(ModelsPaneRules::emptyTitle(services_.lists.settings.loading(), model_.query())));
    empty_->setVisible(model_.models().size() == 0);
    imageCard_->setVisible(model_.images().size() != 0);
}

void ModelsPane::applyModels(const ui::RowDiff& diff) {
    const ui::KeyedRows<ModelsPaneRules::Line>& lines = model_.models();
    // New lines get a row from the first callback, rows that stay are updated by the second. The
    // second casts to ModelRow without a check, which holds because the first puts nothing else
    // into this stack. Both capture locals by reference, so they must not be kept beyond the call.
    models_->apply(
        lines.keys(), diff,
        [&](std::size_t i) -> QWidget* {
            auto* row = modelRow(lines[i].model.id, "bubble.left", true, services_.lists.settings, tasks_, models_);
            row->setObjectName(q("model:" + lines[i].model.id));
            row->set(lines[i]);
            return row;
        },
        [&](QWidget* row, std::size_t i) { static_cast<ModelRow*>(row)->set(lines[i]); });
    // Set here as well as in renderLists(), since a list can change without a render() following;
    // otherwise the empty row could stay beside new rows.
    empty_->setVisible(lines.size() == 0);
}

void ModelsPane::applyImages(const ui::RowDiff& diff) {
    const ui::KeyedRows<ModelsPaneRules::Line>& lines = model_.images();
    images_->apply(
        lines.keys(), diff,
        [&](std::size_t i) -> QWidget* {
            // Passing false for `chat` leaves out the New tag and the tooltip and labels the
            // switch with the bare model name; a press goes through the same visibility request as
            // for a chat model.
            auto* row = modelRow(lines[i].model.id, "photo", false, services_.lists.settings, tasks_, images_);
            row->setObjectName(q("image:" + lines[i].model.id));
            row->set(lines[i]);
            return row;
        },
        [&](QWidget* row, std::size_t i) { static_cast<ModelRow*>(row)->set(lines[i]); });
    // Without image models the whole card goes, heading included, whereas the chat card stays and
    // shows its empty row.
    imageCard_->setVisible(lines.size() != 0);
}

}  // namespace orvan
