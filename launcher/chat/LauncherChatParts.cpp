/*
 * Builds the launcher chat tab's small widgets and keeps them in step with the values they are
 * given. Each setter compares the new value with the one it holds and returns early when nothing
 * changed, so callers can push state as often as they like. The chat row and the tool tile update
 * their child widgets in place, while the hint row and the problem line retire theirs and build
 * new ones. What depends on width, the row's time and key cap and the number of hints, is worked
 * out again on each resize.
 */
#include "launcher/chat/LauncherChatParts.h"

#include <QHBoxLayout>
#include <QResizeEvent>

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "chat/answers/InsertFailedBanner.h"
#include "chat/answers/ThreadIconButton.h"
#include "launcher/panel/items/LauncherChromeViews.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {

namespace {

using ui::q;

}  // namespace

// --- LauncherChatRow ---

// The row's icon tile: a rounded square behind the symbol.
class LauncherChatRow::Tile : public QWidget {
public:
    explicit Tile(QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        symbol_ = new ui::SymbolView(QString(), 13, OrvanColor::textPrimary, QSize(16, 16), this);
        layout->addWidget(symbol_, 0, Qt::AlignCenter);
        // The tile is decoration: the row itself carries the accessible name, so the symbol is not
        // read out as well.
        ui::hideFromAccessibility(this);
    }
    void set(const QString& symbol, bool selected, int side) {
        selected_ = selected;
        setFixedSize(side, side);
        symbol_->setSymbol(symbol);
        symbol_->setColor(selected ? ColorRef::white() : ColorRef(OrvanColor::textPrimary));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // On a selected row the tile lies on the accent ground, so it is a white veil of 56/255,
        // about 22 percent, instead of the usual subtle fill.
        ui::paintBox(
            painter, rect(),
            {.fill = selected_ ? QColor(255, 255, 255, 56) : ui::color(OrvanColor::subtleFill, this), .radius = 8});
    }

private:
    ui::SymbolView* symbol_;
    bool selected_ = false;
};

LauncherChatRow::LauncherChatRow(Content content, std::function<void()> action, QWidget* parent)
    : RowButton(std::move(action), parent) {
    row()->setContentsMargins(12, 0, 12, 0);
    row()->setSpacing(12);
    tile_ = add(new Tile(this));
    auto* column = new QWidget(this);
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    title_ = new ui::TextView(QString(), ui::font(14, QFont::Medium), OrvanColor::textPrimary, 1, column);
    subtitle_ = new ui::TextView(QString(), ui::font(12.5), OrvanColor::textSecondary, 1, column);
    lines->addWidget(title_);
    lines->addWidget(subtitle_);
    add(column, 1);
    row()->addSpacing(8);
    time_ = add(new ui::TextView(QString(), ui::font(12), OrvanColor::textTertiary, 1, this));
    enter_ = add(new ui::Kbd(QStringLiteral("\u23ce"), true, this));
    setHoverFill(OrvanColor::subtleFill);
    // Comes last because setContent writes to the tile, the texts and the key cap, which must all
    // exist by then.
    setContent(content);
}

void LauncherChatRow::setContent(const Content& content) {
    // applied_ lets the first call through even when the content equals a default Content. Without
    // it such a row would never get its height or its tile's size.
    if (content == content_ && applied_) return;
    applied_ = true;
    content_ = content;
    setFixedHeight(static_cast<int>(content.height));
    // The tile follows the row's height: a row of 56 gets a 32-point tile, one of 50 or less a
    // 28-point tile.
    tile_->set(q(content.symbol), content.selected, content.height > 50 ? 32 : 28);
    title_->setFont(ui::font(14, content.strong ? QFont::DemiBold : QFont::Medium));
    title_->setText(q(content.title));
    title_->setColor(content.selected ? ColorRef::white() : ColorRef(OrvanColor::textPrimary));
    // An empty subtitle counts as none, so its line is hidden and the title has the column to
    // itself.
    const bool subtitle = content.subtitle && !content.subtitle->empty();
    subtitle_->setText(q(content.subtitle.value_or("")));
    subtitle_->setVisible(subtitle);
    subtitle_->setColor(content.selected ? ColorRef::white(0.82) : ColorRef(OrvanColor::textSecondary));
    time_->setText(q(content.time.value_or("")));
    time_->setColor(content.selected ? ColorRef::white(0.82) : ColorRef(OrvanColor::textTertiary));
    // Reads content_, so it must run after the assignment above.
    placeTrailing();
    setAccessibleName(q(content.title));
    setAccessibleDescription(content.selected ? QStringLiteral("Selected") : QString());
    update();
}

// Decides from the current width and content together, so it runs when either changes. At a width
// of 239 both trailing views are hidden; at 240 the time shows if there is one, and the key cap if
// the row is selected.
void LauncherChatRow::placeTrailing() {
    const bool room = width() >= compactWidth;
    time_->setVisible(room && content_.time.has_value());
    enter_->setVisible(room && content_.selected);
}

void LauncherChatRow::resizeEvent(QResizeEvent* event) {
    RowButton::resizeEvent(event);
    placeTrailing();
}

// Selection wins over hover: a selected row keeps its accent ground under the pointer.
void LauncherChatRow::paintLook(QPainter& painter) {
    if (content_.selected) {
        ui::paintBox(painter, rect(), {.fill = ui::color(OrvanColor::indigo, this), .radius = 10});
        return;
    }
    if (!isHovered()) return;
    ui::paintBox(painter, rect(), {.fill = ui::color(OrvanColor::subtleFill, this), .radius = 10});
}

// --- ToolTile ---

ToolTile::ToolTile(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent)
    : RowButton(std::move(action), parent) {
    setFixedSize(28, 28);
    row()->setContentsMargins(0, 0, 0, 0);
    symbol_ = add(new ui::SymbolView(symbol, 13, OrvanColor::textSecondary, QSize(16, 16), this), 1, Qt::AlignCenter);
    setToolTip(ui::plainTip(help));
    setAccessibleName(help);
    setCheckable(true);
    ui::markAccessibleToggle(this);
}

void ToolTile::setOn(bool on) {
    // Both values are compared because Qt flips a checkable button's checked state on a click,
    // without touching on_. If a click checked the tile while on_ is still false, setOn(false)
    // must go on and uncheck it.
    if (on == on_ && isChecked() == on) return;
    on_ = on;
    setChecked(on);
    symbol_->setColor(on ? ColorRef(OrvanColor::indigo) : ColorRef(OrvanColor::textSecondary));
    update();
}

void ToolTile::paintLook(QPainter& painter) {
    if (on_) {
        QColor tint = ui::color(OrvanColor::indigo, this);
        tint.setAlphaF(0.22);
        QColor border = ui::color(OrvanColor::indigo, this);
        border.setAlphaF(0.35);
        ui::paintBox(painter, rect(), {.fill = tint, .line = border, .radius = 8, .inset = 0.5});
        return;
    }
    if (isHovered())
        ui::paintBox(painter, rect(), {.fill = ui::color(OrvanColor::subtleFill, this), .radius = 8, .inset = 0.5});
}

// --- key hints ---

void accessibleKeyHint(QWidget* hint, const QString& label, const QString& keys) {
    // findChildren searches all levels, so widgets nested in the key cap or the label are silenced
    // too. Only children that exist by now are reached, so call this after the hint is filled.
    for (QWidget* child : hint->findChildren<QWidget*>()) ui::hideFromAccessibility(child);
    hint->setAccessibleName(label);
    hint->setAccessibleDescription(keys);
}

QWidget* keyHint(const launcherchat::KeyHint& hint, QWidget* parent) {
    auto* item = new QWidget(parent);
    item->setObjectName(q("hint:" + hint.label));
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new ui::Kbd(q(hint.keys), false, item));
    row->addWidget(new ui::TextView(q(hint.label), ui::font(12), OrvanColor::textSecondary, 1, item));
    accessibleKeyHint(item, q(hint.label), q(hint.keys));
    return item;
}

KeyHintRow::KeyHintRow(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

namespace {
// Shared by sizeHint() and fit(), so that the width asked for is exactly the width at which every
// hint fits.
constexpr int kHintSpacing = 14;
}

void KeyHintRow::setHints(const std::vector<launcherchat::KeyHint>& hints) {
    if (hints == hints_ && !items_.empty()) return;
    hints_ = hints;
    for (QWidget* item : items_) ui::retire(item);
    items_.clear();
    for (const auto& hint : hints) {
        QWidget* item = keyHint(hint, this);
        // A child added to a parent that is already on screen stays hidden until it is shown.
        item->show();
        items_.push_back(item);
    }
    updateGeometry();
    // The items have no layout, so they are placed here by hand: updateGeometry() brings no resize
    // event when the row's size stays the same.
    fit();
}

// Adds up all hints, also those hidden now, so that the row can ask for its full width back. Two
// hints 60 and 80 wide give 60 + 14 + 80 = 154.
QSize KeyHintRow::sizeHint() const {
    int width = 0;
    int height = 0;
    for (QWidget* item : items_) {
        width += item->sizeHint().width() + (width > 0 ? kHintSpacing : 0);
        height = std::max(height, item->sizeHint().height());
    }
    return {width, height};
}

// Lets a layout narrow the row down to its first hint; fit() drops the others.
QSize KeyHintRow::minimumSizeHint() const {
    return {items_.empty() ? 0 : items_.front()->sizeHint().width(), sizeHint().height()};
}

int KeyHintRow::shownCount() const {
    // isHidden() tells what fit() set on the item itself, so the count also holds while the window
    // is not on screen, when isVisible() would be false for every item.
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](QWidget* w) { return !w->isHidden(); }));
}

void KeyHintRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

// Once one hint does not fit, `full` stays set and the later ones are hidden too, even a narrower
// one, so the shown hints are always an unbroken run from the start. With widths 60, 80 and 30 in
// a row of 120, the second would end at 154 and is hidden; the third would end at 104 but is
// hidden as well.
void KeyHintRow::fit() {
    int x = 0;
    bool full = false;
    for (QWidget* item : items_) {
        const QSize size = item->sizeHint();
        const int start = x == 0 ? 0 : x + kHintSpacing;
        full = full || start + size.width() > width();
        item->setVisible(!full);
        if (full) continue;
        item->setGeometry(start, (height() - size.height()) / 2, size.width(), size.height());
        x = start + size.width();
    }
}

// --- HairlineBand ---

HairlineBand::HairlineBand(int edges, QWidget* parent) : QWidget(parent) {
    // The edges are bits to be combined: top | bottom is 3 and makes two hairlines.
    if (edges & top) new Hairline(Hairline::Edge::top, this);
    if (edges & bottom) new Hairline(Hairline::Edge::bottom, this);
    if (edges & leading) new Hairline(Hairline::Edge::left, this);
}

// --- LauncherProblemLine ---

LauncherProblemLine::LauncherProblemLine(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("problemLine"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    setVisible(false);
}

void LauncherProblemLine::setState(const State& state) {
    // An unchanged state keeps the widgets already built, so a text selection or the focus inside
    // them is not lost.
    if (state == state_ && (shown_ != nullptr) == (state.error || state.insertFailure)) return;
    state_ = state;
    if (shown_) {
        ui::retire(shown_);
        // Cleared so that a state with neither an error nor a failure leaves nothing to show and
        // the line hides itself at the end.
        shown_ = nullptr;
    }
    // The cast relies on the constructor having set a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // An error takes precedence over a failed insert. The failure is not shown beside it and
    // appears only when a later state comes without the error.
    if (state.error) {
        auto* line = new QWidget(this);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(18, 8, 18, 8);
        row->setSpacing(8);
        auto* text = new ui::TextView(q(*state.error), ui::font(12), OrvanColor::saffronText, 0, line);
        text->setObjectName(QStringLiteral("problemText"));
        row->addWidget(text, 1, Qt::AlignTop);
        // The prompt needs both a refusal and a factory, and the factory may still return null, in
        // which case the line has only its text and the dismiss button.
        if (state.refusal && actions_.signInAction) {
            if (QWidget* action = actions_.signInAction(*state.refusal, line)) row->addWidget(action, 0, Qt::AlignTop);
        }
        auto* dismiss = new ThreadIconButton(
            QStringLiteral("Dismiss"),
            [this] {
                if (actions_.dismiss) actions_.dismiss();
            },
            QStringLiteral("xmark"), line);
        dismiss->setObjectName(QStringLiteral("dismissProblem"));
        row->addWidget(dismiss, 0, Qt::AlignTop);
        shown_ = line;
    } else if (state.insertFailure) {
        auto* holder = new QWidget(this);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(16, 8, 16, 8);
        // Stays empty unless accessibility access is what is missing, so the banner gets a
        // settings action only in that case.
        std::function<void()> settings;
        if (state.needsAccessibility)
            settings = [this] {
                if (actions_.openSettings) actions_.openSettings();
            };
        auto* banner = new InsertFailedBanner(
            q(*state.insertFailure), state.needsAccessibility, settings,
            [this] {
                if (actions_.copy) actions_.copy();
            },
            holder);
        banner->setObjectName(QStringLiteral("insertFailed"));
        row->addWidget(banner);
        shown_ = holder;
    }
    if (shown_) column->addWidget(shown_);
    setVisible(shown_ != nullptr);
}

}  // namespace orvan
