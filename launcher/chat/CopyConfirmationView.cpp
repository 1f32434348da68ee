/*
 * Draws the capsule and manages the floating window that carries it. WindowCopyConfirmation turns
 * a widget's frame into an anchor and passes it to CopyConfirmation, which calls back into the
 * panel to size, show, fade and hide. The panel has two forms, chosen in ensureWindow and
 * remembered in translucent_: a see-through window whose opacity is animated, and an opaque one
 * masked to the capsule that comes and goes at once. The view and the running animation are
 * children of the window and are destroyed with it.
 */
#include "launcher/chat/CopyConfirmationView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPropertyAnimation>
#include <QRegion>

#include <cmath>

#include "ui/design/OrvanSurface.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/QtSpokenAnnouncer.h"
#include "ui/qt/Symbols.h"

namespace orvan {

namespace {

// kHeight is the capsule alone; with kMargin on both sides the view is 32 + 2 * 4 = 40 high.
constexpr double kHeight = 32;
constexpr double kPadding = 14;
constexpr double kSpacing = 6;
constexpr double kMargin = 4;
constexpr double kIconPoints = 12;
constexpr double kTextPoints = 13;

QFont wordsFont() { return ui::font(kTextPoints, QFont::Medium); }

// The capsule's shape inside the view's rectangle, the clear margin left out.
QPainterPath capsuleShape(const QRectF& rect) {
    // paintEvent insets its rectangle in the same way. The two have to agree, or the mask would
    // cut into the drawn edge or leave a rim of the window's fill around it.
    const QRectF capsule = rect.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    QPainterPath shape;
    shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    return shape;
}

}  // namespace

CopyConfirmationView::CopyConfirmationView(const QString& words, bool failed, QWidget* parent) : QWidget(parent) {
    setObjectName("copyConfirmation");
    setAttribute(Qt::WA_TranslucentBackground);
    setContent(words, failed);
}

void CopyConfirmationView::setContent(const QString& words, bool failed) {
    words_ = words;
    failed_ = failed;
    setAccessibleName(words);
    updateGeometry();
    update();
}

QSize CopyConfirmationView::sizeHint() const {
    const double text = QFontMetricsF(wordsFont()).horizontalAdvance(words_);
    // Apart from symbol and text the width is 4 + 14 + 6 + 14 + 4 = 42. Rounding up keeps the
    // text's last fraction of a pixel, and paintEvent has to lay out the same parts in the same
    // font for the words to fit.
    const double width = kMargin + kPadding + ui::symbolBoxSize(kIconPoints) + kSpacing + text + kPadding + kMargin;
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(kHeight + 2 * kMargin));
}

void CopyConfirmationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const double radius = capsule.height() / 2;

    ui::paintBox(painter, capsule,
                 {.fill = ui::color(OrvanColor::panel, this),
                  .line = ui::color(OrvanColor::rule, this),
                  .radius = radius,
                  .lineInside = true});

    const double box = ui::symbolBoxSize(kIconPoints);
    const QRectF icon(capsule.left() + kPadding, capsule.center().y() - box / 2, box, box);
    ui::drawSymbol(painter, symbol(), icon, kIconPoints,
                   ui::color(failed_ ? OrvanColor::madderText : OrvanColor::greenText, this));

    painter.setFont(wordsFont());
    painter.setPen(ui::color(OrvanColor::textPrimary, this));
    const QRectF text(icon.right() + kSpacing, capsule.top(), capsule.right() - kPadding - icon.right() - kSpacing,
                      capsule.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, words_);
}

CopyConfirmationPanel::CopyConfirmationPanel() = default;

CopyConfirmationPanel::~CopyConfirmationPanel() {
    if (animation_) animation_->stop();
    delete window_.data();
}

void CopyConfirmationPanel::ensureWindow() {
    const bool translucent = ui::OrvanSurface::translucencyAvailable().get();
    // The window is reused while the desktop's ability stays the same. A change rebuilds it,
    // because Qt wants a translucent background settled before the native window is created.
    if (window_ && translucent == translucent_) return;
    if (window_) {
        // The animation acts on the window, so it is stopped before its target is deleted.
        if (animation_) animation_->stop();
        delete window_.data();
    }
    translucent_ = translucent;
    // The tool-tip type of window is the one every platform shows above the others without activating it;
    // it takes no focus and lets the pointer through.
    auto* window = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                            Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                                            Qt::X11BypassWindowManagerHint);
    window->setObjectName("copyConfirmationPanel");
    if (translucent) {
        window->setAttribute(Qt::WA_TranslucentBackground);
    } else {
        // Opaque in the capsule's fill, so that the antialiased edge inside the cut blends into the capsule.
        window->setAutoFillBackground(true);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, ui::color(OrvanColor::panel, window));
        window->setPalette(palette);
    }
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    window->setFocusPolicy(Qt::NoFocus);
    view_ = new CopyConfirmationView(QString(), false, window);
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    window_ = window;
}

std::pair<double, double> CopyConfirmationPanel::prepare(const std::string& words, bool failed) {
    ensureWindow();
    // Set after ensureWindow, since a rebuilt window starts with an empty view; the size hint in
    // turn depends on these words.
    view_->setContent(QString::fromStdString(words), failed);
    const QSize size = view_->sizeHint();
    return {size.width(), size.height()};
}

void CopyConfirmationPanel::showAndFadeIn(double x, double y, double width, double height, double seconds) {
    ensureWindow();
    // Centring can give halves: a width of 101 over an anchor at 200 that is 600 wide starts at
    // 449.5, which becomes 450.
    const QRect frame(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                      static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
    window_->setGeometry(frame);
    view_->setGeometry(0, 0, frame.width(), frame.height());
    if (!translucent_) {
        // The mask is made anew on each show because the width follows the words. It works in
        // whole pixels, so the edge's smoothness comes from the painting inside it.
        window_->setMask(
            QRegion(capsuleShape(QRectF(QPointF(0, 0), QSizeF(frame.size()))).toFillPolygon().toPolygon()));
        if (animation_) animation_->stop();
        window_->setWindowOpacity(1);
        window_->show();
        window_->raise();
        return;
    }
    // Opacity drops to 0 before show, or the window would flash at its former opacity. A capsule
    // that is already up also starts its fade-in from 0 again.
    window_->setWindowOpacity(0);
    window_->show();
    window_->raise();
    fade(1, seconds, nullptr);
}

void CopyConfirmationPanel::fadeOut(double seconds, std::function<void()> done) {
    // Without a translucent window there is no fade to wait for, so done runs before this call
    // returns. When done calls orderOut again, hiding the hidden window changes nothing.
    if (!window_ || !translucent_) {
        if (window_) orderOut();
        if (done) done();
        return;
    }
    fade(0, seconds, std::move(done));
}

void CopyConfirmationPanel::orderOut() {
    // When this is called from a fade's own completion, the animation has already stopped and stop
    // does nothing.
    if (animation_) animation_->stop();
    if (window_) window_->hide();
}

void CopyConfirmationPanel::fade(double to, double seconds, std::function<void()> done) {
    if (animation_) {
        // A running fade is replaced: its completion does not run.
        animation_->disconnect();
        animation_->stop();
        animation_->deleteLater();
    }
    auto* animation = new QPropertyAnimation(window_, "windowOpacity", window_);
    animation->setDuration(static_cast<int>(std::lround(seconds * 1000)));
    // Starting from the present opacity avoids a jump: a fade-out that interrupts a fade-in at 0.4
    // runs from 0.4 to 0, still over the full duration.
    animation->setStartValue(window_->windowOpacity());
    animation->setEndValue(to);
    // With the animation as context object the connection ends with it, so done cannot run after
    // the animation is destroyed.
    if (done) QObject::connect(animation, &QPropertyAnimation::finished, animation, [done] { done(); });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

WindowCopyConfirmation::WindowCopyConfirmation(RunLoop& loop) : loop_(loop) {}

WindowCopyConfirmation::~WindowCopyConfirmation() = default;

void WindowCopyConfirmation::present(const std::string& words, bool failed, QWidget* window) {
    // Everything is built on the first present. The confirmation comes last because it holds
    // references to the announcer and the panel.
    if (!confirmation_) {
        spoken_ = std::make_unique<ui::QtSpokenAnnouncer>(window);
        panel_ = std::make_unique<CopyConfirmationPanel>();
        confirmation_ = std::make_unique<CopyConfirmation>(*spoken_, *panel_, loop_);
    }
    std::optional<ScreenRect> anchor;
    if (window != nullptr) {
        // The host is set before present, which speaks first of all. With a null window the host
        // is left as it was, and the words are only spoken.
        spoken_->setHost(window);
        // The frame geometry includes the title bar and borders, so the capsule's lift is measured
        // from the window's outer lower edge.
        const QRect frame = window->frameGeometry();
        anchor = ScreenRect{double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())};
    }
    confirmation_->present(words, failed, anchor);
}

}  // namespace orvan
