/*
 * Shows code as a rounded card: a header with a label and a copy button, and below it the code,
 * unwrapped, in an area that scrolls sideways. Content reaches the screen through renderCode,
 * which fills the text view, measures it, sizes the holder inside the scroll area and places the
 * children. The card's height is worked out from that holder, so the size hints are right only
 * after a render. The appearance used for a render is remembered, and painting renders again when
 * it no longer matches.
 */
#include "markdown/views/CodeCard.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>

#include <cmath>

#include "markdown/model/MarkdownAttributedText.h"
#include "markdown/views/AnswerTextBrowser.h"
#include "markdown/views/RingedPlainButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace {

constexpr double radius = 10;
constexpr int headerHeight = 30;
constexpr int headerLeading = 12;
constexpr int headerTrailing = 6;
constexpr int codeLeading = 12;
constexpr int codeTrailing = 12;
constexpr int codeTop = 10;
constexpr int codeBottom = 12;
constexpr double labelSize = 11;
constexpr double labelTracking = 0.66;

const QString copyTitle = QStringLiteral("Copy");
const QString copiedTitle = QStringLiteral("Copied");

QFont labelFont() {
    QFont font = ui::monoFont(labelSize, QFont::Medium);
    // AbsoluteSpacing adds this many pixels between letters; percentage spacing would take the
    // same number as a share of the normal spacing.
    font.setLetterSpacing(QFont::AbsoluteSpacing, labelTracking);
    return font;
}

}  // namespace

CodeCard::CodeCard(std::optional<std::string> language, std::string content, MarkdownPalette palette, QWidget* parent)
    : QWidget(parent), language_(std::move(language)), content_(std::move(content)), palette_(std::move(palette)) {
    setObjectName(QStringLiteral("codeCard"));
    // copy() calls through this function object. By default it writes to the clipboard, and does
    // nothing where the application has none.
    copier_ = [](const std::string& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
    };
    button_ = new RingedPlainButton(RingedPlainButtonStyle{palette_.focusRing}, palette_.secondary, this);
    button_->setObjectName(QStringLiteral("copy"));
    button_->setLabel("doc.on.doc", copyTitle);
    connect(button_, &QAbstractButton::clicked, this, [this] { copy(); });

    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("code"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // heightForWidth asks for the full height of the code, so scrolling is left to the horizontal
    // bar.
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder keeps the size renderCode gives it. If the area resized it to the viewport, long
    // lines would be cut off instead of scrolled to.
    area_->setWidgetResizable(false);
    // The card paints the background; the scroll area and what it holds are see-through.
    QPalette clear = area_->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    area_->setPalette(clear);
    area_->setAutoFillBackground(false);
    area_->viewport()->setAutoFillBackground(false);
    // Made without a parent; setWidget below hands it to the scroll area, which then owns it and
    // the text view inside.
    codeHolder_ = new QWidget;
    codeHolder_->setPalette(clear);
    codeHolder_->setAutoFillBackground(false);
    code_ = new AnswerTextBrowser(codeHolder_);
    code_->setObjectName(QStringLiteral("codeText"));
    code_->setLineWrapMode(QTextEdit::NoWrap);
    area_->setWidget(codeHolder_);
    // Uses the button, the area, the holder and the text view, so it can run only once all four
    // exist.
    renderCode();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// A missing language and an empty one both give "CODE"; "cpp" gives "CPP".
QString CodeCard::labelText(const std::optional<std::string>& language) {
    const std::string text = language && !language->empty() ? *language : std::string("code");
    return QString::fromStdString(text).toUpper();
}

void CodeCard::setContent(std::string content) {
    // Setting the same text again costs no new layout.
    if (content == content_) return;
    content_ = std::move(content);
    renderCode();
}

void CodeCard::copy() {
    // Hands over the stored content, not the text view's, so selection and rendering have no
    // effect on what is copied.
    if (copier_) copier_(content_);
    copied_ = true;
    button_->setLabel("checkmark", copiedTitle);
    // The new label can change the button's width, and its right edge has to stay where it was.
    place();
}

void CodeCard::renderCode() {
    // Recorded here because paintEvent compares against it; otherwise every paint would render
    // again.
    renderedAppearance_ = ui::appearanceOf(this);
    AttributedText text;
    ParagraphStyle style;
    style.lineSpacing = MarkdownAttributedText::codeLineSpacing;
    text.paragraphs.push_back(style);
    TextAttributes attributes;
    attributes.font = TextFont{MarkdownAttributedText::codePointSize, false, true, false};
    attributes.foreground = palette_.text;
    // Index of the one paragraph style added above.
    attributes.paragraph = 0;
    text.spans.push_back(AttributedSpan{content_, attributes});
    code_->setAnswerText(text, palette_);
    QColor handle = ui::toQColor(palette_.secondary.resolve(renderedAppearance_));
    handle.setAlphaF(handle.alphaF() * 0.45);
    // The colour is written with its alpha (HexArgb); the plain form of name() would drop it and
    // make the handle opaque.
    area_->horizontalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:horizontal { height: 10px; background: transparent; margin: 0 6px 3px 6px; }"
                       "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 24px; }"
                       "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; height: 0; }"
                       "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
            .arg(handle.name(QColor::HexArgb)));
    // Measured after the text is set. Code of 300 by 40 gives a holder of 324 by 62 with the
    // margins on all sides.
    const QSize size = codeSize();
    code_->setGeometry(codeLeading, codeTop, size.width(), size.height());
    codeHolder_->resize(size.width() + codeLeading + codeTrailing, size.height() + codeTop + codeBottom);
    updateGeometry();
    place();
}

QSize CodeCard::codeSize() const {
    QTextDocument* document = code_->document();
    // A width of -1 lifts the limit, so the document is as wide as its longest line.
    document->setTextWidth(-1);
    const QSizeF ideal = document->size();
    // Rounded up, with a spare pixel in width: 210.3 by 40.5 becomes 212 by 41.
    return {static_cast<int>(std::ceil(ideal.width())) + 1, static_cast<int>(std::ceil(ideal.height()))};
}

int CodeCard::heightForWidth(int width) const {
    const int holderWidth = codeHolder_->width();
    const int holderHeight = codeHolder_->height();
    // The 2 is the one-pixel border on both sides, as in place(). A holder 324 wide fits a card of
    // 326 and scrolls in one of 325, which then needs room for the bar. Without a bar, a holder 62
    // high makes a card of 30 + 1 + 62 + 1 = 94.
    const bool scrolls = holderWidth > width - 2;
    const int bar = scrolls ? area_->horizontalScrollBar()->sizeHint().height() : 0;
    return headerHeight + 1 + holderHeight + bar + 1;
}

QSize CodeCard::sizeHint() const {
    // The height depends on the width, so the hint goes by the current one, but never below 200.
    const int width = std::max(200, this->width());
    return {width, heightForWidth(width)};
}

void CodeCard::place() {
    const QSize hint = button_->sizeHint();
    button_->setGeometry(width() - headerTrailing - hint.width(), (headerHeight - hint.height()) / 2, hint.width(),
                         hint.height());
    // Starts inside the left border and under the header's rule. The clamps keep the size from
    // going negative while the card is smaller than its header and borders.
    area_->setGeometry(1, headerHeight + 1, std::max(0, width() - 2), std::max(0, height() - headerHeight - 2));
    update();
}

void CodeCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void CodeCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only asks for a repaint; paintEvent decides whether the appearance really changed and the
    // code has to be rendered again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
}

void CodeCard::paintEvent(QPaintEvent*) {
    // Comes before any drawing. The render requests another paint through place(), and that one
    // finds the appearances equal, so it does not repeat.
    if (renderedAppearance_ != ui::appearanceOf(this)) renderCode();
    const Appearance appearance = ui::appearanceOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the half-pixel inset makes the outline cover
    // whole pixels along the edges.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    painter.setClipPath(shape);
    painter.fillPath(shape, ui::toQColor(codeCardBackground().resolve(appearance)));
    const QColor rule = ui::toQColor(palette_.rule.resolve(appearance));
    painter.fillRect(QRectF(0, headerHeight, width(), 1), rule);
    painter.setFont(labelFont());
    painter.setPen(ui::toQColor(palette_.secondary.resolve(appearance)));
    painter.drawText(QRectF(headerLeading, 0, width() - headerLeading, headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     labelText(language_));
    button_->paintRing(painter, this);
    // The outer half of the outline lies outside the clip shape and would be cut away.
    painter.setClipping(false);
    painter.setPen(QPen(rule, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

}  // namespace orvan
