/*
 * Lays out the composer's controls in one row and keeps them in step with a State that is handed
 * in whole. Presses go out through the callbacks in options_ and leave state_ alone; the owner
 * answers with setState, which brings the controls up to date. The context popover is the
 * exception: its opening or closing writes state_.contextShown directly and is then reported.
 * Width is handled apart from the state: each resize decides whether the button titles still fit.
 */
#include "chat/answers/ThreadComposerBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>

#include "chat/answers/BoundPopover.h"
#include "chat/answers/RowButton.h"
#include "chat/answers/ThreadColor.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

// A bar button: symbol, title and maybe a chevron; lit while on or hovered, accented while its switch is on.
class BarButton final : public RowButton {
public:
    BarButton(const QString& symbol, const QString& title, bool chevron, QWidget* parent) : RowButton({}, parent) {
        setFixedHeight(28);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(title);
        row()->setContentsMargins(7, 0, 7, 0);
        row()->setSpacing(5);
        symbol_ = add(new ui::SymbolView(symbol, 12, ThreadColor::icon, ui::symbolBoxSize(12), this));
        title_ = add(new ui::TextView(title, ui::font(13, QFont::Medium), ThreadColor::icon, 1, this));
        if (chevron)
            chevron_ = add(
                new ui::SymbolView(QStringLiteral("chevron.down"), 8, ThreadColor::icon, ui::symbolBoxSize(8), this));
        setDisabledLabelOpacity(0.5);
        setHoverChanged([this](bool) { restyle(); });
        // Reads symbol_ and title_, so it runs only after both exist; chevron_ may stay null.
        restyle();
        setMinimumWidth(sizeHint().width());  // keeps its ideal size; only the gap shrinks
    }
    // on lights the button and pill marks a switch that is on. Only pill is spoken as "selected",
    // so an open Context button looks lit without being announced as chosen.
    void setLook(bool on, bool pill) {
        on_ = on;
        pill_ = pill;
        setAccessibleDescription(pill ? QStringLiteral("selected") : QString());
        restyle();
    }
    bool on() const { return on_; }
    bool pill() const { return pill_; }
    // Symbol alone (the title goes to the tooltip), for a bar too narrow for every title.
    void setCompact(bool compact) {
        // isHidden() tells whether the title was hidden explicitly, whatever the window's
        // visibility, so this also works before the bar is shown.
        if (title_->isHidden() == compact) return;
        title_->setVisible(!compact);
        setToolTip(compact ? accessibleName() : QString());
        // The cached size still belongs to the old set of visible parts. It is dropped before
        // sizeHint() is read, or the new minimum width would be that of the other form.
        row()->invalidate();
        setMinimumWidth(0);
        setMinimumWidth(sizeHint().width());
        updateGeometry();
    }

protected:
    void paintLook(QPainter& painter) override {
        // The pill comes first, so hovering over a switch that is on does not change its ground.
        if (pill_) {
            QColor fill = ui::color(ThreadColor::accent, this);
            fill.setAlphaF(0.22f);
            QColor edge = ui::color(ThreadColor::accentText, this);
            edge.setAlphaF(0.35f);
            ui::paintBox(painter, QRectF(rect()), {.fill = fill, .line = edge, .radius = 8, .lineInside = true});
        } else if (on_ || isHovered()) {
            ui::paintBox(painter, rect(), {.fill = ui::color(ThreadColor::hoverFill, this), .radius = 8});
        }
    }

private:
    void restyle() {
        // Same order as the painting: a search that is on gets the strong accent, an open Context
        // or a hovered button the text colour, and a button at rest the icon colour.
        const OrvanColor ink = pill_                  ? ThreadColor::accentTextStrong
                               : (on_ || isHovered()) ? ThreadColor::text
                                                      : ThreadColor::icon;
        symbol_->setColor(ink);
        title_->setColor(ink);
        if (chevron_) chevron_->setColor(ink);
        update();
    }
    bool on_ = false;
    bool pill_ = false;
    ui::SymbolView* symbol_;
    ui::TextView* title_;
    ui::SymbolView* chevron_ = nullptr;
};

// The send control: the stop circle, the titled capsule or the round arrow.
class SendButton final : public RowButton {
public:
    explicit SendButton(QWidget* parent) : RowButton({}, parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Everything the control shows depends on these three values together, so they are set in one
    // call, which also renews the name and the size.
    void set(bool running, const std::optional<QString>& title, bool canSend) {
        running_ = running;
        title_ = title;
        canSend_ = canSend;
        // While a turn runs the button must stay pressable to stop it, even when there is nothing
        // to send.
        setEnabled(running_ || canSend_);
        setAccessibleName(running_ ? QStringLiteral("Stop writing") : title_ ? *title_ : QStringLiteral("Send"));
        setFixedSize(idealSize());
        update();
    }
    bool running() const { return running_; }

protected:
    void paintLook(QPainter& painter) override {
        const QRectF box(rect());
        if (running_) {
            painter.setPen(QPen(ui::color(ThreadColor::hairlineStrong, this), 1));
            painter.setBrush(ui::color(ThreadColor::hoverFill, this));
            // A pen 1 wide is centred on its path, so the circle is drawn half a point inside to
            // keep its whole edge within the widget.
            painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
            ui::drawSymbol(painter, "stop.fill", box, 10, ui::color(ThreadColor::text, this));
            return;
        }
        QColor fill = ui::color(ThreadColor::accent, this);
        fill.setAlphaF(canSend_ ? 1.0f : 0.45f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // A title that is present but empty still gives the capsule, with the symbol alone.
        if (title_) {
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
            const double symbolSide = ui::symbolBoxSize(12);
            ui::drawSymbol(painter, "flask", QRectF(12, (box.height() - symbolSide) / 2, symbolSide, symbolSide), 12,
                           Qt::white);
            painter.setPen(Qt::white);
            painter.setFont(ui::font(13, QFont::DemiBold));
            painter.drawText(QRectF(12 + symbolSide + 6, 0, box.width(), box.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, *title_);
            return;
        }
        painter.drawEllipse(box);
        ui::drawSymbol(painter, "arrow.up", box, 13, canSend_ ? QColor(Qt::white) : QColor(255, 255, 255, 128));
    }

private:
    QSize idealSize() const {
        // Running wins over a title, so the capsule shrinks to the 32 by 32 circle for the length
        // of the turn.
        if (running_ || !title_) return {32, 32};
        const double text =
            title_->isEmpty() ? 0 : QFontMetricsF(ui::font(13, QFont::DemiBold)).horizontalAdvance(*title_);
        // Has to agree with the offsets in paintLook: 12, symbol, gap of 6, text, 12. With a
        // symbol box of 16 and a text 80.3 wide that is 126.3, rounded up to 127 so that the text
        // is not cut.
        const double width = 12 + ui::symbolBoxSize(12) + (title_->isEmpty() ? 0 : 6 + text) + 12;
        return {static_cast<int>(std::ceil(width)), 32};
    }
    bool running_ = false;
    std::optional<QString> title_;
    bool canSend_ = false;
};

}  // namespace

ThreadComposerBar::ThreadComposerBar(Options options, State state, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("composerBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    addFiles_ = new BarButton(QStringLiteral("plus"), QStringLiteral("Add files"), false, this);
    addFiles_->setObjectName(QStringLiteral("addFiles"));
    addFiles_->setAction([this] {
        if (options_.addFiles) options_.addFiles();
    });
    row->addWidget(addFiles_);
    context_ = new BarButton(QStringLiteral("square.3.layers.3d"), QStringLiteral("Context"), true, this);
    context_->setObjectName(QStringLiteral("context"));
    context_->setAction([this] {
        if (options_.showContext) options_.showContext();
    });
    // Needs context_ as its anchor, so the button is built first. The callback keeps the button's
    // light right when the popover closes without a setState.
    popover_ = std::make_unique<BoundPopover>(context_, options_.contextPopover, [this](bool shown) {
        state_.contextShown = shown;
        static_cast<BarButton*>(context_)->setLook(shown, false);
        if (options_.contextShownChanged) options_.contextShownChanged(shown);
    });
    row->addWidget(context_);
    // The stretch takes up spare width and can shrink to nothing; the fixed 2 after it keeps the
    // two groups apart even then.
    row->addStretch(1);
    row->addSpacing(2);
    search_ = new BarButton(QStringLiteral("globe"), QStringLiteral("Search"), false, this);
    search_->setObjectName(QStringLiteral("search"));
    search_->setAction([this] {
        // Asks for the opposite of the present value but does not store it. The button changes its
        // look only when the owner passes the new value to setState.
        if (options_.searchChanged) options_.searchChanged(!state_.search);
    });
    row->addWidget(search_);
    research_ = new BarButton(QStringLiteral("flask"), QStringLiteral("Deep research"), false, this);
    research_->setObjectName(QStringLiteral("research"));
    research_->setAction([this] {
        if (options_.researchChanged) options_.researchChanged(!state_.research);
    });
    row->addWidget(research_);
    if (options_.modelControl) {
        // Makes the bar the control's parent, so it is deleted along with the bar.
        options_.modelControl->setParent(this);
        row->addWidget(options_.modelControl);
    }
    row->addSpacing(4);
    send_ = new SendButton(this);
    send_->setObjectName(QStringLiteral("send"));
    send_->setAction([this] {
        // Read at the time of the press, so one action serves both forms of the button.
        if (state_.running) {
            if (options_.stop) options_.stop();
        } else if (options_.send) {
            options_.send();
        }
    });
    row->addWidget(send_);
    attach_ = new QShortcut(this);
    // Works wherever the focus is in the bar's window, not just in the bar.
    attach_->setContext(Qt::WindowShortcut);
    QObject::connect(attach_, &QShortcut::activated, this, [this] {
        if (state_.enabled && options_.addFiles) options_.addFiles();
    });
    setAttachKeys(options_.attachKeys);
    state_.enabled = !state.enabled;  // so that the first setState applies everything
    // Uses the controls, the shortcut and the popover, so it has to stay after all of them are
    // built.
    setState(std::move(state));
}

ThreadComposerBar::~ThreadComposerBar() = default;

void ThreadComposerBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The full width can be measured only while titles are shown, so it is remembered through the
    // compact form. With 600 remembered, a bar of 500 goes compact and gets its titles back at
    // 600; measuring the compact row instead would bring them back too early and make the bar
    // flicker between forms.
    if (!compact_) fullWidth_ = layout()->sizeHint().width();
    setCompact(width() < fullWidth_);
}

void ThreadComposerBar::setCompact(bool compact) {
    // Resizes come often, and most do not cross the limit; those leave the buttons untouched.
    if (compact == compact_) return;
    compact_ = compact;
    for (RowButton* button : {addFiles_, context_, search_, research_})
        static_cast<BarButton*>(button)->setCompact(compact);
}

QWidget* ThreadComposerBar::contextPopover() const { return popover_->popover(); }

void ThreadComposerBar::setAttachKeys(const QKeySequence& keys) { attach_->setKey(keys); }

void ThreadComposerBar::setState(State state) {
    state_ = std::move(state);
    // The send button is left out on purpose of this loop: it follows running and canSend below,
    // so a turn can be stopped while the other controls are disabled.
    for (QWidget* control : {static_cast<QWidget*>(addFiles_), static_cast<QWidget*>(context_),
                             static_cast<QWidget*>(search_), static_cast<QWidget*>(research_)})
        control->setEnabled(state_.enabled);
    if (options_.modelControl) options_.modelControl->setEnabled(state_.enabled);
    attach_->setEnabled(state_.enabled);
    static_cast<BarButton*>(context_)->setLook(state_.contextShown, false);
    // The same flag goes in twice: a switch that is on is both lit and a pill, whereas Context
    // above is only lit.
    static_cast<BarButton*>(search_)->setLook(state_.search, state_.search);
    static_cast<BarButton*>(research_)->setLook(state_.research, state_.research);
    static_cast<SendButton*>(send_)->set(state_.running, state_.sendTitle, state_.canSend);
    // Comes after state_ is replaced, so a write to contextShown by the popover's callback lands
    // in the new state and not in the one being discarded.
    popover_->set(state_.contextShown);
}

}  // namespace orvan
