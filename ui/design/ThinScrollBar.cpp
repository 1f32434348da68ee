#include "ui/design/ThinScrollBar.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "ui/design/PaletteQt.h"

namespace orvan::ui {
namespace {

constexpr const char* followerName = "orvanThinScrollBar";

// Lives on the scroll bar and gives its handle the rule colour of the appearance it is painted in, so the bar
// follows a change of appearance (the theme, the desktop's colour scheme, a window moved to another look).
class ThinScrollBarLook final : public QObject {
public:
    explicit ThinScrollBarLook(QScrollBar* bar) : QObject(bar), bar_(bar) {
        setObjectName(QString::fromLatin1(followerName));
        bar->installEventFilter(this);
    }

    void apply() {
        const QColor handle = color(OrvanColor::rule, bar_);
        if (handle == applied_) return;
        applied_ = handle;
        const QString sheet = bar_->orientation() == Qt::Vertical
                                  ? QStringLiteral(
                                        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                                        "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4);"
                                        " border-radius: 3px; min-height: 24px; }"
                                        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                                        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
                                  : QStringLiteral(
                                        "QScrollBar:horizontal { background: transparent; height: 6px; margin: 0; }"
                                        "QScrollBar::handle:horizontal { background: rgba(%1, %2, %3, %4);"
                                        " border-radius: 3px; min-width: 24px; }"
                                        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; }"
                                        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
        bar_->setStyleSheet(sheet.arg(handle.red()).arg(handle.green()).arg(handle.blue()).arg(handle.alpha()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == bar_ && (event->type() == QEvent::Paint || event->type() == QEvent::Show)) apply();
        return false;
    }

private:
    QScrollBar* bar_;
    QColor applied_;
};

}  // namespace

void applyThinScrollBar(QAbstractScrollArea* area) {
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        auto* look = bar->findChild<ThinScrollBarLook*>(QString::fromLatin1(followerName), Qt::FindDirectChildrenOnly);
        if (look == nullptr) look = new ThinScrollBarLook(bar);
        look->apply();
    }
}

QScrollArea* plainScrollArea(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls in it
    area->viewport()->setAutoFillBackground(false);
    applyThinScrollBar(area);
    area->setWidget(content);
    content->setAutoFillBackground(false);  // after setWidget, which turns it on
    return area;
}

}  // namespace orvan::ui
