/*
 * Builds the picker's widgets once, then keeps them in step with CharacterPickerModel. Input goes
 * one way, from the search field, the buttons and the variant menu into the model; the model's
 * change notice comes back to refresh(), which updates the search row, the messages, the grid, the
 * scroll position and the footer. The viewport's width goes to the model as a column count,
 * measured on show and on each resize. Work put off to a later turn of the Qt loop checks the host
 * again before it acts, since the launcher may show something else by then.
 */
#include "launcher/tools/CharacterPickerView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "launcher/foundation/characters/CharacterGrid.h"
#include "launcher/panel/items/LauncherChromeViews.h"
#include "launcher/tools/CharacterGridView.h"
#include "launcher/tools/CharacterPickerModel.h"
#include "launcher/tools/ToolHost.h"
#include "launcher/tools/ToolWidgets.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Spinner.h"
#include "ui/design/Strings.h"
#include "ui/design/TextField.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

using ui::q;

}  // namespace

CharacterPickerView::CharacterPickerView(CharacterPickerModel& model, ToolHost& host, QWidget* parent)
    : QWidget(parent), model_(model), host_(host) {
    setObjectName("characterPicker");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 16, 16, 16);
    searchRow->setSpacing(10);
    auto* glass = new QWidget(this);
    glass->setFixedSize(18, 18);
    glass->installEventFilter(this);
    glass->setObjectName("searchGlass");
    searchRow->addWidget(glass);
    search_ = new ui::TextField(this);
    search_->setObjectName("characterSearch");
    search_->setFrame(false);
    search_->setFont(ui::font(16));
    search_->setStyleSheet("background: transparent;");
    // textEdited fires for the user's typing but not for setText(), so when refresh() writes the
    // model's query into the field, it does not come back as a new search.
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setQuery(text.toStdString()); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { model_.activate(); });
    searchRow->addWidget(search_, 1);
    clear_ = new ui::OrvanIconButton(
        "xmark.circle.fill", "Clear search", 24, QString("Clear search"), [this] { model_.clearSearch(); }, this);
    clear_->setObjectName("clearSearch");
    searchRow->addWidget(clear_);
    outer->addLayout(searchRow);
    outer->addWidget(new Hairline(false, this));

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("characterList");
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so lines must be broken by column count: with the
    // horizontal bar off, a line that is too wide could not be reached.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->viewport()->installEventFilter(this);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    spinner_ = new ui::Spinner(QString(), content);
    column->addWidget(spinner_, 0, Qt::AlignLeft);
    error_ = new ToolLabel("", ui::font(12), OrvanColor::textSecondary, Qt::AlignLeft, content);
    error_->setObjectName("loadError");
    column->addWidget(error_);
    noMatches_ =
        new ToolLabel("No matching characters", ui::font(12), OrvanColor::textSecondary, Qt::AlignLeft, content);
    noMatches_->setObjectName("noMatches");
    noMatches_->setContentsMargins(0, 20, 0, 20);
    noMatches_->setFixedHeight(noMatches_->sizeHint().height() + 40);
    column->addWidget(noMatches_);
    grid_ = new CharacterGridView(model_, *this, content);
    column->addWidget(grid_);
    // Takes up the spare height, so a short list stays at the top.
    column->addStretch(1);
    scroll_->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on: the panel's card shows through
    outer->addWidget(scroll_, 1);
    outer->addWidget(new Hairline(false, this));

    footer_ = new QWidget(this);
    footer_->setObjectName("pickerFooter");
    footer_->setFixedHeight(48);
    auto* footerRow = new QHBoxLayout(footer_);
    footerRow->setContentsMargins(12, 0, 12, 0);
    footerRow->setSpacing(12);
    outer->addWidget(footer_);
    navigationHint_ = new ToolLabel("← → Characters · ↑ ↓ Lines · ↑ above the first returns to tabs", ui::font(10),
                                    OrvanColor::textSecondary, Qt::AlignHCenter, this);
    navigationHint_->setObjectName("navigationHint");
    navigationHint_->setContentsMargins(0, 0, 0, 8);
    navigationHint_->setFixedHeight(navigationHint_->sizeHint().height() + 8);
    outer->addWidget(navigationHint_);

    // Subscribed only after all widgets exist, because refresh() touches each of them. The call at
    // the end of the constructor shows the present state, which no change notice would bring.
    modelChanged_ = model_.changes().observe([this] { refresh(); });
    sessionTick_ = host_.observeSessionTick([this] {
        // A field that already has the focus gets no new focus event from setFocus(), so the focus
        // is dropped first.
        search_->clearFocus();
        focusSearchSoon();
    });
    refresh();
}

CharacterPickerView::~CharacterPickerView() = default;

// Showing the view again at an unchanged size brings no resize event, so the columns are measured
// here as well.
void CharacterPickerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ui::applyThinScrollBar(scroll_);
    focusSearchSoon();
    measureColumns();
}

// Waits one turn of the Qt loop and then asks the host again, so that a picker left in the
// meantime does not take the focus from what replaced it. With this view as its context, the timer
// is dropped if the view is destroyed.
void CharacterPickerView::focusSearchSoon() {
    QTimer::singleShot(0, this, [this] {
        if (host_.showsCharacters()) search_->setFocus(Qt::OtherFocusReason);
    });
}

void CharacterPickerView::measureColumns() {
    const double width = scroll_->viewport()->width();
    // The 32 is the list's left and right margin of 16 each and must change with them: a viewport
    // of 640 leaves 608 for tiles.
    model_.setColumns(CharacterGrid::columnsForWidth(width - 32));  // inside the list's margins
}

// The viewport's resize is only watched and passed on, since the scroll area needs it too. The
// magnifying glass is a bare widget whose whole painting happens here, so its paint event ends
// with true.
bool CharacterPickerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) measureColumns();
    if (watched->objectName() == "searchGlass" && event->type() == QEvent::Paint) {
        auto* glass = static_cast<QWidget*>(watched);
        QPainter painter(glass);
        ui::drawSymbol(painter, "magnifyingglass", QRectF(glass->rect()), 15,
                       ui::color(OrvanColor::textSecondary, glass));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Returns null for a family of one, so callers must check. The host's generation is taken when the
// menu is made, not when a member is chosen: a menu made in generation 2 and used in generation 3
// inserts nothing.
QMenu* CharacterPickerView::makeVariantMenu(std::int64_t reference, const std::string& shownGlyph, QWidget* parent) {
    const std::vector<CharacterEntry> family = model_.family(reference);
    if (family.size() < 2) return nullptr;
    const std::uint64_t generation = host_.generation();
    auto* menu = new QMenu("Choose skin tone", parent);
    menu->setObjectName("variantMenu");
    for (const CharacterEntry& member : family) {
        QAction* action = menu->addAction(q(member.glyph + "  " + member.name));
        action->setCheckable(true);
        action->setChecked(member.glyph == shownGlyph);
        QPointer<CharacterPickerView> self(this);
        connect(action, &QAction::triggered, this, [self, member, generation] {
            // This timer has no context object and runs even if the view is gone by then, hence
            // the QPointer. The member is captured by value because the family list ends with this
            // function.
            QTimer::singleShot(0, [self, member, generation] {
                if (!self || self->host_.generation() != generation || !self->host_.showsCharacters()) return;
                self->model_.insert(member, true);
            });
        });
    }
    return menu;
}

void CharacterPickerView::refresh() {
    const QString query = q(model_.query());
    // Setting the text moves the text cursor to the end, so it is done only when the model's query
    // differs, as after a clear. Typing in the middle of a word is left undisturbed.
    if (search_->text() != query) search_->setText(query);
    search_->setPlaceholderText(model_.kind() == CharacterKind::emoji ? "Search emojis…"
                                                                      : "Search symbols, umlauts, maths…");
    clear_->setVisible(!model_.query().empty());

    const CharacterGrid& grid = model_.grid();
    // Lines alone do not prove a match, as a line such as an empty Recent shelf may hold no items.
    // The spinner needs the lines to be gone altogether: while a search waits, the former ones
    // stay on show.
    bool anyItem = false;
    for (const auto& line : grid.lines) anyItem = anyItem || !line.items.empty();
    spinner_->setVisible(model_.loading() && grid.lines.empty());
    error_->setVisible(model_.loadError().has_value());
    error_->setText(q(model_.loadError().value_or("")));
    noMatches_->setVisible(!model_.loading() && !model_.query().empty() && !anyItem);

    // Must come before the scrolling below, which asks the grid for the rectangles of the new
    // lines.
    grid_->sync();

    if (shownQuery_ != model_.query()) {
        shownQuery_ = model_.query();
        scroll_->verticalScrollBar()->setValue(0);
    }
    const std::optional<std::string> selectedLine = model_.selectedLineID();
    // Scrolls only when the cursor reaches another line, so a refresh for any other reason leaves
    // the user's own scrolling alone.
    if (selectedLine && selectedLine != scrolledTo_) {
        if (std::optional<QRect> line = grid_->lineRect(*selectedLine)) {
            scroll_->widget()->layout()->activate();  // the grid's place in the list, after a change of lines
            const QPoint top = grid_->mapTo(scroll_->widget(), line->topLeft());
            // ensureVisible() takes a point and a margin around it, so the line is given as its
            // middle and half its height, rounded up: a height of 85 gives 43, which covers 86
            // pixels from the top.
            const int half = (line->height() + 1) / 2;
            scroll_->ensureVisible(top.x(), top.y() + half, 0, half);
        }
    }
    // Also stored when there is no cursor, so coming back to the same line scrolls to it again.
    scrolledTo_ = selectedLine;
    navigationHint_->setVisible(model_.navigation().row.has_value());
    refreshFooter();
}

// Rebuilds the footer only when its key changes. The key must cover whatever the footer shows:
// "more:Hands:3" includes the hidden count because the label prints it. The key starts out empty,
// which matches none of the three forms, so the first call always builds.
void CharacterPickerView::refreshFooter() {
    const std::optional<CharacterGrid::Item> item = model_.currentItem();
    std::string key;
    if (model_.selected()) {
        key = "entry:" + model_.selected()->glyph;
    } else if (item && item->moreShelf()) {
        key = "more:" + *item->moreShelf() + ":" + std::to_string(model_.grid().hidden(*item->moreShelf()));
    } else {
        key = "hint";
    }
    if (key == footerKey_) return;
    footerKey_ = key;
    auto* row = static_cast<QHBoxLayout*>(footer_->layout());
    // takeAt() hands over the layout item but not its widget. A click on a footer button can lead
    // here through activate() and refresh() while that button is still handling it, so widgets go
    // to ui::retire() and only the items are deleted at once.
    while (QLayoutItem* old = row->takeAt(0)) {
        if (QWidget* w = old->widget()) ui::retire(w);
        delete old;
    }
    auto keyHint = [this](const QString& label, const QString& keyText, std::function<void()> action) {
        auto* button = new ToolTextButton(label, ui::font(11), OrvanColor::textPrimary, std::move(action), footer_);
        auto* layout = new QHBoxLayout(button);
        layout->setContentsMargins(6, 0, 6, 0);
        layout->addWidget(
            new LauncherKeyLabelView(LauncherKeyLabel{keyText.toStdString(), label.toStdString()}, button));
        // Lets clicks on the key label fall through to the button beneath.
        for (QWidget* child : button->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->setText(QString());
        // The visible text is drawn by the child label and the button's own is empty, so assistive
        // tools need the name set here. For the same reason the minimum size comes from the
        // layout: a push button measures its own text, not its children.
        button->setAccessibleName(label);
        button->setMinimumSize(layout->sizeHint());
        return button;
    };
    if (model_.selected()) {
        const CharacterEntry entry = *model_.selected();
        auto* glyph = new ToolLabel(q(entry.glyph), characterGlyphFont(model_.kind(), 20), OrvanColor::textPrimary,
                                    Qt::AlignLeft, footer_);
        glyph->setObjectName("footerGlyph");
        row->addWidget(glyph);
        auto* name = new ToolLabel(q(entry.name), ui::font(12), OrvanColor::textPrimary, Qt::AlignLeft, footer_);
        name->setObjectName("footerName");
        row->addWidget(name, 1);
        auto* insert = keyHint("Insert", "↩", [this] { model_.activate(); });
        insert->setObjectName("footerInsert");
        row->addWidget(insert);
        auto* copy = keyHint("Copy", "Ctrl+C", [this] { model_.copyCurrent(); });
        copy->setObjectName("footerCopy");
        row->addWidget(copy);
    } else if (item && item->moreShelf()) {
        const std::string section = *item->moreShelf();
        auto* more =
            new ToolLabel(q("More: the other " + std::to_string(model_.grid().hidden(section)) + " in " + section),
                          ui::font(11), OrvanColor::textPrimary, Qt::AlignLeft, footer_);
        more->setObjectName("footerMore");
        row->addWidget(more, 1);
        auto* show = keyHint("Show them", "↩", [this] { model_.activate(); });
        show->setObjectName("footerShow");
        row->addWidget(show);
    } else {
        auto* hint = new ToolLabel("← → Switch tabs    ↓ Browse characters", ui::font(11), OrvanColor::textSecondary,
                                   Qt::AlignLeft, footer_);
        hint->setObjectName("footerHint");
        row->addWidget(hint, 1);
    }
}

}  // namespace orvan
