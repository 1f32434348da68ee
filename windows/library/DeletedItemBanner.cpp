/*
 * Lays out a tinted strip with an icon, a text and two buttons, and forwards the button clicks to
 * a model it owns. What changes on screen comes back by one path: the model notifies its observers
 * and render() reads the model afresh. The text is therefore as old as the last render, including
 * the days left in it.
 */
#include "windows/library/DeletedItemBanner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "windows/library/DeletionTexts.h"
#include "windows/library/LibraryViewParts.h"

namespace orvan {

DeletedItemBanner::DeletedItemBanner(LibraryItem item, std::string rule, LibraryModel& library, SidebarState& sidebar,
                                     std::string locale, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<DeletedItemBannerModel>(std::move(item), std::move(rule), library, sidebar,
                                                      std::move(locale))) {
    setObjectName("deletedItemBanner");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(10);
    auto* trash = new ui::SymbolView("trash", 13, OrvanColor::saffronText, QSize(16, 16), row);
    layout->addWidget(trash, 0, Qt::AlignTop);
    text_ = new LeadText(12.5, OrvanColor::textPrimary, row);
    text_->setObjectName("deletedText");
    layout->addWidget(text_, 1);
    restore_ = new ui::OrvanButton(DeletedBannerTexts::restore, "arrow.counterclockwise",
                                   {.kind = OrvanButtonKind::secondary, .height = 26, .fontSize = 12}, row);
    restore_->setObjectName("restore");
    connect(restore_, &QPushButton::clicked, this, [this] { model_->restore(); });
    layout->addWidget(restore_, 0, Qt::AlignTop);
    auto* deleteNow = new ui::OrvanButton(
        DeletedBannerTexts::deleteNow,
        {.kind = OrvanButtonKind::quiet, .height = 26, .fontSize = 12, .color = ColorRef(OrvanColor::madderText)}, row);
    deleteNow->setObjectName("deleteNow");
    connect(deleteNow, &QPushButton::clicked, this, [this] { model_->deleteNow(); });
    layout->addWidget(deleteNow, 0, Qt::AlignTop);
    column->addWidget(row);
    column->addWidget(new ui::Rule(OrvanColor::subtleFill, this));
    // Subscribed once text_ and restore_ exist, because render() dereferences both. The direct
    // call that follows fills the strip before the first change arrives.
    watching_ = model_->changes().observe([this] { render(); });
    render();
}

DeletedItemBanner::~DeletedItemBanner() {
    // The callback captures this and reads model_, so the subscription ends before the model and
    // its Observable are destroyed.
    watching_.reset();
    model_.reset();
}

void DeletedItemBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::saffronTint, this));
}

void DeletedItemBanner::render() {
    text_->setParts(DeletedBannerTexts::lead, model_->tail());
    // Only Restore is switched off during a restore; the other button stays usable.
    restore_->setEnabled(!model_->restoring());
}

}  // namespace orvan
