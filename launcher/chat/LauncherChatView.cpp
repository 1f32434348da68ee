/*
 * Shows the launcher's chat tab as two stacked screens, one for starting a chat and one for the
 * conversation. What the person does goes to the tab model or its chat model; their change notices
 * come back to redraw(), which picks the screen by whether the chat is blank, fills it, and then
 * settles shortcuts, drafts and focus. The two row lists take another path: they are patched from
 * the diffs the tab reports. The fixed widgets are made once in build(), which has to run before
 * anything is observed or rendered.
 */
#include "launcher/chat/LauncherChatView.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

#include "chat/answers/ModelPickerPill.h"
#include "chat/answers/ThreadChip.h"
#include "chat/answers/ThreadIconButton.h"
#include "chat/window/ChatModel.h"
#include "launcher/chat/LauncherChatParts.h"
#include "launcher/chat/LauncherChatTabModel.h"
#include "launcher/chat/LauncherThreadView.h"
#include "markdown/views/MarkdownResultView.h"
#include "ui/design/EndFollower.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/RowStack.h"
#include "ui/design/Strings.h"
#include "ui/design/TextField.h"
#include "ui/design/TextView.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"

namespace orvan {

namespace {

using ui::q;

// Makes the bare text field both screens use; frame and background are off so that the band behind
// it shows through.
ui::TextField* composerField(const QString& name, std::string_view placeholder, QWidget* parent) {
    auto* field = new ui::TextField(parent);
    field->setObjectName(name);
    field->setFrame(false);
    field->setFont(ui::font(15));
    // The length is passed along because a string view need not end in a null character.
    field->setPlaceholderText(QString::fromUtf8(placeholder.data(), static_cast<int>(placeholder.size())));
    // Turns off the focus ring macOS draws round a focused field; it has no effect on other
    // platforms.
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    return field;
}

// Installs the layout on the band, which must not have one yet. There are no margins above and
// below: the bands have fixed heights.
QHBoxLayout* bandRow(QWidget* band, int leading, int trailing, int spacing) {
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(leading, 0, trailing, 0);
    row->setSpacing(spacing);
    return row;
}

// The send-or-stop button of the follow-up composer: a 30-point circle.
class SendButton : public RowButton {
public:
    // Made without an action; build() sets one that decides between stopping and sending at the
    // moment of the press.
    explicit SendButton(QWidget* parent) : RowButton({}, parent) {
        setObjectName(QStringLiteral("sendOrStop"));
        setFixedSize(30, 30);
        row()->setContentsMargins(0, 0, 0, 0);
        symbol_ = add(new ui::SymbolView(QStringLiteral("arrow.up"), 12, ColorRef::white(), QSize(16, 16), this), 1,
                      Qt::AlignCenter);
    }
    void set(bool running, bool canSend) {
        // Set at every change of the chat (each delta of an answer): a repaint only when the look changes.
        if (shown_ && running == running_ && canSend == canSend_) return;
        // From here on a call with the same two values is skipped.
        shown_ = true;
        running_ = running;
        canSend_ = canSend;
        symbol_->setSymbol(running ? QStringLiteral("stop.fill") : QStringLiteral("arrow.up"));
        // While sending is not possible the arrow is drawn at half strength, to go with the faded
        // circle in paintLook().
        symbol_->setColor(running ? ColorRef(OrvanColor::textPrimary) : ColorRef::white(canSend ? 1.0 : 0.5));
        // A running turn keeps the button enabled whatever canSend says, or the turn could not be
        // stopped from here. paintLook() reads this state, so it is set before the repaint is
        // asked for.
        setEnabled(running || canSend);
        setAccessibleName(running ? QStringLiteral("Stop writing") : QStringLiteral("Send"));
        update();
    }

protected:
    void paintLook(QPainter& painter) override {
        // Half a point is taken off each side so that the one-point outline stays inside the
        // widget and is not cut at its edges.
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (running_) {
            painter.setPen(QPen(ui::color(OrvanColor::hairline, this), 1));
            painter.setBrush(ui::color(OrvanColor::subtleFill, this));
        } else {
            QColor fill = ui::color(OrvanColor::indigo, this);
            // Only the send look can be disabled, so the fade is not needed in the branch above.
            if (!isEnabled()) fill.setAlphaF(0.45);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
        }
        painter.drawEllipse(circle);
    }

private:
    ui::SymbolView* symbol_;
    // Lets the first call of set() through even when both values are false and so equal the
    // defaults below; without it the button would stay enabled and without an accessible name.
    bool shown_ = false;
    bool running_ = false;
    bool canSend_ = false;
};

// "Open in Chat app" with its symbol and key cap.
RowButton* openButton(std::function<void()> action, QWidget* parent) {
    // The button belongs to the parent widget, and the symbol, text and key cap added below belong
    // to the button.
    auto* button = new RowButton(std::move(action), parent);
    button->setObjectName(QStringLiteral("openInChatApp"));
    button->row()->setContentsMargins(10, 0, 10, 0);
    button->row()->setSpacing(6);
    button->setFixedHeight(28);
    button->add(
        new ui::SymbolView(QStringLiteral("bubble.left"), 12, OrvanColor::textSecondary, QSize(14, 14), button));
    button->add(new ui::TextView(QStringLiteral("Open in Chat app"), ui::font(13, QFont::Medium),
                                 OrvanColor::textSecondary, 1, button));
    button->add(new ui::Kbd(QStringLiteral("Ctrl+Shift+\u23ce"), false, button));
    button->setHoverFill(OrvanColor::subtleFill);
    button->setAccessibleName(QStringLiteral("Open in Chat app"));
    return button;
}

// The preview pane's details row: label, space, value.
struct DetailRow {
    QWidget* row;
    ui::TextView* value;
};
// Returns the row for the layout and the value for later updates; both widgets belong to Qt's
// parent tree, and the struct only points at them.
DetailRow detailRow(const QString& label, const QString& name, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(2, 0, 2, 0);
    line->setSpacing(12);
    line->addWidget(new ui::TextView(label, ui::font(12.5), OrvanColor::textTertiary, 1, row));
    // Takes up the free width, which puts the value at the right edge.
    line->addStretch(1);
    auto* value = new ui::TextView(QString(), ui::font(12.5), OrvanColor::textPrimary, 1, row);
    value->setObjectName(name);
    line->addWidget(value);
    return {row, value};
}

// The excerpt card: a rounded card of the hover wash edged with a hairline.
class ExcerptCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor fill = ui::color(OrvanColor::subtleFill, this);
        // Scales the palette colour's own alpha instead of replacing it: 0.5 would become 0.42, so
        // a more transparent theme colour stays more transparent.
        fill.setAlphaF(fill.alphaF() * 0.84);
        ui::paintBox(painter, rect(),
                     {.fill = fill, .line = ui::color(OrvanColor::hairline, this), .radius = 12, .inset = 0.5});
    }
};

// Gathers what the problem line needs from the chat. Both screens use it, so a problem looks the
// same on either.
LauncherProblemLine::State problemState(const ChatModel& chat) {
    // The refusal is optional; without one the code is left empty and the other fields still
    // count.
    const auto refusal = chat.problem();
    return {chat.error(), refusal ? std::optional<std::string>(refusal->code()) : std::nullopt, chat.insertFailure(),
            chat.insertNeedsAccessibility()};
}

// The tool row (search, deep research, model picker) of either screen.
struct ToolRow {
    QWidget* widget = nullptr;
    ToolTile* search = nullptr;
    ToolTile* research = nullptr;
    ModelPickerPill* pill = nullptr;
};

// The callbacks keep references to the tab and its chat, so both must outlive the returned
// widgets. Each screen gets a row of its own, and renderTools() brings either into line with the
// same chat.
ToolRow toolRow(LauncherChatTabModel& tab, const OrvanKeyMap& keys, QWidget* parent) {
    ToolRow tools;
    tools.widget = new QWidget(parent);
    auto* row = new QHBoxLayout(tools.widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    tools.search = new ToolTile(
        QStringLiteral("globe"), QStringLiteral("Search"), [&tab] { tab.toggleSearch(); }, tools.widget);
    tools.search->setObjectName(QStringLiteral("search"));
    tools.research = new ToolTile(
        QStringLiteral("flask"), QStringLiteral("Deep research"), [&tab] { tab.toggleResearch(); }, tools.widget);
    tools.research->setObjectName(QStringLiteral("research"));
    ChatModel& chat = tab.chat();
    ModelPickerActions actions;
    // Picking no model reaches the chat as an empty ID, and picking no effort below as an empty
    // text.
    actions.choose = [&chat](std::optional<std::string> model) { chat.setModelID(model.value_or("")); };
    actions.chooseEffort = [&chat](std::optional<std::string> effort) { chat.setEffort(effort.value_or("")); };
    actions.add = [&chat](const ModelPicker::Entry& entry) { chat.addAndChoose(entry.id); };
    actions.manage = [&chat] { chat.manageModels(); };
    tools.pill = new ModelPickerPill(chat.pickerChoice(), true, std::move(actions),
                                     q(OrvanKeyMap::displayText(keys.shortcut(OrvanKeyMap::Command::modelPicker))),
                                     tools.widget);
    tools.pill->setObjectName(QStringLiteral("modelPicker"));
    // The pill can open and close by itself, so it reports each change to the chat; otherwise the
    // next renderTools() would set it back to the chat's older value.
    tools.pill->setOpenChanged([&chat](bool open) { chat.setPickerOpen(open); });
    row->addWidget(tools.search);
    row->addWidget(tools.research);
    row->addWidget(tools.pill);
    return tools;
}

void renderTools(const ToolRow& tools, const ChatModel& chat, bool visible) {
    tools.search->setOn(chat.thread().search);
    tools.research->setOn(chat.research().has_value());
    tools.pill->setChoice(chat.pickerChoice());
    // The state is set only when it differs, so a redraw does not act on a pill that is already
    // right. With visible false the pill is left as it is.
    if (visible && tools.pill->isOpen() != chat.pickerOpen()) tools.pill->setOpen(chat.pickerOpen());
}

// The composed attachments as chips that take themselves off (not while a turn runs), rebuilt when they change.
struct FileChips {
    QWidget* widget = nullptr;
    QHBoxLayout* row = nullptr;
    // The keys of the chips now on screen, compared at each render to see whether a rebuild is
    // needed.
    std::vector<std::string> shown;

    // Has to be called before render(), which uses the row. The holder starts hidden, and with no
    // files render() returns early and leaves it so.
    void make(QWidget* parent) {
        widget = new QWidget(parent);
        row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        widget->hide();
    }

    void render(ChatModel& chat) {
        std::vector<std::string> keys;
        for (const auto& file : chat.files()) {
            // The key holds all that a chip's look and action depend on. A document "x.pdf" with
            // the ID "ab" gives "abdx.pdf", and "abdrx.pdf" while a turn runs, so the start and
            // the end of a turn also rebuild the chips and change whether they can be removed.
            keys.push_back(file.id.lowercase() + (!file.image ? "d" : "p") + (chat.isRunning() ? "r" : "") + file.name);
        }
        if (keys == shown) return;
        shown = keys;
        // takeAt() hands the layout item over, so it is deleted here. The chip is a separate
        // object and goes through ui::retire, as its own remove action may be what led to this
        // rebuild.
        while (QLayoutItem* item = row->takeAt(0)) {
            if (QWidget* chip = item->widget()) ui::retire(chip);
            delete item;
        }
        for (const auto& file : chat.files()) {
            std::function<void()> remove;
            if (!chat.isRunning()) {
                // The ID is copied into the callback: the loop's reference to the file is gone by
                // the time the chip is pressed.
                const UUID id = file.id;
                remove = [&chat, id] { chat.removeFile(id); };
            }
            auto* chip = new ThreadChip(!file.image ? QStringLiteral("doc") : QStringLiteral("photo"), q(file.name),
                                        std::nullopt, true, remove, std::nullopt, widget);
            chip->setObjectName(q("chip:" + file.id.lowercase()));
            row->addWidget(chip);
        }
        // An empty holder would still take its share of the row's spacing.
        widget->setVisible(!chat.files().empty());
    }
};

}  // namespace

// Holds the pointers and the last shown values that the render methods need after build(). The
// widgets belong to their Qt parents, so nothing here deletes them.
struct LauncherChatView::Screens {
    // New chat.
    QWidget* newChat = nullptr;
    FileChips newChips;
    // Kept because the context item is inserted into this row later, at a fixed index.
    QHBoxLayout* barRow = nullptr;
    // Null while there is nothing to offer; replaced as a whole when the item changes.
    QWidget* contextItem = nullptr;
    std::optional<LauncherChatTabModel::ContextItem> shownItem;
    // Tells "nothing rendered yet" from "rendered, and there was no item", which shownItem alone
    // cannot.
    bool itemShown = false;
    ui::TextField* newField = nullptr;
    ToolRow newTools;
    ui::TextView* emptyRecent = nullptr;
    ui::RowStack* recent = nullptr;
    QWidget* startEyebrow = nullptr;
    ui::RowStack* start = nullptr;
    QWidget* preview = nullptr;
    ui::TextView* previewTitle = nullptr;
    ui::TextView* previewSummary = nullptr;
    QWidget* excerptCard = nullptr;
    MarkdownResultView* excerpt = nullptr;
    ui::TextView* context = nullptr;
    ui::TextView* model = nullptr;
    QWidget* hint = nullptr;
    LauncherProblemLine* newProblem = nullptr;
    KeyHintRow* newHints = nullptr;
    std::vector<std::string> recentIDs;
    std::vector<launcherchat::StartRow> shownStart;

    // Conversation.
    QWidget* conversation = nullptr;
    ui::TextView* title = nullptr;
    ui::TextView* saved = nullptr;
    QScrollArea* scroll = nullptr;
    ui::EndFollower* end = nullptr;
    LauncherProblemLine* problem = nullptr;
    FileChips chips;
    ui::TextField* followField = nullptr;
    ToolRow followTools;
    SendButton* send = nullptr;
    KeyHintRow* hints = nullptr;
    KeyHintRow* trailing = nullptr;

    // Commands.
    std::map<std::string, QShortcut*> shortcuts;
};

// The order matters: build() makes the widgets that the observers and the first renders use. The
// references to the tab and what it offers must stay valid for as long as the view lives.
LauncherChatView::LauncherChatView(LauncherChatTabModel& tab, Parts parts, QWidget* parent)
    : QWidget(parent), tab_(tab), parts_(std::move(parts)), screens_(std::make_unique<Screens>()) {
    setObjectName(QStringLiteral("launcherChat"));
    build();
    // The observations are kept in watching_, so they last as long as the view holds them. The
    // chat, the tab and the sessions all lead to the same full redraw.
    watching_.push_back(tab_.chat().changes().observe([this] { redraw(); }));
    watching_.push_back(tab_.changes().observe([this] { redraw(); }));
    watching_.push_back(tab_.services().sessions.changes().observe([this] { redraw(); }));
    // A changed shortcut needs new key sequences as well as new hints; renderKeys() does the first
    // and ends in a redraw for the second.
    watching_.push_back(tab_.services().keys.changes().observe([this] { renderKeys(); }));
    watching_.push_back(tab_.recentRows().observe([this] { applyRecent(tab_.recentRows().lastDiff()); }));
    watching_.push_back(tab_.startRows().observe([this] { applyStarts(tab_.startRows().lastDiff()); }));
    // Takes the present count as already answered, so a request made before the view existed does
    // not move the focus in the first redraw.
    focusRequests_ = tab_.focusRequests();
    // Observers hear only of later changes, so the rows that are already there are put in as if
    // all of them had just been inserted.
    applyRecent(ui::RowDiff::allInserted(tab_.recentRows().size()));
    applyStarts(ui::RowDiff::allInserted(tab_.startRows().size()));
    redraw();
    renderKeys();
}

// Defined here because the unique pointer can delete Screens only where that type is complete.
LauncherChatView::~LauncherChatView() = default;

// Goes by the page on display, not by the chat. composer() builds on it, so in redraw() the page
// has to be switched before the composer is asked for.
bool LauncherChatView::showsConversation() const { return pages_->currentWidget() == screens_->conversation; }

QLineEdit* LauncherChatView::composer() const {
    return showsConversation() ? screens_->followField : screens_->newField;
}

void LauncherChatView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tab_.shown();
}

void LauncherChatView::paintEvent(QPaintEvent*) {
    // This is the background of the whole tab; the scroll areas have their own fill switched off
    // so that it shows through them.
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
}

// Makes both screens and the shortcuts once. Texts that depend on the chat are left empty here,
// and the render methods fill them.
void LauncherChatView::build() {
    Screens& s = *screens_;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pages_ = new QStackedWidget(this);
    column->addWidget(pages_);
    const OrvanKeyMap& keys = tab_.services().keys;

    auto bindField = [this](ui::TextField* field) {
        // textEdited fires for typing only, not for setText(), so when redraw() copies the draft
        // into a field it does not come back here as an edit.
        QObject::connect(field, &QLineEdit::textEdited, field,
                         [this](const QString& text) { tab_.chat().setDraft(text.toStdString()); });
        QObject::connect(field, &QLineEdit::returnPressed, field, [this] { tab_.send(); });
    };

    // --- the new-chat screen ---
    s.newChat = new QWidget(pages_);
    s.newChat->setObjectName(QStringLiteral("newChatScreen"));
    auto* newColumn = new QVBoxLayout(s.newChat);
    newColumn->setContentsMargins(0, 0, 0, 0);
    newColumn->setSpacing(0);

    auto* bar = new HairlineBand(HairlineBand::top | HairlineBand::bottom, s.newChat);
    bar->setFixedHeight(50);
    s.barRow = bandRow(bar, 10, 14, 10);
    auto* back = new ThreadIconButton(
        QStringLiteral("Back to Quick"), [this] { tab_.backToQuick(); }, QStringLiteral("chevron.up"), bar);
    back->setObjectName(QStringLiteral("backToQuick"));
    // Has to stay the first item: renderNewChat() inserts the context item at index 1, between
    // this button and the field.
    s.barRow->addWidget(back);
    s.newField = composerField(QStringLiteral("newChatField"), launcherchat::newChatPlaceholder, bar);
    bindField(s.newField);
    // The stretch gives the field all the width that the chips and tools leave.
    s.barRow->addWidget(s.newField, 1);
    s.newChips.make(bar);
    s.barRow->addWidget(s.newChips.widget);
    s.newTools = toolRow(tab_, keys, bar);
    s.barRow->addWidget(s.newTools.widget);
    newColumn->addWidget(bar);

    auto* middle = new QWidget(s.newChat);
    auto* middleRow = new QHBoxLayout(middle);
    middleRow->setContentsMargins(0, 0, 0, 0);
    middleRow->setSpacing(0);
    auto* recentScroll = new QScrollArea(middle);
    recentScroll->setWidgetResizable(true);
    recentScroll->setFrameShape(QFrame::NoFrame);
    recentScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    recentScroll->viewport()->setAutoFillBackground(false);
    auto* recentColumn = new QWidget(recentScroll);
    // The column takes the scroll area's width; its rows cut their texts rather than widen it.
    recentColumn->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    recentColumn->setAccessibleName(QStringLiteral("Recent chats"));
    auto* recentLayout = new QVBoxLayout(recentColumn);
    recentLayout->setContentsMargins(12, 10, 8, 10);
    recentLayout->setSpacing(2);
    auto* eyebrow = new ui::Eyebrow("Recent chats", recentColumn);
    eyebrow->setFixedHeight(26);
    eyebrow->setContentsMargins(12, 0, 12, 0);
    recentLayout->addWidget(eyebrow);
    s.emptyRecent = new ui::TextView(QStringLiteral("Your chats appear here, on every device."), ui::font(12.5),
                                     OrvanColor::textTertiary, 2, recentColumn);
    s.emptyRecent->setMinimumHeight(40);
    // With the width ignored, the sentence wraps in the column instead of widening it.
    s.emptyRecent->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    s.emptyRecent->setContentsMargins(12, 0, 12, 0);
    recentLayout->addWidget(s.emptyRecent);
    // Starts empty; applyRecent() fills it and also shows or hides the sentence above.
    s.recent = new ui::RowStack(recentColumn);
    s.recent->column()->setSpacing(2);
    recentLayout->addWidget(s.recent);
    auto* startEyebrow = new ui::Eyebrow("Start with", recentColumn);
    startEyebrow->setFixedHeight(38);
    startEyebrow->setContentsMargins(12, 12, 12, 0);
    // Kept so that applyStarts() can hide the heading when there are no rows under it.
    s.startEyebrow = startEyebrow;
    recentLayout->addWidget(startEyebrow);
    s.start = new ui::RowStack(recentColumn);
    s.start->column()->setSpacing(2);
    recentLayout->addWidget(s.start);
    // Holds the rows at the top when they do not fill the height.
    recentLayout->addStretch(1);
    recentScroll->setWidget(recentColumn);
    // Must come after setWidget(), which switches the background fill on.
    recentColumn->setAutoFillBackground(false);
    middleRow->addWidget(recentScroll, 1);

    auto* pane = new HairlineBand(HairlineBand::leading, middle);
    pane->setObjectName(QStringLiteral("previewPane"));
    // The pane's width is fixed, so a wider or narrower launcher changes only the list beside it.
    pane->setFixedWidth(470);
    auto* paneColumn = new QVBoxLayout(pane);
    paneColumn->setContentsMargins(0, 0, 0, 0);
    // Shares the pane with the hint made further down; renderNewChat() shows exactly one of the
    // two.
    s.preview = new QWidget(pane);
    auto* previewColumn = new QVBoxLayout(s.preview);
    previewColumn->setContentsMargins(20, 16, 20, 16);
    previewColumn->setSpacing(12);
    auto* header = new QWidget(s.preview);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(3);
    s.previewTitle = new ui::TextView(QString(), ui::font(15, QFont::DemiBold), OrvanColor::textPrimary, 2, header);
    s.previewTitle->setObjectName(QStringLiteral("previewTitle"));
    s.previewSummary = new ui::TextView(QString(), ui::font(12), OrvanColor::textTertiary, 1, header);
    s.previewSummary->setObjectName(QStringLiteral("previewSummary"));
    headerColumn->addWidget(s.previewTitle);
    headerColumn->addWidget(s.previewSummary);
    previewColumn->addWidget(header);
    s.excerptCard = new ExcerptCard(s.preview);
    auto* cardColumn = new QVBoxLayout(s.excerptCard);
    cardColumn->setContentsMargins(14, 14, 14, 14);
    s.excerpt = new MarkdownResultView(13, parts_.markdown, s.excerptCard);
    s.excerpt->setObjectName(QStringLiteral("previewExcerpt"));
    // Caps a long excerpt so that the details below it keep their place.
    s.excerpt->setMaximumHeight(220);
    cardColumn->addWidget(s.excerpt, 0, Qt::AlignTop);
    previewColumn->addWidget(s.excerptCard);
    auto* details = new QWidget(s.preview);
    auto* detailsColumn = new QVBoxLayout(details);
    detailsColumn->setContentsMargins(0, 0, 0, 0);
    detailsColumn->setSpacing(6);
    const DetailRow context = detailRow(QStringLiteral("Context"), QStringLiteral("context"), details);
    const DetailRow model = detailRow(QStringLiteral("Model"), QStringLiteral("model"), details);
    const DetailRow saved = detailRow(QStringLiteral("Saved"), QStringLiteral("saved"), details);
    // The same for every chat, so this value is set once and its label is not kept in Screens.
    saved.value->setText(QStringLiteral("To your account"));
    s.context = context.value;
    s.model = model.value;
    detailsColumn->addWidget(context.row);
    detailsColumn->addWidget(model.row);
    detailsColumn->addWidget(saved.row);
    previewColumn->addWidget(details);
    previewColumn->addStretch(1);
    paneColumn->addWidget(s.preview);
    s.hint = new QWidget(pane);
    auto* hintColumn = new QVBoxLayout(s.hint);
    auto* hintText = new ui::TextView(QStringLiteral("Ask anything, or pick a chat to go on with it."), ui::font(12.5),
                                      OrvanColor::textTertiary, 0, s.hint);
    hintText->setObjectName(QStringLiteral("recentHint"));
    hintText->setFixedWidth(260);
    // The text wraps at 260 points, so the height it needs at that width is reserved to keep its
    // last line from being cut off.
    hintText->setMinimumHeight(hintText->heightForWidth(260));
    hintColumn->addStretch(1);
    hintColumn->addWidget(hintText, 0, Qt::AlignHCenter);
    hintColumn->addStretch(1);
    paneColumn->addWidget(s.hint);
    middleRow->addWidget(pane);
    newColumn->addWidget(middle, 1);

    // One set of actions serves the problem lines of both screens.
    LauncherProblemLine::Actions problemActions{[this] { tab_.dismissError(); },
                                                [this] { tab_.openAccessibilitySettings(); },
                                                [this] { tab_.copyFromBanner(); }, parts_.signInAction};
    s.newProblem = new LauncherProblemLine(problemActions, s.newChat);
    newColumn->addWidget(s.newProblem);
    auto* footer = new HairlineBand(HairlineBand::top, s.newChat);
    footer->setFixedHeight(40);
    auto* footerRow = bandRow(footer, 16, 16, 14);
    s.newHints = new KeyHintRow(footer);
    s.newHints->setObjectName(QStringLiteral("hints"));
    footerRow->addWidget(s.newHints);
    footerRow->addStretch(1);
    newColumn->addWidget(footer);
    pages_->addWidget(s.newChat);

    // --- the conversation ---
    s.conversation = new QWidget(pages_);
    s.conversation->setObjectName(QStringLiteral("conversationScreen"));
    auto* talk = new QVBoxLayout(s.conversation);
    talk->setContentsMargins(0, 0, 0, 0);
    talk->setSpacing(0);
    auto* head = new HairlineBand(HairlineBand::top | HairlineBand::bottom, s.conversation);
    head->setFixedHeight(50);
    auto* headRow = bandRow(head, 12, 14, 10);
    // The view keeps no navigation state of its own: this asks for a new chat, and redraw() turns
    // the page once the chat is blank.
    auto* backToRecent = new ThreadIconButton(
        QStringLiteral("Back to recent chats"), [this] { tab_.startNewChat(); }, QStringLiteral("chevron.left"), head);
    backToRecent->setObjectName(QStringLiteral("backToRecent"));
    headRow->addWidget(backToRecent);
    s.title = new ui::TextView(QString(), ui::font(14, QFont::DemiBold), OrvanColor::textPrimary, 1, head);
    s.title->setObjectName(QStringLiteral("chatTitle"));
    // Only a starting value; renderConversation() sets the minimum again from the title's text.
    s.title->setMinimumWidth(120);
    headRow->addWidget(s.title);
    s.saved = new ui::TextView(QString(), ui::font(12), OrvanColor::textTertiary, 1, head);
    s.saved->setObjectName(QStringLiteral("savedLine"));
    headRow->addWidget(s.saved);
    headRow->addStretch(1);
    headRow->addSpacing(8);
    // The pin button is optional twice over: there may be no factory, and the factory may return
    // null.
    if (parts_.pinButton) {
        if (QWidget* pin = parts_.pinButton(head)) headRow->addWidget(pin);
    }
    // The session ID is read at the press, not now, because the same header serves one chat after
    // another.
    headRow->addWidget(openButton([this] { tab_.openInChatApp(tab_.chat().thread().sessionID); }, head));
    talk->addWidget(head);

    s.scroll = new QScrollArea(s.conversation);
    s.scroll->setObjectName(QStringLiteral("threadScroll"));
    s.scroll->setWidgetResizable(true);
    s.scroll->setFrameShape(QFrame::NoFrame);
    s.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s.scroll->viewport()->setAutoFillBackground(false);
    // Tied to the vertical scroll bar; scrollToEnd() asks it to follow when the thread grows.
    s.end = new ui::EndFollower(s.scroll->verticalScrollBar());
    auto* threadHolder = new QWidget(s.scroll);
    auto* threadColumn = new QVBoxLayout(threadHolder);
    threadColumn->setContentsMargins(24, 16, 24, 16);
    // Passes on the parts that concern the thread; the sign-in action and the pin button are used
    // by this view itself.
    LauncherThreadView::Parts threadParts;
    threadParts.madeFiles = parts_.madeFiles;
    threadParts.openAccount = parts_.openAccount;
    threadParts.markdown = parts_.markdown;
    threadParts.appearance = parts_.appearance;
    thread_ = new LauncherThreadView(tab_, threadParts, threadHolder);
    threadColumn->addWidget(thread_);
    s.scroll->setWidget(threadHolder);
    threadHolder->setAutoFillBackground(false);  // the scroll area turns it on
    // The thread takes the height left over, as the bands above and below it are fixed.
    talk->addWidget(s.scroll, 1);

    s.problem = new LauncherProblemLine(problemActions, s.conversation);
    talk->addWidget(s.problem);

    auto* composerBand = new HairlineBand(HairlineBand::top, s.conversation);
    composerBand->setFixedHeight(50);
    auto* composerRow = bandRow(composerBand, 18, 14, 10);
    s.chips.make(composerBand);
    composerRow->addWidget(s.chips.widget);
    s.followField = composerField(QStringLiteral("followUpField"), launcherchat::followUpPlaceholder, composerBand);
    bindField(s.followField);
    composerRow->addWidget(s.followField, 1);
    s.followTools = toolRow(tab_, keys, composerBand);
    composerRow->addWidget(s.followTools.widget);
    s.send = new SendButton(composerBand);
    // Whether a turn runs is asked at the press, so the action fits the chat's state even if the
    // button has not been redrawn yet.
    s.send->setAction([this] {
        if (tab_.chat().isRunning()) {
            tab_.stopTurn();
        } else {
            tab_.sendFollowUp();
        }
    });
    composerRow->addWidget(s.send);
    talk->addWidget(composerBand);

    auto* hintBand = new HairlineBand(HairlineBand::top, s.conversation);
    hintBand->setFixedHeight(40);
    auto* hintRow = bandRow(hintBand, 16, 16, 14);
    s.hints = new KeyHintRow(hintBand);
    s.hints->setObjectName(QStringLiteral("hints"));
    s.trailing = new KeyHintRow(hintBand);
    s.trailing->setObjectName(QStringLiteral("trailingHints"));
    hintRow->addWidget(s.hints);
    hintRow->addStretch(1);
    // Keeps a gap between the two groups of hints even when the stretch has shrunk to nothing.
    hintRow->addSpacing(8);
    hintRow->addWidget(s.trailing);
    talk->addWidget(hintBand);
    pages_->addWidget(s.conversation);

    // --- the commands: shortcuts that only their keys reach, following the key map ---
    auto shortcut = [this](const std::string& name, std::function<void()> action) {
        // Has no key yet; the constructor's call of renderKeys() assigns the first ones.
        auto* key = new QShortcut(this);
        // Fires only while the focus is in this view or one of its children, so the same keys stay
        // free elsewhere in the window.
        key->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(key, &QShortcut::activated, this, std::move(action));
        // redraw() and renderKeys() look the shortcuts up by these names with operator[]. A name
        // that was not registered here would give a null pointer, which they then use, so a name
        // has to be changed in all three places.
        screens_->shortcuts[name] = key;
    };
    shortcut("insert", [this] { tab_.insertAnswer(); });
    shortcut("share", [this] { tab_.shareAnswer(); });
    shortcut("open", [this] {
        // On the new-chat screen there is no conversation to open, so the highlighted recent chat
        // is opened instead.
        if (tab_.chat().isBlank()) {
            tab_.openHighlightedInChatApp();
        } else {
            tab_.openInChatApp(tab_.chat().thread().sessionID);
        }
    });
    shortcut("newChat", [this] { tab_.startNewChat(); });
    shortcut("stop", [this] { tab_.stopTurn(); });
    shortcut("modelPicker", [this] { tab_.togglePicker(); });
    shortcut("cycleEffort", [this] { tab_.chat().cycleEffort(); });
}

// Gives each shortcut its key from the key map. It needs the shortcuts that build() registers.
void LauncherChatView::renderKeys() {
    const OrvanKeyMap& keys = tab_.services().keys;
    auto keysOf = [&](OrvanKeyMap::Command command) {
        const auto shortcut = keys.keyboardShortcut(command);
        // A command without a shortcut gets an empty sequence, which also takes away a key it had
        // before.
        return shortcut ? QKeySequence(q(shortcut->portableText())) : QKeySequence();
    };
    auto& shortcuts = screens_->shortcuts;
    shortcuts["insert"]->setKey(keysOf(OrvanKeyMap::Command::insert));
    shortcuts["share"]->setKey(keysOf(OrvanKeyMap::Command::share));
    // This key is not in the key map; it is fixed and has to match the key caps written out in the
    // header button and the hints.
    shortcuts["open"]->setKey(QKeySequence(QStringLiteral("Ctrl+Shift+Return")));
    shortcuts["newChat"]->setKey(keysOf(OrvanKeyMap::Command::newChat));
    shortcuts["stop"]->setKey(keysOf(OrvanKeyMap::Command::stop));
    shortcuts["modelPicker"]->setKey(keysOf(OrvanKeyMap::Command::modelPicker));
    shortcuts["cycleEffort"]->setKey(keysOf(OrvanKeyMap::Command::cycleEffort));
    // The hints show the keys as text, so they are rendered again too.
    redraw();
}

// Brings everything but the row lists into line with the models. It runs at each change, down to
// single pieces of an answer, so its steps avoid touching what has not changed.
void LauncherChatView::redraw() {
    const ChatModel& chat = tab_.chat();
    // Read before the page is switched, since hiding the old page can move the focus away from its
    // field.
    QWidget* focused = window()->focusWidget();
    const bool composerFocused =
        focused != nullptr && (focused == screens_->newField || focused == screens_->followField);
    const bool conversation = !chat.isBlank();
    QWidget* page = conversation ? screens_->conversation : screens_->newChat;
    if (pages_->currentWidget() != page) pages_->setCurrentWidget(page);
    if (conversation) {
        renderConversation();
    } else {
        renderNewChat();
    }
    auto& shortcuts = screens_->shortcuts;
    // Inserting, sharing and stopping need a conversation. The other shortcuts stay enabled on
    // both screens.
    shortcuts["insert"]->setEnabled(conversation && tab_.canInsert());
    shortcuts["share"]->setEnabled(conversation && tab_.canShare());
    shortcuts["stop"]->setEnabled(conversation && tab_.canStop());

    const bool running = chat.isRunning();
    // While the turn runs the focus waits on the view itself, not on a button a typed space would press.
    if (running && composerFocused && !focusLeftFor_) setFocus(Qt::OtherFocusReason);
    // Both fields mirror the one draft, so a text begun on one screen is there on the other.
    for (ui::TextField* field : {screens_->newField, screens_->followField}) {
        // setText() moves the cursor to the end, so it is called only when the texts differ;
        // otherwise typing in mid-text would be disturbed at each redraw.
        if (field->text().toStdString() != chat.draft()) field->setText(q(chat.draft()));
        field->setEnabled(!running);
    }
    // Remembers which widget holds the focus once the fields are disabled, for the comparison at
    // the end of the turn. The outer optional marks that the focus is owed back; the guarded
    // pointer inside turns null if that widget is deleted.
    if (running && composerFocused && !focusLeftFor_) focusLeftFor_ = QPointer<QWidget>(window()->focusWidget());
    if (!running && focusLeftFor_) {
        // Unless the person put the focus somewhere else meanwhile, the follow-up is typed where it was.
        QWidget* now = window()->focusWidget();
        // composer() gives the field of the page now shown. A chat started from the new-chat field
        // therefore goes on in the follow-up field after its first answer.
        if (now == nullptr || now == *focusLeftFor_) composer()->setFocus(Qt::OtherFocusReason);
        // Cleared even when the focus is not taken back, so the next turn can record its own.
        focusLeftFor_.reset();
    }
    // A counter, not a flag: several requests between two redraws move the focus once. It is
    // handled after the fields are enabled or disabled above, because a disabled field does not
    // take the focus.
    if (tab_.focusRequests() != focusRequests_) {
        focusRequests_ = tab_.focusRequests();
        composer()->setFocus(Qt::OtherFocusReason);
    }
}

// Fills the new-chat screen except for its row lists, which applyRecent() and applyStarts() keep.
void LauncherChatView::renderNewChat() {
    Screens& s = *screens_;
    const ChatModel& chat = tab_.chat();
    renderTools(s.newTools, chat, true);

    // The context item: the picked-up chip, else the selection offer as a button.
    const auto item = tab_.contextItem();
    // The item is rebuilt only when it differs from the one shown; otherwise each redraw would
    // replace a button the person may be about to press.
    if (!s.itemShown || item != s.shownItem) {
        s.itemShown = true;
        s.shownItem = item;
        if (s.contextItem) {
            // Retired through the helper rather than deleted directly, since pressing this very
            // item may be what changed it.
            ui::retire(s.contextItem);
            s.contextItem = nullptr;
        }
        if (item) {
            auto* holder = new QWidget(s.newChat);
            auto* row = new QHBoxLayout(holder);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            std::optional<QImage> thumbnail;
            // With no image data, or data that cannot be decoded, the thumbnail stays empty and
            // the chip is made without it.
            if (item->thumbnail && !item->thumbnail->png.empty()) {
                QImage image;
                if (image.loadFromData(reinterpret_cast<const uchar*>(item->thumbnail->png.data()),
                                       static_cast<int>(item->thumbnail->png.size()))) {
                    thumbnail = image;
                }
            }
            // A picked-up chip is already part of the chat and can be dismissed; an offer is a
            // button that attaches the selection when pressed.
            if (item->kind == LauncherChatTabModel::ContextItem::Kind::chip) {
                auto* chip = new ThreadChip(
                    q(item->symbol), q(item->title), std::nullopt, true, [this] { tab_.dismissChip(); }, thumbnail,
                    holder);
                chip->setObjectName(QStringLiteral("contextChip"));
                chip->setToolTip(ui::plainTip(q(item->help)));
                row->addWidget(chip);
            } else {
                auto* button = new RowButton([this] { tab_.attachSelectionOffer(); }, holder);
                button->setObjectName(QStringLiteral("contextOffer"));
                button->row()->setContentsMargins(0, 0, 0, 0);
                // The chip inside is given no action of its own; attaching belongs to the button
                // around it.
                button->add(new ThreadChip(q(item->symbol), q(item->title), std::nullopt, item->attached, {},
                                           std::nullopt, button));
                button->setToolTip(ui::plainTip(q(item->help)));
                button->setAccessibleName(q(item->title));
                row->addWidget(button);
            }
            if (item->trailing) {
                row->addWidget(
                    new ui::TextView(q(*item->trailing), ui::font(14), OrvanColor::textSecondary, 1, holder));
            }
            s.contextItem = holder;
            // Index 1 is the place right after the back button.
            s.barRow->insertWidget(1, holder);
        }
    }

    // What is attached already ("chat about it" from the Clipboard tab): chips that can be taken off.
    s.newChips.render(tab_.chat());

    // The preview pane or its hint.
    const auto pane = tab_.previewPane();
    // Shown and hidden from the same value, so the pane holds either the preview or the hint. The
    // texts of a hidden preview are left as they were.
    s.preview->setVisible(pane.has_value());
    s.hint->setVisible(!pane.has_value());
    if (pane) {
        s.previewTitle->setText(q(pane->title));
        s.previewSummary->setText(q(pane->summary));
        s.excerptCard->setVisible(pane->excerpt.has_value());
        // The Markdown is set again only when its source has changed, which spares the work at the
        // many redraws that leave it alone.
        if (pane->excerpt && s.excerpt->source() != *pane->excerpt) s.excerpt->setSource(*pane->excerpt);
        s.context->setText(q(pane->context));
        s.model->setText(q(pane->model));
    }

    s.newProblem->setState(problemState(chat));
    s.newHints->setHints(tab_.newChatHints());
}

void LauncherChatView::applyStarts(const ui::RowDiff& diff) {
    // "Start with": the selection and file manager offers, keyed by kind.
    Screens& s = *screens_;
    const ui::KeyedRows<LauncherChatTabModel::StartChoice>& rows = tab_.startRows();
    // Used for new rows and for changed ones, so both get the same look. Start rows have no time
    // and are never selected.
    auto content = [&](std::size_t i) {
        const launcherchat::StartRow& row = rows[i].row;
        return LauncherChatRow::Content{row.symbol, row.title, row.subtitle, std::nullopt, false, 48, false};
    };
    // The keys name the rows and the diff says which to insert or update. The diff has to belong
    // to the rows as they are now, because both functions index into them.
    s.start->apply(
        rows.keys(), diff,
        [&](std::size_t i) -> QWidget* {
            // The callback keeps the kind, not the index, which may mean another row after the
            // next diff.
            const auto kind = rows[i].kind;
            // The stack gets no other type of widget from here, which is what makes the cast in
            // the update function below valid.
            auto* row = new LauncherChatRow(
                content(i), [this, kind] { tab_.startWith(kind); }, s.start);
            row->setObjectName(q(rows.keys()[i]));
            return row;
        },
        [&](QWidget* widget, std::size_t i) { static_cast<LauncherChatRow*>(widget)->setContent(content(i)); });
    // Without rows the heading would stand alone.
    s.startEyebrow->setVisible(rows.size() > 0);
}

void LauncherChatView::applyRecent(const ui::RowDiff& diff) {
    // The recent chats, keyed by id: only the rows the tab reports changed are updated.
    Screens& s = *screens_;
    const ui::KeyedRows<LauncherChatTabModel::ChatRow>& rows = tab_.recentRows();
    // Reads the row afresh at each call, so an updated row gets its present title, time and
    // selection.
    auto content = [&](std::size_t i) {
        const auto& row = rows[i];
        return LauncherChatRow::Content{row.symbol, row.title, row.subtitle, row.time, row.selected, 56, true};
    };
    s.recent->apply(
        rows.keys(), diff,
        [&](std::size_t i) -> QWidget* {
            // Copied for the callbacks: the row may have moved or been replaced in the model by
            // the time it is pressed.
            const std::string id = rows[i].id;
            auto* row = new LauncherChatRow(
                content(i), [this, id] { tab_.openRecent(id); }, s.recent);
            row->setObjectName(q("recent:" + id));
            // Only entering a row highlights it. Leaving changes nothing, so the preview does not
            // vanish when the pointer moves across to it.
            row->setHoverChanged([this, id](bool inside) {
                if (inside) tab_.highlight(id);
            });
            return row;
        },
        [&](QWidget* widget, std::size_t i) { static_cast<LauncherChatRow*>(widget)->setContent(content(i)); });
    // The sentence and the rows take turns: one is shown exactly when the other is missing.
    s.emptyRecent->setVisible(rows.size() == 0);
}

void LauncherChatView::renderConversation() {
    Screens& s = *screens_;
    const ChatModel& chat = tab_.chat();
    // Set before the width is measured below: a title that needs 400 points gets a minimum of 260,
    // and one that needs 90 gets 90.
    s.title->setText(q(chat.thread().title));
    // The title keeps its width before the saved line gives up any (up to 260 points).
    s.title->setMinimumWidth(std::min(260, s.title->sizeHint().width()));
    s.saved->setText(q(launcherchat::savedLine(chat.thread())));
    renderTools(s.followTools, chat, true);

    s.chips.render(tab_.chat());
    // Cheap to call at each redraw, as the button ignores values it already shows.
    s.send->set(chat.isRunning(), chat.canSend());

    s.problem->setState(problemState(chat));
    // These come from the tab because they depend on the key map and the target app; the ones on
    // the right are fixed.
    s.hints->setHints(tab_.conversationHints());
    s.trailing->setHints(launcherchat::conversationTrailingHints());

    // Keep the newest part in view as the answer grows or messages come.
    const std::string_view text = chat.turn() ? std::string_view(chat.turn()->text) : std::string_view();
    // Scrolls only for new text or another number of messages, so a redraw for a changed shortcut
    // or picker does not move the thread. The count also catches a message that arrives while the
    // turn has no text yet.
    if (text != shownTurnText_ || chat.thread().messages.size() != shownMessages_) {
        // No copy of the text outlives its turn: an ended answer's text is held by the thread alone.
        if (text.empty()) std::string().swap(shownTurnText_);
        else shownTurnText_.assign(text);
        // Stored together with the text above, so the next redraw compares with what was last
        // scrolled for.
        shownMessages_ = chat.thread().messages.size();
        scrollToEnd();
    }
}

// Counts the request and leaves the scrolling to the follower on the thread's scroll bar.
void LauncherChatView::scrollToEnd() {
    ++scrolls_;
    screens_->end->follow();
}

}  // namespace orvan
