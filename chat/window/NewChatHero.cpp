/*
 * Paints two centred lines of greeting and positions a separate figure widget above them. Show,
 * move and resize events of the greeting, and resize, show and layout requests of its parent, lead
 * to place(), which makes the figure when first needed and then decides again whether it fits. The
 * layout's height and the painted positions come from the same cached measurements, so the two
 * agree on where the second line starts.
 */
#include "chat/window/NewChatHero.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace {

QFont titleFont() {
    QFont font = ui::font(28, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    return font;
}
QFont invitationFont() { return ui::font(15); }

// The 10'000-high rectangle leaves the width as the limit that wraps the text; a width of zero or
// less is measured as 1.
int wrappedHeight(const QFont& font, const QString& text, int width) {
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, std::max(width, 1), 10'000), Qt::AlignHCenter | Qt::TextWordWrap, text)
        .height();
}

}  // namespace

NewChatHero::NewChatHero(CharacterFactory character, QWidget* landing)
    : QWidget(landing), factory_(std::move(character)) {
    setObjectName("newChatHero");
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (landing) landing->installEventFilter(this);
}

NewChatHero::~NewChatHero() {
    // The figure is the landing's child, so deleting the hero would not delete it. The QPointer is
    // already null if the landing destroyed the figure first.
    if (character_) character_->deleteLater();
}

// The same id returns early and keeps its figure. Another id clears made_, so place() may call the
// factory again: at once if the greeting is visible and allowed, otherwise when a later call finds
// it so.
void NewChatHero::setChat(const UUID& chat) {
    if (chat_ == chat) return;
    chat_ = chat;
    made_ = false;
    if (character_) character_->deleteLater();
    character_ = nullptr;
    place();
}

void NewChatHero::setCharacterAllowed(bool allowed) {
    allowed_ = allowed;
    place();
}

int NewChatHero::top() const { return parentWidget() ? mapTo(parentWidget(), QPoint(0, 0)).y() : y(); }

NewChatHero::Heights NewChatHero::heightsAt(int width) const {
    // A layout asks the same few widths again and again (minimum, preferred and the shown size), and wrapping
    // the two lines is a text layout each time: each width is measured once.
    for (const auto& [known, heights] : heights_)
        if (known == width) return heights;
    const Heights heights{wrappedHeight(titleFont(), title, width), wrappedHeight(invitationFont(), invitation, width)};
    constexpr std::size_t kWidthsKept = 4;
    // The width measured first goes first, however recently it was asked for: after 120, 600, 300
    // and 450, asking for 700 drops 120.
    if (heights_.size() == kWidthsKept) heights_.erase(heights_.begin());
    heights_.emplace_back(width, heights);
    return heights;
}

int NewChatHero::titleHeight(int width) const { return heightsAt(width).title; }
int NewChatHero::invitationHeight(int width) const { return heightsAt(width).invitation; }

int NewChatHero::heightForWidth(int width) const {
    const Heights heights = heightsAt(width);
    return heights.title + greetingSpacing + heights.invitation;
}

QSize NewChatHero::sizeHint() const {
    if (!naturalWidth_) naturalWidth_ = QFontMetrics(invitationFont()).horizontalAdvance(invitation) + 2;
    return {*naturalWidth_, heightForWidth(*naturalWidth_)};
}

void NewChatHero::place() {
    // The figure is made once the greeting shows, for the conversation it greets (one of its own when none was
    // named): a hidden landing makes none, and a conversation named before the greeting shows makes one figure.
    if (!made_ && allowed_ && isVisible() && factory_ && parentWidget()) {
        // Set before the factory runs, so a factory that returns null is not asked again for this
        // chat at every move or resize.
        made_ = true;
        if (!chat_) chat_ = UUID::random();
        character_ = factory_(*chat_, parentWidget());
        if (character_) {
            character_->setObjectName("newChatCharacter");
            character_->hide();
        }
    }
    if (!character_) return;
    // A figure of a fixed size states it as its size; others through their size hint.
    const QSize hint = character_->sizeHint();
    const QSize size = hint.isValid() ? hint : character_->size();
    // A figure 60 high needs 60 + 14 = 74 above the greeting. With the greeting's top at 100 it is
    // placed at 26 and ends at 86, which leaves the 14 of spacing.
    const int lift = size.height() + characterSpacing;
    const bool show = allowed_ && isVisible() && lift <= top();
    if (show) {
        // The x is worked out in the hero's coordinates and mapped to the landing's, because the
        // figure is positioned within the landing. A figure wider than the hero gets a negative
        // offset and stays centred.
        const QPoint origin = mapTo(parentWidget(), QPoint((width() - size.width()) / 2, 0));
        character_->setGeometry(origin.x(), origin.y() - lift, size.width(), size.height());
        character_->raise();
    }
    character_->setVisible(show);
}

void NewChatHero::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place();
}

void NewChatHero::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    place();
}

void NewChatHero::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void NewChatHero::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Both caches hold text measurements, which a font change makes stale; the next size request
    // fills them again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        heights_.clear();
        naturalWidth_.reset();
    }
}

bool NewChatHero::eventFilter(QObject* watched, QEvent* event) {
    // A layout request is included because the landing's layout can move the greeting without the
    // landing changing size.
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void NewChatHero::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A title 34 high puts the invitation at 34 + 6 = 40, the same sum that heightForWidth reports
    // to the layout.
    const int first = titleHeight(width());
    painter.setFont(titleFont());
    painter.setPen(ui::color(OrvanColor::textPrimary, this));
    painter.drawText(QRect(0, 0, width(), first), Qt::AlignHCenter | Qt::TextWordWrap, title);
    painter.setFont(invitationFont());
    painter.setPen(ui::color(OrvanColor::textSecondary, this));
    painter.drawText(QRect(0, first + greetingSpacing, width(), height() - first - greetingSpacing),
                     Qt::AlignHCenter | Qt::TextWordWrap, invitation);
}

}  // namespace orvan
