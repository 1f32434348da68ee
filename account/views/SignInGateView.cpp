/*
 * Builds the gate's widgets from the model's content and keeps them up to date. render() runs at
 * construction, on each model change and when a resize alters the hero's width. It compares the
 * new content with Shown, the record of what is on screen, and then leaves things alone, updates
 * the widgets in place or builds a new panel. Clicks go to the model's perform(), which can lead
 * back into render() while the click is still being handled. The buttons in Shown and those in its
 * content share their indexes, which the in-place update and the Return key rely on.
 */
#include "account/views/SignInGateView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "account/views/SignInGateModel.h"
#include "art/views/WovenViews.h"
#include "ui/design/FooterBar.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/SelectableText.h"
#include "ui/design/Spinner.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/Woven.h"
#include "ui/design/WrappedText.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {
namespace {

using Content = SignInGateContent;

// These become object names, and lookups by name depend on them. The switch has no default, so a
// compiler can warn when an action is added without a name; the last return covers values outside
// the enum.
const char* actionName(Content::Action action) {
    switch (action) {
        case Content::Action::signIn: return "signIn";
        case Content::Action::cancel: return "cancel";
        case Content::Action::openAccount: return "openAccount";
        case Content::Action::openApps: return "openApps";
        case Content::Action::create: return "create";
        case Content::Action::copyAddress: return "copyAddress";
    }
    return "signIn";
}

// The buttons of a panel, left to right, named after their actions.
QHBoxLayout* buttonRow(const std::vector<Content::Button>& buttons, SignInGateModel& model, QWidget* owner,
                       std::vector<ui::OrvanButton*>& made) {
    // The row has no parent yet; the caller's addLayout() takes it over. The buttons belong to
    // owner from the start.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (const Content::Button& b : buttons) {
        auto* button = new ui::OrvanButton(ui::q(b.label), {.kind = b.kind, .height = 28}, owner);
        button->setObjectName(actionName(b.action));
        button->setEnabled(b.enabled);
        button->setAutoDefault(true);  // Return presses the focused button
        // The action is captured by value because b refers into a content that does not live as
        // long as the button. The model is captured by reference and has to outlive the buttons.
        QObject::connect(button, &QPushButton::clicked, owner, [&model, action = b.action] { model.perform(action); });
        row->addWidget(button, 0, Qt::AlignVCenter);
        // Added in the order of the content's buttons, so an index means the same button in both
        // lists.
        made.push_back(button);
    }
    return row;
}

// Whether two button rows have the same buttons in the same places (labels and states aside).
bool sameButtons(const std::vector<Content::Button>& a, const std::vector<Content::Button>& b) {
    // The sizes come first so that one index is valid in both lists. Kind counts as well as action
    // because buttonRow() sets it only when it makes the button, so another kind needs a new
    // button.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].action != b[i].action || a[i].kind != b[i].kind) return false;
    return true;
}

constexpr int kCardWidth = 380;
constexpr int kCardInset = 16;
constexpr int kCardSpacing = 10;
constexpr int kIconColumn = 18;
// 380 less 16 on each side gives 348, the width the body wraps to. The title has 320, as the icon
// column takes 18 and the gap 10.
constexpr int kCardText = kCardWidth - 2 * kCardInset;
constexpr int kHeroInset = 24;

}  // namespace

// What the panel shows now, and the widgets that show it.
struct SignInGateView::Shown {
    // Has to match the widgets at all times, since render() decides from it what needs to change.
    Content content;
    // The widgets belong to their Qt parents; Shown only points to them and is replaced together
    // with the panel.
    QWidget* panel = nullptr;
    // A part the panel lacks stays null: a spinner sets none of these four, and a hero has no
    // icon.
    QVBoxLayout* column = nullptr;
    ui::WrappedText* title = nullptr;
    ui::WrappedText* body = nullptr;
    ui::SymbolView* icon = nullptr;
    std::vector<ui::OrvanButton*> buttons;
    int heroWidth = 0;  // the width the hero was laid out for; 0 without a hero
};

namespace {

// Builds the card from top to bottom and notes in shown the parts that can change later. The
// height is left to render(), which takes it from shown.column once everything is in.
QWidget* statusCard(const Content& content, SignInGateModel& model, SignInGateView::Shown& shown) {
    auto* card = new ui::OrvanCard;
    card->setFillOpacity(0.84);
    card->setObjectName(QStringLiteral("card"));
    card->setFixedWidth(kCardWidth);
    auto* inside = new QWidget(card);
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    column->setSpacing(kCardSpacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(kCardSpacing);
    auto* icon = new ui::SymbolView(ui::q(content.icon), 14, content.tint, kIconColumn);
    icon->setObjectName(QStringLiteral("icon"));
    // The stretch below the icon keeps it beside the title's first line when the title wraps to
    // several.
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 1, 0, 0);
    iconColumn->addWidget(icon);
    iconColumn->addStretch(1);
    header->addLayout(iconColumn);
    auto* title = new ui::WrappedText(ui::q(content.title), ui::font(13.5, QFont::DemiBold), OrvanColor::textPrimary, 0,
                                      kCardText - kIconColumn - kCardSpacing, false);
    title->setObjectName(QStringLiteral("title"));
    header->addWidget(title, 1, Qt::AlignTop);
    column->addLayout(header);

    auto* body =
        new ui::WrappedText(ui::q(content.body), ui::font(12.5), OrvanColor::textSecondary, 3, kCardText, false);
    body->setObjectName(QStringLiteral("body"));
    column->addWidget(body);
    // Neither the address nor the strip below is noted in shown, so render() makes a new card when
    // one of them changes.
    if (content.address) {
        auto* address = new ui::SelectableText(ui::q(*content.address), ui::monoFont(12), OrvanColor::textPrimary, 2);
        address->setObjectName(QStringLiteral("address"));
        address->setFixedWidth(kCardText);
        // The height is asked for the same width that was just fixed, so the wrapped lines fit
        // exactly.
        address->setFixedHeight(address->heightForWidth(kCardText));
        column->addWidget(address);
    }
    if (content.caravan) {
        column->addSpacing(2);
        auto* strip = new WovenScene(WovenSceneKind::caravan, 2, {});
        strip->setObjectName(QStringLiteral("caravan"));
        column->addWidget(strip);
        column->addSpacing(2);
    }
    column->addSpacing(2);
    auto* buttons = buttonRow(content.buttons, model, inside, shown.buttons);
    buttons->addStretch(1);
    column->addLayout(buttons);
    card->addRow(inside);
    shown.column = column;
    shown.title = title;
    shown.body = body;
    shown.icon = icon;
    return card;
}

// The caller passes the width and notes it in shown.heroWidth, as the texts are wrapped to it: at
// 520 they get 520 - 2 * 24 = 472.
QWidget* hero(const Content& content, SignInGateModel& model, int width, SignInGateView::Shown& shown) {
    auto* hero = new QWidget;
    hero->setObjectName(QStringLiteral("hero"));
    hero->setMaximumWidth(width);
    auto* column = new QVBoxLayout(hero);
    column->setContentsMargins(kHeroInset, 0, kHeroInset, 0);
    column->setSpacing(12);
    column->addWidget(new ui::ThreadMark(72), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* title = new ui::WrappedText(ui::q(content.title), ui::font(24, QFont::Bold), OrvanColor::textPrimary, 0,
                                      width - 2 * kHeroInset, true);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    auto* body = new ui::WrappedText(ui::q(content.body), ui::font(14), OrvanColor::textSecondary, 4,
                                     width - 2 * kHeroInset, true);
    body->setObjectName(QStringLiteral("body"));
    column->addWidget(body);
    column->addSpacing(8);
    auto* buttons = buttonRow(content.buttons, model, hero, shown.buttons);
    // A stretch on each side centres the buttons, where the card's single one keeps them to the
    // left.
    buttons->insertStretch(0, 1);
    buttons->addStretch(1);
    column->addLayout(buttons);
    shown.column = column;
    shown.title = title;
    shown.body = body;
    return hero;
}

}  // namespace

// Equal stretches above and below panel_ centre it in the space over the landscape. panel_ is a
// holder whose content is swapped, while the landscape and the footer stay as long as the view
// does.
SignInGateView::SignInGateView(SignInGateModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    panel_ = new QWidget;
    panel_->setObjectName(QStringLiteral("panel"));
    auto* panelLayout = new QHBoxLayout(panel_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(panel_);
    column->addStretch(1);
    auto* landscape = new WovenScene(WovenSceneKind::landscape, 2, {});
    landscape->setObjectName(QStringLiteral("landscape"));
    column->addWidget(landscape);
    auto* footer = new ui::FooterBar(QString(), SignInGateTexts::brand);
    footer_ = footer->text();
    column->addWidget(footer);

    // The view holds the focus when no button has it, so that Return reaches it.
    setFocusPolicy(Qt::StrongFocus);
    // render() uses footer_ and panel_, so both have to exist by now. The direct call then shows
    // the present state without waiting for a change.
    subscription_ = model_.changes().observe([this] { render(); });
    render();
}

// Defined here because unique_ptr needs the full type of Shown to delete it, and the header only
// declares it.
SignInGateView::~SignInGateView() = default;

void SignInGateView::render() {
    const Content content = model_.content();
    // The footer is not part of the panel, so it is set whichever way the rest goes.
    footer_->setText(ui::q(content.footer));
    // A hero can be out of date with equal content, when only the view's width has changed.
    if (shown_ && shown_->content == content &&
        (content.kind != Content::Kind::hero || shown_->heroWidth == heroWidth()))
        return;
    // The same kind of panel with the same buttons: its texts, icon and button states change in place, so the
    // focus and the pointer's hover stay where they are.
    const bool inPlace = shown_ && shown_->content.kind == content.kind && shown_->content.caravan == content.caravan &&
                         shown_->content.address == content.address &&
                         sameButtons(shown_->content.buttons, content.buttons) &&
                         (content.kind != Content::Kind::card || shown_->content.tint == content.tint);
    // Whatever has no update below must have matched above: the strip, the address, the card's
    // tint and the button kinds. A new field that the widgets show needs either an update here or
    // a check there.
    if (inPlace) {
        Shown& s = *shown_;
        if (content.kind == Content::Kind::hero && s.heroWidth != heroWidth()) {
            s.heroWidth = heroWidth();
            s.panel->setMaximumWidth(s.heroWidth);
            s.title->setWidth(s.heroWidth - 2 * kHeroInset);
            s.body->setWidth(s.heroWidth - 2 * kHeroInset);
        }
        if (s.title != nullptr) s.title->setText(ui::q(content.title));
        if (s.body != nullptr) s.body->setText(ui::q(content.body));
        if (s.icon != nullptr) s.icon->setSymbol(ui::q(content.icon));
        // sameButtons() has established that both lists have the same length and order.
        for (std::size_t i = 0; i < s.buttons.size(); ++i) {
            s.buttons[i]->setText(ui::q(content.buttons[i].label));
            s.buttons[i]->setEnabled(content.buttons[i].enabled);
        }
        // New texts may wrap to more or fewer lines, so the fixed height is worked out again once
        // all of them are set.
        if (content.kind == Content::Kind::card) s.panel->setFixedHeight(s.column->totalSizeHint().height());
        // If the old content stayed, going busy and then idle would compare as unchanged at the
        // second step and leave the button disabled.
        s.content = content;
        return;
    }
    // The new panel is built whole while shown_ still describes the old one, whose pointer the
    // replacement needs.
    auto next = std::make_unique<Shown>();
    next->content = content;
    switch (content.kind) {
        case Content::Kind::card:
            next->panel = statusCard(content, model_, *next);
            // The texts are wrapped for the fixed width, so they fix the height too.
            next->panel->setFixedHeight(next->column->totalSizeHint().height());
            break;
        case Content::Kind::hero:
            // Never 0 for a hero, as the clamp gives at least 240; resizeEvent() tells a hero from
            // the other panels by this.
            next->heroWidth = heroWidth();
            next->panel = hero(content, model_, next->heroWidth, *next);
            break;
        case Content::Kind::spinner:
            next->panel = new ui::Spinner(SignInGateTexts::loading);
            next->panel->setObjectName(QStringLiteral("spinner"));
            break;
    }
    // The old panel may hold the button whose click led here.
    ui::replace(panel_->layout(), shown_ ? shown_->panel : nullptr, next->panel);
    // A layout can align only a widget it already holds, so this follows the replacement.
    panel_->layout()->setAlignment(next->panel, Qt::AlignCenter);
    shown_ = std::move(next);
}

// A view 900 wide gives 520, one of 480 gives 480, and one of 100 gives 240, where the hero is
// wider than the view.
int SignInGateView::heroWidth() const { return std::clamp(width(), kMinimumHeroWidth, kHeroWidth); }

// Only a change of the clamped width leads to a render: from 900 to 700 the hero stays at 520 and
// nothing is done.
void SignInGateView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A hero wraps its texts to its width: narrower than its widest, it is laid out anew.
    if (shown_ && shown_->heroWidth != 0 && shown_->heroWidth != heroWidth()) render();
}

void SignInGateView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
        shown_) {
        for (std::size_t i = 0; i < shown_->buttons.size(); ++i) {
            if (shown_->content.buttons[i].kind == OrvanButtonKind::primary && shown_->buttons[i]->isEnabled()) {
                // The click can run render() before it returns and so replace shown_ and its
                // buttons; the loop must not go on after it.
                shown_->buttons[i]->click();
                event->accept();
                return;
            }
        }
    }
    // With no enabled primary button, as on the spinner or the signing-in card, the base class
    // ignores the key and a parent may take it.
    QWidget::keyPressEvent(event);
}

// A plain QWidget subclass draws no background of its own, so the whole area is filled here.
void SignInGateView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::background, this));
}

}  // namespace orvan
