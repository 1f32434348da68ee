#include "canvas/model/CanvasSection.h"

#include <QFontMetrics>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "canvas/model/CanvasModel.h"
#include "canvas/web/CanvasWebView.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

CanvasSection::CanvasSection(CanvasModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("canvasSection"));
    if (const CanvasModel::Services* services = model_.services()) ui::adoptHooks(this, services->hooks);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    failureBox_ = new QWidget(this);
    auto* column = new QVBoxLayout(failureBox_);
    column->setSpacing(8);
    column->addStretch(1);
    failure_ = new ui::TextView(QString(), ui::font(13), OrvanColor::textSecondary, 0, failureBox_);
    failure_->setObjectName(QStringLiteral("canvasFailure"));
    failure_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    column->addWidget(failure_, 0, Qt::AlignHCenter);
    column->addStretch(1);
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

ui::TextView* CanvasSection::failureText() const { return failureBox_->isHidden() ? nullptr : failure_; }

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

// The text is as wide as it is, up to 520 points (then it wraps), so that the centred box centres it.
void CanvasSection::showFailure(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    failure_->setText(shown);
    failure_->setFixedWidth(std::min(520, QFontMetrics(failure_->font()).horizontalAdvance(shown) + 1));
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
