/*
 * Builds a segmented control from checkable buttons whose checked state always follows a selection
 * held elsewhere. A click passes the segment's value to selection_.set, then refresh asks
 * selection_.get again and updates every segment. What is highlighted is therefore what get
 * returns, even if set ignored the value. The control paints the shared track, and the segments
 * draw on top of it.
 */
#include "ui/design/OrvanSegments.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/design/AppearanceSettings.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan::ui {
namespace {

constexpr double labelPoints = 12;
constexpr double sidePadding = 12;

class Segment final : public OrvanPlainButton {
public:
    Segment(const std::string& label, QWidget* parent) : OrvanPlainButton(8, parent) {
        setText(QString::fromStdString(label));
        setCheckable(true);  // read out as a selected element when checked
        // With auto-exclusion Qt would keep exactly one sibling checked, which rules out showing
        // none or several; refresh decides instead.
        setAutoExclusive(false);
        // Must be the font paintLook draws with, or the fixed width would not suit the label. An
        // advance of 30.2 plus 24 of padding gives 54.2, rounded up to 55.
        const QFontMetricsF metrics(ui::font(labelPoints, QFont::Medium));
        setFixedSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * sidePadding)),
                     static_cast<int>(OrvanSegments::segmentHeight));
    }

protected:
    void paintLook(QPainter& painter) override {
        if (isChecked()) {
            ui::paintBox(painter, rect(), {.fill = color(OrvanColor::selection, this), .radius = 6});
        }
        painter.setFont(ui::font(labelPoints, QFont::Medium));
        painter.setPen(color(isChecked() ? OrvanColor::textPrimary : OrvanColor::textSecondary, this));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }
};

}  // namespace

OrvanSegments::OrvanSegments(std::vector<Option> options, Selection selection, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selection_(std::move(selection)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(static_cast<int>(inset), static_cast<int>(inset), static_cast<int>(inset),
                            static_cast<int>(inset));
    row->setSpacing(0);
    // segments_ is filled in the order of options_, and refresh relies on sharing one index
    // between them.
    for (const Option& option : options_) {
        auto* segment = new Segment(option.label, this);
        segment->setObjectName(QString::fromStdString("segment:" + option.value));
        QObject::connect(segment, &QAbstractButton::clicked, this, [this, value = option.value] {
            if (selection_.set) selection_.set(value);
            // Qt toggles a checkable button before it emits clicked, so clicking the selected
            // segment unchecks it; this restores the mark.
            refresh();
        });
        row->addWidget(segment, 0, Qt::AlignVCenter);
        segments_.push_back(segment);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

// An index past the end or a missing getter counts as not selected. The getter runs once per
// segment on each refresh, so it should be cheap.
bool OrvanSegments::isSelected(std::size_t index) const {
    return index < options_.size() && selection_.get && selection_.get() == options_[index].value;
}

void OrvanSegments::refresh() {
    // setChecked does not emit clicked, so refreshing never calls selection_.set.
    for (std::size_t i = 0; i < segments_.size(); ++i) segments_[i]->setChecked(isSelected(i));
}

void OrvanSegments::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, rect(),
             {.fill = color(OrvanColor::subtleFill, this),
              .line = color(OrvanColor::rule, this),  // the 12 % hairline
              .radius = 8,
              .inset = 0.5});
}

std::vector<OrvanSegments::Option> textSizeSegments() {
    std::vector<OrvanSegments::Option> options;
    for (const auto& [value, label] : AppearanceSettings::textSizes()) options.push_back({value, label});
    return options;
}

}  // namespace orvan::ui
