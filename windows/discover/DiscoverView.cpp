/*
 * Builds the page once in the constructor and refills its tabs and card grid in render(), which
 * reads the model afresh each time. Model and launcher key changes do not render directly: they
 * post one queued render, so a burst costs a single pass and no widget is replaced while its own
 * click is being handled. Input goes the other way, from the switch, the menu and the try buttons
 * into the model, whose change notice brings the result back to the page. Showing the page starts
 * a refresh, and hiding it cancels whatever the page still has running.
 */
#include "windows/discover/DiscoverView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/URL.h"
#include "ui/design/Indicators.h"
#include "ui/design/MenuLook.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/OrvanSegments.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

using ui::q;

// A card's frame: a rounded rectangle (radius 12) with a hairline border inside it, on the subtle fill.
class CardFrame final : public QWidget {
public:
    CardFrame() { setMinimumHeight(190); }

protected:
    // The colours are looked up at paint time for this widget, so a change of appearance needs
    // only a repaint.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::paintBox(painter, rect(),
                     {.fill = ui::color(OrvanColor::subtleFill, this),
                      .line = ui::color(OrvanColor::hairline, this),
                      .radius = 12,
                      .inset = 0.5});
    }
};

// The card's symbol on its 28-point bordered tile.
class SymbolTile final : public QWidget {
public:
    explicit SymbolTile(std::string symbol) : symbol_(std::move(symbol)) { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::paintBox(painter, rect(), {.line = ui::color(OrvanColor::hairline, this), .radius = 7, .inset = 0.5});
        ui::drawSymbol(painter, symbol_, QRectF(rect()), 13, ui::color(OrvanColor::textSecondary, this));
    }

private:
    std::string symbol_;
};

}  // namespace

std::string_view DiscoverView::cardSymbol(std::string_view id) { return DiscoverModel::cardSymbol(id); }

std::vector<std::string> DiscoverView::displayKeys(const DiscoverModel::Card& card,
                                                   const std::optional<std::string>& launcherKey) {
    std::vector<std::string> keys;
    // Only a key that is exactly "⌘Space" is replaced. With the launcher key "Ctrl+Space",
    // {"⌘Space", "Esc"} becomes {"Ctrl+Space", "Esc"}; without one the first reads "None".
    for (const std::string& key : card.keys) keys.push_back(key == "\u2318Space" ? launcherKey.value_or("None") : key);
    return keys;
}

std::optional<std::string> DiscoverView::keysAsText(const std::vector<std::string>& keys) {
    // One long key turns the whole list into text, so a card does not mix key caps and prose.
    // Length is measured on the converted string, where "⌘" counts as one character and not as its
    // three UTF-8 bytes. Exactly 12 characters still fit a cap. An empty list gives none.
    const bool long_ = std::ranges::any_of(
        keys, [](const std::string& key) { return ui::q(key).size() > 12 || key.find(" menu") != std::string::npos; });
    if (!long_) return std::nullopt;
    std::string text;
    // {"Ctrl+Space", "Right-click menu"} becomes "Ctrl+Space · Right-click menu"; the separator is
    // left out while the text is empty.
    for (const std::string& key : keys) text += (text.empty() ? "" : " \u00b7 ") + key;
    return text;
}

std::optional<std::string> DiscoverView::tryTitle(const DiscoverModel::Card& card) {
    // A title is returned only when a link is present, and card() relies on this when it
    // dereferences the link.
    if (!card.tryIt.link || !URL::parse(*card.tryIt.link)) return std::nullopt;
    const std::optional<std::string>& label = card.tryIt.label;
    // A label that starts with a backtick is not used as a button title and gives way to "Try it",
    // as a missing one does.
    if (!label || label->starts_with("`")) return std::string("Try it");
    return *label;
}

// tasks_ reads the loop from services_, since the parameter has been moved from by then; this
// needs services_ to be declared before tasks_.
DiscoverView::DiscoverView(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), tasks_(services_.loop) {
    setObjectName("discoverView");
    ui::adoptHooks(this, services_.hooks);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(52);
    auto* headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(20, 0, 20, 0);
    headerLine->addWidget(new ui::TextView("Discover", ui::font(13, QFont::DemiBold), OrvanColor::textPrimary, 1), 1);
    auto* more = new ui::OrvanIconButton("ellipsis", "More", 13, std::nullopt, {}, header);
    more->setObjectName("discoverMenu");
    QObject::connect(more, &QPushButton::clicked, this, [this, more] {
        // A new menu is made at each click and deletes itself on closing, so menus do not pile up
        // under the button.
        auto* menu = new QMenu(more);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        ui::followAppearance(menu, more);
        // The reset runs in the same scope as the refresh, so leaving the page cancels it too.
        menu->addAction("Show every tip again", this, [this] { tasks_.spawn(services_.model.resetTips()); });
        menu->popup(more->mapToGlobal(QPoint(0, more->height() + 4)));
    });
    headerLine->addWidget(more);
    column->addWidget(header);
    column->addWidget(new ui::Rule(OrvanColor::hairline, this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    ui::applyThinScrollBar(scroll);
    auto* page = new QWidget;
    auto* body = new QVBoxLayout(page);
    body->setContentsMargins(24, 22, 24, 22);
    body->setSpacing(16);
    auto* intro = new QHBoxLayout;
    auto* words = new QVBoxLayout;
    words->setSpacing(6);
    QFont big = ui::font(20, QFont::Bold);
    big.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    words->addWidget(new ui::TextView("Get more out of Orvan", big, OrvanColor::textPrimary, 1));
    words->addWidget(
        new ui::TextView("Everything Orvan can do, with the keys to do it. Tips also appear the first "
                         "time you use something.",
                         ui::font(13), OrvanColor::textSecondary, 0));
    intro->addLayout(words, 1);
    intro->addSpacing(16);
    intro->addWidget(new ui::TextView("Show one-time tips", ui::font(13), OrvanColor::textPrimary, 1), 0, Qt::AlignTop);
    tips_ = new ui::OrvanSwitch("Show one-time tips");
    tips_->setObjectName("showTips");
    // clicked reports an activation, not a change of state as toggled does, so it suits a switch
    // that render() also sets from the model.
    QObject::connect(tips_, &QAbstractButton::clicked, this, [this] { services_.model.setShowTips(tips_->isOn()); });
    intro->addSpacing(10);
    intro->addWidget(tips_, 0, Qt::AlignTop);
    body->addLayout(intro);
    tabsHost_ = new QWidget(page);
    auto* tabsLine = new QHBoxLayout(tabsHost_);
    tabsLine->setContentsMargins(0, 0, 0, 0);
    // This stretch stays the last item of the line: render() removes what stands before it and
    // inserts the new tabs at the front, which keeps them to the left.
    tabsLine->addStretch(1);
    body->addWidget(tabsHost_);
    grid_ = new QWidget(page);
    auto* grid = new QGridLayout(grid_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // Equal stretch keeps the columns the same width even when a row has fewer than three cards.
    // The 3 must match the row and column arithmetic in render().
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    body->addWidget(grid_);
    body->addStretch(1);
    scroll->setWidget(page);
    // Has to follow setWidget, which turns the page's background filling on; set earlier, it would
    // be undone and the page would cover what lies behind it.
    page->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    const auto later = [this] {
        // exchange returns the old flag, so only the first change of a burst posts a render and
        // the others return here. The queued call has the view as its context, so Qt drops it if
        // the view is destroyed first.
        if (std::exchange(renderPosted_, true)) return;
        QMetaObject::invokeMethod(
            this, [this] { render(); }, Qt::QueuedConnection);
    };
    subscriptions_.push_back(services_.model.changes().observe(later));
    if (services_.launcherKeyChanged != nullptr) subscriptions_.push_back(services_.launcherKeyChanged->observe(later));
    // The first pass is direct, because the tabs, the grid and the switch have no contents until
    // it has run.
    render();
}

DiscoverView::~DiscoverView() = default;

void DiscoverView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The marks are made before the fetch starts, so its reply is merged into guidance that
    // already holds them.
    services_.model.markNewShown();
    tasks_.spawn(services_.model.refresh());
}

void DiscoverView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    tasks_.cancelAll();  // leaving the page ends its refresh
}

// Builds one card without a parent; adding it to the grid in render() hands it to grid_.
QWidget* DiscoverView::card(const DiscoverModel::Card& card) {
    auto* frame = new CardFrame;
    frame->setObjectName(q("card:" + card.id));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->addWidget(new SymbolTile(std::string(cardSymbol(card.id))));
    top->addStretch(1);
    // The tag follows the card's topics and not the guidance, so it stays after the card has been
    // marked shown.
    if (std::ranges::find(card.topics, "New") != card.topics.end())
        top->addWidget(new ui::OrvanTag({.text = "NEW", .tone = OrvanTone::indigo, .small = true}));
    column->addLayout(top);
    column->addSpacing(4);
    column->addWidget(new ui::TextView(q(card.title), ui::font(14, QFont::DemiBold), OrvanColor::textPrimary, 0));
    column->addWidget(new ui::TextView(q(card.words), ui::font(12.5), OrvanColor::textSecondary, 0));
    // Takes up the spare height of a card with few words, which keeps the footer at the bottom.
    column->addStretch(1);
    auto* footer = new QHBoxLayout;
    // The hook may be unset; that counts as no launcher key, and such a key then shows as "None".
    const std::optional<std::string> launcherKey = services_.launcherKey ? services_.launcherKey() : std::nullopt;
    const std::vector<std::string> keys = displayKeys(card, launcherKey);
    // The text form takes the free width itself, while key caps need a stretch after them; either
    // way the try button ends up at the right. With no keys, only the stretch remains.
    if (const auto text = keysAsText(keys)) {
        footer->addWidget(new ui::TextView(q(*text), ui::font(12), OrvanColor::textSecondary, 1), 1);
    } else {
        for (const std::string& key : keys) footer->addWidget(new ui::Kbd(q(key), false));
        footer->addStretch(1);
    }
    if (const auto title = tryTitle(card)) {
        auto* tryIt = new ui::OrvanButton(q(*title), OrvanButtonStyle{.kind = OrvanButtonKind::quiet, .fontSize = 13});
        tryIt->setObjectName("try");
        // The id and the link are copied into the handler, because the card belongs to a temporary
        // list that is gone once render() returns.
        QObject::connect(tryIt, &QPushButton::clicked, this, [this, id = card.id, link = *card.tryIt.link] {
            // The use is noted before the link opens. Its change notice only posts a render, so
            // this button still exists while openLink runs.
            services_.model.noteUse(id);
            if (services_.openLink) services_.openLink(link);
        });
        footer->addWidget(tryIt);
    }
    column->addLayout(footer);
    return frame;
}

void DiscoverView::render() {
    // Cleared before the model is read, so a change that arrives during the pass can post another.
    renderPosted_ = false;
    tips_->setOn(services_.model.showTips());
    // The tabs, made again when the catalogue's tabs change.
    auto* tabsLine = static_cast<QHBoxLayout*>(tabsHost_->layout());
    while (tabsLine->count() > 1) {
        // takeAt hands over the layout item but not the widget it manages, so the two are disposed
        // of separately.
        QLayoutItem* item = tabsLine->takeAt(0);
        if (QWidget* widget = item->widget()) ui::retire(widget);
        delete item;
    }
    std::vector<ui::OrvanSegments::Option> options;
    for (const std::string& name : services_.model.tabs()) options.push_back({name, name});
    auto* segments =
        new ui::OrvanSegments(std::move(options), {.get = [this] { return tab_; },
                                                   .set =
                                                       [this](const std::string& tab) {
                                                           tab_ = tab;
                                                           // Queued because render() replaces this very
                                                           // control, which is still inside its own callback
                                                           // here. tab_ is already set, so get returns the new
                                                           // choice in the meantime.
                                                           QMetaObject::invokeMethod(
                                                               this, [this] { render(); }, Qt::QueuedConnection);
                                                       }});
    segments->setObjectName("tabs");
    tabsLine->insertWidget(0, segments);
    // The cards of the tab, three to a row.
    auto* grid = static_cast<QGridLayout*>(grid_->layout());
    // The old cards leave first; otherwise the new ones would be laid over them in the same cells.
    ui::retireAll(grid);
    int index = 0;
    for (const DiscoverModel::Card& c : services_.model.cardsInTab(tab_)) {
        // Index 4, the fifth card, lands in row 1, column 1. Top alignment lets a short card keep
        // its own height beside a taller neighbour.
        grid->addWidget(card(c), index / 3, index % 3, Qt::AlignTop);
        ++index;
    }
}

}  // namespace orvan
