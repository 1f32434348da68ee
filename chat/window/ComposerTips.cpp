/*
 * Builds the first-use tip, floats it over the composer's card, and builds the button shown beside
 * a platform refusal. A click in the tip travels as a Choice: the button calls the callback given
 * to the constructor, TipOverlay takes the tip down and passes the choice on with the card's id,
 * and FirstUseTip::apply() turns it into an attachment, a stored setting or a call on the tips
 * catalogue. The tip neither hides itself nor applies its choice, so whoever creates one without
 * the overlay must do both. The refusal button is independent of the tips and works through the
 * ChatSignIn it is given.
 */
#include "chat/window/ComposerTips.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "chat/answers/ThreadColor.h"
#include "chat/window/ChatComposerAreaView.h"
#include "chat/window/ChatModel.h"
#include "os/defaults/UserDefaults.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {

namespace {

// A plain text button: its words in the secondary text colour, nothing behind them.
class PlainTextButton : public ui::OrvanPlainButton {
public:
    PlainTextButton(const QString& text, double points, QWidget* parent)
        : ui::OrvanPlainButton(8, parent), text_(text) {
        setFont(ui::font(points));
        setAccessibleName(text);
        setFixedHeight(26);
    }
    // The text is drawn centred, so the extra 12 leaves about 6 on each side; without it the words
    // would touch the button's edges.
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text_) + 12, 26}; }

protected:
    void paintLook(QPainter& painter) override {
        painter.setFont(font());
        painter.setPen(ui::color(ThreadColor::textSecondary, this));
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

}  // namespace

// Each of the four buttons holds its own copy of `choose`, with the button itself as the
// connection's context, so a connection ends with its button. The callback is called unchecked, so
// it must not be empty. A count of 0 still reads "TIP 1 OF 1".
FirstUseTip::FirstUseTip(int of, std::function<void(Choice)> choose, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("firstUseTip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    QFont mono = ui::monoFont(11, QFont::Medium);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 0.66);
    auto* count = new ui::TextView(QStringLiteral("TIP 1 OF %1").arg(std::max(of, 1)), mono,
                                   ThreadColor::accentTextStrong, 1, this);
    count->setObjectName(QStringLiteral("tipHeader"));
    header->addWidget(count, 1);
    auto* close = new ui::OrvanIconButton(QStringLiteral("xmark"), QStringLiteral("Close the tip"), 10);
    close->setObjectName(QStringLiteral("closeTip"));
    QObject::connect(close, &QPushButton::clicked, close, [choose] { choose(Choice::close); });
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(new ui::TextView(QStringLiteral("Orvan sees what you\u2019re working on"),
                                       ui::font(15, QFont::DemiBold), ThreadColor::text, 0, this));
    column->addWidget(new ui::TextView(
        QStringLiteral("Text you select in any app shows up here, along with files from your file manager and the page "
                       "in your browser. Attach it with one click \u2014 or let Orvan attach your selection every "
                       "time."),
        ui::font(13), ThreadColor::icon, 0, this));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* attach =
        new ui::OrvanButton(QStringLiteral("Attach selection"),
                            OrvanButtonStyle{.kind = OrvanButtonKind::primary, .height = 26, .fontSize = 13});
    attach->setObjectName(QStringLiteral("attachTip"));
    QObject::connect(attach, &QPushButton::clicked, attach, [choose] { choose(Choice::attach); });
    auto* always = new ui::OrvanButton(
        QStringLiteral("Always attach"),
        OrvanButtonStyle{.kind = OrvanButtonKind::quiet, .height = 26, .fontSize = 13, .strongLabel = true});
    always->setObjectName(QStringLiteral("alwaysTip"));
    QObject::connect(always, &QPushButton::clicked, always, [choose] { choose(Choice::always); });
    auto* noTips = new PlainTextButton(QStringLiteral("Don\u2019t show tips"), 11.5, this);
    noTips->setObjectName(QStringLiteral("noTips"));
    QObject::connect(noTips, &QPushButton::clicked, noTips, [choose] { choose(Choice::noTips); });
    buttons->addWidget(attach);
    buttons->addWidget(always);
    buttons->addWidget(noTips);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // 340 wide, or as wide as the buttons need in the app's font.
    setFixedWidth(std::max(width, buttons->sizeHint().width() + 32));
}

// The tip lies over other widgets of its host, and a plain child widget paints no background, so
// without this box they would show through between the words. The colours are looked up on each
// paint and so follow the current appearance.
void FirstUseTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintBox(painter, rect(),
                 {.fill = ui::color(ThreadColor::raisedSurface, this),
                  .line = ui::color(ThreadColor::hairlineStrong, this),
                  .radius = 12,
                  .inset = 0.5});
}

// `cardID` matters for `close` alone, and `offers` may be null, in which case nothing is attached.
// Attaching does not touch `tips`: neither `attach` nor `always` records the card as closed.
void FirstUseTip::apply(Choice choice, const std::string& cardID, ChatModel& chat, ChatContextOffers* offers,
                        UserDefaults& defaults, ChatTips& tips) {
    auto attachSelection = [&] {
        if (!offers) return;
        // The first selection offer wins and ends the search, so one choice attaches at most one
        // offer. With a page and then a selection on offer, the page is skipped and the selection
        // attached.
        for (const auto& offer : offers->nonClipboardOffers()) {
            if (offer.kind == ContextOffer::Kind::selection) {
                offers->attach(offer, chat);
                return;
            }
        }
    };
    switch (choice) {
        case Choice::attach: attachSelection(); break;
        case Choice::always:
            // Stored whether or not there is a selection at the moment, so the setting holds even
            // when the call below finds nothing to attach.
            defaults.set(attachSelectionKey, true);
            attachSelection();
            break;
        case Choice::noTips: tips.setShowTips(false); break;
        case Choice::close: tips.closeTip(cardID); break;
    }
}

// `card` must be a descendant of `host`, since place() maps its corner into the host's
// coordinates. The overlay is a child of the host and goes with it.
TipOverlay::TipOverlay(QWidget* host, QWidget* card) : QObject(host), host_(host), card_(card) {
    card_->installEventFilter(this);
    host_->installEventFilter(this);
}

void TipOverlay::show(const std::string& cardID, int of,
                      std::function<void(FirstUseTip::Choice, const std::string&)> choose) {
    // Comes before cardID_ is set because hide() clears that field as well as the old tip.
    hide();
    cardID_ = cardID;
    tip_ = new FirstUseTip(
        of,
        [this, choose = std::move(choose)](FirstUseTip::Choice choice) {
            // The id is copied first because hide() empties cardID_. The tip is already gone when
            // `choose` runs, so the callback may show another one without having it taken down
            // afterwards.
            const std::string id = cardID_;
            hide();
            if (choose) choose(choice, id);
        },
        host_);
    tip_->adjustSize();
    // Placed before it is shown, so it does not appear first at the host's origin and then jump.
    place();
    tip_->show();
    tip_->raise();
}

void TipOverlay::hide() {
    if (tip_) ui::retire(tip_);
    // Cleared at once, so tip() returns null as soon as hide() returns. Calling hide() with no tip
    // is harmless.
    tip_ = nullptr;
    cardID_.clear();
}

// Only watches: the base class's answer is returned, so the host and the card still handle their
// events. The host is watched too because a new layout there can shift the card.
bool TipOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (tip_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                 event->type() == QEvent::LayoutRequest)) {
        place();
    }
    return QObject::eventFilter(watched, event);
}

void TipOverlay::place() {
    if (!tip_) return;
    // A card corner at (40, 500) puts the tip at (160, 324). With the card's top at 100 the sum
    // gives -76, which is raised to 0 so the tip's top stays inside the host.
    const QPoint corner = card_->mapTo(host_, QPoint(0, 0));
    tip_->move(corner.x() + 120, std::max(0, corner.y() - 176));
    tip_->setVisible(card_->isVisible());
    tip_->raise();
}

// The refusal is moved into its member before recovery() is read from it, which relies on refusal_
// being declared ahead of reauth_. The button's kind is settled here for good; another refusal
// needs a new widget.
TeamSignInAction::TeamSignInAction(ChatSignIn& signIn, PlatformError refusal, QWidget* parent)
    : QWidget(parent), signIn_(signIn), refusal_(std::move(refusal)), reauth_(refusal_.recovery() == "reauth") {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    const OrvanButtonStyle style{
        .kind = reauth_ ? OrvanButtonKind::primary : OrvanButtonKind::secondary, .height = 26, .fontSize = 12.5};
    button_ = new ui::OrvanButton(reauth_ ? QStringLiteral("Sign in again") : QStringLiteral("Open Orvan Account"),
                                  style, this);
    button_->setObjectName(reauth_ ? QStringLiteral("signInAgain") : QStringLiteral("openAccount"));
    QObject::connect(button_, &QPushButton::clicked, button_, [this] {
        if (reauth_) {
            if (!signIn_.signingIn()) signIn_.signIn(true);
            // Greys the button out if the sign-in has begun. Nothing here notices its end, so the
            // owner must call refresh() then.
            refresh();
        } else {
            signIn_.openInBrowser(signIn_.portalURL(refusal_));
        }
    });
    row->addWidget(button_);
    refresh();
}

// The account button stays enabled even during a sign-in, since opening a page does not start a
// second one.
void TeamSignInAction::refresh() { button_->setEnabled(!reauth_ || !signIn_.signingIn()); }

}  // namespace orvan
