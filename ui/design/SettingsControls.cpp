/*
 * Builds the pieces of a settings card as plain widgets: rows, titles, notes, tags, key buttons
 * and status marks. The free functions assemble Qt layouts and hand back a widget, whose children
 * Qt then owns and deletes with it. Views passed in are taken over, so the caller must not delete
 * them. Colours are given as palette entries, and the widgets that paint themselves here look them
 * up at each paint.
 */
#include "ui/design/SettingsControls.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cctype>
#include <cmath>

#include "ui/design/InfoTip.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan::ui {
namespace {

// Both measuring and painting a tag use this font; if they differed, the text would no longer fit
// the width sizeHint computed.
QFont tagFontOfSize(double size) {
    QFont f = font(size, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return f;
}

class Dot final : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(7, 7); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color(OrvanColor::green, this));
        painter.drawEllipse(QRectF(rect()));
    }
};

}  // namespace

ScopeTag::ScopeTag(const std::string& text, double fontSize, QWidget* parent)
    : QWidget(parent), text_(q(text)), fontSize_(fontSize) {
    // The fixed policy makes sizeHint the tag's real size, so a layout neither stretches nor
    // squeezes it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

QSize ScopeTag::sizeHint() const {
    const QFontMetricsF metrics(tagFontOfSize(fontSize_));
    // The 12 is 6 points of padding on each side, and rounding up keeps the last letter whole: an
    // advance of 40.3 gives a width of 53.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 12)), 18};
}

void ScopeTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintBox(painter, rect(), {.fill = color(OrvanColor::hairline, this), .radius = 5});
    painter.setFont(tagFontOfSize(fontSize_));
    painter.setPen(color(OrvanColor::textSecondary, this));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text_);
}

// The row comes back without a parent and belongs to the caller until it is placed in a layout or
// given one. Null entries in `trailing` are skipped, like a null leading or detail view.
QWidget* settingsRow(const SettingsRowModel& model, QWidget* leading, QWidget* detail,
                     const std::vector<QWidget*>& trailing, QHBoxLayout** trailingLine) {
    auto* row = new QWidget;
    row->setMinimumHeight(model.minHeight);
    // The rule is a child of the row but not an item of its layout, so it takes no room from the
    // content.
    if (!model.first) new Rule(OrvanColor::hairline, Rule::Edge::top, row);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, model.verticalPadding, 16, model.verticalPadding);
    line->setSpacing(12);
    if (leading != nullptr) line->addWidget(leading, 0, model.alignment);
    if (detail != nullptr) {
        line->addWidget(detail, 1, model.alignment);
    } else {
        // Without a detail view something else must take the free width, or the trailing controls
        // would not sit at the right end.
        line->addStretch(1);
    }
    auto* end = new QHBoxLayout;
    end->setSpacing(8);
    for (QWidget* control : trailing)
        if (control != nullptr) end->addWidget(control, 0, model.alignment);
    // Adding the inner layout to the row's own also gives the controls the row as their parent. It
    // is added even when empty, so `trailingLine` always receives a usable layout.
    line->addLayout(end);
    line->setAlignment(end, model.alignment);
    if (trailingLine != nullptr) *trailingLine = end;
    return row;
}

QWidget* settingsNote(const std::string& text, QWidget* parent) {
    auto* note = new TextView(q(text), font(12), OrvanColor::textTertiary, 0, parent);
    note->setObjectName("settingsNote");
    return note;
}

QWidget* rowTitle(const std::string& title, const std::optional<std::string>& subtitle, bool strong, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(
        new TextView(q(title), font(13, strong ? QFont::DemiBold : QFont::Normal), OrvanColor::textPrimary, 1));
    // Tests whether a subtitle was given, not whether it has text: an empty string still adds a
    // line to the column.
    if (subtitle) column->addWidget(new TextView(q(*subtitle), font(11.5), OrvanColor::textTertiary, 2));
    return block;
}

QWidget* settingsCardTitle(const SettingsCardTitleModel& model, QWidget* trailing, QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName("settingsCardTitle");
    // Has no parent yet; the stacked or one-row layout below adopts it, and with it the title and
    // tip.
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(4);
    titleLine->addWidget(new TextView(q(model.title), font(13, QFont::DemiBold), OrvanColor::textPrimary, 1));
    if (model.info) {
        std::string lowered = model.title;
        // The cast to unsigned char is required, as tolower is undefined for negative values,
        // which bytes beyond ASCII can have. "Voice Input" becomes "About voice input".
        for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        titleLine->addWidget(new InfoTip(q("About " + lowered), q(*model.info), 20));
    }
    if (model.stacked) {
        auto* column = new QVBoxLayout(header);
        column->setContentsMargins(16, 12, 16, 6);
        column->setSpacing(2);
        column->addLayout(titleLine);
        if (model.note) column->addWidget(new TextView(q(*model.note), font(12), OrvanColor::textTertiary, 0));
        // The function owns `trailing` in both forms, so a caller must not use the pointer after
        // asking for the stacked one. Deleting null does nothing.
        delete trailing;  // the stacked form shows none
        return header;
    }
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 8);
    row->setSpacing(12);
    row->addLayout(titleLine);
    row->addStretch(1);
    if (model.note) row->addWidget(new TextView(q(*model.note), font(12), OrvanColor::textTertiary, 1));
    if (trailing != nullptr) row->addWidget(trailing);
    return header;
}

KeyButton::KeyButton(const std::string& text, bool enabled, std::function<void()> action, QWidget* parent)
    : OrvanButton(q(text), OrvanButtonStyle{.kind = OrvanButtonKind::quiet, .height = 28, .fontSize = 12}, parent) {
    setFont(monoFont(12));
    setEnabled(enabled);
    setAccessibleName(q(text));
    QObject::connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        // An empty function is allowed and makes the click do nothing; calling it unchecked would
        // throw.
        if (action) action();
    });
}

void KeyButton::setKeyText(const std::string& text) {
    setText(q(text));
    // The accessible name is set separately from the label, so both must change together or a
    // screen reader would read the old key.
    setAccessibleName(q(text));
    updateGeometry();
}

QWidget* okMark(const std::string& text, QWidget* parent) {
    auto* mark = new QWidget(parent);
    mark->setObjectName("okMark");
    auto* row = new QHBoxLayout(mark);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new Dot(mark), 0, Qt::AlignVCenter);
    row->addWidget(new TextView(q(text), font(11.5), OrvanColor::textSecondary, 1), 0, Qt::AlignVCenter);
    // Keeps the mark at the size of its dot and text, however much room the surrounding layout
    // has.
    mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return mark;
}

}  // namespace orvan::ui
