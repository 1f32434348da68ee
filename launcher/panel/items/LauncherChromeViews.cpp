/*
 * Builds, lays out and paints the launcher's tab strip, footer and hairlines from plain values.
 * setStrip matches tabs to existing buttons by id, creates or retires the rest and scrolls to a
 * newly selected tab; a click or Ctrl digit only calls the host's callback, and the selection
 * moves when the host calls setStrip again. The footer's setKeys and setTrailing replace its
 * content in a similar way. Widgets taken out go through ui::retire, as the call may come from a
 * click on them. For links and tab buttons sizeHint measures what paintLook draws, so the two must
 * change together.
 */
#include "launcher/panel/items/LauncherChromeViews.h"

#include <QAccessible>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShortcut>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "ui/design/Indicators.h"
#include "ui/design/MotionSettings.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

using ui::q;

// Rounds up, so that a text 69.2 wide gets 70 and is not cut off.
int ceilInt(double value) { return static_cast<int>(std::ceil(value)); }

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// Tab button metrics.
constexpr double kButtonHeight = 34;
// Along a button: 12, the symbol frame of 16, 8, the title, then 8 and the hint if the tab has a
// key, and 12 again.
constexpr double kButtonPadding = 12;
constexpr double kButtonSpacing = 8;
constexpr double kSymbolFrame = 16;
// The size of the symbol itself; only the frame around it counts in the button's width.
constexpr double kSymbolPoints = 13.5;
constexpr double kTitlePoints = 14;
constexpr double kHintPoints = 11;
constexpr double kButtonFillRadius = 9;

// Both fonts are asked for anew at each use, which lets sizeHint notice a changed font by its key.
QFont titleFont() { return ui::font(kTitlePoints, QFont::DemiBold); }
QFont hintFont() { return ui::font(kHintPoints, QFont::Medium); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------

Hairline::Hairline(bool vertical, QWidget* parent)
    : ui::Rule(LauncherColors::rule, parent, vertical ? Qt::Vertical : Qt::Horizontal) {
    setOpacity(LauncherColors::hairlineOpacity);
}

Hairline::Hairline(Edge edge, QWidget* parent) : ui::Rule(LauncherColors::rule, edge, parent) {
    setOpacity(LauncherColors::hairlineOpacity);
}

// ---------------------------------------------------------------------------------------------------------

LauncherKeyLabelView::LauncherKeyLabelView(const LauncherKeyLabel& label, QWidget* parent)
    : QWidget(parent), label_(label) {
    // Built once from its label, with no setter: LauncherFooter::setKeys makes new views instead.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* cap = new ui::Kbd(q(label.key), false, this);
    auto* text = new ui::TextView(q(label.label), ui::font(12), LauncherColors::inkSecondary, 1, this);
    row->addWidget(cap, 0, Qt::AlignVCenter);
    row->addWidget(text, 0, Qt::AlignVCenter);
    // One element for assistive technologies: the label, with the key as its value.
    setAccessibleName(q(label.label));
    setAccessibleDescription(q(label.key));
    cap->setAccessibleName(QString());
    text->setAccessibleName(QString());
}

// ---------------------------------------------------------------------------------------------------------

LauncherFooterLinkView::LauncherFooterLinkView(LauncherFooterLink link, QWidget* parent)
    : ui::OrvanPlainButton(8, parent), link_(std::move(link)) {
    setText(q(link_.title));
    setAccessibleName(q(link_.title));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        // A link without an action can still be clicked and does nothing.
        if (link_.action) link_.action();
    });
}

QSize LauncherFooterLinkView::sizeHint() const {
    const QFontMetricsF metrics(ui::font(12));
    const double width = ui::symbolBoxSize(12) + 6 + metrics.horizontalAdvance(q(link_.title));
    return {ceilInt(width), ceilInt(std::max(metrics.height(), ui::symbolBoxSize(12)))};
}

void LauncherFooterLinkView::paintLook(QPainter& painter) {
    const QColor tint = ui::color(LauncherColors::indigoAccent, this);
    const double box = ui::symbolBoxSize(12);
    const double middle = height() / 2.0;
    ui::drawSymbol(painter, link_.symbol, QRectF(0, middle - box / 2, box, box), 12, tint);
    painter.setFont(ui::font(12));
    painter.setPen(tint);
    // The baseline below centres the text: with ascent 11, descent 3 and the middle at 8 it lies
    // at 12, so the text spans 1 to 15.
    const QFontMetricsF metrics(painter.font());
    painter.drawText(QPointF(box + 6, middle + (metrics.ascent() - metrics.descent()) / 2), q(link_.title));
}

// ---------------------------------------------------------------------------------------------------------

LauncherFooter::LauncherFooter(std::vector<LauncherKeyLabel> keys, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(static_cast<int>(kHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    new Hairline(Hairline::Edge::top, this);
    row_ = new QHBoxLayout(this);
    // The 1 on top keeps the row clear of the hairline.
    row_->setContentsMargins(16, 1, 16, 0);
    row_->setSpacing(14);
    // The labels have a row of their own, so that setKeys can empty it without touching the
    // stretch and the trailing widget.
    keyRow_ = new QHBoxLayout();
    keyRow_->setContentsMargins(0, 0, 0, 0);
    keyRow_->setSpacing(14);
    row_->addLayout(keyRow_);
    row_->addStretch(1);
    // Both setters need the layouts made above. setTrailing appends after the stretch, which
    // pushes its widget to the right end.
    setKeys(std::move(keys));
    setTrailing(trailing);
}

void LauncherFooter::setKeys(std::vector<LauncherKeyLabel> keys) {
    // A new footer given no keys returns here too: the lists are equal and the row's count is 0.
    if (keys == keys_ && keyRow_->count() == static_cast<int>(keys.size())) return;
    // takeAt hands over the layout item, and deleting that does not delete its widget, so each is
    // disposed of separately.
    while (QLayoutItem* item = keyRow_->takeAt(0)) {
        ui::retire(item->widget());
        delete item;
    }
    keys_ = std::move(keys);
    for (const LauncherKeyLabel& key : keys_) {
        auto* label = new LauncherKeyLabelView(key, this);
        label->setObjectName(QStringLiteral("key:") + q(key.label));
        keyRow_->addWidget(label, 0, Qt::AlignVCenter);
    }
}

void LauncherFooter::setTrailing(QWidget* trailing) {
    // The same widget again must stop here, or it would be retired and then put back in the row.
    if (trailing_ == trailing) return;
    if (trailing_) ui::retire(trailing_);  // may hold the button whose click is being handled
    trailing_ = trailing;
    if (trailing_) {
        // Changing the parent hides a widget, which is why show() follows.
        trailing_->setParent(this);
        row_->addWidget(trailing_, 0, Qt::AlignVCenter);
        trailing_->show();
    }
}

// ---------------------------------------------------------------------------------------------------------

LauncherTabButton::LauncherTabButton(LauncherTabStrip::Tab tab, QWidget* parent)
    : ui::OrvanPlainButton(8, parent), tab_(std::move(tab)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("tab:") + q(tab_.id));
    refreshAccessibility();
}

void LauncherTabButton::setTab(LauncherTabStrip::Tab tab) {
    // setStrip calls this for each tab at every update; an unchanged one asks for no new layout.
    if (tab == tab_) return;
    tab_ = std::move(tab);
    refreshAccessibility();
    updateGeometry();
    update();
}

void LauncherTabButton::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    refreshAccessibility();
    // The selection has no part in sizeHint, so a repaint is enough.
    update();
}

void LauncherTabButton::refreshAccessibility() {
    setText(q(tab_.title));
    setAccessibleName(q(tab_.title));
    setCheckable(true);  // carries the selected state for assistive technologies
    // Must follow setCheckable, as setChecked is ignored on a button that is not checkable. It
    // does not emit `clicked`, so showing a selection does not call the host back.
    setChecked(selected_);
}

QSize LauncherTabButton::sizeHint() const {
    const QFont title = titleFont();
    const QFont hint = hintFont();
    // The font keys are compared as well because no setter here reports a change of font.
    if (measured_ && measured_->tab == tab_ && measured_->titleFont == title.key() && measured_->hintFont == hint.key())
        return measured_->size;
    // With a title 40.3 and a hint 33.5 wide: 24 + 16 + 8 + 40.3 = 88.3, and 8 + 33.5 more make
    // 129.8, so 130. Without a key it is 89.
    double width = kButtonPadding * 2 + kSymbolFrame + kButtonSpacing + QFontMetricsF(title).horizontalAdvance(q(tab_.title));
    if (tab_.key) width += kButtonSpacing + QFontMetricsF(hint).horizontalAdvance(q(launcherTabKeyHint(*tab_.key)));
    const QSize size(ceilInt(width), static_cast<int>(kButtonHeight));
    measured_ = Measured{tab_, title.key(), hint.key(), size};
    return size;
}

// Limits clicks to the painted shape: (1, 1) is about 11.3 away from the corner's centre at (9,
// 9), more than the radius of 9, and misses.
bool LauncherTabButton::hitButton(const QPoint& pos) const {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kButtonFillRadius, kButtonFillRadius);
    return shape.contains(QPointF(pos));
}

void LauncherTabButton::paintLook(QPainter& painter) {
    const LauncherTabButtonLook look = this->look();
    const QRectF box(rect());
    ui::paintBox(painter, box, {.fill = ui::color(look.background, this), .radius = kButtonFillRadius});

    const QColor content = ui::color(look.content, this);
    const double middle = box.height() / 2;
    // x moves along the row as sizeHint adds it up: the symbol at 12, the title at 36, the hint 8
    // after the title's end.
    double x = kButtonPadding;
    ui::drawSymbol(painter, tab_.symbol, QRectF(x, middle - kSymbolFrame / 2, kSymbolFrame, kSymbolFrame),
                   kSymbolPoints, content);
    x += kSymbolFrame + kButtonSpacing;

    painter.setFont(titleFont());
    painter.setPen(content);
    const QFontMetricsF title(titleFont());
    painter.drawText(QPointF(x, middle + (title.ascent() - title.descent()) / 2), q(tab_.title));
    x += title.horizontalAdvance(q(tab_.title));

    if (tab_.key) {
        x += kButtonSpacing;
        painter.setFont(hintFont());
        painter.setPen(withOpacity(ui::color(look.hint, this), look.hintOpacity));
        const QFontMetricsF hint(hintFont());
        painter.drawText(QPointF(x, middle + (hint.ascent() - hint.descent()) / 2), q(launcherTabKeyHint(*tab_.key)));
    }
}

// ---------------------------------------------------------------------------------------------------------

LauncherTabStripView::LauncherTabStripView(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("launcherTabStrip"));
    setFixedHeight(static_cast<int>(LauncherTabStrip::height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // The content fills the view but does not shrink below its buttons, whose minimum size is
    // their full size, so a row that is too long scrolls instead of being squeezed.
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    content_ = new QWidget();
    content_->setAutoFillBackground(false);
    row_ = new QHBoxLayout(content_);
    row_->setContentsMargins(static_cast<int>(LauncherTabStrip::padding), 0,
                             static_cast<int>(LauncherTabStrip::padding), 0);
    row_->setSpacing(static_cast<int>(LauncherTabStrip::spacing));
    // Stays behind the buttons, which setStrip inserts by index from 0, and keeps a short row at
    // the left.
    row_->addStretch(1);
    setWidget(content_);
    content_->setAutoFillBackground(false);  // setWidget turns it on

    scroll_ = new QVariantAnimation(this);
    scroll_->setDuration(static_cast<int>(LauncherTabStrip::scrollSeconds * 1000));
    scroll_->setEasingCurve(QEasingCurve::OutCubic);
    // The animation's values are scroll bar positions (set in scrollTo), so each step goes
    // straight to the bar.
    QObject::connect(scroll_, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) { horizontalScrollBar()->setValue(value.toInt()); });
}

// Null if no button has the id. setStrip empties slots of buttons_ while it matches tabs, so this
// must not be called during that loop.
LauncherTabButton* LauncherTabStripView::button(const std::string& id) const {
    for (LauncherTabButton* b : buttons_)
        if (b->tab().id == id) return b;
    return nullptr;
}

bool LauncherTabStripView::isScrolling() const { return scroll_->state() == QAbstractAnimation::Running; }

void LauncherTabStripView::setStrip(LauncherTabStrip strip) {
    // Copied before strip_ is replaced, for the comparison at the end.
    const std::optional<std::string> before = strip_.selected;
    strip_ = std::move(strip);

    // Buttons follow the tabs by id: a kept tab keeps its button (and its hover).
    std::vector<LauncherTabButton*> kept;
    for (const LauncherTabStrip::Tab& tab : strip_.tabs) {
        LauncherTabButton* existing = nullptr;
        // Emptying the slot claims the button: a second tab with the same id cannot get it too,
        // and the slots still filled afterwards belong to tabs that are gone.
        for (LauncherTabButton*& b : buttons_) {
            if (b && b->tab().id == tab.id) {
                existing = b;
                b = nullptr;
                break;
            }
        }
        // The shortcut is made together with the button and not changed later, so another key
        // needs a new button. As the button's child, the old shortcut is deleted with it.
        const bool keyChanged = existing && existing->tab().key != tab.key;
        if (!existing || keyChanged) {
            ui::retire(existing);  // may be the button whose click is being handled
            existing = new LauncherTabButton(tab, content_);
            // A copy, because `tab` refers into strip_.tabs, which the next setStrip replaces.
            // `select` is read from strip_ at the click instead, so a kept button calls the newest
            // callback.
            const std::string id = tab.id;
            QObject::connect(existing, &QAbstractButton::clicked, this, [this, id] {
                if (strip_.select) strip_.select(id);
            });
            if (tab.key) {
                // Key_0 plus the digit is that digit's key, so 7 gives Ctrl+7.
                auto* shortcut =
                    new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + *tab.key)), existing);
                // Fires wherever the focus is in the active window, not only on the button.
                shortcut->setContext(Qt::WindowShortcut);
                QObject::connect(shortcut, &QShortcut::activated, this, [this, id] {
                    if (strip_.select) strip_.select(id);
                });
            }
        }
        existing->setTab(tab);
        existing->setSelected(strip_.selected == tab.id);
        kept.push_back(existing);
    }
    for (LauncherTabButton* gone : buttons_) ui::retire(gone);
    buttons_ = std::move(kept);
    // Taking each button out and inserting it at its index gives the row the order of strip_.tabs,
    // whichever buttons are new. show() is for the new ones, as a child added to a visible parent
    // starts hidden.
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        row_->removeWidget(buttons_[i]);
        row_->insertWidget(static_cast<int>(i), buttons_[i], 0, Qt::AlignVCenter);
        buttons_[i]->show();
    }

    const bool first = !shownOnce_;
    shownOnce_ = true;
    // An update that leaves the selection as it was does not scroll, so the strip stays where the
    // person moved it.
    if (!first && strip_.selected && strip_.selected != before) scrollTo(*strip_.selected);
}

void LauncherTabStripView::scrollTo(const std::string& id) {
    LauncherTabButton* target = button(id);
    // The selected id may have no button, for example when its tab is hidden.
    if (!target) return;
    // setStrip may have just inserted buttons, and their geometry is read next.
    content_->layout()->activate();
    const int left = target->geometry().left();
    const int right = target->geometry().right() + 1;
    const int visibleWidth = viewport()->width();
    const int current = horizontalScrollBar()->value();
    // In a view 300 wide at 0, a button from 560 to 680 gives 680 - 300 = 380; with the bar at
    // 380, a button starting at 100 gives 100. A button wholly in view keeps the value.
    int wanted = current;
    if (left < current) wanted = left;
    else if (right > current + visibleWidth) wanted = right - visibleWidth;
    wanted = std::clamp(wanted, horizontalScrollBar()->minimum(), horizontalScrollBar()->maximum());
    if (wanted == current) return;
    // An ease still running would go on moving the bar after a direct jump.
    scroll_->stop();
    const bool reduce = ui::MotionSettings::systemReduceMotion().get() || ui::MotionSettings::appReduceMotion().get();
    if (reduce) {
        horizontalScrollBar()->setValue(wanted);
        return;
    }
    scroll_->setStartValue(current);
    scroll_->setEndValue(wanted);
    scroll_->start();
}

}  // namespace orvan
