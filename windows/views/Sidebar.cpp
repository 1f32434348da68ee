/*
 * Builds the main window's left column and the title-bar button that collapses it. Clicks and
 * shortcuts change the scene's shared state; the observers registered here then call render(),
 * which brings the widgets back in line with it. Search text goes straight to the library list
 * instead. Following jobs lasts only while the column is shown, and a delayed timer moves the
 * focus into the search field. Both capture the sidebar, so they are cancelled before it goes.
 */
#include "windows/views/Sidebar.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include "base/async/RunLoop.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextField.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"
#include "ui/qt/Symbols.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/MenuEntries.h"
#include "windows/views/SidebarBottomRows.h"
#include "windows/views/SidebarFilterMenu.h"
#include "windows/views/SidebarLibraryList.h"
#include "windows/views/SidebarTexts.h"

namespace orvan {

namespace {

using Kinds = LibraryFilter::Kinds;

// The key text as the desktop names it ("Ctrl+K").
QString keyDisplay(const std::optional<std::string>& keyText) {
    // An empty result means there is no key to show, and the key hints are hidden for it.
    if (!keyText) return {};
    return keySequence(*keyText).toString(QKeySequence::NativeText);
}

// A shortcut for the window the widget is in, running the action.
void addShortcut(QWidget* owner, const std::optional<std::string>& keyText, std::function<void()> action) {
    // A command without a key, or with a text that cannot be parsed, simply gets no shortcut.
    if (!keyText) return;
    const QKeySequence keys = keySequence(*keyText);
    if (keys.isEmpty()) return;
    auto* shortcut = new QShortcut(keys, owner);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, owner, std::move(action));
}

// The clear button of the search field.
class ClearButton : public ClickableView {
public:
    ClearButton(std::function<void()> action, QWidget* parent) : ClickableView(std::move(action), parent) {
        setFixedSize(16, 16);
        setAccessibleName(SidebarTexts::clearSearch);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        ui::drawSymbol(painter, "xmark.circle.fill", QRectF(rect()), 12, ui::color(OrvanColor::textTertiary, this));
    }
};

// The search row's rounded box.
class SearchBox : public QWidget {
public:
    explicit SearchBox(QWidget* parent) : QWidget(parent) { setFixedHeight(30); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::paintBox(painter, rect(),
                     {.fill = ui::color(OrvanColor::subtleFill, this),
                      .line = ui::color(OrvanColor::selection, this),
                      .radius = 8,
                      .inset = 0.5});
    }
};

// The button takes all spare width and the trailing widgets keep theirs. Adding them to the layout
// makes the row their parent, so they may be passed in without one.
QWidget* kindRow(SidebarRowButton* button, std::vector<QWidget*> trailing, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(button, 1);
    for (QWidget* w : trailing) layout->addWidget(w);
    return row;
}

}  // namespace

void SidebarActions::pick(Kinds kinds, WindowScene& scene, SidebarChats& chats) {
    SidebarState& sidebar = scene.sidebar();
    if (sidebar.filter().kinds == kinds) {
        // The filter is copied and only its kinds changed, so other filter settings survive. With
        // chats shown, a second click on Chats gives all; a click on Canvases goes to selectKind
        // below.
        LibraryFilter filter = sidebar.filter();
        filter.kinds = Kinds::all;
        sidebar.setFilter(filter);
        sidebar.saveFilter();
        return;
    }
    selectKind(kinds, scene, chats);
}

void SidebarActions::startNewChat(WindowScene& scene, SidebarChats& chats) {
    // The section is switched and any overlay closed before the new chat is requested.
    scene.navigation().setSection(MainNavigation::Section::chat);
    scene.navigation().setOverlay(std::nullopt);
    chats.newChat(scene);
}

void SidebarActions::startNewCanvas(WindowScene& scene) { scene.canvas().showCanvas({{"view", "new"}}); }

SidebarIconButton::SidebarIconButton(Glyph glyph, const QString& help, std::function<void()> action, QWidget* parent)
    : ClickableView(std::move(action), parent), glyph_(glyph) {
    setFixedSize(26, 26);
    setToolTip(ui::plainTip(help));
    setAccessibleName(help);
}

void SidebarIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled button shows no hover fill, and its glyph is drawn at half opacity.
    if (hovered() && isEnabled())
        ui::paintBox(painter, rect(), {.fill = ui::color(OrvanColor::subtleFill, this), .radius = 7});
    if (!isEnabled()) painter.setOpacity(0.5);
    if (glyph_ == Glyph::recordingDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::color(OrvanColor::madder, this));
        // Centred: (26 - 10) / 2 = 8 points on each side.
        painter.drawEllipse(QRectF(8, 8, 10, 10));
    } else {
        ui::drawSymbol(painter, "plus", QRectF(rect()), 12, ui::color(OrvanColor::textSecondary, this));
    }
}

// The scene is held by reference and must outlive the sidebar. The loop, sections and chats in the
// services are used without a null check, while recordings and the callbacks tested before use may
// be left out. Widgets are created first and observers registered last, because render() touches
// nearly all of them.
Sidebar::Sidebar(WindowScene& scene, SidebarServices services, QWidget* parent)
    : QWidget(parent), scene_(scene), services_(std::move(services)) {
    setObjectName("sidebar");
    ui::adoptHooks(this, services_.hooks);
    setFixedWidth(columnWidth);
    auto key = [this](std::string_view command) {
        return services_.keyText ? services_.keyText(command) : std::nullopt;
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 14, 10, 10);
    column->setSpacing(10);

    // The search row.
    auto* box = new SearchBox(this);
    auto* searchLayout = new QHBoxLayout(box);
    searchLayout->setContentsMargins(9, 0, 6, 0);
    searchLayout->setSpacing(6);
    searchLayout->addWidget(new ui::SymbolView("magnifyingglass", 12, OrvanColor::textTertiary, QSize(16, 16), box));
    search_ = new ui::TextField(box);
    search_->setObjectName("search");
    search_->setPlaceholderText(SidebarTexts::search);
    search_->setFrame(false);
    search_->setFont(ui::font(13));
    search_->setStyleSheet("QLineEdit { background: transparent; }");
    // Lets eventFilter() see Escape before the field or the window's shortcuts handle it.
    search_->installEventFilter(this);
    searchLayout->addWidget(search_, 1);
    searchKey_ = new ui::Kbd(keyDisplay(key("search")), false, box);
    searchKey_->setObjectName("searchKey");
    searchLayout->addWidget(searchKey_);
    clear_ = new ClearButton([this] { search_->clear(); }, box);
    clear_->setObjectName("clearSearch");
    searchLayout->addWidget(clear_);
    column->addWidget(box);
    addShortcut(this, key("search"), [this] { search_->setFocus(Qt::ShortcutFocusReason); });
    // Typing, the clear button and Escape all arrive here. list_ is still null at this point and
    // is set further down, so the field's text must not change before then.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        list_->setSearch(text.toStdString());
        render();
    });

    // The kind rows.
    auto* kinds = new QWidget(this);
    auto* kindsLayout = new QVBoxLayout(kinds);
    kindsLayout->setContentsMargins(0, 0, 0, 0);
    kindsLayout->setSpacing(2);
    struct KindRow {
        Kinds kinds;
        const char* symbol;
        const char* title;
        const char* name;
    };
    // The order matters: render() addresses these rows by index, 0 for chats, 1 for canvases and 2
    // for recordings.
    const KindRow rows[] = {
        {Kinds::chats, "bubble.left", SidebarTexts::chats, "kind:chats"},
        {Kinds::canvases, "point.3.connected.trianglepath.dotted", SidebarTexts::canvases, "kind:canvases"},
        {Kinds::recordings, "mic", SidebarTexts::recordings, "kind:recordings"}};
    for (int i = 0; i < 3; ++i) {
        // Copied for the lambda, which runs long after this loop and the local array are gone.
        const Kinds value = rows[i].kinds;
        kinds_[i] = new SidebarRowButton(rows[i].symbol, rows[i].title,
                                         [this, value] { SidebarActions::pick(value, scene_, *services_.chats); });
        kinds_[i]->setObjectName(rows[i].name);
    }
    auto* newChat = new SidebarIconButton(SidebarIconButton::Glyph::plus, SidebarTexts::newChat,
                                          [this] { SidebarActions::startNewChat(scene_, *services_.chats); });
    newChat->setObjectName("newChat");
    // The shortcut runs the same function as the button, so both behave alike.
    addShortcut(this, key("newChat"), [this] { SidebarActions::startNewChat(scene_, *services_.chats); });
    auto* newCanvas = new SidebarIconButton(SidebarIconButton::Glyph::plus, SidebarTexts::newCanvas,
                                            [this] { SidebarActions::startNewCanvas(scene_); });
    newCanvas->setObjectName("newCanvas");
    addShortcut(this, key("newCanvas"), [this] { SidebarActions::startNewCanvas(scene_); });
    // Both recording buttons are created once; render() then decides which is visible or enabled.
    backToRecording_ = new SidebarIconButton(SidebarIconButton::Glyph::recordingDot, SidebarTexts::backToRecording,
                                             [this] { scene_.navigation().open(MainNavigation::Page::recorder()); });
    backToRecording_->setObjectName("backToRecording");
    newRecording_ = new SidebarIconButton(SidebarIconButton::Glyph::plus, SidebarTexts::newRecording, [this] {
        scene_.navigation().present(MainNavigation::Overlay::newRecording(false));
    });
    newRecording_->setObjectName("newRecording");
    kindsLayout->addWidget(kindRow(kinds_[0], {newChat}, kinds));
    kindsLayout->addWidget(kindRow(kinds_[1], {newCanvas}, kinds));
    kindsLayout->addWidget(kindRow(kinds_[2], {backToRecording_, newRecording_}, kinds));
    column->addWidget(kinds);

    // The library list takes the height left over.
    list_ = new SidebarLibraryList(scene_, services_, this);
    column->addWidget(list_, 1);

    // The bottom group.
    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(1);
    bottomLayout->addWidget(new ui::Rule(OrvanColor::hairline, bottom));
    bottomLayout->addSpacing(7);
    // A row for each section placed here; Discover's carries the count of new tips and the update button.
    for (const WindowSection& section : services_.sections->all()) {
        // Sections placed elsewhere get no row here.
        if (section.place() != WindowSection::Place::bottom) continue;
        if (section == WindowSection::discover)
            bottomLayout->addWidget(new DiscoverRow(scene_.navigation(), services_, bottom));
        else bottomLayout->addWidget(new SectionRow(section, scene_.navigation(), bottom));
    }
    auto* settings = new SidebarRowButton("slider.horizontal.3", SidebarTexts::settings, [this] {
        if (services_.showSettings) services_.showSettings();
    });
    settings->setObjectName("settingsRow");
    auto* settingsKey = new ui::Kbd(keyDisplay(key("settings")), false);
    settingsKey->setObjectName("settingsKey");
    bottomLayout->addWidget(kindRow(settings, {settingsKey}, bottom));
    // Hidden only once placed: shown before it has a parent, it would open as a window of its own.
    settingsKey->setVisible(!settingsKey->text().isEmpty());
    // Both stay empty when no identity callback is set, and profileName receives them like that.
    std::optional<std::string> displayName, email;
    if (services_.accountIdentity) std::tie(displayName, email) = services_.accountIdentity();
    bottomLayout->addWidget(new ProfileButton(profileName(displayName, email), {}, [this] {
        if (services_.showAccountSettings) services_.showAccountSettings();
    }));
    column->addWidget(bottom);

    // A single observer covers the kind selection and requests to focus the search, as both live
    // in the sidebar state.
    subscriptions_.push_back(scene_.sidebar().changes().observe([this] {
        render();
        focusWhenAsked();
    }));
    if (services_.recordings != nullptr)
        subscriptions_.push_back(services_.recordings->changes().observe([this] { render(); }));
    // Observers report only later changes, so the present state is applied once by hand, including
    // a focus request made before the sidebar existed.
    render();
    focusWhenAsked();
}

// The job task and the timer both hold `this` and would otherwise run on a destroyed sidebar.
Sidebar::~Sidebar() {
    if (badges_) badges_->cancel();
    if (focusTimer_) services_.loop->cancel(*focusTimer_);
}

void Sidebar::render() {
    const Kinds shown = scene_.sidebar().filter().kinds;
    kinds_[0]->setSelected(shown == Kinds::chats);
    kinds_[1]->setSelected(shown == Kinds::canvases);
    kinds_[2]->setSelected(shown == Kinds::recordings);
    // Without a recordings service nothing counts as being captured. During a capture the way back
    // to it appears and starting another is disabled.
    const bool capturing = services_.recordings != nullptr && services_.recordings->activeCapture().has_value();
    backToRecording_->setVisible(capturing);
    newRecording_->setEnabled(!capturing);
    // The hint and the clear button share the end of the row. With key "Ctrl+K" an empty field
    // shows the hint and typed text shows the button; with no key, an empty field shows neither.
    const bool empty = search_->text().isEmpty();
    searchKey_->setVisible(empty && !searchKey_->text().isEmpty());
    clear_->setVisible(!empty);
}

void Sidebar::focusWhenAsked() {
    // At most one timer is pending. Another state change within the 80 ms restarts the wait, and a
    // request withdrawn in that time is dropped.
    if (focusTimer_) {
        services_.loop->cancel(*focusTimer_);
        focusTimer_.reset();
    }
    if (!scene_.sidebar().focusingSearch()) return;
    focusTimer_ = services_.loop->postAfter(focusDelay, [this] {
        // The id is forgotten first because this timer has already fired. Clearing the request
        // last keeps later state changes from taking the focus again.
        focusTimer_.reset();
        search_->setFocus(Qt::OtherFocusReason);
        scene_.sidebar().setFocusingSearch(false);
    });
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
    // Escape in a search with text clears it, before any Escape key of the window (closing a dialog, leaving a
    // page) takes it; an empty search leaves Escape to the window.
    if (watched == search_ && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && !search_->text().isEmpty()) {
        // Accepting the override tells Qt to deliver the key as an ordinary key press instead of a
        // shortcut. Nothing is cleared yet: with "abc" in the field, that key press then reaches
        // the branch below, which empties it.
        event->accept();
        return true;
    }
    // Also reached with an empty field when no shortcut has claimed Escape; then it just gives up
    // the focus.
    if (watched == search_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        search_->clear();
        search_->clearFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Sidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor fill = ui::color(OrvanColor::subtleFill, this);
    // Scales the colour's own alpha instead of replacing it: an alpha of 0.10 would become 0.058.
    fill.setAlphaF(fill.alphaF() * 0.58f);
    painter.fillRect(rect(), fill);
    // The dividing line is the last pixel column inside the widget, x = 239 at a width of 240.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), ui::color(OrvanColor::hairline, this));
}

void Sidebar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events can repeat without a hide in between, so a running task is kept instead of
    // starting a second one.
    if (badges_ || !services_.followJobs) return;
    badges_ = spawn(*services_.loop, services_.followJobs([this](const JobGroups& groups) { list_->setJobs(groups); }));
}

void Sidebar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The reset matters as much as the cancel: showEvent() starts following again only when
    // badges_ is empty.
    if (badges_) badges_->cancel();
    badges_.reset();
}

SidebarToggle::SidebarToggle(SidebarState& sidebar, bool signedIn, QWidget* parent)
    : QWidget(parent), sidebar_(sidebar), signedIn_(signedIn) {
    setObjectName("sidebarToggle");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    shortcut_ = new QShortcut(keySequence("alt+cmd+S"), this);
    shortcut_->setContext(Qt::WindowShortcut);
    connect(shortcut_, &QShortcut::activated, this, [this] {
        // The shortcut exists even while the button does not, so the signed-in check has to be
        // made here too.
        if (signedIn_) sidebar_.setCollapsed(!sidebar_.collapsed());
    });
    subscription_ = sidebar_.changes().observe([this] { render(); });
    render();
}

SidebarToggle::~SidebarToggle() = default;

void SidebarToggle::setSignedIn(bool signedIn) {
    signedIn_ = signedIn;
    render();
}

void SidebarToggle::render() {
    const bool collapsed = sidebar_.collapsed();
    const QString label = collapsed ? SidebarTexts::showSidebar : SidebarTexts::hideSidebar;
    const QString key = keySequence("alt+cmd+S").toString(QKeySequence::NativeText);
    // Label, size and tooltip depend on the collapsed state, so the button is replaced on each
    // render. A pointer from button() is therefore good only until the next one.
    ui::retire(button_);  // it may be running the click that got here
    button_ = nullptr;
    // Signed out, button_ stays null and the title bar shows nothing here.
    if (!signedIn_) return;
    button_ = new ui::OrvanIconButton(
        "sidebar.left", label, collapsed ? 28 : 24, label + " " + key,
        [this] { sidebar_.setCollapsed(!sidebar_.collapsed()); }, this);
    button_->setObjectName("sidebarToggleButton");
    layout()->addWidget(button_);
}

}  // namespace orvan
