#include "canvas/web/PageNotice.h"

#include <QFontMetrics>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

PageNotice::PageNotice(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->addStretch(1);
    text_ = new ui::TextView(QString(), ui::font(13), OrvanColor::textSecondary, 0, this);
    text_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    column->addWidget(text_, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// The text is as wide as it is, up to 520 points (then it wraps), so that the centred box centres it.
void PageNotice::setText(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    text_->setText(shown);
    text_->setFixedWidth(std::min(520, QFontMetrics(text_->font()).horizontalAdvance(shown) + 1));
}

}  // namespace orvan
