/*
 * Builds the page's widgets once, then keeps them in step with the page model. The constructor
 * lays out header, empty state, cards and footer, and afterwards binds the changing parts to
 * published values, applying each at once and again on every notice. Clicks and keys go the other
 * way: they call the model, whose notices come back and redraw what changed. The row lists take
 * diffs and so depend on seeing changes in order, while the key hints are rebuilt whole. Widgets
 * belong to Qt's parent tree, and the subscriptions must end before the page comes apart.
 */
#include "windows/activity/ActivityView.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "chat/answers/OrvanWoven.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/LazyList.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/design/WrappedText.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/Fonts.h"
#include "windows/activity/ActivityPageRules.h"
#include "windows/activity/ActivityRow.h"
#include "windows/activity/ActivityTexts.h"
#include "windows/activity/StopConfirmation.h"

namespace orvan {
namespace {

using Rules = ActivityPageRules;
namespace T = ActivityTexts;
using Section = ActivityPageModel::Section;

// A rounded card in the track colour at 0.84 with a 1-point divider-coloured border; its children are clipped
// to the rounded shape by drawing the border over them.
class CardPanel final : public QWidget {
public:
    explicit CardPanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor fill = ui::color(OrvanColor::subtleFill, this);
        // Scales the theme colour's own alpha instead of replacing it, so a fill that is already
        // translucent stays so: 0.5 becomes 0.42.
        fill.setAlphaF(static_cast<float>(fill.alphaF() * 0.84));
        ui::paintBox(painter, rect(),
                     {.fill = fill, .line = ui::color(OrvanColor::hairline, this), .radius = 12, .inset = 0.5});
    }
};

// A line with a 1-point divider along its top edge.
QWidget* dividedLine(QWidget* parent) {
    auto* line = new QWidget(parent);
    new ui::Rule(OrvanColor::hairline, ui::Rule::Edge::top, line);
    return line;
}

}  // namespace

// The widgets of one card that change later. The pointers are borrowed from the Qt tree and stay
// null until makeCard fills them, so nothing may be bound to a card before that.
struct ActivityView::Card {
    Section section = Section::mac;
    ui::LazyList* list = nullptr;
    QWidget* emptyLine = nullptr;
    ui::TextView* emptyText = nullptr;
};

// Widgets come first and bindings last: follow runs each callback at once, and the callbacks use
// summary_, the cards, hints_ and both shortcuts without checking them for null.
ActivityView::ActivityView(Services services, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<ActivityPageModel>(std::move(services))),
      mac_(std::make_unique<Card>()),
      server_(std::make_unique<Card>()) {
    setObjectName("activity");
    // Lambdas that capture this by reference bind to the page model itself, not to the local name,
    // so they still work after the constructor returns.
    ActivityPageModel& model = *model_;
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Header bar.
    auto* bar = new QWidget(this);
    bar->setFixedHeight(52);
    auto* header = new QHBoxLayout(bar);
    header->setContentsMargins(20, 0, 12, 0);
    header->setSpacing(4);
    header->addWidget(new ui::TextView(T::title, ui::font(13, QFont::DemiBold), OrvanColor::textPrimary, 1, bar));
    header->addSpacing(8);
    summary_ = new ui::TextView({}, ui::font(12), OrvanColor::textTertiary, 1, bar);
    summary_->setObjectName("summary");
    header->addWidget(summary_);
    header->addStretch(1);
    header->addSpacing(8);
    auto* pills = new QHBoxLayout();
    pills->setSpacing(6);
    // pills_ keeps the order of kFilters. The filter binding below pairs the two by index, so a
    // pill added outside this loop would light up for the wrong filter.
    for (ActivityModel::Filter filter : ActivityModel::kFilters) {
        auto* pill = new FilterPill(
            std::string(ActivityModel::toString(filter)), model.filter().get() == filter,
            [&model, filter] { model.setFilter(filter); }, bar);
        pills_.push_back(pill);
        pills->addWidget(pill);
    }
    header->addLayout(pills);
    header->addSpacing(10);
    auto* more = new ui::OrvanIconButton("ellipsis", T::more, 28, {}, {}, bar);
    more->setObjectName("more");
    more->setAction([this, more, &model] {
        auto* menu = new QMenu(this);
        // Each click makes a new menu. Without this flag the closed ones would pile up as children
        // of the page until it is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(T::refresh, [&model] { model.reload(); });
        menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    header->addWidget(more);
    page->addWidget(bar);
    page->addWidget(new ui::Rule(OrvanColor::subtleFill, this));

    // The empty state, centred in the space below the header.
    empty_ = new QWidget(this);
    empty_->setObjectName("emptyState");
    auto* emptyArea = new QVBoxLayout(empty_);
    emptyArea->setAlignment(Qt::AlignCenter);
    auto* emptyCard = new CardPanel(empty_);
    emptyCard->setFixedSize(420, 220);
    auto* emptyColumn = new QVBoxLayout(emptyCard);
    emptyColumn->setAlignment(Qt::AlignCenter);
    emptyColumn->setSpacing(10);
    emptyColumn->addWidget(new OrvanWoven(OrvanWoven::Scene::homestead, 3, {}, emptyCard), 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(2);
    emptyColumn->addWidget(
        new ui::TextView(Rules::kNothingRunning, ui::font(15, QFont::DemiBold), OrvanColor::textPrimary, 1, emptyCard),
        0, Qt::AlignHCenter);
    emptyColumn->addWidget(
        new ui::WrappedText(T::emptyExplanation, ui::font(12.5), OrvanColor::textTertiary, 3, 300, true, emptyCard), 0,
        Qt::AlignHCenter);
    emptyArea->addWidget(emptyCard, 0, Qt::AlignCenter);
    // The empty state and the scroll area both have stretch 1 and are shown in turn, so whichever
    // is visible takes all the height between header and footer.
    page->addWidget(empty_, 1);

    // The two cards.
    cards_ = new QScrollArea(this);
    cards_->setFrameShape(QFrame::NoFrame);
    cards_->setWidgetResizable(true);
    cards_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cards_->viewport()->setAutoFillBackground(false);
    ui::applyThinScrollBar(cards_);
    auto* content = new QWidget(cards_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    column->addWidget(makeCard(*mac_, Section::mac, "macCard", T::macCard, T::macCardSubtitle, content));
    column->addWidget(makeCard(*server_, Section::server, "serverCard", T::serverCard, T::serverCardSubtitle, content));
    column->addStretch(1);
    cards_->setWidget(content);
    // Has to follow setWidget, which switches the content's background filling on. Set earlier, it
    // would be undone and the content would paint over the page's own background.
    content->setAutoFillBackground(false);
    page->addWidget(cards_, 1);

    // Footer bar.
    auto* footer = dividedLine(this);
    footer->setObjectName("footer");
    footer->setFixedHeight(38);
    auto* footerLine = new QHBoxLayout(footer);
    footerLine->setContentsMargins(20, 0, 20, 0);
    footerLine->setSpacing(16);
    footerLine->addWidget(new ui::TextView(T::footer, ui::font(12), OrvanColor::textTertiary, 2, footer), 1);
    footerLine->addSpacing(8);
    hints_ = new QWidget(footer);
    hints_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Left empty here, but it must exist and be a QHBoxLayout: applyHints fetches it from hints_
    // and casts it without a check.
    new QHBoxLayout(hints_);
    footerLine->addWidget(hints_);
    page->addWidget(footer);

    // The keys behind the page.
    const auto key = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, this);
        // The key works while the focus is on the page or inside it, so pages in two windows don't
        // both answer the same press.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
        return shortcut;
    };
    returnKey_ = key(QKeySequence(Qt::Key_Return), [this] { model_->openSelected(); });
    key(QKeySequence(Qt::Key_Up), [this] { model_->moveSelection(-1); });
    key(QKeySequence(Qt::Key_Down), [this] { model_->moveSelection(1); });
    // Starts with an empty sequence, which no key press matches. The binding to the model's
    // stopKey below gives it the real one and replaces it when the key map changes.
    stopKey_ = key(QKeySequence(), [this] { model_->stopSelected(); });
    // Lets the page itself take the focus by click or Tab; with no focus in the page the shortcuts
    // above would stay silent.
    setFocusPolicy(Qt::StrongFocus);

    // Each part follows what the model publishes for it.
    const auto follow = [this](const auto& value, auto apply) {
        apply();
        subscriptions_.push_back(value.observe(apply));
    };
    follow(model.summary(), [this] { summary_->setText(ui::q(model_->summary().get())); });
    follow(model.filter(), [this] {
        for (std::size_t i = 0; i < pills_.size(); ++i)
            pills_[i]->setOn(model_->filter().get() == ActivityModel::kFilters[i]);
    });
    follow(model.nothingRunning(), [this] {
        const bool nothing = model_->nothingRunning().get();
        empty_->setVisible(nothing);
        cards_->setVisible(!nothing);
    });
    for (Card* card : {mac_.get(), server_.get()}) {
        follow(model.emptyLine(card->section), [this, card] {
            const std::optional<std::string>& line = model_->emptyLine(card->section).get();
            card->emptyLine->setVisible(line.has_value());
            // With no line the old text simply stays in the hidden widget.
            if (line) card->emptyText->setText(ui::q(*line));
        });
        // Rows can't go through follow, because the first filling needs a diff of its own. The
        // list starts empty, so three rows already in the model arrive as three insertions; from
        // then on lastDiff tells how the rows differ from those of the notice before. A skipped
        // notice would leave the list out of step with its keys.
        applyRows(*card, ui::RowDiff::allInserted(model.rows(card->section).size()));
        subscriptions_.push_back(model.rows(card->section).observe([this, card] {
            applyRows(*card, model_->rows(card->section).lastDiff());
        }));
    }
    follow(model.canOpenSelected(), [this] { returnKey_->setEnabled(model_->canOpenSelected().get()); });
    follow(model.canStopSelected(), [this] { stopKey_->setEnabled(model_->canStopSelected().get()); });
    // The key map's text is read in Qt's portable form, so it means the same key whatever language
    // the user's system runs in.
    follow(model.stopKey(),
           [this] { stopKey_->setKey(QKeySequence(ui::q(model_->stopKey().get()), QKeySequence::PortableText)); });
    follow(model.hints(), [this] { applyHints(); });
    follow(model.sheet(), [this] { applySheet(); });
}

// The bindings go first, so that no notice reaches a page that is being taken down. The sheet is
// deleted here and not left to the QWidget destructor, which runs after the members, model_
// included, are gone. It is disconnected beforehand so that its end can't call back into this
// page.
ActivityView::~ActivityView() {
    subscriptions_.clear();
    if (sheet_) {
        StopConfirmation* sheet = std::exchange(sheet_, nullptr);
        sheet->disconnect(this);
        delete sheet;
    }
}

// Fills the given Card and returns the panel that owns its widgets. The empty line and the row
// list sit in the same column, and the binding to emptyLine decides whether the line shows above
// the list.
QWidget* ActivityView::makeCard(Card& card, Section section, const char* name, const char* title, const char* subtitle,
                                QWidget* parent) {
    card.section = section;
    auto* panel = new CardPanel(parent);
    panel->setObjectName(name);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QWidget(panel);
    head->setFixedHeight(36);
    auto* headLine = new QHBoxLayout(head);
    headLine->setContentsMargins(16, 0, 16, 0);
    headLine->setSpacing(8);
    headLine->addWidget(new ui::Eyebrow(title, head));
    headLine->addStretch(1);
    headLine->addWidget(new ui::TextView(subtitle, ui::font(12), OrvanColor::textTertiary, 1, head));
    column->addWidget(head);
    card.emptyLine = dividedLine(panel);
    card.emptyLine->setObjectName(section == Section::mac ? "macEmpty" : "serverEmpty");
    card.emptyLine->setMinimumHeight(44);
    auto* emptyLine = new QHBoxLayout(card.emptyLine);
    emptyLine->setContentsMargins(16, 0, 16, 0);
    card.emptyText = new ui::TextView({}, ui::font(12.5), OrvanColor::textTertiary, 1, card.emptyLine);
    emptyLine->addWidget(card.emptyText);
    column->addWidget(card.emptyLine);
    card.emptyText->setObjectName("emptyText");
    // Rows are built only in and near the part of the page on screen; a kept row keeps its widget. They read the
    // model's rows as they stand.
    card.list = new ui::LazyList({.make = [this, section](std::size_t i) -> QWidget* {
                                      const ActivityShownRow& shown = model_->rows(section)[i];
                                      // Selection goes by the row's id, copied into the callback,
                                      // and not by its index: rows that come or go above a kept
                                      // widget would make a stored index point to another row.
                                      auto* widget =
                                          new ActivityRow(*model_, [this, id = shown.row.id] { model_->select(id); });
                                      widget->setContent(shown);
                                      return widget;
                                  },
                                  .update =
                                      [this, section](QWidget* widget, std::size_t i) {
                                          // The cast holds because make above builds nothing but
                                          // ActivityRow widgets for this list.
                                          static_cast<ActivityRow*>(widget)->setContent(model_->rows(section)[i]);
                                      },
                                  .estimate = [](std::size_t, int) { return ActivityRow::kMinHeight; },
                                  .built = {}},
                                 panel);
    card.list->setObjectName(section == Section::mac ? "macRows" : "serverRows");
    column->addWidget(card.list);
    return panel;
}

// The keys are those after the change and the diff is how the list gets there, so both have to
// come from the same state of the model's rows.
void ActivityView::applyRows(Card& card, const ui::RowDiff& diff) {
    card.list->apply(model_->rows(card.section).keys(), diff);
}

// Tells the model that someone can see the page, which makes it read the list again and redraw the
// relative times each second. hideEvent ends that ticking.
void ActivityView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->setShown(true);
}

void ActivityView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_->setShown(false);
}

void ActivityView::applyHints() {
    auto* line = static_cast<QHBoxLayout*>(hints_->layout());
    // takeAt hands over the layout item but not its widget, so both are deleted. Deleting the item
    // alone would leave the old hint visible under hints_.
    while (QLayoutItem* item = line->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    for (const auto& [keys, text] : model_->hints().get()) {
        auto* hint = new QWidget(hints_);
        hint->setObjectName(ui::q("hint:" + text));
        hint->setAccessibleName(ui::q(text));
        hint->setAccessibleDescription(ui::q(keys));
        auto* parts = new QHBoxLayout(hint);
        parts->setContentsMargins(0, 0, 0, 0);
        parts->setSpacing(5);
        auto* cap = new ui::Kbd(ui::q(keys), false, hint);
        auto* label = new ui::TextView(ui::q(text), ui::font(12), OrvanColor::textTertiary, 1, hint);
        // The hint as a whole carries the text as its name and the keys as its description. Its
        // two parts are hidden so that a screen reader doesn't read them a second time.
        ui::hideFromAccessibility(cap);
        ui::hideFromAccessibility(label);
        parts->addWidget(cap);
        parts->addWidget(label);
        line->addWidget(hint);
    }
}

// Brings the open sheet in line with the model's request. The same request again leaves the sheet
// alone, a different one replaces it, and none closes it. With A open and B published, A is
// detached and closed and B opens; with none published next, B closes and the method returns
// before making another.
void ActivityView::applySheet() {
    const std::optional<ActivityModel::ServerStop>& item = model_->sheet().get();
    if (item && sheet_ && sheet_->request() == *item) return;
    if (!item && !sheet_) return;
    if (sheet_) {
        // sheet_ is emptied and the signal cut before close, because closing emits finished. The
        // handler below would otherwise report the sheet closed to the model and drop the request
        // that has just replaced it. deleteLater allows for a call that comes from within the
        // sheet's own signal.
        StopConfirmation* gone = std::exchange(sheet_, nullptr);
        gone->disconnect(this);
        gone->close();
        gone->deleteLater();
    }
    if (!item) return;
    sheet_ = new StopConfirmation(*item, model_->activity(), this);
    connect(sheet_, &QDialog::finished, this, [this, sheet = sheet_] {
        if (sheet_ != sheet) return;
        // Cleared before sheetClosed, so that when the model withdraws the request and notifies,
        // applySheet finds neither a request nor a sheet and returns at once.
        sheet_ = nullptr;
        sheet->deleteLater();
        model_->sheetClosed();
    });
    // Opens modal to its window and returns at once, so the event loop and the page's updates go
    // on; the answer arrives through finished.
    sheet_->open();
}

}  // namespace orvan
