/*
 * Builds the three cards from what the model says at that moment, and builds them afresh after the
 * model notifies a change. A switch or an Allow button calls only the model; the model stores or
 * asks, then notifies, and the pane queues one render that reads everything again. Showing the
 * pane makes the model refresh, which comes back the same way. The model and the navigation are
 * held by reference and have to outlive the pane, while the keys, the bus text and the copy
 * function are the pane's own copies.
 */
#include "windows/settings/IntegrationsPane.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Popover.h"
#include "ui/design/Rule.h"
#include "ui/design/SettingsControls.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"
#include "windows/settings/IntegrationSwitches.h"
#include "windows/settings/SettingsNavigation.h"

namespace orvan {
namespace {

using ui::q;
using M = IntegrationsPaneModel;

OrvanButtonStyle bordered() { return OrvanButtonStyle{.kind = OrvanButtonKind::secondary}; }

// Callers put nullptr into trailing where a mark or a button does not apply. The list is passed on
// unfiltered, so settingsRow has to accept null entries.
QWidget* cardRow(const char* name, QWidget* detail, std::vector<QWidget*> trailing, int padding = 6, bool top = false) {
    QWidget* row = ui::settingsRow(
        {.minHeight = 40, .verticalPadding = padding, .alignment = top ? Qt::AlignTop : Qt::AlignVCenter}, nullptr,
        detail, trailing);
    row->setObjectName(name);
    return row;
}

}  // namespace

URLChip::URLChip(std::string text, std::function<void(const std::string&)> copy, QWidget* parent)
    : QWidget(parent), text_(std::move(text)) {
    setObjectName("urlChip");
    setFixedHeight(28);
    setMaximumWidth(520);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(10, 0, 4, 0);
    line->setSpacing(8);
    // The label reads text_ because the parameter was already moved from in the initializer list.
    line->addWidget(new ui::TextView(q(text_), ui::monoFont(12), OrvanColor::textPrimary, 1), 1);
    auto* button = new ui::OrvanIconButton(
        "doc.on.doc", "Copy", 11, std::nullopt,
        [this, copy = std::move(copy)] {
            // An unset copy function makes the click do nothing. The link is read from text_ at
            // the click, so this lambda needs the chip alive, which holds because the button is a
            // widget inside it.
            if (copy) copy(text_);
        },
        this);
    button->setObjectName("copy");
    button->setFixedSize(22, 22);
    line->addWidget(button);
}

void URLChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Appearance and colors are looked up at each paint, so a change between light and dark needs
    // a repaint and no stored state.
    const bool dark = ui::appearanceOf(this) == Appearance::dark;
    ui::paintBox(painter, rect(),
                 {.fill = dark ? QColor::fromRgbF(0, 0, 0, 0.3) : ui::color(OrvanColor::subtleFill, this),
                  .line = ui::color(OrvanColor::hairline, this),
                  .radius = 7,
                  .inset = 0.5});
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. The parts in braces are shown to the reader as they stand; nothing here fills them
// in.
const std::vector<std::pair<std::string, std::string>>& schemeLinks() {
    static const std::vector<std::pair<std::string, std::string>> links{
        {"orvan://chat/new?text=\u2026&attach=selection", "A new chat with this text, and the selection attached"},
        {"orvan://chat/{id}", "A chat"},
        {"orvan://canvas/{id}", "A canvas; orvan://canvas, the library"},
        {"orvan://recording/{id}", "A recording"},
        {"orvan://action/{id}?source=clipboard", "Runs an action on the selection, the clipboard or an image"},
        {"orvan://launcher/{tab}", "The launcher on a tab: chat, clipboard, files"},
        {"orvan://settings/{pane}", "A Settings pane"},
    };
    return links;
}

// The box is returned without a parent, so the caller has to hand it to an owner; render passes it
// to a Popover.
QWidget* schemeReference(const std::vector<std::pair<std::string, std::string>>& links) {
    auto* box = new QWidget;
    box->setObjectName("schemeReference");
    box->setFixedWidth(380);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    for (const auto& [link, description] : links) {
        auto* entry = new QVBoxLayout;
        entry->setSpacing(1);
        auto* pattern = new ui::TextView(q(link), ui::monoFont(12), OrvanColor::textPrimary, 0);
        entry->addWidget(pattern);
        entry->addWidget(new ui::TextView(q(description), ui::font(11.5), OrvanColor::textSecondary, 0));
        // Until this call the entry belongs to no widget; adding it to the column makes Qt parent
        // both of its text views to the box.
        column->addLayout(entry);
    }
    return box;
}

IntegrationsPane::IntegrationsPane(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName("integrationsPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Everything render makes goes into this inner widget. The widget and its layout stay for the
    // pane's whole life; only the layout's contents are replaced.
    body_ = new QWidget(this);
    auto* inner = new QVBoxLayout(body_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(14);
    column->addWidget(body_);
    changes_ = services_.model.changes().observe([this] {
        // Only the first notification since the last render posts a call. If a refresh notifies
        // several times before the event loop gets to the queued call, they end in one render,
        // which reads the newest state.
        if (std::exchange(renderPosted_, true)) return;
        // The call is queued because a notification can come from inside a click on one of the
        // switches that render replaces; rendering at once would retire the widget whose handler
        // is still running. With the pane as context object, Qt drops the call if the pane is
        // destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { render(); }, Qt::QueuedConnection);
    });
    // The first render is direct, so the pane has its rows and its size before it is first shown.
    render();
}

void IntegrationsPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Consent can change outside the app while the pane is hidden, so each show reads it again.
    // The rows on screen stay as they are until the model notifies.
    services_.model.refreshNow();
}

void IntegrationsPane::render() {
    // Cleared before the model is read, so a change notified while the rows are being built posts
    // another render and is not lost.
    renderPosted_ = false;
    // The cast relies on the constructor having given body_ a QVBoxLayout; another layout type
    // there would make it undefined behavior.
    auto* inner = static_cast<QVBoxLayout*>(body_->layout());
    // The old cards have to leave the layout first, or each render would add three more below
    // them.
    ui::retireAll(inner);
    M& model = services_.model;
    // The callback outlives this lambda's call, so it holds its own string copy of the name and
    // refers to the model, not to anything local to render.
    const auto toggle = [&model](std::string_view name, const std::string& title) {
        ui::OrvanSwitch* s =
            ui::kit::toggle(q(title), [&model, name = std::string(name)](bool on) { model.setSwitch(name, on); });
        s->setObjectName(q("switch:" + std::string(name)));
        // The stored state is put in without running the handler. Otherwise each render would
        // store the value and notify, which would queue the next render without end.
        ui::kit::setOnQuietly(s, model.switchOn(name));
        return s;
    };
    // A function and not one shared widget, since a widget can sit in only one row.
    const auto allowed = [] { return ui::okMark("Allowed"); };
    const auto allow = [&model](std::string_view id, const char* label) -> QWidget* {
        // A status not read yet counts as installed and not allowed, so the button shows before
        // the first answer arrives. It goes away once the answer is allowed or notInstalled.
        if (!model.offersAllow(id)) return nullptr;
        auto* button = new ui::OrvanButton(label, bordered());
        button->setObjectName(q("allow:" + std::string(id)));
        // The button is sender and context in one, so the connection ends with it. The ask runs on
        // in the model after the click returns, and its outcome arrives as a notification.
        QObject::connect(button, &QPushButton::clicked, button, [&model, id = std::string(id)] { model.ask(id); });
        return button;
    };
    const auto title = [](const std::string& t, const std::string& subtitle) {
        return ui::rowTitle(t, subtitle, false);
    };
    const auto cardTitle = [](const char* t, const char* note) {
        return ui::settingsCardTitle({.title = t, .note = std::string(note), .stacked = false});
    };

    auto* bringIn = new ui::OrvanCard;
    bringIn->setObjectName("bringIn");
    bringIn->addRow(cardTitle(
        "Bring in", "What Orvan may look at when you attach context. It reads a source only when you attach it."));
    // Accessibility has no Allow button here: the row shows the mark when trusted and otherwise
    // only the switch.
    bringIn->addRow(cardRow(
        "selection", title("Selection in the frontmost app", "Needs Accessibility"),
        {model.trusted() ? allowed() : nullptr, toggle(integrations::selection, "Selection in the frontmost app")}));
    if (model.readsOtherApps()) {  // a desktop where no program reads another's has no such sources
        // Three outcomes in the first slot: allowed gives the mark, notAsked gives the button, and
        // notInstalled gives nothing, since allow then returns nullptr.
        bringIn->addRow(cardRow(
            "finder", title("Finder selection", model.finderSubtitle()),
            {model.status(M::finderID) == AutomationStatus::allowed ? allowed() : allow(M::finderID, "Allow\u2026"),
             toggle(integrations::finder, "Finder selection")}));
        // One switch covers two browsers, but consent is given per app, so each has its own
        // button. With Safari allowed and Chrome not asked, only the Chrome button is left, and
        // the subtitle tells how each stands.
        bringIn->addRow(cardRow("browser", title("Browser page", model.browserSubtitle()),
                                {allow(M::chromeID, "Allow Chrome\u2026"), allow(M::safariID, "Allow Safari\u2026"),
                                 toggle(integrations::browser, "Browser page")}));
        bringIn->addRow(
            cardRow("mail", title("Open message in Mail", model.mailSubtitle()),
                    {model.status(M::mailID) == AutomationStatus::allowed ? allowed() : allow(M::mailID, "Allow\u2026"),
                     toggle(integrations::mail, "Open message in Mail")}));
    }
    // Built by hand because its second line holds a clickable link, which the plain strings of
    // rowTitle can't carry.
    auto* clipboardDetail = new QWidget;
    auto* clipboardColumn = new QVBoxLayout(clipboardDetail);
    clipboardColumn->setContentsMargins(0, 0, 0, 0);
    clipboardColumn->setSpacing(1);
    clipboardColumn->addWidget(new ui::TextView("Clipboard history", ui::font(13), OrvanColor::textPrimary, 1));
    auto* clipboardLine = new QHBoxLayout;
    clipboardLine->setSpacing(4);
    clipboardLine->addWidget(
        new ui::TextView("The last 200 items on this computer \u00b7 cloud clipboard and devices are under",
                         ui::font(11.5), OrvanColor::textSecondary, 1));
    auto* clipboardLink = new ui::OrvanButton(
        "Clipboard",
        OrvanButtonStyle{
            .kind = OrvanButtonKind::quiet, .height = 18, .fontSize = 11.5, .color = ColorRef(OrvanColor::link)});
    clipboardLink->setObjectName("clipboardLink");
    // The capture binds to the navigation object itself, not to the pane's member, so the handler
    // does not depend on the pane.
    QObject::connect(clipboardLink, &QPushButton::clicked, clipboardLink,
                     [&navigation = services_.navigation] { navigation.setPane(SettingsPane::clipboard); });
    clipboardLine->addWidget(clipboardLink);
    clipboardLine->addStretch(1);
    clipboardColumn->addLayout(clipboardLine);
    bringIn->addRow(cardRow("clipboard", clipboardDetail, {toggle(integrations::clipboard, "Clipboard history")}));
    inner->addWidget(bringIn);

    auto* sendOut = new ui::OrvanCard;
    sendOut->setObjectName("sendOut");
    sendOut->addRow(cardTitle("Send out", "Where an answer can go."));
    auto* insertDetail = new QWidget;
    auto* insertColumn = new QVBoxLayout(insertDetail);
    insertColumn->setContentsMargins(0, 0, 0, 0);
    insertColumn->setSpacing(1);
    insertColumn->addWidget(
        new ui::TextView("Insert into the frontmost app", ui::font(13), OrvanColor::textPrimary, 1));
    auto* insertLine = new QHBoxLayout;
    insertLine->setSpacing(4);
    insertLine->addWidget(new ui::Kbd(q(services_.insertKey), false));
    insertLine->addWidget(
        new ui::TextView("puts an answer at your cursor, replacing the selection \u00b7 needs Accessibility",
                         ui::font(11.5), OrvanColor::textSecondary, 1),
        1);
    insertColumn->addLayout(insertLine);
    // The insert row has no switch; its only trailing item is the mark, present while
    // Accessibility is trusted.
    sendOut->addRow(cardRow("insert", insertDetail, {model.trusted() ? allowed() : nullptr}));
    sendOut->addRow(cardRow("share",
                            title("Orvan in the share menu", "Share text, links or files from any app into a new chat"),
                            {toggle(integrations::share, "Orvan in the share menu")}));
    inner->addWidget(sendOut);

    auto* automate = new ui::OrvanCard;
    automate->setObjectName("automate");
    automate->addRow(cardTitle("Automate", "Reach Orvan without opening it."));
    // Other apps reach Orvan through the launcher's key, which picks up their selection (the desktop has no
    // text services menu).
    if (services_.launcherKey) {
        // The key is the text given at construction, so a key chosen later does not appear here
        // until the pane is made anew. Without a key the whole row is left out.
        auto* askDetail = new QWidget;
        auto* askColumn = new QVBoxLayout(askDetail);
        askColumn->setContentsMargins(0, 0, 0, 0);
        askColumn->setSpacing(1);
        askColumn->addWidget(new ui::TextView("Ask Orvan from other apps", ui::font(13), OrvanColor::textPrimary, 1));
        auto* askLine = new QHBoxLayout;
        askLine->setSpacing(4);
        askLine->addWidget(
            new ui::TextView("Select text in any app, then press", ui::font(11.5), OrvanColor::textSecondary, 1));
        askLine->addWidget(new ui::Kbd(q(*services_.launcherKey), false));
        askLine->addWidget(
            new ui::TextView("\u00b7 the launcher opens with it", ui::font(11.5), OrvanColor::textSecondary, 1), 1);
        askColumn->addLayout(askLine);
        automate->addRow(cardRow("askFromOtherApps", askDetail, {}));
    }
    auto* busButton = new ui::OrvanButton("Show bus methods", bordered());
    busButton->setObjectName("busMethods");
    // The handler keeps its own copy of the text and makes a new box for each click, so nothing is
    // shared between two popovers.
    QObject::connect(busButton, &QPushButton::clicked, busButton, [busButton, text = services_.busMethods] {
        auto* box = new QWidget;
        box->setFixedWidth(380);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(14, 14, 14, 14);
        auto* view = new ui::TextView(q(text), ui::monoFont(12), OrvanColor::textPrimary, 0);
        column->addWidget(view);
        (new ui::Popover(busButton, box, {}))->present();
    });
    automate->addRow(cardRow(
        "shortcuts",
        title("Shortcuts actions", "Ask Orvan \u00b7 Run quick action \u00b7 Get clipboard item, over the session bus"),
        {busButton}));
    auto* schemeDetail = new QWidget;
    auto* schemeColumn = new QVBoxLayout(schemeDetail);
    schemeColumn->setContentsMargins(0, 0, 0, 0);
    schemeColumn->setSpacing(8);
    schemeColumn->addWidget(ui::rowTitle(
        "URL scheme", "Open a chat, start one with text, or run an action from any tool that can open a link.", false));
    auto* chips = new QVBoxLayout;
    chips->setSpacing(6);
    // Each chip gets a copy of the copy function; moving it would leave the next chip, and the
    // next render, with an empty one.
    for (const char* example : {"orvan://chat/new?text=\u2026&attach=selection",
                                "orvan://action/summarize?source=clipboard", "orvan://chat/8f2a"})
        chips->addWidget(new URLChip(example, services_.copy));
    schemeColumn->addLayout(chips);
    auto* reference = new ui::OrvanButton(
        "Scheme reference",
        OrvanButtonStyle{.kind = OrvanButtonKind::quiet, .fontSize = 12, .color = ColorRef(OrvanColor::link)});
    reference->setObjectName("schemeReferenceButton");
    QObject::connect(reference, &QPushButton::clicked, reference,
                     [reference] { (new ui::Popover(reference, schemeReference(schemeLinks()), {}))->present(); });
    // Aligned to the top because the detail is several lines tall: the button then stands beside
    // the title and not halfway down the chips.
    automate->addRow(cardRow("urlScheme", schemeDetail, {reference}, 10, true));
    inner->addWidget(automate);
}

}  // namespace orvan
