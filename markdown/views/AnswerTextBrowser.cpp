/*
 * Shows attributed text in a frameless, read-only browser whose height follows its width.
 * setAnswerText hands the new text, and the last one kept in filled_ when it is still comparable,
 * to refillDocument, which edits the document in place where it can. heightForWidth answers from
 * the shown layout or from a clone laid out at another width, and sizeHint builds on it. Link
 * clicks and copying go through replaceable callbacks, and painting adds the quote bars and rules
 * after the base class has drawn the text.
 */
#include "markdown/views/AnswerTextBrowser.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <cmath>

#include "markdown/model/OpenableLink.h"
#include "markdown/views/AttributedTextDocument.h"
#include "ui/design/PaletteQt.h"

namespace orvan {

AnswerTextBrowser::AnswerTextBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Selectable with the mouse, links reachable by keyboard; read-only text shows no caret.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setViewportMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    // No frame and no filled background: the answer's own background shows through. (A style sheet would say the
    // same at the cost of a style of its own per block, and an answer has hundreds of blocks.)
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    opener_ = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { activateLink(url.toString()); });
}

void AnswerTextBrowser::setAnswerText(const AttributedText& text, const MarkdownPalette& palette, bool trimOuter) {
    // The clone holds the old text and would go on giving its heights; heightForWidth makes a new
    // one when it needs it.
    measuring_.reset();
    // The width first, so the new text is laid out once, at it (setting a width lays the whole text out again,
    // even when it is the width it has).
    if (lineWrapMode() == QTextEdit::WidgetWidth && document()->textWidth() != viewport()->width()) {
        document()->setTextWidth(viewport()->width());
    }
    const Appearance appearance = ui::appearanceOf(this);
    // Colours are written into the document's formats, while a refill compares only the texts. So
    // when the appearance, a colour or the trimming differs, no previous text is passed and
    // everything is written anew.
    const bool same = filled_ && filled_->appearance == appearance && filled_->link == palette.link &&
                      filled_->rule == palette.rule && filled_->trimOuter == trimOuter;
    refillDocument(*document(), same ? &filled_->text : nullptr, text, appearance, palette.link, palette.rule,
                   trimOuter);
    // Replaced only after the refill, which reads the old text through a pointer into filled_.
    filled_ = Filled{text, appearance, palette.link, palette.rule, trimOuter};
    updateGeometry();
    viewport()->update();
}

void AnswerTextBrowser::activateLink(const QString& url) {
    if (std::optional<std::string> link = openableLink(url.toStdString()); link && opener_) opener_(*link);
}

QMenu* AnswerTextBrowser::contextMenu(const QPoint& position) {
    QMenu* menu = createStandardContextMenu(position);
    if (menu == nullptr) return nullptr;
    // actions() returns a list of its own, so removing an action from the menu does not disturb
    // the loop.
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        if (name == QLatin1String("edit-cut") || name == QLatin1String("edit-paste") ||
            name.contains(QLatin1String("paste"), Qt::CaseInsensitive)) {
            menu->removeAction(action);
            action->deleteLater();
        } else if (name == QLatin1String("edit-copy") && copier_) {
            // Otherwise the standard copy would still run beside the handler connected below.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this] {
                if (!copier_ || !copier_()) copy();
            });
        }
    }
    return menu;
}

void AnswerTextBrowser::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = contextMenu(event->pos());
    if (menu == nullptr) return;
    // popup() returns while the menu is still open, so the menu has to delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void AnswerTextBrowser::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && copier_ && copier_()) {
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

int AnswerTextBrowser::heightForWidth(int width) const {
    // The shown layout already has this width, so no second document is needed. The height is
    // rounded up, 40.2 to 41, so that the last line keeps its full room.
    if (width == static_cast<int>(document()->textWidth())) {
        return static_cast<int>(std::ceil(document()->size().height()));
    }
    // A clone is laid out instead of the shown document, whose lines must stay at the viewport's
    // width.
    if (!measuring_) measuring_.reset(document()->clone());
    if (measuring_->textWidth() != width) measuring_->setTextWidth(width);
    return static_cast<int>(std::ceil(measuring_->size().height()));
}

QSize AnswerTextBrowser::sizeHint() const {
    const int width = std::max(1, viewport()->width());
    return {width, heightForWidth(width)};
}

void AnswerTextBrowser::paintEvent(QPaintEvent* event) {
    QTextBrowser::paintEvent(event);
    QPainter painter(viewport());
    paintDecorations(painter, *document(), QPointF(-horizontalScrollBar()->value(), -verticalScrollBar()->value()),
                     quoteBarRadius_);
}

void AnswerTextBrowser::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    // The height wanted depends on the width, so the parent's layout has to ask for it again.
    updateGeometry();
}

}  // namespace orvan
