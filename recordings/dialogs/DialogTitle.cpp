/*
 * Lays out a dialog's title above its subtitle, with the close button at the top right; Qt's
 * parents own all the parts.
 */
#include "recordings/dialogs/DialogTitle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

#include "ui/design/OrvanIconButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

DialogTitle::DialogTitle(const QString& title, const QString& subtitle, std::function<void()> close, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    QFont heading = ui::font(22, QFont::Bold);
    // Tightens the letters by 2% of the 22 point size.
    heading.setLetterSpacing(QFont::AbsoluteSpacing, -0.44);
    title_ = new ui::TextView(title, heading, OrvanColor::textPrimary, 1);
    subtitle_ = new ui::TextView(subtitle, ui::font(13), OrvanColor::textSecondary, 0);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    // The stretch gives the texts all the spare width, which keeps the button at the edge.
    row->addLayout(column, 1);
    close_ = new ui::OrvanIconButton("xmark", "Close", 28, std::nullopt, std::move(close));
    row->addWidget(close_, 0, Qt::AlignTop);
}

}  // namespace orvan
