/*
 * Shows the launcher state as the panel: a tab strip over a stack of screens, of which render()
 * picks one by sign-in and mode. screenFor builds a screen the first time it is needed and keeps
 * it, which is why members such as query_ and list_ stay null until the actions screen has been
 * built. Changes of the state or the list only schedule a render, while typed text goes the other
 * way, from the field into the state. Shortcut keys are caught by an event filter on the query
 * field before the field edits with them; the same filter watches the whole application while the
 * shortcut help is open.
 */
#include "launcher/panel/views/PanelRootView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>

#include <QVBoxLayout>
#include <utility>

#include "core/actions/ActionShortcut.h"
#include "launcher/panel/items/FileSearchView.h"
#include "launcher/panel/items/LauncherChrome.h"
#include "launcher/panel/items/LauncherChromeViews.h"
#include "launcher/panel/items/LauncherItemListView.h"
#include "launcher/panel/items/LauncherItemRows.h"
#include "launcher/panel/views/ContextChipView.h"
#include "launcher/panel/views/ErrorView.h"
#include "launcher/panel/views/LauncherListModel.h"
#include "launcher/panel/views/MessageCardView.h"
#include "launcher/panel/views/ResultView.h"
#include "launcher/panel/views/ShortcutHelpView.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/KnownObjects.h"

namespace orvan {
namespace {

using ui::q;

using Mode = AppState::Mode;

// The query header: 50 high, a rule along its top and bottom edges.
class QueryHeader final : public QWidget {
public:
    explicit QueryHeader(QWidget* parent) : QWidget(parent) {
        setFixedHeight(50);
        new Hairline(Hairline::Edge::top, this);
        new Hairline(Hairline::Edge::bottom, this);
    }
};

// The query field: borderless, 14 medium, in the palette's text colours.
class QueryField final : public QLineEdit {
public:
    explicit QueryField(QWidget* parent) : QLineEdit(parent) {
        setObjectName(QStringLiteral("query"));
        setFrame(false);
        setFont(ui::font(14, QFont::Medium));
        setPlaceholderText(q(PanelTexts::placeholder));
        setAttribute(Qt::WA_MacShowFocusRect, false);
        applyColors();
    }

protected:
    // The base class handles the change first. Then the colours are put back, since a new palette
    // or style may have replaced them.
    void changeEvent(QEvent* event) override {
        QLineEdit::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) applyColors();
    }
    void showEvent(QShowEvent* event) override {
        applyColors();
        QLineEdit::showEvent(event);
    }

private:
    void applyColors() {
        // setPalette sends this widget a PaletteChange, which leads back here through changeEvent.
        // The flag ends that second call; without it the two would call each other without end.
        if (applying_) return;
        applying_ = true;
        QPalette palette = this->palette();
        // The transparent ground lets the panel's paper show through the field.
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, ui::color(LauncherColors::ink, this));
        palette.setColor(QPalette::PlaceholderText, ui::color(LauncherColors::inkTertiary, this));
        setPalette(palette);
        applying_ = false;
    }
    bool applying_ = false;
};

// A tool screen that this build cannot show.
QWidget* unavailable(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(new ui::TextView(QStringLiteral("This tool is not available yet."), ui::font(13),
                                       LauncherColors::inkTertiary, 1, box),
                      0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

// The name of a key for the action shortcuts; empty for keys without one.
std::string keyName(const QKeyEvent& event) {
    const int key = event.key();
    // Letters are read from the key code, not the text, because with Ctrl held the text is a
    // control character. For Key_K the distance from Key_A is 10, and 'a' + 10 is 'k'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return "return";
        case Qt::Key_Space: return "space";
        // Qt reports Shift+Tab as Backtab. Both give "tab", and the shift is told apart by the
        // modifiers.
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return "tab";
        case Qt::Key_Backspace:
        case Qt::Key_Delete: return "delete";
        case Qt::Key_Left: return "left";
        case Qt::Key_Right: return "right";
        case Qt::Key_Up: return "up";
        case Qt::Key_Down: return "down";
        default: break;
    }
    // Any other letter of the keyboard's layout.
    const QString text = event.text();
    if (text.size() == 1 && text.at(0).isLetterOrNumber()) return text.toLower().toStdString();
    return {};
}

// Qt's ControlModifier fills command and its MetaModifier fills control, so "command" in this code
// is the Ctrl key on a PC keyboard.
PressedModifiers modifiersOf(Qt::KeyboardModifiers flags) {
    PressedModifiers pressed;
    pressed.command = flags.testFlag(Qt::ControlModifier);
    pressed.option = flags.testFlag(Qt::AltModifier);
    pressed.shift = flags.testFlag(Qt::ShiftModifier);
    pressed.control = flags.testFlag(Qt::MetaModifier);
    return pressed;
}

}  // namespace

PanelRootView::PanelRootView(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      state_(*options_.state),
      itemRows_(std::make_unique<LauncherItemRows>()) {
    setObjectName(QStringLiteral("panelRoot"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    // The margin of one pixel keeps the child widgets off the border that paintEvent draws.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    column_ = new QWidget(this);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tabs_ = new LauncherTabStripView(column_);
    tabs_->setObjectName(QStringLiteral("tabStrip"));
    column->addWidget(tabs_);
    stack_ = new QStackedWidget(column_);
    column->addWidget(stack_, 1);
    outer->addWidget(column_);

    stateSubscription_ = state_.changes().observe([this] { scheduleRender(); });
    if (options_.list != nullptr) listSubscription_ = options_.list->changes().observe([this] { scheduleRender(); });
    // Rendered at once rather than scheduled, so that the stack has a current screen before the
    // panel is first shown.
    render();
}

PanelRootView::~PanelRootView() {
    *alive_ = false;
    delete list_;  // before the rows it shows
    list_ = nullptr;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

// The callback from the options wins over the state's own panel; with neither set, nothing
// happens.
void PanelRootView::hidePanel() {
    if (options_.hidePanel) {
        options_.hidePanel();
    } else if (state_.panel() != nullptr) {
        state_.panel()->hide();
    }
}

// Several changes in one turn of the event loop cost a single render. The timer is bound to this
// view, so it does not fire once the view is destroyed.
void PanelRootView::scheduleRender() {
    if (renderPending_) return;
    renderPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct render() in between clears the flag, and the timer then has nothing left to do.
        if (renderPending_) render();
    });
}

QWidget* PanelRootView::buildActionsScreen() {
    auto* screen = new QWidget(stack_);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QueryHeader(screen);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 14, 0);
    row->setSpacing(10);
    row->addWidget(new ui::SymbolView(QStringLiteral("chevron.up"), 14, LauncherColors::inkSecondary, 18, header));
    auto* nested = new QHBoxLayout();
    nested->setSpacing(8);
    chip_ = new ContextChipView(header);
    nested->addWidget(chip_, 0, Qt::AlignVCenter);
    source_ = new ui::TextView({}, ui::font(12, QFont::Medium), LauncherColors::inkSecondary, 1, header);
    source_->setObjectName(QStringLiteral("sourceApp"));
    // The name may shrink but takes no more than its own width, which leaves the rest of the row
    // to the query field.
    source_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    nested->addWidget(source_, 0, Qt::AlignVCenter);
    query_ = new QueryField(header);
    nested->addWidget(query_, 1, Qt::AlignVCenter);
    row->addLayout(nested, 1);
    column->addWidget(header);

    // textEdited is sent for the person's edits only, unlike textChanged. The setText in
    // renderActions therefore does not come back here as if it had been typed.
    connect(query_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.setQuery(text.toStdString());
        state_.queryChanged();
    });
    connect(query_, &QLineEdit::returnPressed, this, [this] { state_.submitQuery(); });
    query_->installEventFilter(this);

    list_ = new LauncherItemListView(
        *itemRows_,
        [this](const LauncherItem& item) {
            if (options_.list != nullptr) options_.list->runItem(item);
        },
        [this](int position) { state_.highlight(position); }, screen);
    list_->setObjectName(QStringLiteral("itemList"));
    column->addWidget(list_, 1);

    auto* trailing = new LauncherKeyLabelView({"Ctrl+K", std::string(PanelTexts::shortcuts)});
    footer_ = new LauncherFooter({{"\u23CE", std::string(PanelTexts::run)},
                                  {"Ctrl+\u23CE", std::string(PanelTexts::insert)},
                                  {"esc", std::string(PanelTexts::close)}},
                                 trailing, screen);
    footer_->setObjectName(QStringLiteral("footer"));
    column->addWidget(footer_);
    return screen;
}

// Returns the screen kept under the name, or builds it and adds it to the stack. The branches also
// fill the members (result_, error_, gate_, filesView_) that render() and others use, so render()
// has to call this before touching them.
QWidget* PanelRootView::screenFor(const QString& name) {
    if (auto it = screens_.find(name); it != screens_.end()) return it->second;
    QWidget* screen = nullptr;
    auto hosted = [&](const ScreenFactory& factory) { return factory ? factory(stack_) : unavailable(stack_); };
    if (name == QLatin1String("actions")) {
        screen = buildActionsScreen();
    } else if (name == QLatin1String("files")) {
        if (options_.files != nullptr) {
            FilesTabHost host;
            host.backToActions = [this] { state_.backToActions(); };
            // Lets the files view ask whether it is the current mode, since it stays alive in the
            // stack while other screens show.
            host.showsFiles = [this] { return state_.mode() == Mode::files; };
            filesView_ = new FileSearchView(*options_.files, std::move(host), stack_, &state_.loop());
            screen = filesView_;
        } else {
            screen = unavailable(stack_);
        }
    } else if (name == QLatin1String("clipboard")) {
        screen = hosted(options_.clipboard);
    } else if (name == QLatin1String("characters")) {
        screen = hosted(options_.characters);
    } else if (name == QLatin1String("calculator")) {
        screen = hosted(options_.calculator);
    } else if (name == QLatin1String("chat")) {
        screen = hosted(options_.chat);
    } else if (name == QLatin1String("result")) {
        result_ = new ResultView(state_, *options_.keys, stack_);
        screen = result_;
    } else if (name == QLatin1String("error")) {
        error_ = new ErrorView(
            state_, [this] { hidePanel(); }, stack_);
        screen = error_;
    } else if (name == QLatin1String("gate")) {
        gate_ = new MessageCardView([this] { hidePanel(); },
                                    [this] {
                                        // One card serves the permission, nokey and secure modes,
                                        // so the mode is read at the click and not when the card
                                        // is built. The secure mode takes the default branch,
                                        // which hides the panel.
                                        switch (state_.mode()) {
                                            case Mode::permission:
                                                state_.refreshAccessibilityTrust();
                                                if (options_.openAccessibilitySettings)
                                                    options_.openAccessibilitySettings();
                                                break;
                                            case Mode::nokey: state_.signIn(false); break;
                                            default: hidePanel(); break;
                                        }
                                    },
                                    stack_);
        gate_->setObjectName(QStringLiteral("gate"));
        screen = gate_;
    } else if (name == QLatin1String("signedOut")) {
        if (options_.signedOut) {
            screen = options_.signedOut(stack_);
        } else {
            auto* card = new MessageCardView([this] { hidePanel(); }, [this] { state_.signIn(false); }, stack_);
            // Filled once here, because render() does not refill this screen as it does the gate.
            card->setContent(*::orvan::gateCard(Mode::nokey, std::nullopt));
            screen = card;
        }
    }
    // Catches a name without a branch as well as a factory that returned null, so that callers get
    // a widget in either case.
    if (screen == nullptr) screen = unavailable(stack_);
    // A screen that already has a name of its own keeps it.
    if (screen->objectName().isEmpty()) screen->setObjectName(name);
    stack_->addWidget(screen);
    screens_[name] = screen;
    return screen;
}

// Looks the name up from the widget; empty when the current widget is not one of the kept screens.
QString PanelRootView::screenName() const {
    for (const auto& [name, screen] : screens_) {
        if (screen == stack_->currentWidget()) return name;
    }
    return {};
}

QWidget* PanelRootView::currentScreen() const { return stack_->currentWidget(); }

void PanelRootView::render() {
    // Cleared before the work, so that a change reported while rendering schedules another pass
    // instead of being dropped.
    renderPending_ = false;
    QString name;
    bool strip = false;
    // Being signed out outranks the mode: whatever the mode is, the signed-out screen shows,
    // without tabs.
    if (!state_.signedIn()) {
        name = QStringLiteral("signedOut");
    } else {
        // The modes that are tabs show the strip. The result, error and gate screens take the
        // whole height.
        switch (state_.mode()) {
            case Mode::actions: name = QStringLiteral("actions"), strip = true; break;
            case Mode::files: name = QStringLiteral("files"), strip = true; break;
            case Mode::clipboard: name = QStringLiteral("clipboard"), strip = true; break;
            case Mode::characters: name = QStringLiteral("characters"), strip = true; break;
            case Mode::calculator: name = QStringLiteral("calculator"), strip = true; break;
            case Mode::chat: name = QStringLiteral("chat"), strip = true; break;
            case Mode::result: name = QStringLiteral("result"); break;
            case Mode::error: name = QStringLiteral("error"); break;
            case Mode::permission:
            case Mode::nokey:
            case Mode::secure: name = QStringLiteral("gate"); break;
        }
    }
    QWidget* screen = screenFor(name);
    if (stack_->currentWidget() != screen) stack_->setCurrentWidget(screen);
    tabs_->setVisible(strip);
    if (strip) renderTabs();
    if (name == QLatin1String("actions")) renderActions();
    if (name == QLatin1String("result")) result_->render();
    if (name == QLatin1String("error")) error_->render();
    // The card is dereferenced without a check, so gateCard has to return one for each of the
    // three modes that lead to the gate.
    if (name == QLatin1String("gate")) gate_->setContent(*::orvan::gateCard(state_.mode(), state_.errorText()));
    if (help_ != nullptr && name != QLatin1String("actions")) {
        // The help belongs to the actions screen; it stays open (its flag is kept) but is not drawn elsewhere.
        help_->setVisible(false);
    } else if (help_ != nullptr) {
        help_->setVisible(true);
    }

    // Each showing of the panel gives the field the keyboard again: drop the focus now, take it on the next
    // turn of the event loop.
    if (shownTick_ != state_.sessionTick()) {
        // The first render only records the tick, so that building the view does not move the
        // focus. The first showing gets its focus from showEvent.
        const bool first = shownTick_ < 0;
        shownTick_ = state_.sessionTick();
        if (!first) {
            // Asking for the focus while the field still holds it would change nothing, so it has
            // to be given up first.
            if (query_ != nullptr) query_->clearFocus();
            if (filesView_ != nullptr && state_.mode() == Mode::files) filesView_->panelShown();
            std::weak_ptr<bool> alive = alive_;
            QTimer::singleShot(0, this, [this, alive] {
                if (alive.lock()) focusQueryIfActions();
            });
        }
    }
}

// The order of the tabs comes from the state and their look from the catalogue. An id the
// catalogue does not know is skipped.
void PanelRootView::renderTabs() {
    LauncherTabStrip strip;
    const std::vector<LauncherTabStrip::Tab>& catalogue = launcherTabCatalog();
    for (const std::string& id : state_.visibleTabIDs()) {
        auto it = std::find_if(catalogue.begin(), catalogue.end(), [&](const auto& tab) { return tab.id == id; });
        if (it != catalogue.end()) strip.tabs.push_back(*it);
    }
    strip.selected = state_.selectedTab();
    strip.select = [this](const std::string& id) { chooseTab(id); };
    tabs_->setStrip(std::move(strip));
}

void PanelRootView::chooseTab(const std::string& id) {
    state_.openTool(id);
    // Rendered directly, not on the next turn, so that the actions screen is already the current
    // one when its field is given the focus.
    render();
    focusQueryIfActions();
}

void PanelRootView::renderActions() {
    const QString query = QString::fromStdString(state_.query());
    // Set only when it differs, as setText moves the cursor to the end and clears the undo
    // history. Without the test, each render would disturb someone typing in the middle of the
    // text.
    if (query_->text() != query) query_->setText(query);
    chip_->setContent(::orvan::contextChip(state_.snapshot()));
    const std::optional<RunningApplication>& source = state_.snapshot().sourceApp;
    source_->setVisible(source.has_value() && !source->name.empty());
    if (source) source_->setText(QString::fromStdString(source->name));
    LauncherItemListContent content;
    // The rows are fetched once per render, and the shortcuts below are gathered from that same
    // vector, so the two cannot disagree.
    if (options_.list != nullptr) content.items = options_.list->visibleItems();
    content.selectedIndex = state_.selectedIndex();
    content.selectedTab = state_.selectedTab();
    content.launcherError = state_.launcherError();
    if (options_.actionShortcuts != nullptr) {
        for (const LauncherItem& item : content.items) {
            const Action* action = item.action();
            // Rows without an action, such as applications, have no action shortcut.
            if (action == nullptr) continue;
            if (auto shortcut = options_.actionShortcuts->shortcut(action->id)) {
                content.shortcuts[action->id] = ActionShortcut::words(shortcut);
            }
        }
    }
    itemRows_->set(std::move(content));
}

// Does nothing before the actions screen is built, in another mode or signed out, so callers need
// not test first.
void PanelRootView::focusQueryIfActions() {
    if (query_ == nullptr || state_.mode() != Mode::actions || !state_.signedIn()) return;
    query_->setFocus(Qt::OtherFocusReason);
}

void PanelRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A scheduled render would come too late for the first frame; this one brings the screen up to
    // date before the focus is set.
    render();
    focusQueryIfActions();
}

void PanelRootView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The help is open only while the panel shows: it goes away with the panel, as a popover would.
    if (help_ != nullptr) toggleShortcuts();
}

void PanelRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHelp();
}

// Opens the help, or closes it when it is open. help_ doubles as the open flag, which is why
// closing sets it to null at once.
void PanelRootView::toggleShortcuts() {
    if (help_ != nullptr) {
        // The call may come from the event filter while an event is still being delivered, so
        // deletion waits for the event loop; hide() takes the help off the screen right away.
        help_->deleteLater();
        help_->hide();
        help_ = nullptr;
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
        return;
    }
    // The filter is on the application because a click may land on any widget. It then sees every
    // event of the main thread, so it is installed only while the help is open.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    help_ = new ShortcutHelpView(*options_.keys, this);
    placeHelp();
    help_->show();
    help_->raise();
}

void PanelRootView::placeHelp() {
    if (help_ == nullptr) return;
    const QSize size = help_->size();
    // The help stands 8 above the footer, or above the panel's lower edge before a footer exists,
    // but not nearer than 8 to the top. With the footer at 400, a help 300 high goes to 92; one
    // 500 high would get -108 and goes to 8.
    const int bottom = footer_ != nullptr ? footer_->mapTo(this, QPoint(0, 0)).y() : height();
    help_->move((width() - size.width()) / 2, std::max(8, bottom - size.height() - 8));
}

// Returns true when the key was used here; false leaves it to the field. Ctrl+K alone is tested
// first, so it opens the help even if an action has the same combination.
bool PanelRootView::handleActionKey(const PressedModifiers& modifiers, std::string_view key) {
    if (!state_.signedIn() || state_.mode() != Mode::actions) return false;
    if (key == "k" && modifiers.command && !modifiers.option && !modifiers.shift && !modifiers.control) {
        toggleShortcuts();
        return true;
    }
    const std::optional<std::string> combo = actionShortcutCombo(modifiers, key);
    if (!combo || options_.actionShortcuts == nullptr) return false;
    // The optional holds its own copy of the action, so it stays valid whatever run() changes in
    // the state.
    const std::optional<Action> action = actionForShortcut(state_, *options_.actionShortcuts, *combo);
    if (!action) return false;
    state_.run(*action);
    return true;
}

ORVAN_ANY_OBJECT bool PanelRootView::eventFilter(QObject* watched, QEvent* event) {
    // Qt first offers a key as a ShortcutOverride and sends the KeyPress after it. Answering the
    // first keeps the field from using the key as an editing command.
    if (watched == query_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const PressedModifiers modifiers = modifiersOf(key->modifiers());
        // Plain and Shift-only keys are typing and go straight to the field, without a shortcut
        // lookup.
        if (!modifiers.command && !modifiers.option && !modifiers.control) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // The field's own editing keys (Ctrl+K deletes to the end of the line) yield to the root's.
            const std::string name = keyName(*key);
            if (name == "k" || (options_.actionShortcuts != nullptr && actionShortcutCombo(modifiers, name))) {
                if (handleActionKey(modifiers, name)) {
                    // Accepting the override makes Qt deliver the key as an ordinary press. The
                    // key is remembered because that press comes through this filter too: handled
                    // twice, Ctrl+K would open the help and close it again.
                    event->accept();
                    swallowKey_ = key->key();
                    return true;
                }
            }
            return false;
        }
        // The press that follows an override the root answered was handled there already.
        const std::optional<int> swallow = std::exchange(swallowKey_, std::nullopt);
        if (swallow == key->key()) return true;
        return handleActionKey(modifiers, keyName(*key));
    }
    // While the help is open, a click anywhere else in the panel closes it.
    if (event->type() == QEvent::MouseButtonPress && help_ != nullptr) {
        QWidget* target = ui::anyWidget(watched);
        // The position is converted from screen coordinates, so a click on a child of the help
        // counts as inside it. Clicks in other windows of the application leave the help open.
        const QPoint at = help_->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        if (target != nullptr && target->window() == window() && !help_->rect().contains(at)) toggleShortcuts();
    }
    return QWidget::eventFilter(watched, event);
}

void PanelRootView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor paper = ui::color(PanelColors::paper, this);
    const QColor rule = ui::color(LauncherColors::ruleStrong, this);
    const auto drawCard = [&](const QRect& box) {
        ui::paintBox(painter, box, {.fill = paper, .line = rule, .radius = kCornerRadius, .inset = 0.5});
    };
    // Qt draws antialiased shapes of many rows on its pool of drawing threads, which it starts anew after a
    // rest: the first frame of a panel shown after a while would wait for thread starts. Only the corners are
    // drawn as a shape; the straight parts are rectangles of opaque colours, which it fills in place.
    const std::optional<ui::CardPieces> pieces =
        paper.alpha() == 255 ? ui::cardPieces(size(), kCornerRadius) : std::nullopt;
    // With translucent paper, or when the card cannot be split, the whole card is drawn as one
    // shape.
    if (!pieces) {
        drawCard(rect());
        return;
    }
    const double a = rule.alphaF();
    // The border colour is laid over the paper in advance, so that plain opaque rectangles match
    // the blended corners. A channel of 0 at alpha 0.2 over paper of 1 gives 0 * 0.2 + 1 * 0.8 =
    // 0.8.
    const QColor edge = QColor::fromRgbF(static_cast<float>(rule.redF() * a + paper.redF() * (1 - a)),
                                         static_cast<float>(rule.greenF() * a + paper.greenF() * (1 - a)),
                                         static_cast<float>(rule.blueF() * a + paper.blueF() * (1 - a)));
    for (const QRect& inside : pieces->inside) painter.fillRect(inside, paper);
    for (const QRect& line : pieces->edges) painter.fillRect(line, edge);
    for (const QRect& square : pieces->corners) {
        painter.save();
        // The clip confines the rounded shape to its corner square, so it does not paint over the
        // straight parts already filled. Saving and restoring the painter removes the clip before
        // the next corner.
        painter.setClipRect(square);
        drawCard(ui::cornerCard(size(), square));
        painter.restore();
    }
}

}  // namespace orvan
