/*
 * Builds the popover that lists what can be attached now, with a row for Mail, the file and screen
 * capture actions and a footnote. Changes to the list come as row differences, which applyOffers()
 * turns into widgets; render() then sets what is visible and usable from the chat, the offers and
 * the state of Mail. The Mail state is filled in by coroutines, which call render() once they have
 * an answer. Actions that close the popover first take what they still need from it, since it may
 * not outlast the close.
 */
#include "chat/window/ContextPopover.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "chat/window/ChatModel.h"
#include "chat/window/PaletteLabel.h"
#include "chat/window/PopoverRows.h"
#include "os/defaults/UserDefaults.h"
#include "ui/design/Ground.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/RowStack.h"
#include "ui/design/Strings.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace {

using ui::q;

// The footnote's words, their link in the palette's link colour for the window's appearance.
class FootnoteText : public PaletteLabel {
public:
    // The base label starts with no text; follow() fills it in here, so the label has its words
    // for layout before the first paint.
    explicit FootnoteText(QWidget* parent)
        : PaletteLabel(QString(), OrvanColor::textSecondary, 12, QFont::Normal, parent) {
        setTextFormat(Qt::RichText);
        follow();
    }

protected:
    // Checks the colour on each paint, so the link follows a change of appearance without a
    // separate notice.
    void paintEvent(QPaintEvent* event) override {
        follow();
        PaletteLabel::paintEvent(event);
    }

private:
    void follow() {
        const QString link = ui::color(OrvanColor::link, this).name();
        // setText() asks for a new paint, so setting it every time from paintEvent() would repaint
        // without end. shownLink_ starts empty and a colour's name does not, so the first call
        // always sets the text.
        if (link != shownLink_) {
            shownLink_ = link;
            setText(QStringLiteral("Orvan reads a source only when you attach it. Choose which apps it may look at "
                                   "in <a style=\"text-decoration:none; color:%1\" href=\"%2\">Settings \u2192 "
                                   "Integrations</a>.")
                        .arg(link, QLatin1String(ContextPopover::integrationsLink)));
        }
    }

    QString shownLink_;
};

}  // namespace

std::string ContextPopover::symbol(ContextOffer::Kind kind) {
    switch (kind) {
        case ContextOffer::Kind::selection: return "character.cursor.ibeam";
        case ContextOffer::Kind::finder: return "folder";
        case ContextOffer::Kind::page: return "globe";
        case ContextOffer::Kind::clipboard: return "clipboard";
        case ContextOffer::Kind::mail: return "envelope";
    }
    // Reached just for a value outside the cases above; with no default label, the compiler can
    // warn when a new kind has no case.
    return "doc";
}

// The row is for a running Mail that does not offer a message yet. Allowed with the integration on
// hides it; allowed with the integration off still shows it, as does any other status.
bool ContextPopover::showsMailRow(bool mailRunning, const std::vector<ContextOffer>& offers, AutomationStatus mail,
                                  bool mailIntegration) {
    if (!mailRunning) return false;
    for (const auto& offer : offers) {
        if (offer.kind == ContextOffer::Kind::mail) return false;
    }
    return !(mail == AutomationStatus::allowed && mailIntegration);
}

// offers_ and tasks_ are built from the member services_, not from the parameter, which has been
// moved from by then. The chat is held by reference and must outlive the popover.
ContextPopover::ContextPopover(ChatModel& chat, Services services, std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      chat_(chat),
      services_(std::move(services)),
      close_(std::move(close)),
      offers_(services_.offers),
      tasks_(services_.main) {
    setObjectName(QStringLiteral("contextPopover"));
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(2);
    column->addWidget(popoverEyebrow("On this computer now", 26, this));

    offerRows_ = new ui::RowStack(this);
    offerRows_->setObjectName(QStringLiteral("offers"));
    offerRows_->column()->setSpacing(2);
    column->addWidget(offerRows_);

    // Made without a parent and handed to the Mail row below as its trailing control.
    auto* allow = new ui::OrvanButton(
        QStringLiteral("Allow\u2026"),
        OrvanButtonStyle{.kind = OrvanButtonKind::secondary, .height = 24, .fontSize = 12}, nullptr);
    allow->setObjectName(QStringLiteral("allowMail"));
    QObject::connect(allow, &QPushButton::clicked, allow, [this] { allowMail(); });
    mailRow_ = new PopoverRow(
        {.height = 44, .title = "Open message in Mail", .subtitle = "Orvan can\u2019t read Mail yet", .dimmed = true},
        new ContextTile("envelope", true, false), allow, this, true);
    mailRow_->setObjectName(QStringLiteral("mailRow"));
    column->addWidget(mailRow_);

    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("emptyOffers"));
    empty_->setFixedHeight(36);
    auto* emptyRow = new QHBoxLayout(empty_);
    emptyRow->setContentsMargins(8, 0, 8, 0);
    auto* emptyText =
        new PaletteLabel(QStringLiteral("Select text, files in the file manager or a page in your browser, and it "
                                        "shows here."),
                         OrvanColor::textTertiary, 12, QFont::Normal, empty_);
    emptyText->setWordWrap(true);
    emptyRow->addWidget(emptyText);
    column->addWidget(empty_);

    auto* ruleFrame = new QWidget(this);
    auto* ruleLayout = new QVBoxLayout(ruleFrame);
    ruleLayout->setContentsMargins(8, 6, 8, 6);
    // The rule is the quiet ink at 11 %, a tint no palette colour has: a ground one point high, not a ui::Rule.
    auto* rule = new ui::Ground({.fill = ui::Tint::quiet(0.11)}, ruleFrame);
    rule->setFixedHeight(1);
    ruleLayout->addWidget(rule);
    column->addWidget(ruleFrame);

    column->addWidget(new PopoverRow({.height = 36,
                                      .title = "Choose files\u2026",
                                      .shortcut = QKeySequence(QStringLiteral("Ctrl+O")),
                                      .action =
                                          [this] {
                                              // The chat is fetched before close_() because
                                              // closing may destroy the popover, and `this` with
                                              // it. The local reference stays good, as the chat
                                              // does not belong to the popover.
                                              ChatModel& chat = chat_;
                                              if (close_) close_();
                                              chat.chooseFiles();
                                          }},
                                     new ContextTile("doc", false, true),
                                     new ui::Kbd(q(OrvanKeyMap::displayText("cmd+o")), false), this));
    // The symbol set has no plain camera; the viewfinder stands for it.
    column->addWidget(new PopoverRow({.height = 36,
                                      .title = "Capture an area of the screen\u2026",
                                      .action =
                                          [this] {
                                              // The same order as for files: after close_()
                                              // nothing may be read through `this`.
                                              ChatModel& chat = chat_;
                                              if (close_) close_();
                                              chat.captureScreenArea();
                                          }},
                                     new ContextTile("camera.viewfinder", false, true), nullptr, this));

    auto* footnoteFrame = new QWidget(this);
    auto* footnoteMargins = new QVBoxLayout(footnoteFrame);
    footnoteMargins->setContentsMargins(4, 6, 4, 2);
    // The footnote's ground: the quiet fill 6 % at two thirds, radius 10.
    auto* footnote =
        new ui::Ground({.fill = ui::Tint::quiet(0.06 * 0.66), .corners = ui::Corners::all(10)}, footnoteFrame);
    footnote->setObjectName(QStringLiteral("footnote"));
    auto* footnoteRow = new QHBoxLayout(footnote);
    footnoteRow->setContentsMargins(10, 10, 10, 10);
    footnoteRow->setSpacing(8);
    auto* bulb = new ui::SymbolView(QStringLiteral("lightbulb"), 12, OrvanColor::textTertiary, 14, footnote);
    footnoteRow->addWidget(bulb, 0, Qt::AlignTop);
    auto* text = new FootnoteText(footnote);
    text->setObjectName(QStringLiteral("footnoteText"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    // Keeps Qt from opening the link itself; the click arrives as linkActivated and goes through
    // followFootnoteLink(), which closes the popover too.
    text->setOpenExternalLinks(false);
    text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QObject::connect(text, &QLabel::linkActivated, text,
                     [this](const QString& link) { followFootnoteLink(link.toStdString()); });
    footnoteRow->addWidget(text, 1);
    footnoteMargins->addWidget(footnote);
    column->addWidget(footnoteFrame);

    // The difference describes the latest change alone, so it is applied on every notice, and
    // before render(), which walks the row widgets.
    watchRows_ = offers_.rows().observe([this] {
        applyOffers(offers_.rows().lastDiff());
        render();
    });
    watchChat_ = chat_.changes().observe([this] { render(); });
    watchOffers_ = services_.offers.changed().observe([this] { render(); });
    applyOffers(ui::RowDiff::allInserted(offers_.rows().size()));  // the first showing: every row new
    render();
    // Comes last because the coroutine calls render(), which needs the rows, the Mail row and the
    // empty text to exist.
    tasks_.spawn(lookAtMail());
}

ContextPopover::~ContextPopover() = default;

// Finds the row by its object name, "row:" and then the title. The result is null when no such row
// exists, and offers with equal titles cannot be told apart this way.
PopoverRow* ContextPopover::row(const std::string& title) const {
    return dynamic_cast<PopoverRow*>(findChild<QWidget*>(q("row:" + title)));
}

void ContextPopover::applyOffers(const ui::RowDiff& diff) {
    const ui::KeyedRows<ContextOffer>& offers = offers_.rows();
    offerRows_->apply(
        offers.keys(), diff,
        [&](std::size_t i) -> QWidget* {
            // Copied, and copied again into the action, so a later click attaches the offer this
            // row shows even if the list has been read again since.
            const ContextOffer offer = offers[i];
            auto* row = new PopoverRow({.height = 44,
                                        .title = offer.title,
                                        .subtitle = offer.detail,
                                        .action = [this, offer] { services_.offers.attach(offer, chat_); }},
                                       new ContextTile(symbol(offer.kind), false, false), nullptr, offerRows_);
            auto* mark = new AddMark(row);
            row->add(mark);
            return row;
        },
        [](QWidget*, std::size_t) {});  // a kept row's key is the whole offer: it never changes
}

// Adds and removes no rows, so it can run after any change and as often as needed.
void ContextPopover::render() {
    const ui::KeyedRows<ContextOffer>& offers = offers_.rows();
    const bool running = chat_.isRunning();
    for (std::size_t i = 0; i < offerRows_->count(); ++i) {
        // The cast is unchecked: it relies on applyOffers() putting nothing but PopoverRow widgets
        // into this stack.
        static_cast<PopoverRow*>(offerRows_->rowAt(i))->setUsable(!running);
    }
    offerRows_->setVisible(offers.size() > 0);
    // A setting that was never stored counts as off.
    const bool integration = services_.defaults.boolValue(mailIntegrationKey).value_or(false);
    mailRow_->setVisible(showsMailRow(mailRunning_, offers.rows(), mail_, integration));
    empty_->setVisible(offers.size() == 0 && !mailRunning_);
}

Task<void> ContextPopover::lookAtMail() {
    mailRunning_ = services_.automation.isRunning(mailApp);
    if (mailRunning_) {
        // Shows the Mail row while the status is still awaited, going by the value mail_ has until
        // then.
        render();
        mail_ = co_await services_.automation.status(mailApp, false);
    }
    render();
}

void ContextPopover::allowMail() { tasks_.spawn(requestMail()); }

// Run from the Allow button. A denial leads to the system's automation settings if a way to open
// them was given; any status other than denied or allowed just redraws.
Task<void> ContextPopover::requestMail() {
    mail_ = co_await services_.automation.status(mailApp, true);
    if (mail_ == AutomationStatus::denied) {
        if (services_.openAutomationSettings) services_.openAutomationSettings();
    } else if (mail_ == AutomationStatus::allowed) {
        // Stored before refresh(), so offers read again can already count on the setting. With
        // both the status and the setting in place, the render() below hides the Mail row.
        services_.defaults.set(mailIntegrationKey, true);
        services_.offers.refresh();
    }
    render();
}

void ContextPopover::followFootnoteLink(const std::string& link) {
    // Copied out before close_(), which may destroy the popover and services_ with it. The link
    // itself belongs to the caller and lasts until this returns.
    auto open = services_.openLink;
    if (close_) close_();
    if (open) open(link);
}

}  // namespace orvan
