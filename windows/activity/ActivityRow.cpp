/*
 * Draws one line of the activity list and the pills that pick its filter. ActivityRow builds its
 * fixed widgets once; setContent then puts a shown row into them and rebuilds the tag or the bar
 * when an existing one cannot take the new look. Clicks read the row held at that moment and go to
 * the page model, which the widget refers to but does not own. FilterPill likewise leaves its
 * state to the outside: a click runs its action, and setOn changes what it shows.
 */
#include "windows/activity/ActivityRow.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButtonStyle.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "windows/activity/ActivityTexts.h"

namespace orvan {
namespace {

using Row = ActivityModel::Row;

// These measures feed both the layout and textSpace(); a margin or gap changed in only one of them
// would make the columns too wide or too narrow.
constexpr int kInset = 16;
constexpr int kGap = 12;
constexpr int kSymbolColumn = 16;

OrvanButtonStyle rowButton(std::optional<ColorRef> color = std::nullopt) {
    return {.kind = OrvanButtonKind::quiet, .height = 26, .fontSize = 12, .color = color};
}

// Scales the alpha the colour already has, so a colour at 0.5 with opacity 0.84 ends at 0.42.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

ui::OrvanTagModel tagOf(const ActivityShownRow& shown) {
    return {.text = shown.row.tag,
            .tone = shown.tagTone(),
            .dot = shown.row.live ? std::optional<ColorRef>(OrvanColor::saffronText) : std::nullopt,
            .pulse = shown.row.live};
}

// Whether a tag can show the other's model by a change of its text.
bool sameLook(const ui::OrvanTagModel& a, const ui::OrvanTagModel& b) {
    // Comparing whether a dot is present is enough because tagOf gives every dot the same colour.
    // The text is left out, as it can be set on an existing tag.
    return a.tone == b.tone && a.dot.has_value() == b.dot.has_value() && a.pulse == b.pulse;
}

}  // namespace

// The model is kept by reference and must outlive the row. The tag and the bar are not made here
// but by the first setContent.
ActivityRow::ActivityRow(ActivityPageModel& model, std::function<void()> select, QWidget* parent)
    : QWidget(parent), model_(model), select_(std::move(select)) {
    setMinimumHeight(kMinHeight);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(kInset, 0, kInset, 0);
    line->setSpacing(kGap);

    symbol_ = new ui::SymbolView({}, 14, OrvanColor::textSecondary, kSymbolColumn, this);
    line->addWidget(symbol_, 0, Qt::AlignVCenter);

    texts_ = new QWidget(this);
    auto* texts = new QVBoxLayout(texts_);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    title_ = new ui::TextView({}, ui::font(13), OrvanColor::textPrimary, 1, texts_);
    title_->setObjectName("title");
    subtitle_ = new ui::TextView({}, ui::font(11.5), OrvanColor::textTertiary, 1, texts_);
    subtitle_->setObjectName("subtitle");
    // The two texts are hidden from accessibility because their parent carries both as one name,
    // set in setContent.
    for (QWidget* text : {static_cast<QWidget*>(title_), static_cast<QWidget*>(subtitle_)}) {
        text->setMinimumWidth(0);
        ui::hideFromAccessibility(text);
        texts->addWidget(text);
    }
    line->addWidget(texts_, 0, Qt::AlignVCenter);

    status_ = new QWidget(this);
    status_->setObjectName("status");
    statusColumn_ = new QVBoxLayout(status_);
    statusColumn_->setContentsMargins(0, 0, 0, 0);
    statusColumn_->setSpacing(5);
    line->addWidget(status_, 0, Qt::AlignVCenter);
    // Takes up the pixels the column widths lose to rounding, so the buttons stay at the right
    // edge.
    line->addStretch(1);

    auto* buttons = new QWidget(this);
    buttons->setFixedWidth(kButtonColumn);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addStretch(1);
    open_ = new ui::OrvanButton(ActivityTexts::open, rowButton(), buttons);
    open_->setObjectName("open");
    // The handlers look at shown_ when clicked, so a row given new content needs no new
    // connections, and an action the row lacks does nothing.
    connect(open_, &QPushButton::clicked, this, [this] {
        if (shown_.row.open) model_.open(*shown_.row.open);
    });
    retry_ = new ui::OrvanButton(ActivityTexts::retry, rowButton(), buttons);
    retry_->setObjectName("retry");
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (shown_.row.retry) model_.retry(*shown_.row.retry);
    });
    stop_ = new ui::OrvanButton(ui::q(model_.stopLabel()), rowButton(ColorRef(OrvanColor::madderText)), buttons);
    stop_->setObjectName("stop");
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (shown_.row.stop) model_.stop(*shown_.row.stop);
    });
    for (ui::OrvanButton* button : {open_, retry_, stop_}) {
        // In a dialog, an auto-default push button can answer Return; with this off, Return is not
        // taken by a row's button.
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    line->addWidget(buttons, 0, Qt::AlignVCenter);
    layOutColumns();
}

// The width left for the texts and the status after both insets, the symbol, the gaps between the
// columns and the button column; 0 in a window too narrow for them.
int ActivityRow::textSpace(int width) {
    return std::max(0, width - 2 * kInset - kSymbolColumn - 3 * kGap - kButtonColumn);
}

// Titles and status share the space 1.4 to 1. Of 240 pixels they get 140 and 100; of 100 they get
// 58 and 41, and the stretch takes the last one.
int ActivityRow::titleColumnWidth() const { return static_cast<int>(std::floor(textSpace(width()) * 1.4 / 2.4)); }

int ActivityRow::statusColumnWidth() const { return static_cast<int>(std::floor(textSpace(width()) / 2.4)); }

void ActivityRow::layOutColumns() {
    texts_->setFixedWidth(titleColumnWidth());
    status_->setFixedWidth(statusColumnWidth());
    // A column without width is hidden, so it takes no gap in the layout either.
    texts_->setVisible(titleColumnWidth() > 0);
    status_->setVisible(statusColumnWidth() > 0);
}

void ActivityRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // By now width() is the new width, from which both columns are worked out.
    layOutColumns();
}

// Shows a row, which may be another one than before. Parts are compared with the previous content
// to skip needless work; on the first call there is none, so first forces them all.
void ActivityRow::setContent(const ActivityShownRow& shown) {
    const bool first = std::exchange(first_, false);
    // The new content is stored before any widget changes, and the old one is kept as a local copy
    // so that the references to it stay valid to the end.
    const ActivityShownRow was = std::exchange(shown_, shown);
    const Row& before = was.row;
    const Row& row = shown_.row;
    const bool wasSelected = was.selected;
    const bool selected = shown_.selected;
    if (first || before.id != row.id) setObjectName(ui::q("row:" + row.id));
    if (first || before.symbol != row.symbol) symbol_->setSymbol(ui::q(row.symbol));
    title_->setText(ui::q(row.title));
    subtitle_->setText(ui::q(row.subtitle));
    // Read as "title, subtitle", or the title alone when there is no subtitle, which avoids a
    // trailing comma.
    if (first || before.title != row.title || before.subtitle != row.subtitle)
        texts_->setAccessibleName(ui::q(row.subtitle.empty() ? row.title : row.title + ", " + row.subtitle));

    const ui::OrvanTagModel tag = tagOf(shown_);
    if (tag_ && sameLook(tag_->model(), tag)) {
        tag_->setText(tag.text);
    } else {
        // Deleting the widget also takes it out of the layout. The new tag goes in at index 0 so
        // that it stays above a bar that is already there.
        delete std::exchange(tag_, nullptr);
        tag_ = new ui::OrvanTag(tag, status_);
        tag_->setObjectName("tag");
        ui::hideFromAccessibility(tag_);
        statusColumn_->insertWidget(0, tag_, 0, Qt::AlignLeft);
    }
    if (row.progress) {
        // The bar gets its colour when it is made, indigo for the Mac section and saffron for the
        // server, so a change of section needs a new bar.
        if (!bar_ || barSection_ != row.section) {
            delete std::exchange(bar_, nullptr);
            bar_ = new ui::ShareBar(
                4, OrvanColor::hairline,
                row.section == ActivityModel::Section::mac ? OrvanColor::indigo : OrvanColor::saffron, status_);
            bar_->setObjectName("progress");
            barSection_ = row.section;
            statusColumn_->addWidget(bar_);
        }
        bar_->setShare(*row.progress);
    } else if (bar_) {
        delete std::exchange(bar_, nullptr);
        barSection_.reset();
    }
    status_->setAccessibleName(ui::q(row.tag));
    status_->setAccessibleDescription(ui::q(shown_.progressValue()));

    open_->setVisible(row.open.has_value());
    retry_->setVisible(row.retry.has_value());
    stop_->setVisible(row.stop.has_value());
    // Of the content, paintEvent reads only these two, so other changes need no repaint of the row
    // itself; the child widgets draw their own.
    if (first || before.notResponding != row.notResponding || wasSelected != selected) update();
}

void ActivityRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Not responding wins over selected, so a selected row in that state keeps the madder tint.
    if (shown_.row.notResponding) {
        painter.fillRect(rect(), withOpacity(ui::color(OrvanColor::madder, this), 0.05));
    } else if (shown_.selected) {
        painter.fillRect(rect(), ui::color(OrvanColor::subtleFill, this));
    }
    // Drawn after the background so that the line at the top edge stays visible on a tinted row.
    painter.fillRect(QRect(0, 0, width(), 1), withOpacity(ui::color(OrvanColor::hairline, this), 0.88));
}

void ActivityRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && select_) select_();
}

// Qt delivers a normal press before the double click, so the row has already been selected when it
// opens.
void ActivityRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && shown_.row.open) model_.open(*shown_.row.open);
}

FilterPill::FilterPill(const std::string& title, bool on, std::function<void()> action, QWidget* parent)
    : OrvanPlainButton(8, parent), title_(ui::q(title)), on_(on) {
    setObjectName(ui::q("filter:" + title));
    setAccessibleName(title_);
    setCheckable(true);  // read as selected while on
    setChecked(on);
    // The size comes from title_, which is why the title must be set in the initialiser list
    // before this runs.
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        setChecked(on_);  // the model decides; a click does not toggle the pill by itself
        if (action) action();
    });
}

void FilterPill::setOn(bool on) {
    // The same state again costs no repaint. Otherwise on_ must change too and not just the
    // checked state, because paintLook draws from on_.
    if (on == on_) return;
    on_ = on;
    setChecked(on);
    update();
}

QSize FilterPill::sizeHint() const {
    const QFontMetricsF metrics(ui::font(11.5, QFont::Medium));
    // Rounded up so that the text is not clipped, plus 9 pixels on each side, the same 9 that
    // paintLook leaves out: a text 40.2 wide gives 59.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(title_))) + 18, 22};
}

void FilterPill::paintLook(QPainter& painter) {
    // Half the height that remains after the 0.5 inset at top and bottom, which makes the ends
    // round: 10.5 at a height of 22.
    const double radius = (height() - 1) / 2.0;
    if (on_) {
        ui::paintBox(painter, rect(), {.fill = ui::color(OrvanColor::selection, this), .radius = radius, .inset = 0.5});
    } else {
        ui::paintBox(
            painter, rect(),
            {.fill = isHovered() ? std::optional<QColor>(ui::color(OrvanColor::subtleFill, this)) : std::nullopt,
             .line = withOpacity(ui::color(OrvanColor::rule, this), 0.84),
             .radius = radius,
             .inset = 0.5});
    }
    painter.setPen(ui::color(on_ || isHovered() ? OrvanColor::textPrimary : OrvanColor::textSecondary, this));
    painter.setFont(ui::font(11.5, QFont::Medium));
    painter.drawText(rect().adjusted(9, 0, -9, 0), Qt::AlignCenter, title_);
}

}  // namespace orvan
