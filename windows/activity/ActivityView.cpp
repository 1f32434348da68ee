#include "windows/activity/ActivityView.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <set>

#include "base/async/RepeatingTimer.h"
#include "base/async/RunLoop.h"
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
#include "windows/activity/StopConfirmation.h"

namespace orvan {
namespace {

using Row = ActivityModel::Row;
using Rules = ActivityPageRules;

constexpr const char* kEmptyText =
    "Answers, research, recordings and uploads appear here while they run, on this computer and on your account.";
constexpr const char* kFooterText =
    "Stop ends a job on this computer at once. A server job that is already finishing cannot be stopped — the "
    "confirmation says so. No money here: usage is in your Orvan Account.";

// A rounded card in the track colour at 0.84 with a 1-point divider-coloured border; its children are clipped
// to the rounded shape by drawing the border over them.
class CardPanel final : public QWidget {
public:
    explicit CardPanel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor fill = ui::color(OrvanColor::subtleFill, this);
        fill.setAlphaF(static_cast<float>(fill.alphaF() * 0.84));
        ui::paintOutlinedBox(painter, rect(), 12, fill, ui::color(OrvanColor::hairline, this));
    }
};

// A line with a 1-point divider along its top edge.
class DividedLine final : public QWidget {
public:
    explicit DividedLine(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(0, 0, width(), 1), ui::color(OrvanColor::hairline, this));
    }
};

std::string displayKeys(const OrvanKeyMap* keys, OrvanKeyMap::Command command) {
    return OrvanKeyMap::displayText(keys ? keys->shortcut(command)
                                         : std::string(OrvanKeyMap::defaultShortcut(command)));
}

QKeySequence stopSequence(const OrvanKeyMap* keys) {
    const std::optional<OrvanKeyMap::KeyboardShortcut> shortcut =
        keys ? keys->keyboardShortcut(OrvanKeyMap::Command::stop)
             : OrvanKeyMap::keyboardShortcut(OrvanKeyMap::defaultShortcut(OrvanKeyMap::Command::stop));
    if (!shortcut) return {};
    return QKeySequence(ui::q(shortcut->portableText()), QKeySequence::PortableText);
}

// Keys that are unique within a card: a job the service listed twice gets a second key of its own.
std::vector<std::string> uniqueKeys(const std::vector<std::string>& ids) {
    std::vector<std::string> keys;
    keys.reserve(ids.size());
    std::set<std::string> seen;
    for (const std::string& id : ids) {
        std::string key = id;
        for (int n = 2; !seen.insert(key).second; ++n) key = id + "#" + std::to_string(n);
        keys.push_back(std::move(key));
    }
    return keys;
}

}  // namespace

struct ActivityView::Card {
    ui::LazyList* list = nullptr;
    QWidget* emptyLine = nullptr;
    ui::TextView* emptyText = nullptr;
    std::vector<Shown> shown;
};

ActivityView::ActivityView(Services services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      mac_(std::make_unique<Card>()),
      server_(std::make_unique<Card>()),
      tasks_(services_.loop) {
    setObjectName("activity");
    ActivityModel& model = services_.model;
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Header bar.
    auto* bar = new QWidget(this);
    bar->setFixedHeight(52);
    auto* header = new QHBoxLayout(bar);
    header->setContentsMargins(20, 0, 12, 0);
    header->setSpacing(4);
    header->addWidget(new ui::TextView("Activity", ui::font(13, QFont::DemiBold), OrvanColor::textPrimary, 1, bar));
    header->addSpacing(8);
    summary_ = new ui::TextView({}, ui::font(12), OrvanColor::textTertiary, 1, bar);
    summary_->setObjectName("summary");
    header->addWidget(summary_);
    header->addStretch(1);
    header->addSpacing(8);
    auto* pills = new QHBoxLayout();
    pills->setSpacing(6);
    for (ActivityModel::Filter filter : ActivityModel::kFilters) {
        auto* pill = new FilterPill(
            std::string(ActivityModel::toString(filter)), model.filter() == filter,
            [&model, filter] { model.setFilter(filter); }, bar);
        pills_.push_back(pill);
        pills->addWidget(pill);
    }
    header->addLayout(pills);
    header->addSpacing(10);
    auto* more = new ui::OrvanIconButton("ellipsis", "More", 28, {}, {}, bar);
    more->setObjectName("more");
    more->setAction([this, more, &model] {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction("Refresh", [&model] { model.startRefresh(); });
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
        new ui::WrappedText(kEmptyText, ui::font(12.5), OrvanColor::textTertiary, 3, 300, true, emptyCard), 0,
        Qt::AlignHCenter);
    emptyArea->addWidget(emptyCard, 0, Qt::AlignCenter);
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
    column->addWidget(makeCard(*mac_, "macCard", "On this computer", "jobs this computer runs itself", content));
    column->addWidget(makeCard(*server_, "serverCard", "On the server",
                               "answers, research, transcription and actions run on your account", content));
    column->addStretch(1);
    cards_->setWidget(content);
    content->setAutoFillBackground(false);
    page->addWidget(cards_, 1);

    // Footer bar.
    auto* footer = new DividedLine(this);
    footer->setObjectName("footer");
    footer->setFixedHeight(38);
    auto* footerLine = new QHBoxLayout(footer);
    footerLine->setContentsMargins(20, 0, 20, 0);
    footerLine->setSpacing(16);
    footerLine->addWidget(new ui::TextView(kFooterText, ui::font(12), OrvanColor::textTertiary, 2, footer), 1);
    footerLine->addSpacing(8);
    hints_ = new QWidget(footer);
    hints_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    new QHBoxLayout(hints_);
    footerLine->addWidget(hints_);
    page->addWidget(footer);

    // The keys behind the page.
    const auto key = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
        return shortcut;
    };
    returnKey_ = key(QKeySequence(Qt::Key_Return), [this] { openSelected(); });
    key(QKeySequence(Qt::Key_Up), [this] { moveSelection(-1); });
    key(QKeySequence(Qt::Key_Down), [this] { moveSelection(1); });
    stopKey_ = key(QKeySequence(), [this] { stopSelected(); });
    bindStopKey();
    setFocusPolicy(Qt::StrongFocus);

    // Hidden, the page draws nothing: it draws again as it appears.
    subscriptions_.push_back(model.observe([this] {
        if (isVisible()) render();
    }));
    for (Observable* other : services_.redrawOn)
        if (other)
            subscriptions_.push_back(other->observe([this] {
                if (isVisible()) render();
            }));
    if (services_.keys)
        subscriptions_.push_back(services_.keys->changes().observe([this] {
            bindStopKey();
            render();
        }));
    timeline_ = std::make_unique<RepeatingTimer>(services_.loop, services_.clock, std::chrono::seconds(1),
                                                 [this] { render(); });
    render();
}

ActivityView::~ActivityView() {
    timeline_.reset();
    subscriptions_.clear();
    if (sheet_) {
        StopConfirmation* sheet = std::exchange(sheet_, nullptr);
        sheet->disconnect(this);
        delete sheet;
    }
}

QWidget* ActivityView::makeCard(Card& card, const char* name, const char* title, const char* subtitle,
                                QWidget* parent) {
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
    card.emptyLine = new DividedLine(panel);
    card.emptyLine->setObjectName(std::string_view(name) == "macCard" ? "macEmpty" : "serverEmpty");
    card.emptyLine->setMinimumHeight(44);
    auto* emptyLine = new QHBoxLayout(card.emptyLine);
    emptyLine->setContentsMargins(16, 0, 16, 0);
    card.emptyText = new ui::TextView({}, ui::font(12.5), OrvanColor::textTertiary, 1, card.emptyLine);
    emptyLine->addWidget(card.emptyText);
    column->addWidget(card.emptyLine);
    card.emptyText->setObjectName("emptyText");
    // Rows are built only in and near the part of the page on screen; a kept row keeps its widget.
    Card* rows = &card;
    card.list = new ui::LazyList(
        {.make = [this, rows](std::size_t i) -> QWidget* {
             const Shown& shown = rows->shown[i];
             const std::string id = shown.row.id;
             auto* widget = new ActivityRow(services_.model, services_.window, [this, id] { select(id); });
             widget->setContent(shown.row, shown.selected);
             return widget;
         },
         .update =
             [rows](QWidget* widget, std::size_t i) {
                 static_cast<ActivityRow*>(widget)->setContent(rows->shown[i].row, rows->shown[i].selected);
             },
         .estimate = [](std::size_t, int) { return ActivityRow::kMinHeight; },
         .built = {}},
        panel);
    card.list->setObjectName(std::string_view(name) == "macCard" ? "macRows" : "serverRows");
    column->addWidget(card.list);
    return panel;
}

void ActivityView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // While the page is on screen its rows are counted as their work changes.
    look_ = services_.model.look();
    timeline_->start();
    render();
    // The list is read again each time the page appears, and no longer once it goes.
    if (appearing_) appearing_->cancel();
    appearing_ = tasks_.spawn(services_.model.refresh());
}

void ActivityView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    look_ = {};
    timeline_->stop();
    if (appearing_) appearing_->cancel();
    appearing_.reset();
}

void ActivityView::bindStopKey() { stopKey_->setKey(stopSequence(services_.keys)); }

void ActivityView::render() {
    ActivityModel& model = services_.model;
    std::vector<Row> all = model.allRows(services_.clock.wallNow());
    summary_->setText(ui::q(Rules::summary(ActivityModel::counts(all))));
    for (std::size_t i = 0; i < pills_.size(); ++i) pills_[i]->setOn(model.filter() == ActivityModel::kFilters[i]);

    const bool nothing = all.empty();
    empty_->setVisible(nothing);
    cards_->setVisible(!nothing);
    visible_ = model.filtered(std::move(all));
    std::vector<Shown> mac;
    std::vector<Shown> server;
    for (const Row& row : visible_) {
        Shown shown{row, selected_ && *selected_ == row.id};
        (row.section == ActivityModel::Section::mac ? mac : server).push_back(std::move(shown));
    }
    applyCard(*mac_, std::move(mac));
    applyCard(*server_, std::move(server));

    returnKey_->setEnabled(canOpenSelected());
    stopKey_->setEnabled(canStopSelected());

    // The footer's key hints follow the key map.
    const std::vector<std::pair<std::string, std::string>> hints = {
        {displayKeys(services_.keys, OrvanKeyMap::Command::activity), "Activity"},
        {displayKeys(services_.keys, OrvanKeyMap::Command::stop), "Stop selected"},
        {"⏎", "Open"}};
    const QString hintNames = hints_->property("shown").toString();
    QString now;
    for (const auto& [keys, text] : hints) now += ui::q(keys + "\n" + text + "\n");
    if (now != hintNames) {
        auto* line = static_cast<QHBoxLayout*>(hints_->layout());
        while (QLayoutItem* item = line->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        for (const auto& [keys, text] : hints) {
            auto* hint = new QWidget(hints_);
            hint->setObjectName(ui::q("hint:" + text));
            hint->setAccessibleName(ui::q(text));
            hint->setAccessibleDescription(ui::q(keys));
            auto* parts = new QHBoxLayout(hint);
            parts->setContentsMargins(0, 0, 0, 0);
            parts->setSpacing(5);
            auto* cap = new ui::Kbd(ui::q(keys), false, hint);
            auto* label = new ui::TextView(ui::q(text), ui::font(12), OrvanColor::textTertiary, 1, hint);
            ui::hideFromAccessibility(cap);
            ui::hideFromAccessibility(label);
            parts->addWidget(cap);
            parts->addWidget(label);
            line->addWidget(hint);
        }
        hints_->setProperty("shown", now);
    }
    syncSheet();
}

void ActivityView::applyCard(Card& card, std::vector<Shown> rows) {
    card.emptyLine->setVisible(rows.empty());
    card.emptyText->setText(ui::q(Rules::emptyCardText(services_.model.filter())));
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const Shown& shown : rows) ids.push_back(shown.row.id);
    // The list reads the rows by index as they stand: the new ones are in place before it is brought to them.
    const std::vector<Shown> before = std::exchange(card.shown, std::move(rows));
    const std::vector<Shown>& after = card.shown;
    card.list->apply(uniqueKeys(ids), [&](std::size_t i, std::size_t j) { return before[i] == after[j]; });
}

void ActivityView::select(std::optional<std::string> id) {
    if (id == selected_) return;
    selected_ = std::move(id);
    render();
}

void ActivityView::moveSelection(int by) { select(Rules::moveSelection(visible_, selected_, by)); }

bool ActivityView::canOpenSelected() const {
    const Row* row = Rules::selectedRow(visible_, selected_);
    return row && row->open;
}

bool ActivityView::canStopSelected() const {
    const Row* row = Rules::selectedRow(visible_, selected_);
    return row && row->stop;
}

void ActivityView::openSelected() {
    if (const Row* row = Rules::selectedRow(visible_, selected_); row && row->open) services_.model.open(*row->open);
}

void ActivityView::stopSelected() {
    if (const Row* row = Rules::selectedRow(visible_, selected_); row && row->stop)
        services_.model.stop(*row->stop, services_.window);
}

void ActivityView::syncSheet() {
    const std::optional<ActivityModel::ServerStop> item = Rules::sheetItem(services_.model, services_.window);
    if (item && sheet_ && sheet_->request() == *item) return;
    if (!item && !sheet_) return;
    if (sheet_) {
        StopConfirmation* gone = std::exchange(sheet_, nullptr);
        gone->disconnect(this);
        gone->close();
        gone->deleteLater();
    }
    if (!item) return;
    sheet_ = new StopConfirmation(*item, services_.model, this);
    connect(sheet_, &QDialog::finished, this, [this, sheet = sheet_] {
        if (sheet_ != sheet) return;
        sheet_ = nullptr;
        sheet->deleteLater();
        // The sheet went away by itself (Keep, Escape, Stop or Hide): nothing waits for confirmation any more.
        services_.model.clearConfirming();
    });
    sheet_->open();
}

}  // namespace orvan
