/*
 * Paints launcher items as rows and keeps a scrolling list of them in step with a LauncherItemRows
 * model. Changes flow from the model through subscriptions: row changes reach the lazy list, which
 * makes or updates row widgets, and the selection and texts are followed separately. Clicks and
 * hovers flow the other way, through the owner's callbacks; a row does not highlight itself but
 * waits for the model to say so. The one state joining both directions is the index last hovered,
 * which keeps a highlight moved by the pointer from scrolling the list.
 */
#include "launcher/panel/items/LauncherItemListView.h"

#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "launcher/panel/items/LauncherChrome.h"
#include "launcher/panel/items/LauncherIcons.h"
#include "launcher/panel/items/ShapedTexts.h"
#include "ui/design/Keycap.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/LazyList.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

using ui::q;

constexpr double kIcon = LauncherIcons::applicationIconSide;
constexpr double kPadding = 12;
constexpr double kSpacing = 12;

// Painting, warmGlyphs and prepareApplicationTexts all take their fonts from these two functions:
// work done ahead in a different font would be of no use to the paint.
QFont rowTitleFont() { return ui::font(14, QFont::DemiBold); }
QFont rowSubtitleFont() { return ui::font(12.5); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------

LauncherItemRow::LauncherItemRow(LauncherItem item, int position, bool highlighted, std::string shortcut,
                                 QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      position_(position),
      highlighted_(highlighted),
      shortcut_(std::move(shortcut)) {
    // The list's estimate returns the same kHeight, so a row not built yet takes up the room it
    // will have once built.
    setFixedHeight(static_cast<int>(kHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    refresh();
}

// Gives an existing widget a new state, doing only the work the change calls for: a new item
// renews the names and the icon, a new highlight or shortcut only repaints.
void LauncherItemRow::setItem(LauncherItem item, int position, bool highlighted, std::string shortcut) {
    // Compared before item_ is overwritten below, as the answer is needed again after the move.
    const bool itemChanged = !(item == item_);
    // Stored ahead of the early return: the position is not painted, so a row that only moved from
    // 2 to 1 needs no repaint, yet its next hover must report 1.
    position_ = position;
    if (!itemChanged && highlighted == highlighted_ && shortcut == shortcut_) return;
    item_ = std::move(item);
    highlighted_ = highlighted;
    shortcut_ = std::move(shortcut);
    if (itemChanged) refresh();
    update();
}

// Derives from the item what is not painted: the object name and the accessible texts. It also
// drops the cached icon, which belonged to the previous item; the next paint looks it up again if
// it needs it.
void LauncherItemRow::refresh() {
    setObjectName(q("row:" + item_.id()));
    if (const InstalledApplication* app = item_.application()) {
        appIcon_.reset();
        setAccessibleName(q(app->name));
        setAccessibleDescription(q(LauncherItemListTexts::application));
    } else if (auto action = item_.drawnAction()) {
        appIcon_.reset();
        setAccessibleName(q(action->title));
        setAccessibleDescription(q(action->subtitle));
    }
}

void LauncherItemRow::warmGlyphs() {
    QString printable;
    // From "!" to "~", 94 characters. The space is left out, having no ink to render.
    for (char16_t c = 0x21; c < 0x7f; ++c) printable.append(QChar(c));
    QImage image(QSize(1200, 24), QImage::Format_ARGB32_Premultiplied);  // every glyph inside it
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A glyph is rendered once for each quarter of a pixel it may start at: the line drawn four times, a
    // quarter further each time, starts every glyph at every quarter.
    for (const QFont& font : {rowTitleFont(), rowSubtitleFont()}) {
        painter.setFont(font);
        for (const double quarter : {0.0, 0.25, 0.5, 0.75}) painter.drawText(QPointF(quarter, 18), printable);
    }
}

// Empty for an application, whose picture comes from LauncherIcons::paintApplication instead.
std::string LauncherItemRow::iconSymbol() const {
    auto action = item_.drawnAction();
    if (!action) return "";
    return ui::hasSymbol(action->iconName) ? action->iconName : "rectangle";
}

// Files and Clipboard rows have a badge too, from the output mode their built-in actions hold by
// default.
std::string LauncherItemRow::badge() const {
    auto action = item_.drawnAction();
    return action ? std::string(outputBadge(action->outputMode)) : std::string();
}

// Lists the caps from left to right; paintEvent walks them backwards, as it places them from the
// right edge. An application row shows no shortcut even when it was given one, so highlighted it
// has the return key alone.
std::vector<std::string> LauncherItemRow::keyCaps() const {
    std::vector<std::string> caps;
    if (!shortcut_.empty() && item_.drawnAction()) caps.push_back(shortcut_);
    if (auto action = item_.drawnAction(); action && action->alias) caps.push_back(*action->alias);
    if (highlighted_) caps.emplace_back(LauncherItemListTexts::returnKey);
    return caps;
}

// Reports the position last given by setItem, so a widget reused at another place reports its
// present one.
void LauncherItemRow::enterEvent(QEnterEvent* event) {
    if (onHover) onHover(position_);
    QWidget::enterEvent(event);
}

// A press dragged off the row and released outside it runs nothing. After the callback the method
// returns without touching the row again, and without the base class, which would pass the event
// on to the parent.
void LauncherItemRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) {
        const LauncherItem item = item_;  // the click may replace this row's item
        onClick(item);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Paints from both ends towards the middle: the icon at the left, the caps and badge from the
// right, then the title and subtitle in whatever width remains between them.
void LauncherItemRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (highlighted_) {
        ui::paintBox(painter, box, {.fill = ui::color(LauncherColors::indigo, this), .radius = 10});
    }
    // For a row 56 high the middle is 28, so the icon box starts at 28 - 16 = 12 and leaves 12
    // above and below.
    const double middle = box.height() / 2;
    const QRectF iconBox(kPadding, middle - kIcon / 2, kIcon, kIcon);

    std::string title;
    std::string subtitle;
    // Kept for the whole paint, as it also decides further down whether the row has a badge.
    const std::optional<Action> action = item_.drawnAction();
    if (action) {
        ui::paintBox(painter, iconBox, {.fill = ui::color(Keycap::tint(action->tint), this), .radius = 8});
        ui::drawSymbol(painter, iconSymbol(), iconBox, 14, QColor(Qt::white));
        title = action->title;
        subtitle = action->subtitle;
    } else if (const InstalledApplication* app = item_.application()) {
        LauncherIcons::paintApplication(painter, *app, appIcon_, iconBox, this, LauncherColors::inkSecondary);
        title = app->name;
        subtitle = std::string(LauncherItemListTexts::application);
    }

    // From the right: the return cap, the alias cap, the shortcut cap, the output badge.
    double right = box.width() - kPadding;
    // Places one cap against `right`, then moves `right` past it and the gap. In a row 480 wide,
    // `right` starts at 468; a cap 24 wide covers 444 to 468 and leaves 432 for the next.
    auto placeCap = [&](const std::string& label) {
        const QString text = q(label);
        const double width = LauncherIcons::keyCapWidth(text);
        const QRectF cap(right - width, middle - 10, width, 20);
        LauncherIcons::paintKeyCap(painter, cap, text, highlighted_, this);
        right -= width + kSpacing;
    };
    const std::vector<std::string> caps = keyCaps();
    for (auto it = caps.rbegin(); it != caps.rend(); ++it) placeCap(*it);
    if (action) {
        const QFont badgeFont = ui::font(11, QFont::DemiBold);
        const QFontMetricsF metrics(badgeFont);
        const QString word = q(outputBadge(action->outputMode));
        // The 14 added is 7 of padding on each side of the word.
        const double width = metrics.horizontalAdvance(word) + 14;
        const QRectF pill(right - width, middle - 10, width, 20);
        ui::paintBox(painter, pill,
                     {.fill = highlighted_ ? QColor::fromRgbF(1, 1, 1, 0.18f) : ui::color(LauncherColors::rule, this),
                      .radius = 5});
        painter.setFont(badgeFont);
        painter.setPen(highlighted_ ? QColor::fromRgbF(1, 1, 1, 0.85f) : ui::color(LauncherColors::inkSecondary, this));
        painter.drawText(pill, Qt::AlignCenter, word);
        right -= width + kSpacing;
    }

    // Title over subtitle, 1 apart, centred together on the row; an action without a subtitle has its title centred
    // alone.
    const double textLeft = iconBox.right() + kSpacing;
    // Held at zero for a row so narrow that the caps reach the text's left edge, where the
    // difference would be negative.
    const double textWidth = std::max(0.0, right - textLeft);
    const QFont titleType = rowTitleFont();
    const QFont subtitleType = rowSubtitleFont();
    const QFontMetricsF titleMetrics(titleType);
    const QFontMetricsF subtitleMetrics(subtitleType);
    const bool subtitled = !subtitle.empty();
    const double blockHeight = titleMetrics.height() + (subtitled ? 1 + subtitleMetrics.height() : 0);
    const double top = middle - blockHeight / 2;
    painter.setPen(highlighted_ ? QColor(Qt::white) : ui::color(LauncherColors::ink, this));
    // The point is the baseline, not the top of the line, hence the ascent added here and for the
    // subtitle below.
    ShapedTexts::draw(painter, titleType, QPointF(textLeft, top + titleMetrics.ascent()),
                      ui::elidedRight(titleMetrics, q(title), textWidth));
    if (!subtitled) return;
    painter.setPen(highlighted_ ? QColor::fromRgbF(1, 1, 1, 0.82f) : ui::color(LauncherColors::inkSecondary, this));
    ShapedTexts::draw(painter, subtitleType,
                      QPointF(textLeft, top + titleMetrics.height() + 1 + subtitleMetrics.ascent()),
                      ui::elidedRight(subtitleMetrics, q(subtitle), textWidth));
}

void LauncherItemRow::prepareApplicationTexts(const std::vector<std::string>& names) {
    std::vector<QString> titles;
    titles.reserve(names.size());
    for (const std::string& name : names) titles.push_back(q(name));
    ShapedTexts::prepare(rowTitleFont(), std::move(titles));
    // Application rows all share this subtitle, so it is prepared once rather than for each name.
    ShapedTexts::prepare(rowSubtitleFont(), {q(LauncherItemListTexts::application)});
}

// True only when both lines are ready, since the row's paint draws both.
bool LauncherItemRow::applicationTextsPrepared(const std::string& name) {
    return ShapedTexts::prepared(rowTitleFont(), q(name)) &&
           ShapedTexts::prepared(rowSubtitleFont(), q(LauncherItemListTexts::application));
}

// ---------------------------------------------------------------------------------------------------------

LauncherItemListView::LauncherItemListView(const LauncherItemRows& rows, std::function<void(const LauncherItem&)> run,
                                           std::function<void(int)> hover, QWidget* parent)
    : QScrollArea(parent), model_(rows), run_(std::move(run)), hover_(std::move(hover)) {
    // The model is held by reference and read for as long as the view lives, so it must outlive
    // the view.
    setObjectName(QStringLiteral("launcherItemList"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(12, 10, 8, 10);
    // The same 2 as between the rows inside the lazy list, whose rows thus stand 58 apart: 56 of
    // height and 2 of spacing.
    column->setSpacing(2);
    // Both `make` and `update` read the model's rows by index at the time they are called, so the
    // model must hold its new rows before a change is applied to the list.
    rows_ = new ui::LazyList({.make = [this](std::size_t i) -> QWidget* {
                                  const LauncherItemLine& line = model_.rows()[i];
                                  auto* row = new LauncherItemRow(line.item, line.position, line.highlighted,
                                                                  line.shortcut);
                                  // The position comes from the row, not from the captured index
                                  // `i`: the widget may stand elsewhere by the time the pointer
                                  // enters it.
                                  row->onHover = [this](int position) { hovered(position); };
                                  row->onClick = [this](const LauncherItem& item) {
                                      if (run_) run_(item);
                                  };
                                  return row;
                              },
                              .update =
                                  [this](QWidget* row, std::size_t i) {
                                      const LauncherItemLine& line = model_.rows()[i];
                                      static_cast<LauncherItemRow*>(row)->setItem(line.item, line.position,
                                                                                   line.highlighted, line.shortcut);
                                  },
                              .estimate = [](std::size_t, int) { return static_cast<int>(LauncherItemRow::kHeight); }},
                             {.spacing = 2, .letGo = true}, body);
    rows_->setObjectName(QStringLiteral("itemRows"));
    column->addWidget(rows_);
    // The empty text (one line, centred, 24 above and below) and the message line (10 all round) sit in boxes
    // that give them their padding.
    emptyBox_ = new QWidget(body);
    auto* emptyLayout = new QVBoxLayout(emptyBox_);
    emptyLayout->setContentsMargins(0, 24, 0, 24);
    empty_ = new ui::TextView(QString(), ui::font(13), LauncherColors::inkTertiary, 1, emptyBox_);
    empty_->setObjectName(QStringLiteral("emptyText"));
    emptyLayout->addWidget(empty_, 0, Qt::AlignHCenter);
    messageBox_ = new QWidget(body);
    auto* messageLayout = new QVBoxLayout(messageBox_);
    messageLayout->setContentsMargins(10, 10, 10, 10);
    message_ = new ui::TextView(QString(), ui::font(12), LauncherColors::madderInk, 0, messageBox_);
    message_->setObjectName(QStringLiteral("launcherMessage"));
    messageLayout->addWidget(message_);
    column->addWidget(emptyBox_);
    column->addWidget(messageBox_);
    column->addStretch(1);
    // Both boxes start hidden; showTexts below shows those that have something to say.
    emptyBox_->hide();
    messageBox_->hide();
    setWidget(body);
    body->setAutoFillBackground(false);  // setWidget turns it on

    // The callbacks capture the view, so the subscriptions are kept in the view and go with it.
    watches_.push_back(model_.rows().observe([this] { applyRows(model_.rows().lastDiff()); }));
    watches_.push_back(model_.selected().observe([this] { followSelection(); }));
    watches_.push_back(model_.emptyText().observe([this] { showTexts(); }));
    watches_.push_back(model_.message().observe([this] { showTexts(); }));
    applyRows(ui::RowDiff::allInserted(model_.rows().size()));  // the first showing: every row new
    showTexts();
    // Comes after applyRows, because it finds the selected row among the keys the list was given
    // there.
    followSelection();
}

LauncherItemListView::~LauncherItemListView() = default;

// The cast holds because `make` builds nothing but LauncherItemRow widgets; a null for a row not
// built stays null.
LauncherItemRow* LauncherItemListView::row(std::size_t position) const {
    return static_cast<LauncherItemRow*>(rows_->rowAt(position));
}

std::size_t LauncherItemListView::rowCount() const { return rows_->count(); }

std::size_t LauncherItemListView::builtRowCount() const { return rows_->builtCount(); }

// Passes a hover on to the owner, remembering its index for followSelection. A row already
// highlighted is not remembered: the selection would not change, so the index would linger and
// suppress the scroll when a key later brought the highlight back to that row.
void LauncherItemListView::hovered(int position) {
    // A row entered while the list changes may not stand at its new place yet.
    if (position < 0 || static_cast<std::size_t>(position) >= model_.rows().size()) return;
    // The highlight comes where the pointer is: showing it needs no scroll.
    if (!model_.rows()[static_cast<std::size_t>(position)].highlighted) hoveredIndex_ = position;
    // Comes after the index is remembered: the callback may change the selection at once, and
    // followSelection then runs inside this call.
    if (hover_) hover_(position);
}

void LauncherItemListView::applyRows(const ui::RowDiff& diff) {
    // With no rows the list takes no room (nor the spacing after it): the empty text stands at the top. It is
    // shown before rows come, so that the scroll area's range follows them at once.
    const bool any = model_.rows().size() > 0;
    if (any) rows_->show();
    rows_->apply(model_.rows().keys(), diff);
    // Hidden only after the change is applied, so the list has let go of its old rows by then.
    if (!any) rows_->hide();
}

// Scrolls to the selected row unless the pointer chose it. The remembered hover serves one
// selection change and is cleared whether it matched or not. An index outside the list, such as 7
// with three rows, scrolls nothing.
void LauncherItemListView::followSelection() {
    const int index = model_.selected().get();
    const bool fromPointer = hoveredIndex_ == index;
    hoveredIndex_.reset();
    if (fromPointer || index < 0 || static_cast<std::size_t>(index) >= rows_->count()) return;
    // Asks by key rather than by widget: a highlight jumping from row 0 to row 300 aims at a row
    // that may have no widget yet.
    rows_->ensureVisible(rows_->keys()[static_cast<std::size_t>(index)]);
}

// Renews both texts whichever of them changed. An empty string hides the empty text, while the
// message line depends on the optional alone. The boxes are hidden rather than just the texts, so
// that their padding goes too.
void LauncherItemListView::showTexts() {
    const std::string& empty = model_.emptyText().get();
    empty_->setText(q(empty));
    emptyBox_->setVisible(!empty.empty());
    const std::optional<std::string>& message = model_.message().get();
    message_->setText(message ? q(*message) : QString());
    messageBox_->setVisible(message.has_value());
}

}  // namespace orvan
