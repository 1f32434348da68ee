/*
 * Builds the model picker's popover: search field, Automatic switch, your models, the other
 * matches, the effort row and the button for adding models. Input goes two ways: typing changes
 * the query in model_, while picks go out through actions_ and change nothing here. Changes come
 * back through the observers subscribed in the constructor, where applyYours and applyOthers
 * update the rows from a diff and refresh() redoes the texts, visibility and heights. The switch
 * and rows therefore show the choice held by model_, not the last click.
 */
#include "chat/answers/ModelPickerPanel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Text.h"
#include "chat/answers/RowButton.h"
#include "chat/answers/ThreadColor.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/RowStack.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/qt/Fonts.h"

namespace orvan {
namespace {

using ModelPicker::Entry;

QWidget* rule(QWidget* parent) {
    auto* line = new ui::Rule(ThreadColor::hoverFill, parent);
    line->setFixedHeight(1);
    return line;
}

// The widget in a box of that height, inside those margins.
QWidget* padded(QWidget* child, QMargins margins, int height, Qt::Alignment alignment, QWidget* parent) {
    // The layout takes the child over as a child of the box, so hiding the box hides both. The
    // heights given here are counted again in refresh().
    auto* box = new QWidget(parent);
    box->setFixedHeight(height);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(child, 0, alignment);
    return box;
}

QString eyebrowText(const std::string& text) { return ui::q(text::uppercased(text, "")); }

// A "Your models" row: checkmark, name, "New", and "Effort" when the model takes efforts. Choosing it closes the
// popover (through the wrapped action).
class YourRow final : public RowButton {
public:
    // The base starts with an empty action because the real one needs `this`; setAction supplies
    // it below. It reads id_ at the click, so a row that set() has given another entry chooses the
    // new one.
    YourRow(const Entry& entry, bool chosen, std::function<void(std::string)> choose, QWidget* parent)
        : RowButton({}, parent), id_(entry.id) {
        setFixedHeight(30);
        row()->setContentsMargins(12, 0, 12, 0);
        row()->setSpacing(8);
        check_ = add(new ui::SymbolView(QStringLiteral("checkmark"), 10, ThreadColor::accentText, 12, this));
        name_ = add(new ui::TextView({}, ui::font(13), ThreadColor::text, 1, this), 0);
        tag_ = add(new ui::OrvanTag({"New", OrvanTone::indigo, std::nullopt, false, false, false}, this));
        row()->addStretch(1);
        row()->addSpacing(4);
        effort_ = add(new ui::TextView(QStringLiteral("Effort"), ui::font(11), ThreadColor::textSecondary, 1, this));
        setAction([this, choose = std::move(choose)] { choose(id_); });
        set(entry, chosen);
    }

    // Serves both the constructor and later updates, so everything that depends on the entry or on
    // being chosen has to be set here.
    void set(const Entry& entry, bool chosen) {
        id_ = entry.id;
        setObjectName(ui::q("model:" + entry.id));
        name_->setText(ui::q(entry.name));
        tag_->setVisible(entry.isNew);
        effort_->setVisible(!entry.efforts.empty());
        // The checkmark is made transparent instead of hidden, so it keeps its place and the names
        // stay in line.
        check_->setColor(chosen ? ColorRef(ThreadColor::accentText) : ColorRef::clear());
        chosen_ = chosen;
        setAccessibleName(ui::q(ModelPickerLayout::rowAccessibleName(entry)));
        // Tells a screen reader what sighted users see from the checkmark's colour.
        setAccessibleDescription(chosen ? QStringLiteral("selected") : QString());
    }
    bool chosen() const { return chosen_; }

private:
    std::string id_;
    bool chosen_ = false;
    ui::SymbolView* check_;
    ui::TextView* name_;
    ui::OrvanTag* tag_;
    ui::TextView* effort_;
};

// A "Not in your models" row: the name lined up with your models' names, "New", and "Add".
class OtherRow final : public QWidget {
public:
    OtherRow(const Entry& entry, std::function<void(const Entry&)> add, QWidget* parent)
        : QWidget(parent), entry_(entry) {
        setFixedHeight(30);
        auto* row = new QHBoxLayout(this);
        // The 20 is the checkmark's 12 plus the spacing of 8 in YourRow, which brings the names of
        // both lists to the same left edge.
        row->setContentsMargins(12 + 20, 0, 12, 0);
        row->setSpacing(8);
        name_ = new ui::TextView({}, ui::font(13), ThreadColor::icon, 1, this);
        row->addWidget(name_);
        tag_ = new ui::OrvanTag({"New", OrvanTone::indigo, std::nullopt, false, false, false}, this);
        row->addWidget(tag_);
        row->addStretch(1);
        row->addSpacing(4);
        OrvanButtonStyle style{OrvanButtonKind::quiet, 24, 12, false, true, std::nullopt};
        add_ = new ui::OrvanButton(QStringLiteral("Add"), style, this);
        add_->setObjectName(QStringLiteral("add"));
        row->addWidget(add_);
        // Hands over entry_ as it is at the click, so a row reused for another model adds that
        // model.
        QObject::connect(add_, &QAbstractButton::clicked, this, [this, add = std::move(add)] { add(entry_); });
        set(entry);
    }
    void set(const Entry& entry) {
        entry_ = entry;
        setObjectName(ui::q("other:" + entry.id));
        name_->setText(ui::q(entry.name));
        tag_->setVisible(entry.isNew);
        // Every button reads "Add", so the spoken name has to say which model it belongs to.
        add_->setAccessibleName(ui::q(ModelPickerLayout::addAccessibleName(entry)));
    }

private:
    Entry entry_;
    ui::TextView* name_;
    ui::OrvanTag* tag_;
    ui::OrvanButton* add_;
};

// The search field: Return picks, the rest is a plain line edit without chrome.
class SearchField final : public QLineEdit {
public:
    SearchField(std::function<void()> enter, QWidget* parent) : QLineEdit(parent), enter_(std::move(enter)) {
        setFrame(false);
        setFont(ui::font(13));
        setPlaceholderText(QString::fromUtf8(ModelPickerLayout::searchPlaceholder));
        setAccessibleName(QString::fromUtf8(ModelPickerLayout::searchPlaceholder));
        setAttribute(Qt::WA_MacShowFocusRect, false);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Covers the main and the keypad key. Returning here keeps the key from QLineEdit, so its
        // returnPressed signal is not sent.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            enter_();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void changeEvent(QEvent* event) override {
        QLineEdit::changeEvent(event);
        // recolor() sets the palette, which itself sends a PaletteChange; reacting to that would
        // call recolor() from within its own change.
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) return;
        recolor();
    }
    void showEvent(QShowEvent* event) override {
        recolor();
        QLineEdit::showEvent(event);
    }
    // The appearance may have changed since (the theme, the desktop's colour scheme).
    void paintEvent(QPaintEvent* event) override {
        recolor();
        QLineEdit::paintEvent(event);
    }

private:
    void recolor() {
        QPalette p = palette();
        // Lets the popover's surface show through the field.
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, ui::color(ThreadColor::text, this));
        p.setColor(QPalette::PlaceholderText, ui::color(ThreadColor::textSecondary, this));
        // Setting the palette asks for a repaint, and paintEvent calls this again; without the
        // comparison the field would keep repainting itself.
        if (p != palette()) setPalette(p);
    }
    std::function<void()> enter_;
};

}  // namespace

ModelPickerPanel::ModelPickerPanel(ModelPickerChoice choice, ModelPickerActions actions, QWidget* parent)
    : QWidget(parent), model_(std::move(choice)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("modelPickerPanel"));
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Search row.
    auto* searchRow = new QWidget(this);
    searchRow->setFixedHeight(36);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(12, 0, 12, 0);
    searchLayout->setSpacing(6);
    searchLayout->addWidget(
        new ui::SymbolView(QStringLiteral("magnifyingglass"), 12, ThreadColor::textSecondary, 14, searchRow));
    search_ = new SearchField(
        [this] {
            // Takes the first of your models in the current lists. With no match Return does
            // nothing, even if there are rows under "Not in your models".
            if (auto pick = ModelPickerLayout::returnPick(model_.lists())) actions_.choose(*pick);
        },
        searchRow);
    search_->setObjectName(QStringLiteral("search"));
    searchLayout->addWidget(search_, 1);
    // Typing tells the model and touches no widget; the rows and texts follow through the
    // observers at the end of the constructor.
    QObject::connect(search_, &QLineEdit::textChanged, this,
                     [this](const QString& text) { model_.setQuery(text.toStdString()); });
    column->addWidget(searchRow);
    column->addWidget(rule(this));

    // Automatic row.
    auto* automaticRow = new QWidget(this);
    automaticRow->setFixedHeight(44);
    auto* automaticLayout = new QHBoxLayout(automaticRow);
    automaticLayout->setContentsMargins(12, 0, 12, 0);
    automaticLayout->setSpacing(8);
    auto* words = new QVBoxLayout;
    words->setSpacing(1);
    words->addWidget(
        new ui::TextView(QStringLiteral("Automatic"), ui::font(13, QFont::Medium), ThreadColor::text, 1, automaticRow));
    automaticSubtitle_ = new ui::TextView({}, ui::font(11.5), ThreadColor::textSecondary, 1, automaticRow);
    automaticSubtitle_->setObjectName(QStringLiteral("automaticSubtitle"));
    words->addWidget(automaticSubtitle_);
    automaticLayout->addLayout(words, 1);
    automaticLayout->addSpacing(8);
    automatic_ = new ui::OrvanSwitch(QStringLiteral("Automatic"), automaticRow);
    automatic_->setObjectName(QStringLiteral("automatic"));
    // Uses clicked, which comes from the user, and not toggled, which would also fire when code
    // changes the state and could be taken for a choice.
    QObject::connect(automatic_, &QAbstractButton::clicked, this, [this](bool on) { automaticToggled(on); });
    automaticLayout->addWidget(automatic_);
    column->addWidget(automaticRow);
    column->addWidget(rule(this));

    // The lists.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    listColumn_ = new QWidget;
    auto* lists = new QVBoxLayout(listColumn_);
    lists->setContentsMargins(0, 0, 0, 6);
    lists->setSpacing(0);
    // Gives back two things: the text, whose wording can be set later, and through `box` the
    // padded frame, which is what refresh() shows or hides.
    const auto header = [&](const char* name, QWidget*& box) {
        auto* text = new ui::Eyebrow("", listColumn_);
        text->setObjectName(QString::fromUtf8(name));
        box = padded(text, QMargins(12, 8, 12, 0), 26, Qt::AlignBottom, listColumn_);
        return text;
    };
    yoursHeader_ = header("yoursHeader", yoursHeaderBox_);
    lists->addWidget(yoursHeaderBox_);
    emptyNote_ = new ui::TextView({}, ui::font(12.5), ThreadColor::textSecondary, 1, listColumn_);
    emptyNote_->setObjectName(QStringLiteral("emptyNote"));
    emptyNoteBox_ = padded(emptyNote_, QMargins(12, 0, 12, 0), 30, Qt::AlignVCenter, listColumn_);
    lists->addWidget(emptyNoteBox_);
    yours_ = new ui::RowStack(listColumn_);
    lists->addWidget(yours_);
    othersHeader_ = header("othersHeader", othersHeaderBox_);
    // This wording doesn't depend on the query, so it is set once; the header of your models is
    // rewritten in refresh() because it carries a count.
    othersHeader_->setText(eyebrowText("Not in your models"));
    lists->addWidget(othersHeaderBox_);
    others_ = new ui::RowStack(listColumn_);
    lists->addWidget(others_);
    scroll_->setWidget(listColumn_);
    listColumn_->setAutoFillBackground(false);  // set by setWidget: the popover's surface shows through
    column->addWidget(scroll_);

    // Left without a layout here; refreshEffortRow() takes the missing layout as the sign that it
    // has yet to run.
    effortRow_ = new QWidget(this);
    effortRow_->setObjectName(QStringLiteral("effortRow"));
    column->addWidget(effortRow_);

    column->addWidget(rule(this));
    auto* manage = new RowButton([this] { actions_.manage(); }, this);
    manage->setObjectName(QStringLiteral("addModels"));
    manage->setAccessibleName(QStringLiteral("Add models"));
    manage->setFixedHeight(34);
    manage->row()->setContentsMargins(12, 0, 12, 0);
    manage->row()->setSpacing(6);
    manage->add(new ui::SymbolView(QStringLiteral("plus"), 13, ThreadColor::icon, 16, manage));
    manage->add(
        new ui::TextView(QStringLiteral("Add models"), ui::font(13, QFont::Medium), ThreadColor::icon, 1, manage));
    manage->row()->addStretch(1);
    column->addWidget(manage);

    // The observers tell of later changes, so the rows already in the model are put in by hand, as
    // if all were new. refresh() then sets the texts and heights before the panel is first shown.
    applyYours(ui::RowDiff::allInserted(model_.yours().size()));
    applyOthers(ui::RowDiff::allInserted(model_.others().size()));
    refresh();
    // The callbacks capture `this`, so the subscriptions are kept in a member of the panel. Each
    // row callback reads the last diff of its own list.
    subscriptions_.push_back(model_.yours().observe([this] { applyYours(model_.yours().lastDiff()); }));
    subscriptions_.push_back(model_.others().observe([this] { applyOthers(model_.others().lastDiff()); }));
    subscriptions_.push_back(model_.changes().observe([this] { refresh(); }));
}

void ModelPickerPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ui::applyThinScrollBar(scroll_);
    // Waits for the next turn of the event loop, when the popover is up and can take the focus.
    // With search_ as the context, the call is dropped if the field is gone by then.
    QTimer::singleShot(0, search_, [search = search_] { search->setFocus(Qt::PopupFocusReason); });
}

void ModelPickerPanel::automaticToggled(bool on) {
    // The click has already flipped the switch, so it is first set back to the current choice.
    // Example: with Automatic on, a click arrives as off, the switch returns to on, and "think-1"
    // is asked for; once the choice holds that id, refresh() turns it off. If there is no model to
    // fall back on, nullopt is sent and Automatic stays.
    automatic_->setOn(!model_.choice().selected);  // the owner's choice decides what the switch shows
    actions_.choose(on ? std::nullopt : ModelPickerLayout::automaticOffPick(model_.choice()));
}

// The diff says which rows to create and which to update; the first callback builds a widget, the
// second refills an existing one. The action given to a new row captures just `this`, because it
// lives on after this call and `rows` does not.
void ModelPickerPanel::applyYours(const ui::RowDiff& diff) {
    const ui::KeyedRows<ModelPickerPanelModel::YourRow>& rows = model_.yours();
    yours_->apply(
        rows.keys(), diff,
        [&](std::size_t i) -> QWidget* {
            return new YourRow(
                rows[i].entry, rows[i].chosen, [this](std::string id) { actions_.choose(std::move(id)); }, yours_);
        },
        [&](QWidget* row, std::size_t i) { static_cast<YourRow*>(row)->set(rows[i].entry, rows[i].chosen); });
}

// Works like applyYours, except that the button reports the whole entry to actions_.add and not
// just an id.
void ModelPickerPanel::applyOthers(const ui::RowDiff& diff) {
    const ui::KeyedRows<Entry>& rows = model_.others();
    others_->apply(
        rows.keys(), diff,
        [&](std::size_t i) -> QWidget* {
            return new OtherRow(
                rows[i], [this](const Entry& entry) { actions_.add(entry); }, others_);
        },
        [&](QWidget* row, std::size_t i) { static_cast<OtherRow*>(row)->set(rows[i]); });
}

// Redoes everything outside the rows themselves, from the model's current choice and lists. It can
// run repeatedly, since it sets values and adds no widgets apart from the effort row, which has
// its own check.
void ModelPickerPanel::refresh() {
    const ModelPickerChoice& choice = model_.choice();
    const ModelPickerLayout::Lists& lists = model_.lists();
    automaticSubtitle_->setText(ui::q(ModelPickerLayout::automaticSubtitle(choice)));
    automatic_->setOn(!choice.selected);

    yoursHeader_->setText(eyebrowText(ModelPickerLayout::yoursHeader(lists)));
    emptyNote_->setText(ui::q(ModelPickerLayout::emptyNote(lists)));
    // The note takes the place of the rows, and both are 30 high, so an empty list is as tall as a
    // list with one row.
    emptyNoteBox_->setVisible(lists.yours.empty());
    othersHeaderBox_->setVisible(!lists.others.empty());
    others_->setVisible(!lists.others.empty());

    // Every part of the list has a fixed height: header, note or rows, the second header and rows, the padding.
    const auto rows = [](std::size_t n) { return static_cast<int>(n) * 30; };
    // Two of your models and no others give 26 + 60 + 6 = 92. A search with none of yours and one
    // other gives 26 + 30 + 6 + 26 + 30 = 118. These numbers repeat the fixed heights of the rows,
    // boxes and bottom margin, so a change there has to be made here too.
    int listHeight = 26 + (lists.yours.empty() ? 30 : rows(lists.yours.size())) + 6;
    if (!lists.others.empty()) listHeight += 26 + rows(lists.others.size());
    // Short lists get exactly their height; longer ones stop at maxListHeight and scroll.
    scroll_->setFixedHeight(std::min(listHeight, maxListHeight));
    refreshEffortRow();
    // Comes last because the list's height and the effort row both change what the panel needs.
    adjustSize();
}

void ModelPickerPanel::refreshEffortRow() {
    const ModelPickerChoice& choice = model_.choice();
    const std::optional<Entry> model = ModelPickerLayout::effortModel(choice);
    std::string key;
    if (model) {
        // Spells out what the row shows, with a star at the chosen effort: low, medium and high
        // with high chosen become "low,medium,high*,". Any change in the efforts, their order or
        // the choice gives another key.
        for (const std::string& effort : model->efforts)
            key += effort + (ModelPickerLayout::isChosenEffort(choice, effort) ? "*" : "") + ",";
    }
    // A model without efforts gives an empty key, the same as a fresh effortKey_, so the layout
    // check is what lets the first call through.
    if (key == effortKey_ && effortRow_->layout()) return;
    effortKey_ = key;
    // A small static row: rebuilt when its model's efforts or the chosen effort change.
    if (QLayout* old = effortRow_->layout()) {
        // The widgets are deleted later, not at once, because this can run while one of these
        // buttons is still handling the click that changed the effort.
        while (QLayoutItem* item = old->takeAt(0)) {
            if (QWidget* widget = item->widget()) widget->deleteLater();
            delete item;
        }
        // The old layout has to go right away: a widget holds one layout, and the new one is
        // installed on the next line.
        delete old;
    }
    auto* column = new QVBoxLayout(effortRow_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a model the row is hidden but keeps its empty layout, so the next call with the same
    // key returns early.
    effortRow_->setVisible(model.has_value());
    if (!model) return;
    column->addWidget(rule(effortRow_));
    auto* row = new QWidget(effortRow_);
    row->setFixedHeight(40);
    row->setToolTip(QString::fromUtf8(ModelPickerLayout::effortHelp));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(4);
    layout->addWidget(new ui::TextView(QStringLiteral("Effort"), ui::font(12.5), ThreadColor::textSecondary, 1, row));
    layout->addStretch(1);
    layout->addSpacing(8);
    for (const std::string& effort : model->efforts) {
        const bool chosen = ModelPickerLayout::isChosenEffort(choice, effort);
        OrvanButtonStyle style{
            chosen ? OrvanButtonKind::primary : OrvanButtonKind::quiet, 24, 12, false, !chosen, std::nullopt};
        auto* button = new ui::OrvanButton(ui::q(ModelPickerLayout::effortTitle(effort)), style, row);
        button->setObjectName(ui::q("effort:" + effort));
        if (chosen) button->setAccessibleDescription(QStringLiteral("selected"));
        // The effort is captured by value, as the loop variable is gone by the time of a click.
        // The choice is read at the click: pressing the chosen "high" sends nullopt, back to the
        // model's default, while pressing "low" sends "low".
        QObject::connect(button, &QAbstractButton::clicked, this, [this, effort] {
            actions_.chooseEffort(ModelPickerLayout::effortClick(model_.choice(), effort));
        });
        layout->addWidget(button);
    }
    column->addWidget(row);
}

}  // namespace orvan
