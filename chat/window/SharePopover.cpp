/*
 * Builds the share popover's rows once, from what the context and services offer, and lets them
 * act on one current text. That text comes from sharedText, which follows the scope set by the two
 * segments, so a switch needs no new rows. A row's action hands the text or link to a callback or
 * to ShareServices. Closing may destroy the widget, so code that goes on after it works from local
 * copies. contextOf and servicesOf fill the inputs from a chat model, and present ties the content
 * to a popover that it can close.
 */
#include "chat/window/SharePopover.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "chat/window/ChatModel.h"
#include "chat/window/ChatText.h"
#include "chat/window/MarkdownPlainText.h"
#include "chat/window/PopoverRows.h"
#include "ui/design/Ground.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Popover.h"
#include "ui/design/Strings.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {

namespace {

using ui::q;

QWidget* keys(const std::string& keyText) { return new ui::Kbd(q(OrvanKeyMap::displayText(keyText)), false); }

// One segment of the scope switch: its title, with a raised ground while it is the selection.
class Segment : public ui::OrvanPlainButton {
public:
    // The title is painted by hand in paintLook, so it is given to assistive technology separately
    // here.
    Segment(const QString& title, QWidget* parent) : ui::OrvanPlainButton(8, parent), title_(title) {
        setFixedHeight(26);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(title);
    }
    // Only changes how this segment looks and is announced. Keeping exactly one segment selected
    // is the work of SharePopover::setScope.
    void setSelected(bool selected) {
        selected_ = selected;
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        update();
    }
    bool selected() const { return selected_; }

protected:
    void paintLook(QPainter& painter) override {
        // The shadow goes down first, so the raised fill covers all but its lower edge. An
        // unselected segment paints only its title and lets the switch's ground show.
        if (selected_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 77));  // the shadow: black at 30 %, 1 down
            painter.drawRoundedRect(QRectF(rect()).translated(0, 1).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            painter.setBrush(quietFill(0.11, this));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        painter.setFont(ui::font(12, QFont::Medium));
        painter.setPen(ui::color(selected_ ? OrvanColor::textPrimary : OrvanColor::textSecondary, this));
        painter.drawText(rect(), Qt::AlignCenter, title_);
    }

private:
    QString title_;
    bool selected_ = false;
};

// A destination's leading tile: its symbol at 11 points on a 22-point rounded square.
class DestinationTile : public QWidget {
public:
    DestinationTile(std::string symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)) {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::paintBox(painter, rect(), {.fill = quietFill(0.11, this), .radius = 6});
        // The symbol's box may differ from its point size, so it is centred by halving what the
        // tile has left on each axis.
        const double box = ui::symbolBoxSize(11);
        ui::drawSymbol(painter, symbol_, QRectF((width() - box) / 2, (height() - box) / 2, box, box), 11,
                       ui::color(OrvanColor::textPrimary, this));
    }

private:
    std::string symbol_;
};

// The name is also the row's title.
struct Destination {
    const char* name;
    ShareDestination destination;
    const char* symbol;
};

// Rows appear in this order, leaving out destinations the desktop does not offer.
constexpr Destination kDestinations[] = {
    {"Notes", ShareDestination::notes, "note.text"},
    {"Mail", ShareDestination::mail, "envelope"},
    {"Messages", ShareDestination::messages, "message"},
    {"Reminders", ShareDestination::reminders, "checklist"},
};

}  // namespace

// The scope is initialised from the member answer_, not from the parameter, which has been moved
// from by then. That works because answer_ is declared before scope_ in the class.
SharePopover::SharePopover(std::optional<std::string> answer, ShareContext context, Services services,
                           std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      answer_(std::move(answer)),
      context_(std::move(context)),
      services_(std::move(services)),
      close_(std::move(close)),
      scope_(answer_ ? Scope::answer : Scope::chat) {
    setObjectName(QStringLiteral("sharePopover"));
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);

    // Without an answer there is nothing to switch between: segments_ stays null, and setScope
    // relies on that.
    if (answer_) {
        // The switch's ground: the quiet fill at 6 % outlined at 8 %, radius 8, drawn half a point inside.
        segments_ = new ui::Ground({.fill = ui::Tint::quiet(0.06),
                                    .corners = ui::Corners::all(8),
                                    .outline = ui::Tint::quiet(0.08),
                                    .edgeOutline = true},
                                   this);
        segments_->setObjectName(QStringLiteral("scope"));
        auto* row = new QHBoxLayout(segments_);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(0);
        // The object names are more than labels, since setScope finds the selected segment by
        // them.
        for (const auto& [scope, title, name] : {std::tuple{Scope::answer, "This answer", "segment:answer"},
                                                 std::tuple{Scope::chat, "Whole chat", "segment:chat"}}) {
            auto* segment = new Segment(QString::fromUtf8(title), segments_);
            segment->setObjectName(QString::fromUtf8(name));
            // The scope is copied into the lambda under its own name, as the loop's binding is
            // gone by the time of a click.
            QObject::connect(segment, &QPushButton::clicked, segment, [this, scope = scope] { setScope(scope); });
            row->addWidget(segment);
        }
        column->addWidget(segments_);
    }

    column->addWidget(popoverEyebrow("Copy", 24, this));
    // The working shortcut and the keys shown beside the row are given separately, so a change to
    // one has to be made to the other as well.
    column->addWidget(new PopoverRow({.height = 36,
                                      .title = "Copy as Markdown",
                                      .shortcut = QKeySequence(QStringLiteral("Ctrl+C")),
                                      .action = [this] { copy(false); }},
                                     rowGlyph("doc.on.doc"), keys("cmd+c"), this));
    column->addWidget(new PopoverRow({.height = 36,
                                      .title = "Copy as plain text",
                                      .shortcut = QKeySequence(QStringLiteral("Ctrl+Alt+C")),
                                      .action = [this] { copy(true); }},
                                     rowGlyph("textformat"), keys("alt+cmd+c"), this));
    // A chat that is not stored yet has no link, and so no row. The action copies the link
    // whatever the scope is, and does not count an answer as used.
    if (context_.link) {
        column->addWidget(new PopoverRow({.height = 36,
                                          .title = "Copy link to this chat",
                                          .subtitle = *context_.link,
                                          .mono = true,
                                          .action =
                                              [this] {
                                                  if (services_.copy) services_.copy(*context_.link);
                                                  if (close_) close_();
                                              }},
                                         rowGlyph("link"), nullptr, this));
    }
    // Needs both the app's name for the title and the function that does the insert.
    if (context_.insertName && context_.insert) {
        column->addWidget(new PopoverRow({.height = 36,
                                          .title = "Insert into " + *context_.insertName,
                                          .subtitle = "At the cursor, replacing the selection",
                                          .shortcut = QKeySequence(QStringLiteral("Ctrl+Return")),
                                          .action =
                                              [this] {
                                                  // Closing first: the popover may be gone once the insert runs.
                                                  auto insert = context_.insert;
                                                  // The text is made while the popover still exists,
                                                  // and in the scope chosen at the click.
                                                  auto text = sharedText();
                                                  if (close_) close_();
                                                  insert(std::move(text));
                                              }},
                                         rowGlyph("character.cursor.ibeam"), keys("cmd+enter"), this));
    }
    // Collected before any row is added, so the "Send to" heading appears only when something will
    // stand under it.
    std::vector<const Destination*> offered;
    for (const auto& destination : kDestinations) {
        if (services_.share && services_.share->available(destination.destination)) offered.push_back(&destination);
    }
    const bool sheet = services_.share && services_.share->sheetAvailable();
    if (!offered.empty() || sheet) column->addWidget(popoverEyebrow("Send to", 24, this));
    for (const Destination* destination : offered) {
        column->addWidget(new PopoverRow(
            {.height = 36, .title = destination->name, .action = [this, d = destination->destination] { send(d); }},
            new DestinationTile(destination->symbol, nullptr), nullptr, this));
    }
    if (sheet) {
        column->addWidget(new PopoverRow({.height = 36,
                                          .title = "More\u2026",
                                          .subtitle = "Any app in the share sheet",
                                          .action = [this] { more(); }},
                                         rowGlyph("square.and.arrow.up"),
                                         services_.shareKeys.empty() ? nullptr : keys(services_.shareKeys), this));
    }
    // Marks the starting segment as selected; the initialiser above only stored the scope.
    setScope(scope_);
}

ShareContext SharePopover::contextOf(const ChatModel& chat, const std::optional<std::string>& frontApp,
                                     std::function<void(std::string)> insert) {
    ShareContext context;
    // Copies the thread now and makes the Markdown on each call. Messages that arrive while the
    // popover is open are therefore not in the shared text, and the chat model need not outlive
    // this function.
    context.chat = [thread = chat.thread()] { return chatMarkdown(thread); };
    if (chat.thread().sessionID) context.link = "orvan://chat/" + *chat.thread().sessionID;
    // Name and insert are set together or not at all, so an unnamed app gets no row.
    if (frontApp && !frontApp->empty() && insert) {
        context.insertName = *frontApp;
        context.insert = std::move(insert);
    }
    return context;
}

// The callbacks keep a reference to the chat and the share pointer is not owned, so both must
// outlive the popover and every copy of these services.
SharePopover::Services SharePopover::servicesOf(ChatModel& chat, ShareServices* share, std::string shareKeys) {
    Services services;
    services.copy = [&chat](std::string text) { chat.copyText(text); };
    services.answerUsed = [&chat](std::string feature) { chat.noteAnswerUsed(feature); };
    services.share = share;
    services.shareKeys = std::move(shareKeys);
    return services;
}

ui::Popover* SharePopover::present(QWidget* anchor, std::optional<std::string> answer, ShareContext context,
                                   Services services) {
    // The content needs a way to close a popover that can only be made after it. Both sides share
    // this holder, which is filled once the popover exists. The QPointer turns null when the
    // popover is deleted, so a late close does nothing.
    auto holder = std::make_shared<QPointer<ui::Popover>>();
    auto* content = new SharePopover(std::move(answer), std::move(context), std::move(services), [holder] {
        if (*holder) (*holder)->close();
    });
    auto* popover = new ui::Popover(anchor, content, [] {});
    *holder = popover;
    popover->present();
    return popover;
}

// Without an answer every request ends as the whole chat, so the answer scope always has a text
// behind it.
void SharePopover::setScope(Scope scope) {
    scope_ = answer_ ? scope : Scope::chat;
    if (!segments_) return;
    // Segment declares no Q_OBJECT, so findChildren cannot look for it by type; the widgets are
    // listed and each is cast instead.
    for (auto* child : segments_->findChildren<QWidget*>()) {
        auto* segment = dynamic_cast<Segment*>(child);
        if (!segment) continue;
        segment->setSelected(segment->objectName() == (scope_ == Scope::answer ? QLatin1String("segment:answer")
                                                                               : QLatin1String("segment:chat")));
    }
}

// In the chat scope the Markdown is made anew on each call, and a context without a chat function
// gives an empty string.
std::string SharePopover::sharedText() const {
    if (scope_ == Scope::answer && answer_) return *answer_;
    return context_.chat ? context_.chat() : std::string();
}

// Null when no row has that title, for example when the chat has no link. The title must match
// exactly.
PopoverRow* SharePopover::row(const std::string& title) const {
    return dynamic_cast<PopoverRow*>(findChild<QWidget*>(q("row:" + title)));
}

// Closing comes last, because the calls before it still read members.
void SharePopover::copy(bool plain) {
    const std::string text = plain ? markdownPlainText(sharedText()) : sharedText();
    if (services_.copy) services_.copy(text);
    if (services_.answerUsed) services_.answerUsed(shareTip);
    if (close_) close_();
}

// The text and a copy of the services are taken before closing, since the destination is called
// afterwards, when this object may be gone. From the close on, no member may be touched.
void SharePopover::send(ShareDestination destination) {
    auto text = sharedText();
    auto services = services_;
    if (close_) close_();
    if (services.share) services.share->perform(destination, std::move(text));
    if (services.answerUsed) services.answerUsed(shareTip);
}

void SharePopover::more() {
    if (services_.share) services_.share->presentSheet(sharedText());
    if (services_.answerUsed) services_.answerUsed(shareTip);
}

}  // namespace orvan
