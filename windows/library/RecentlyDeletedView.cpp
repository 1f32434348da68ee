/*
 * Draws the Recently deleted page and passes clicks and keys to its RecentlyDeletedModel. Changes
 * come back by two paths: the rows' observers lead to applyRows, which updates the lazy list, and
 * the model's changes lead to render, which refreshes the header, the problem line and the choice
 * between list and empty state. A row keeps a copy of its Row and acts on that copy. The
 * constructor builds the widgets before it subscribes, then runs both paths once by hand; the
 * first showing starts the reload.
 */
#include "windows/library/RecentlyDeletedView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include "chat/answers/OrvanWoven.h"
#include "ui/design/Confirm.h"
#include "ui/design/Indicators.h"
#include "ui/design/LazyList.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/WrappedText.h"
#include "ui/qt/Fonts.h"
#include "windows/library/DeletionTexts.h"
#include "windows/library/LibraryViewParts.h"
#include "windows/views/ViewParts.h"

namespace orvan {
namespace {

using Row = RecentlyDeletedModel::Row;

// The 30 days are fixed words here, as they are in the empty state's text and in the model's count
// line. None of them is derived from kRestoreWindow, so changing that constant means changing
// these texts as well.
constexpr const char* kRetention =
    "Items stay 30 days, then are removed for good. A restored recording returns with its “Chat about this” chats; "
    "a restored canvas returns unpublished. A team’s admin can restore a member’s deleted recording. Deleting your "
    "Orvan Account removes everything of yours at once, Recently deleted included; a team member’s team recordings "
    "stay with the team.";

// There is no default case, which lets compilers warn when a new kind has no symbol. The return
// after the switch serves a value outside the enumerators.
const char* kindSymbol(LibraryItem::Kind kind) {
    switch (kind) {
        case LibraryItem::Kind::chat: return "bubble.left";
        case LibraryItem::Kind::canvas: return "point.3.connected.trianglepath.dotted";
        case LibraryItem::Kind::recording: return "mic";
    }
    return "bubble.left";
}

// The shared look of the page's text buttons; without a color the field stays empty and the
// button's style decides.
OrvanButtonStyle quiet(bool strong, std::optional<ColorRef> color = std::nullopt) {
    return {.kind = OrvanButtonKind::quiet, .height = 28, .fontSize = 13, .strongLabel = strong, .color = color};
}

// One row of the list: kind, title with its badge, detail line; days left, Restore, Delete now.
class DeletedRow : public QWidget {
public:
    // Builds the fixed parts blank and leaves the filling to setContent, so a new row and a reused
    // one go through the same code.
    DeletedRow(RecentlyDeletedModel& model, const Row& row, QWidget* parent) : QWidget(parent), model_(model) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 8, 16, 8);
        layout->setSpacing(12);
        layout->addWidget(kind_ = new ui::SymbolView({}, 13, OrvanColor::textTertiary, QSize(18, 18), this));
        auto* detail = new QVBoxLayout();
        detail->setSpacing(2);
        auto* titleLine = new QHBoxLayout();
        titleLine->setSpacing(8);
        titleLine->addWidget(title_ = new ui::TextView({}, ui::font(13), OrvanColor::textPrimary, 1, this), 1);
        // Kept so that setContent can put a badge in later, right after the title.
        badgeLine_ = titleLine;
        detail->addLayout(titleLine);
        detail->addWidget(detail_ = new ui::TextView({}, ui::font(11.5), OrvanColor::textTertiary, 1, this));
        layout->addLayout(detail, 1);
        trailing_ = new QHBoxLayout();
        trailing_->setSpacing(4);
        auto* restore = new ui::OrvanButton(DeletedBannerTexts::restore, "arrow.counterclockwise", quiet(true), this);
        restore->setObjectName("restore");
        // Reads row_ at the click, not at construction, so a row widget given another item acts on
        // the one it shows now.
        connect(restore, &QPushButton::clicked, this, [this] { model_.restore(row_.item); });
        auto* deleteNow = new ui::OrvanButton("Delete now…", quiet(false, ColorRef(OrvanColor::madderText)), this);
        deleteNow->setObjectName("deleteNow");
        connect(deleteNow, &QPushButton::clicked, this, [this] { model_.deleteNow(row_.item); });
        trailing_->addWidget(restore);
        trailing_->addWidget(deleteNow);
        layout->addLayout(trailing_);
        setMinimumHeight(52);
        setContent(row);
    }

    // Called again whenever the list reuses or refreshes this widget. Texts are simply set again,
    // but the badge and the tag are separate widgets that may be absent, so they are replaced only
    // when their content differs.
    void setContent(const Row& row) {
        // Both comparisons need the old row_ and must come before it is overwritten. In the
        // constructor row_ is still a default Row, so the tests for a missing widget make sure
        // that the first content gets its badge and tag.
        const bool rebuildTag = !tag_ || row.tag != row_.tag;
        const bool rebuildBadge = row.badge != row_.badge || (row.badge && !badge_);
        row_ = row;
        setObjectName(ui::q("row:" + row.item.key()));
        kind_->setSymbol(kindSymbol(row.item.kind));
        title_->setText(ui::q(row.item.title));
        detail_->setText(ui::q(row.detail));
        if (rebuildBadge) {
            // Deleting a widget also takes it out of its layout. The member is cleared in the same
            // step, so it does not point at the deleted badge when the new row has none.
            delete std::exchange(badge_, nullptr);
            if (row.badge) {
                badge_ = new OrvanTagView({.text = *row.badge, .tone = OrvanTone::neutral}, this);
                // Index 1 is the place right after the title, which is the line's first entry.
                badgeLine_->insertWidget(1, badge_);
            }
        }
        if (rebuildTag) {
            delete std::exchange(tag_, nullptr);
            if (row.tag) {
                tag_ = new OrvanTagView({.text = row.tag->text, .tone = row.tag->tone}, this);
                tag_->setObjectName("daysLeft");
                // Index 0 puts the days left before the Restore and Delete now buttons.
                trailing_->insertWidget(0, tag_);
            }
        }
        update();
    }

protected:
    using OrvanTagView = ui::OrvanTag;

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The line between two rows belongs to the lower one, so the first row has none.
        if (!row_.first) painter.fillRect(QRect(0, 0, width(), 1), ui::color(OrvanColor::hairline, this));
        // The selection starts one pixel lower when there is a line above, so that its fill does
        // not cover the line.
        if (row_.selected)
            painter.fillRect(rect().adjusted(0, row_.first ? 0 : 1, 0, 0), ui::color(OrvanColor::selection, this));
    }
    // Selecting rebuilds the model's rows, which may come back as a setContent on this same widget
    // and replace row_ during the call. The model has taken the key by then.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) model_.select(row_.item);
    }
    // Qt sends an ordinary press before the double click, so the row is already selected when it
    // opens.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) model_.open(row_.item);
    }
    // The menu opens without blocking, and the row may be given another item while it is up. The
    // actions therefore hold a copy of the item and the model itself, and nothing of row_. The
    // menu deletes itself on closing.
    void contextMenuEvent(QContextMenuEvent* event) override {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const LibraryItem item = row_.item;
        RecentlyDeletedModel& model = model_;
        menu->addAction("Open", [&model, item] { model.open(item); });
        menu->addAction("Restore", [&model, item] { model.restore(item); });
        menu->addAction("Delete now…", [&model, item] { model.deleteNow(item); });
        menu->popup(event->globalPos());
    }

private:
    RecentlyDeletedModel& model_;
    Row row_;
    ui::SymbolView* kind_ = nullptr;
    ui::TextView* title_ = nullptr;
    ui::TextView* detail_ = nullptr;
    QHBoxLayout* badgeLine_ = nullptr;
    QHBoxLayout* trailing_ = nullptr;
    QWidget* badge_ = nullptr;
    QWidget* tag_ = nullptr;
};

// The chip "Status · Recently deleted ×".
class FilterChip : public ClickableView {
public:
    // The words are fixed because the page shows one status only; a click anywhere on the chip
    // runs the given action.
    FilterChip(std::function<void()> action, QWidget* parent) : ClickableView(std::move(action), parent, 6) {
        setObjectName("backToAll");
        setToolTip("Back to all");
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 0, 8, 0);
        layout->setSpacing(6);
        layout->addWidget(new ui::TextView("Status · Recently deleted", ui::font(11.5, QFont::Medium),
                                           OrvanColor::textPrimary, 1, this));
        layout->addWidget(new ui::SymbolView("xmark", 8, OrvanColor::textPrimary, QSize(10, 10), this));
        setFixedHeight(22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        ui::paintBox(painter, rect(),
                     {.fill = ui::color(OrvanColor::indigoTint, this),
                      .line = ui::color(OrvanColor::indigo, this),
                      .radius = 6,
                      .inset = 0.5});
    }
};

}  // namespace

RecentlyDeletedView::RecentlyDeletedView(LibraryModel& library, SidebarState& sidebar, MainNavigation& navigation,
                                         RecentlyDeletedModel::Actions actions, std::string locale, QWidget* parent)
    : QWidget(parent),
      model_(
          std::make_unique<RecentlyDeletedModel>(library, sidebar, navigation, std::move(actions), std::move(locale))) {
    setObjectName("recentlyDeleted");
    // Taken from the model's copy, since `actions` was moved into the model above and no longer
    // holds the hooks.
    ui::adoptHooks(this, model_->actions().hooks);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(52);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(20, 0, 20, 0);
    barLayout->setSpacing(10);
    barLayout->addWidget(
        new ui::TextView("Recently deleted", ui::font(13, QFont::DemiBold), OrvanColor::textPrimary, 1, bar));
    // Created blank, like the problem line below; render fills both in.
    count_ = new ui::TextView({}, ui::font(12), OrvanColor::textTertiary, 1, bar);
    count_->setObjectName("countLine");
    barLayout->addWidget(count_);
    barLayout->addStretch(1);
    barLayout->addWidget(new FilterChip([this] { model_->backToAll(); }, bar));
    deleteAll_ = new ui::OrvanButton("Delete all now…", quiet(false, ColorRef(OrvanColor::madderText)), bar);
    deleteAll_->setObjectName("deleteAllNow");
    // Goes through the question first; the model's emptyAll runs only from its answer.
    connect(deleteAll_, &QPushButton::clicked, this, [this] { confirmEmptyAll(); });
    barLayout->addWidget(deleteAll_);
    page->addWidget(bar);
    page->addWidget(new ui::Rule(OrvanColor::subtleFill, this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);  // the window's own background shows through
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    // The empty state and the card below sit in the same column, and render shows exactly one of
    // them at a time.
    empty_ = new RoundedPanel(OrvanColor::subtleFill, ColorRef(OrvanColor::hairline), 12, content);
    empty_->setObjectName("emptyState");
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(20, 80, 20, 80);
    emptyColumn->setSpacing(8);
    emptyColumn->setAlignment(Qt::AlignHCenter);
    auto* woven = new OrvanWoven(OrvanWoven::Scene::grove, 3, {}, empty_);
    emptyColumn->addWidget(woven, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(4);
    auto* emptyTitle =
        new ui::TextView("Nothing recently deleted", ui::font(14, QFont::DemiBold), OrvanColor::textPrimary, 1, empty_);
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    auto* emptyText = new ui::WrappedText(
        "Deleted chats, canvases and recordings wait here for 30 days. Archived items are under Status → Archived.",
        ui::font(12), OrvanColor::textTertiary, 0, 340, true, empty_);
    emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
    column->addWidget(empty_);

    card_ = new RoundedPanel(OrvanColor::subtleFill, ColorRef(OrvanColor::hairline), 12, content);
    card_->setObjectName("deletedCard");
    auto* cardColumn = new QVBoxLayout(card_);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    auto* cardHead = new QWidget(card_);
    auto* headLayout = new QHBoxLayout(cardHead);
    headLayout->setContentsMargins(16, 12, 16, 8);
    headLayout->addWidget(new ui::Eyebrow("Deleted", cardHead));
    headLayout->addStretch(1);
    // The order named here is that of the library's list: the model keeps it as it comes and does
    // not sort.
    headLayout->addWidget(new ui::TextView("newest first · Restore puts an item back where it was", ui::font(12),
                                           OrvanColor::textTertiary, 1, cardHead));
    cardColumn->addWidget(cardHead);
    // Row widgets are made by index when the list asks for them, reading the model's rows at that
    // moment. The rows must therefore be replaced before the list is told of a change, as rebuild
    // does. The cast holds because `make` creates nothing but DeletedRow, and the estimate equals
    // the row's minimum height of 52.
    list_ = new ui::LazyList(
        {.make = [this](std::size_t i) -> QWidget* { return new DeletedRow(*model_, model_->rows()[i], nullptr); },
         .update = [this](QWidget* row,
                          std::size_t i) { static_cast<DeletedRow*>(row)->setContent(model_->rows()[i]); },
         .estimate = [](std::size_t, int) { return 52; }},
        card_);
    cardColumn->addWidget(list_);
    column->addWidget(card_);

    note_ = new RoundedPanel(OrvanColor::subtleFill, ColorRef(OrvanColor::hairline), 12, content);
    note_->setObjectName("retentionNote");
    auto* noteLayout = new QHBoxLayout(note_);
    noteLayout->setContentsMargins(14, 14, 14, 14);
    noteLayout->setSpacing(10);
    noteLayout->addWidget(new ui::SymbolView("info.circle", 12, OrvanColor::textTertiary, QSize(14, 14), note_), 0,
                          Qt::AlignTop);
    noteLayout->addWidget(new ui::TextView(kRetention, ui::font(12), OrvanColor::textSecondary, 0, note_), 1);
    column->addWidget(note_);

    // Stands outside the card and the empty state, so a problem can show beneath either of them.
    problem_ = new ui::TextView({}, ui::font(12), OrvanColor::madderText, 0, content);
    problem_->setObjectName("problem");
    column->addWidget(problem_);
    column->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on
    page->addWidget(scroll, 1);

    // The context limits each key to times when the focus is on this page or inside it, so arrows
    // and Return keep their meaning in the rest of the window.
    const auto key = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    key(QKeySequence(Qt::Key_Up), [this] { model_->moveSelection(-1); });
    key(QKeySequence(Qt::Key_Down), [this] { model_->moveSelection(1); });
    // Asks for the item at the time of the key press. When the selected one has left the list
    // there is none, and this key, like the two below, does nothing.
    key(QKeySequence(Qt::Key_Return), [this] {
        if (auto item = model_->selectedItem()) model_->open(*item);
    });
    key(QKeySequence(Qt::CTRL | Qt::Key_R), [this] {
        if (auto item = model_->selectedItem()) model_->restore(*item);
    });
    // Goes the same way as the row's Delete now button: it places a request in the sidebar state
    // and removes nothing itself.
    key(QKeySequence(Qt::CTRL | Qt::Key_Backspace), [this] {
        if (auto item = model_->selectedItem()) model_->deleteNow(*item);
    });
    setFocusPolicy(Qt::StrongFocus);

    // Two subscriptions keep the work small: moving the selection touches the rows alone and
    // leaves the header and panels as they are.
    watchingRows_ = model_->rows().observe([this] { applyRows(model_->rows().lastDiff()); });
    watching_ = model_->changes().observe([this] { render(); });
    // The model built its first rows before anyone observed them, so they are handed to the list
    // here as if all had just been inserted.
    applyRows(ui::RowDiff::allInserted(model_->rows().size()));
    render();
}

// Drops the subscriptions first, while the model they observe and the widgets they update still
// exist.
RecentlyDeletedView::~RecentlyDeletedView() {
    watchingRows_.reset();
    watching_.reset();
}

void RecentlyDeletedView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page's keys (arrows, Return, Ctrl+R, Ctrl+Backspace) answer while the focus is in it: a page the
    // person opens takes the focus, which the section it replaced may have left in the sidebar's search field.
    QWidget* focused = QApplication::focusWidget();
    // A spontaneous show comes from the window system, for instance when a minimized window
    // returns, and must not move the focus. A focus already on the page or in it is left alone; if
    // no widget has it at all, the page takes it.
    if (!event->spontaneous() && focused != this && !isAncestorOf(focused)) setFocus(Qt::OtherFocusReason);
    // The page may be hidden and shown again; the reload belongs to the first showing only.
    if (!started_) {
        started_ = true;
        model_->start();
    }
}

// The diff must belong to the keys the model holds now, which is why it is applied at once from
// the observer and not stored.
void RecentlyDeletedView::applyRows(const ui::RowDiff& diff) { list_->apply(model_->rows().keys(), diff); }

// Reads everything afresh from the model, so it can be called at any time and in any number
// without harm. The rows are not its concern.
void RecentlyDeletedView::render() {
    count_->setText(ui::q(model_->countLine()));
    deleteAll_->setEnabled(model_->canEmpty());
    // During a first load the list is empty but this is still false, so the card with its heading
    // shows until the loading ends.
    const bool empty = model_->showsEmptyState();
    empty_->setVisible(empty);
    card_->setVisible(!empty);
    note_->setVisible(!empty);
    // An absent problem gives an empty text, and the line is then hidden so that it takes no space
    // in the column.
    problem_->setText(ui::q(model_->problem().value_or("")));
    problem_->setVisible(model_->problem().has_value());
}

void RecentlyDeletedView::confirmEmptyAll() {
    // The question is put together at the click, so it names the count of that moment: "Delete all
    // 3 items for good?" for three.
    ui::BoxText box{QMessageBox::Warning, "Recently deleted", ui::q(model_->emptyAllQuestion()),
                    ui::q(RecentlyDeletedModel::emptyAllDetail)};
    // The call returns the box without waiting for the answer, which arrives in the callback.
    // Declining leaves the list untouched.
    QMessageBox* asked = ui::confirm(
        box, "Delete all now",
        [model = model_.get()](bool confirmed) {
            if (confirmed) model->emptyAll();
        },
        this);
    asked->setWindowModality(Qt::ApplicationModal);
    asked->setObjectName("confirmEmptyAll");
}

}  // namespace orvan
