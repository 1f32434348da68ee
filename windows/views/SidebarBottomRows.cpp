/*
 * Builds the sidebar's bottom widgets and keeps them in step with the navigation, the tips count
 * and the update badge. The state they show lives outside them: a click calls into the navigation
 * or the updates, and a change notice then leads to a render that reads the state again.
 * DiscoverRow holds the observers for tips and updates and passes each notice on to the pill and
 * the update button, which observe nothing themselves. UpdateButtonLook::of turns a badge into
 * plain values, so the button only draws what was decided there. The account button watches
 * nothing and just runs its two callbacks in order.
 */
#include "windows/views/SidebarBottomRows.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

#include "base/Text.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"
#include "windows/scene/MainNavigation.h"

namespace orvan {

namespace {

// A small white text on an accent capsule, 7 points of padding at the ends and 1 at top and bottom.
class Pill : public QWidget {
public:
    explicit Pill(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }
    // The size is fixed to the text, so a new text must come through here. The font has to match
    // the one in paintEvent or the text no longer fits the capsule: a text 32 wide gives a pill 46
    // wide.
    void setText(const QString& text) {
        text_ = text;
        const QFontMetrics metrics(ui::font(11, QFont::DemiBold));
        setFixedSize(metrics.horizontalAdvance(text_) + 14, metrics.height() + 2);
        update();
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A radius of half the height turns both ends into half circles whatever the font's
        // height.
        ui::paintBox(painter, rect(), {.fill = ui::color(OrvanColor::indigo, this), .radius = height() / 2.0});
        painter.setFont(ui::font(11, QFont::DemiBold));
        painter.setPen(ui::color(ColorRef::white(), this));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// The update button: the arrow, a progress ring or a spinner in 16 points inside a 26-point square.
class UpdateButton : public ClickableView {
public:
    // The action reads updates_ through this only when clicked, by which time the member is set,
    // although the base class is built first. The updates are held by reference and must outlive
    // the button.
    UpdateButton(SidebarUpdates& updates, QWidget* parent)
        : ClickableView([this] { pressUpdate(updates_); }, parent), updates_(updates) {
        setObjectName("updateButton");
        setFixedSize(26, 26);
        spin_ = new QVariantAnimation(this);
        spin_->setStartValue(0.0);
        spin_->setEndValue(360.0);
        spin_->setDuration(900);
        // A loop count of -1 keeps the animation turning until stop() is called. A new value only
        // asks for a repaint; paintEvent reads the angle itself.
        spin_->setLoopCount(-1);
        connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        render();
    }
    void render() {
        look_ = UpdateButtonLook::of(updates_.badge());
        setVisible(look_.shown);
        setEnabled(look_.enabled);
        setToolTip(ui::plainTip(QString::fromStdString(look_.label)));
        setAccessibleName(QString::fromStdString(look_.label));
        // The animation runs only for a spinner that is shown, so a hidden or still button causes
        // no repaints. A turn under way is left alone when the badge renders again, so the spinner
        // does not jump.
        if (look_.icon == UpdateButtonLook::Icon::spinner && look_.shown) {
            if (spin_->state() != QAbstractAnimation::Running) spin_->start();
        } else {
            spin_->stop();
        }
        update();
    }
    const UpdateButtonLook& look() const { return look_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (hovered() && isEnabled())
            ui::paintBox(painter, rect(), {.fill = ui::color(OrvanColor::subtleFill, this), .radius = 7});
        const QRectF box(5, 5, 16, 16);
        const QColor accent = ui::color(OrvanColor::indigo, this);
        switch (look_.icon) {
            case UpdateButtonLook::Icon::arrow: {
                painter.setOpacity(isEnabled() ? 1.0 : 0.4);
                ui::drawSymbol(painter, "arrow.down.circle.fill", box, 15, accent);
                break;
            }
            case UpdateButtonLook::Icon::ring: {
                const QRectF ring = box.adjusted(1, 1, -1, -1);
                painter.setPen(QPen(ui::color(OrvanColor::selection, this), 2, Qt::SolidLine, Qt::FlatCap));
                painter.drawEllipse(ring);
                painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap));
                // Qt counts arc angles in sixteenths of a degree, counterclockwise from three
                // o'clock. 90 * 16 is the top and a negative span runs clockwise: progress 0.25
                // gives -1440, a quarter turn that ends at three o'clock.
                painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(look_.progress * 360 * 16)));
                break;
            }
            case UpdateButtonLook::Icon::spinner: {
                const QRectF ring = box.adjusted(2, 2, -2, -2);
                painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap));
                // Subtracting the animated angle turns the arc clockwise: at 0 it starts at the
                // top, at 90 it starts at three o'clock. The span stays at 270 degrees, and the
                // open quarter makes the turning visible.
                const int start = 90 * 16 - static_cast<int>(spin_->currentValue().toDouble() * 16);
                painter.drawArc(ring, start, -270 * 16);
                break;
            }
        }
    }

private:
    SidebarUpdates& updates_;
    UpdateButtonLook look_;
    QVariantAnimation* spin_ = nullptr;
};

}  // namespace

UpdateButtonLook UpdateButtonLook::of(const UpdateBadge& badge) {
    UpdateButtonLook look;
    using Kind = UpdateBadge::Phase::Kind;
    const Kind phase = badge.phase.kind;
    // A download shows only once its installation was requested; without a request it stays
    // hidden.
    look.shown = phase == Kind::available || phase == Kind::ready || phase == Kind::installing ||
                 (phase == Kind::downloading && badge.installRequested);
    // A busy reason disables the button without hiding it. The value is worked out for hidden
    // phases too, so a badge with nothing to offer still counts as enabled.
    look.enabled = !badge.busy && phase != Kind::downloading;
    look.label = badge.label();
    if (phase == Kind::installing) {
        look.icon = Icon::spinner;
    } else if (phase == Kind::downloading && badge.installRequested) {
        // Without a known progress there is no ring to fill, so the spinner stands in and progress
        // stays 0.
        look.icon = badge.phase.progress ? Icon::ring : Icon::spinner;
        look.progress = badge.phase.progress.value_or(0);
    }
    return look;
}

void pressUpdate(SidebarUpdates& updates) {
    if (!updates.canUpdate()) return;
    UpdateBadge badge = updates.badge();
    // This replaces an earlier reason even when there is none now, so a hold that has ended no
    // longer blocks the click.
    badge.busy = updates.busyReason();
    updates.setBadge(badge);
    // click() works on the badge as stored, changes its phase and returns the matching action. The
    // changed badge is stored before perform() runs, so the work starts with the new phase in
    // place. With a busy reason the action is nothing, and perform() is still called with it.
    badge = updates.badge();
    const UpdateBadge::Action action = badge.click();
    updates.setBadge(badge);
    updates.perform(action);
}

std::string profileName(const std::optional<std::string>& displayName, const std::optional<std::string>& email) {
    if (displayName) return *displayName;
    if (email) return *email;
    return "You";
}

// Cuts by grapheme rather than by byte or code point, so an accented letter or a joined emoji
// stays whole: "ada" gives "A".
std::string profileInitial(const std::string& name) { return text::uppercased(text::graphemePrefix(name, 1), ""); }

SidebarRowButton::SidebarRowButton(std::string_view symbol, const QString& title, std::function<void()> action,
                                   QWidget* parent)
    : ClickableView(std::move(action), parent) {
    setFixedHeight(30);
    setAccessibleName(title);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    layout->addWidget(new ui::SymbolView(ui::q(symbol), 13, OrvanColor::textTertiary, QSize(16, 16), this));
    auto* label = new ui::TextView(title, ui::font(13), OrvanColor::textPrimary, 1, this);
    // The stretch of 1 gives the title the spare width, which pushes a widget added later by
    // setTrailing to the far end.
    layout->addWidget(label, 1);
}

void SidebarRowButton::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void SidebarRowButton::setTrailing(QWidget* widget) { layout()->addWidget(widget); }

void SidebarRowButton::paintEvent(QPaintEvent*) {
    if (!selected_) return;
    QPainter painter(this);
    ui::paintBox(painter, rect(), {.fill = ui::color(OrvanColor::selection, this), .radius = 7});
}

// A click only tells the navigation to show the section. The selection follows from the change
// notice, so it also tracks changes made elsewhere; the direct render() sets it at creation. The
// navigation must outlive the row.
SectionRow::SectionRow(const WindowSection& section, MainNavigation& navigation, QWidget* parent)
    : SidebarRowButton(
          section.symbol(), ui::q(section.title()), [this] { navigation_.show(section_); }, parent),
      section_(section),
      navigation_(navigation) {
    setObjectName(ui::q(section_.key()));
    following_ = navigation_.changes().observe([this] { render(); });
    render();
}

void SectionRow::render() { setSelected(navigation_.section() == section_); }

DiscoverRow::DiscoverRow(MainNavigation& navigation, SidebarServices services, QWidget* parent)
    : QWidget(parent), navigation_(navigation), services_(std::move(services)) {
    setObjectName("discoverRow");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    row_ = new SectionRow(MainNavigation::Section::discover, navigation_, this);
    auto* pill = new Pill(row_);
    pill_ = pill;
    pill_->setObjectName("newTips");
    row_->setTrailing(pill_);
    layout->addWidget(row_, 1);
    // Both services are optional: without updates no button is created, and without discover the
    // count stays 0.
    if (services_.updates != nullptr) {
        update_ = new UpdateButton(*services_.updates, this);
        layout->addWidget(update_);
        subscriptions_.push_back(services_.updates->changes().observe([this] { render(); }));
    }
    if (services_.discover != nullptr)
        subscriptions_.push_back(services_.discover->changes().observe([this] { render(); }));
    render();
}

// Visibility has to be checked because render() leaves "0 new" in a hidden pill. isVisible() also
// needs the parents to be shown, so the result is empty until the row itself is.
QString DiscoverRow::newTips() const { return pill_->isVisible() ? static_cast<Pill*>(pill_)->text() : QString(); }

void DiscoverRow::render() {
    const int count = services_.discover != nullptr ? services_.discover->newCount() : 0;
    pill_->setVisible(count >= 1);
    static_cast<Pill*>(pill_)->setText(QStringLiteral("%1 new").arg(count));
    // The members are plain QWidget pointers because Pill and UpdateButton are local to the .cpp.
    // The casts hold since the constructor stores exactly those types.
    if (update_ != nullptr) static_cast<UpdateButton*>(update_)->render();
}

ProfileButton::ProfileButton(const std::string& name, std::function<void()> before, std::function<void()> action,
                             QWidget* parent)
    : ClickableView({}, parent, 7), before_(std::move(before)), action_(std::move(action)) {
    setObjectName("profileButton");
    setFixedHeight(42);
    setToolTip("Account settings");
    setAccessibleName(QString::fromStdString(name + ", Account settings"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(10);
    layout->addWidget(new ProfileInitial(name, 26, this));
    auto* label =
        new ui::TextView(QString::fromStdString(name), ui::font(13, QFont::DemiBold), OrvanColor::textPrimary, 1, this);
    label->setObjectName("profileName");
    layout->addWidget(label, 1);
}

void ProfileButton::paintEvent(QPaintEvent*) {
    if (!hovered()) return;
    QPainter painter(this);
    ui::paintBox(painter, rect(), {.fill = ui::color(OrvanColor::subtleFill, this), .radius = 7});
}

void ProfileButton::click() {
    // Either callback may be empty, and calling an empty std::function would throw. before_
    // returns before the action starts.
    if (before_) before_();
    if (action_) action_();
}

ProfileInitial::ProfileInitial(const std::string& name, double size, QWidget* parent)
    : QWidget(parent), initial_(QString::fromStdString(profileInitial(name))) {
    setObjectName("profileInitial");
    const int side = static_cast<int>(std::lround(size));
    setFixedSize(side, side);
    // In ProfileButton the full name is already part of the accessible name, so the lone letter
    // would only be read out as noise.
    ui::hideFromAccessibility(this);
}

void ProfileInitial::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ui::paintInitialCircle(painter, QRectF(rect()), initial_, 12, this);
}

}  // namespace orvan
