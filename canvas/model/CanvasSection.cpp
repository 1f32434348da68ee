#include "canvas/model/CanvasSection.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include "canvas/model/CanvasModel.h"
#include "canvas/web/CanvasWebView.h"
#include "canvas/web/PageNotice.h"
#include "ui/design/TextView.h"

namespace orvan {

CanvasSection::CanvasSection(CanvasModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("canvasSection"));
    if (const CanvasModel::Services* services = model_.services()) ui::adoptHooks(this, services->hooks);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    failureBox_ = new PageNotice(this);
    failureBox_->text()->setObjectName(QStringLiteral("canvasFailure"));
    layout->addWidget(failureBox_, 1);
    failureBox_->hide();
    changes_ = model_.changes().observe([this] {
        if (isVisible()) install();
    });
}

CanvasSection::~CanvasSection() {
    release();
    if (shown_) model_.sectionHidden();
}

ui::TextView* CanvasSection::failureText() const { return failureBox_->isHidden() ? nullptr : failureBox_->text(); }

void CanvasSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        model_.sectionShown();
    }
    install();
    // The page takes the keys when the section comes up, as the chat's composer does; else the focus Qt hands on
    // from the section that went lands in the sidebar's search field, whose caret then blinks on for its 10 s.
    // A window coming back (un-minimised) keeps the focus it had.
    if (event->spontaneous() || !page_ || page_->parentWidget() != this) return;
    const QWidget* focused = window()->focusWidget();
    if (focused == nullptr || !isAncestorOf(focused)) page_->setFocus(Qt::OtherFocusReason);
}

void CanvasSection::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (shown_) {
        shown_ = false;
        model_.sectionHidden();
    }
}

void CanvasSection::showFailure(const std::string& text) {
    failureBox_->setText(text);
    failureBox_->show();
}

void CanvasSection::install() {
    // A page that went (the model was detached) leaves this view's layout by itself.
    if (model_.failure() && !model_.view()) {
        showFailure(*model_.failure());
        return;
    }
    CanvasWebView* view = model_.ensureView();
    if (!view) {
        if (model_.failure()) showFailure(*model_.failure());
        return;
    }
    failureBox_->hide();
    QWidget* widget = view->widget();
    if (widget == page_.data() && widget->parentWidget() == this) return;
    page_ = widget;
    widget->setParent(this);
    static_cast<QVBoxLayout*>(layout())->addWidget(widget, 1);
    widget->show();
}

// The page outlives the view: it goes back to no parent, so that it is not destroyed with this one.
void CanvasSection::release() {
    if (page_ && page_->parentWidget() == this) {
        layout()->removeWidget(page_);
        page_->hide();
        page_->setParent(nullptr);
    }
    page_.clear();
}

}  // namespace orvan
