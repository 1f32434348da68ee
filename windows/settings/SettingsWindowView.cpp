/*
 * Builds the settings window's widgets once and then keeps them in step with the
 * SettingsNavigation. Clicks, arrow keys and typing change the navigation, whose change notice
 * calls render(); that refreshes the rows, the header and the content from it. Pages and the
 * sign-in gate are made on first need and swapped in one scroll area, with those not shown parked
 * under a hidden widget. A change of sign-in refreshes the content alone. The window also keeps
 * its minimum size and position within the screen's available area as it is shown, moved or
 * changes screen.
 */
#include "windows/settings/SettingsWindowView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <optional>

#include "ui/design/AppearanceSettings.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanSurface.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/SettingsControls.h"
#include "ui/design/Strings.h"
#include "ui/design/TextField.h"
#include "ui/design/TextView.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"
#include "ui/qt/Symbols.h"
#include "windows/settings/SettingsNavigation.h"
#include "windows/settings/SettingsWindowModel.h"

namespace orvan {
namespace {

using ui::q;

// One row of the sidebar: the pane's symbol on its tinted badge and its title; the selected row on the
// selection fill. The list is one Tab stop, as the desktops' settings programs have it: the up and down arrows
// (Home and End to its ends) choose another pane, which shows at once.
class PaneRow final : public ui::OrvanPlainButton {
public:
    // The row does not know its neighbours: it passes a signed step to `move`, and the view
    // decides which listed pane that reaches.
    PaneRow(SettingsPane pane, std::function<void(int step)> move, QWidget* parent)
        : OrvanPlainButton(8, parent), pane_(pane), move_(std::move(move)) {
        setObjectName(q("pane:" + std::string(toString(pane))));
        setAccessibleName(q(title(pane)));
        setCheckable(true);  // read out as selected when checked
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // With a modifier held the step is 0, and the key goes to the button's own handling. Home
        // and End send steps of -1000 and 1000, which moveSelection() clamps to the first and last
        // listed row.
        const int step = event->modifiers() != Qt::NoModifier ? 0
                         : event->key() == Qt::Key_Up         ? -1
                         : event->key() == Qt::Key_Down       ? 1
                         : event->key() == Qt::Key_Home       ? -kEnd
                         : event->key() == Qt::Key_End        ? kEnd
                                                              : 0;
        if (step == 0) {
            OrvanPlainButton::keyPressEvent(event);
            return;
        }
        event->accept();
        move_(step);
    }
    void paintLook(QPainter& painter) override {
        const QRectF box(rect());
        if (isChecked()) ui::paintBox(painter, box, {.fill = ui::color(OrvanColor::selection, this), .radius = 7});
        const settings_pane::Tint tint = orvan::tint(pane_);
        const QRectF badge(8, (box.height() - 22) / 2, 22, 22);
        ui::paintBox(painter, badge, {.fill = QColor(tint.red, tint.green, tint.blue), .radius = 6});
        ui::drawSymbol(painter, symbol(pane_), badge, 11, Qt::white);
        painter.setFont(ui::font(13));
        painter.setPen(ui::color(OrvanColor::textPrimary, this));
        // The badge spans 8 to 30, so the label starts at 39 and ends 8 short of the right edge:
        // in a row 200 wide it gets 200 - 30 - 17 = 153. A longer title is cut with an ellipsis.
        const QRectF label(badge.right() + 9, 0, box.width() - badge.right() - 17, box.height());
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(q(title(pane_)), Qt::ElideRight, int(label.width())));
    }

private:
    static constexpr int kEnd = 1000;  // further than the list is long
    SettingsPane pane_;
    std::function<void(int step)> move_;
};

// The search box: the magnifying glass and the field on the track colour.
class SearchBox final : public QWidget {
public:
    explicit SearchBox(QWidget* parent) : QWidget(parent) { setFixedHeight(30); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::paintBox(painter, rect(),
                     {.fill = ui::color(OrvanColor::subtleFill, this),
                      .line = ui::color(ColorRef::white(0.10), this),
                      .radius = 8,
                      .inset = 0.5});
        ui::drawSymbol(painter, "magnifyingglass", QRectF(10, 0, 14, height()), 12,
                       ui::color(OrvanColor::textTertiary, this));
    }
};

// The Return key of the search field opens the first match.
class SearchField final : public ui::TextField {
public:
    SearchField(SettingsNavigation& navigation, QWidget* parent) : TextField(parent), navigation_(navigation) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Qt::Key_Enter is the keypad's key. Returning without the base call means the field's own
        // Return handling does not run.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            settings_window::openFirstMatch(navigation_);
            return;
        }
        TextField::keyPressEvent(event);
    }

private:
    SettingsNavigation& navigation_;
};

// A faint white veil, 3.5 % opaque, that sets the sidebar apart while the window's background
// still shows through.
class SidebarFill final : public QWidget {
public:
    explicit SidebarFill(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.035)); }
};

// The window's background: the surface, and over it a radial glow of indigo at 10 % fading out 520 points from
// the top-left corner.
class SettingsBackground final : public ui::OrvanSurface {
public:
    using OrvanSurface::OrvanSurface;

protected:
    void paintEvent(QPaintEvent* event) override {
        // The surface is painted first, since the glow is translucent and has to lie over it.
        OrvanSurface::paintEvent(event);
        QPainter painter(this);
        QRadialGradient glow(QPointF(0, 0), 520);
        // The alpha is int(25.5) = 25 of 255. Both stops share one colour, so only the opacity
        // fades, and past the radius the gradient stays at its last, fully transparent stop.
        glow.setColorAt(0, QColor::fromRgb(125, 149, 230, int(0.10 * 255)));
        glow.setColorAt(1, QColor::fromRgb(125, 149, 230, 0));
        painter.fillRect(rect(), glow);
    }
};

// Makes the header's trailing widget for the current navigation, or returns nullptr when there is
// nothing to show. The widgets made here have no parent yet; renderHeader() puts the result in a
// layout, which gives it one.
QWidget* accessoryFor(const SettingsNavigation& navigation, const SettingsWindowView::Services& services) {
    switch (settings_window::accessory(navigation)) {
        case SettingsAccessory::none: return nullptr;
        case SettingsAccessory::scopeTags: {
            auto* tags = new QWidget;
            tags->setObjectName("scopeTags");
            auto* row = new QHBoxLayout(tags);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            row->addWidget(new ui::TextView(q(SettingsTexts::scopeTags), ui::font(12), OrvanColor::textTertiary, 1));
            for (std::string_view tag : settings_window::scopeTags(navigation.pane()))
                row->addWidget(new ui::ScopeTag(std::string(tag), 11));
            return tags;
        }
        // The shortcuts header is supplied from outside, and an empty function simply leaves the
        // place bare.
        case SettingsAccessory::shortcutsHeader: return services.shortcutsHeader ? services.shortcutsHeader() : nullptr;
        case SettingsAccessory::allActions: {
            auto* button = new ui::OrvanButton(q(SettingsTexts::allActions),
                                               OrvanButtonStyle{.kind = OrvanButtonKind::quiet, .height = 28});
            button->setObjectName("allActions");
            // Ending the edit changes the navigation, and the render() that follows replaces this
            // very button while its click is still being handled. The old accessory therefore must
            // not be deleted on the spot; renderHeader() passes it to ui::retire.
            QObject::connect(button, &QPushButton::clicked, button,
                             [&navigation = services.navigation] { navigation.setEditing(std::nullopt); });
            return button;
        }
        case SettingsAccessory::clipboardHint: {
            auto* hint = new ui::TextView(q(SettingsTexts::clipboardHint), ui::font(12), OrvanColor::textTertiary, 1);
            hint->setObjectName("clipboardHint");
            return hint;
        }
    }
    return nullptr;
}

}  // namespace

void SettingsWindowView::keyPressEvent(QKeyEvent* event) {
    // The platform's Close shortcut is matched before Escape and closes the top-level window,
    // which may be a parent of this view.
    if (event->matches(QKeySequence::Close)) {
        event->accept();
        window()->close();
        return;
    }
    // Escape closes the window, as the desktop's preference windows do; in a search with text it first clears
    // the search. A control that uses Escape itself (an open menu or list) takes it before it comes here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (search_ != nullptr && window()->focusWidget() == search_ && !search_->text().isEmpty()) search_->clear();
        else window()->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Builds the tree from the outside in: background, outer scroll area, sidebar, then header and
// pane area. The observers and the first render() come last because they use the search field,
// rows, header and scroll area made before them.
SettingsWindowView::SettingsWindowView(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName("settingsView");
    background_ = new SettingsBackground(services_.appearance, this);
    background_->setObjectName("settingsSurface");
    // The background is a sibling of the scroll area and in no layout. Lowering it keeps it behind
    // the content, and resizeEvent() gives it its size.
    background_->lower();

    // The window's content keeps its minimum size; a window that a small screen holds smaller scrolls it.
    frame_ = new QScrollArea(this);
    frame_->setObjectName("windowScroll");
    frame_->setFocusPolicy(Qt::NoFocus);  // Tab goes from the sidebar to the pane's own controls
    frame_->setFrameShape(QFrame::NoFrame);
    frame_->setWidgetResizable(true);
    frame_->viewport()->setAutoFillBackground(false);
    ui::applyThinScrollBar(frame_);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(frame_);
    auto* content = new QWidget;
    content->setObjectName("settingsContent");
    // The minimum belongs to the content and not just to the window: when fitScreen() lets the
    // window become smaller, the content stays this large and the outer area scrolls.
    content->setMinimumSize(minimumWidth, minimumHeight);
    frame_->setWidget(content);
    content->setAutoFillBackground(false);
    fitScreen();

    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    auto* sidebar = new SidebarFill(content);
    sidebar->setFixedWidth(sidebarWidth);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(10, 44, 10, 10);
    side->setSpacing(10);
    auto* box = new SearchBox(sidebar);
    auto* boxRow = new QHBoxLayout(box);
    // The left margin of 30 clears the magnifying glass, which SearchBox paints from 10 to 24, and
    // leaves a gap of 6.
    boxRow->setContentsMargins(10 + 14 + 6, 0, 10, 0);
    search_ = new SearchField(services_.navigation, box);
    search_->setObjectName("search");
    search_->setPlaceholderText(q(SettingsTexts::searchPlaceholder));
    search_->setAccessibleName(q(SettingsTexts::searchLabel));
    search_->setFont(ui::font(13));
    search_->setFrame(false);
    search_->setStyleSheet("QLineEdit { background: transparent; }");
    search_->setText(q(services_.navigation.search()));
    boxRow->addWidget(search_);
    // textEdited is sent for the user's edits but not for setText(), so writing the navigation's
    // search back in renderRows() does not return here as a new edit.
    QObject::connect(search_, &QLineEdit::textEdited, this,
                     [this](const QString& text) { services_.navigation.setSearch(text.toStdString()); });
    side->addWidget(box);
    auto* list = new QVBoxLayout;
    list->setContentsMargins(0, 4, 0, 0);
    list->setSpacing(2);
    for (SettingsPane pane : settings_pane::all()) {
        auto* row = new PaneRow(pane, [this](int step) { moveSelection(step); }, sidebar);
        // A checkable button flips its own checked state before it sends clicked, so the rows have
        // to be set again from the navigation even when the pane stays the same.
        QObject::connect(row, &QPushButton::clicked, this, [this, pane] {
            services_.navigation.setPane(pane);
            render();  // a click on the shown pane keeps its row checked
        });
        rows_[pane] = row;
        list->addWidget(row);
    }
    side->addLayout(list);
    side->addStretch(1);
    columns->addWidget(sidebar);
    columns->addWidget(new ui::Rule(OrvanColor::hairline, content, Qt::Vertical));

    auto* detail = new QWidget(content);
    auto* stack = new QVBoxLayout(detail);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* header = new QWidget(detail);
    header->setObjectName("settingsHeader");
    header->setFixedHeight(52);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 0, 20, 0);
    headerRow->setSpacing(8);
    headerTitle_ = new ui::TextView(QString(), ui::font(13, QFont::DemiBold), OrvanColor::textPrimary, 1, header);
    headerTitle_->setObjectName("headerTitle");
    headerRow->addWidget(headerTitle_, 1);
    accessoryHost_ = new QWidget(header);
    auto* accessoryRow = new QHBoxLayout(accessoryHost_);
    accessoryRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(accessoryHost_);
    stack->addWidget(header);
    stack->addWidget(new ui::Rule(OrvanColor::subtleFill, detail));
    scroll_ = new QScrollArea(detail);
    scroll_->setObjectName("paneScroll");
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    ui::applyThinScrollBar(scroll_);
    stack->addWidget(scroll_, 1);
    columns->addWidget(detail, 1);

    // Hidden parent for pages and the gate while they are out of the scroll area: it owns them,
    // and they stay invisible under it.
    keep_ = new QWidget(this);
    keep_->hide();

    navigationChanges_ = services_.navigation.changes().observe([this] { render(); });
    // Rows and header do not depend on being signed in, so only the content is refreshed. Without
    // a source of changes, the state is read again at the next render().
    if (services_.signedInChanged != nullptr) signIn_ = services_.signedInChanged->observe([this] { renderContent(); });
    render();
}

SettingsWindowView::~SettingsWindowView() {
    // The pages go with the view before anything they read.
    if (scroll_ != nullptr) delete scroll_->takeWidget();
}

// Gives whatever the pane area holds at the moment, which is the sign-in gate when the pane is
// gated.
QWidget* SettingsWindowView::shownContent() const { return scroll_->widget(); }

// Brings every part in line with the navigation. It may run more than once for one action, by the
// observer and by a direct call, so each step must bear repeating.
void SettingsWindowView::render() {
    renderRows();
    renderHeader();
    renderContent();
}

void SettingsWindowView::renderRows() {
    // Text is written only when it differs. During typing both are equal already, and setting the
    // text again would move the cursor to the end.
    if (search_->text().toStdString() != services_.navigation.search())
        search_->setText(q(services_.navigation.search()));
    const std::vector<SettingsPane> visible = settings_window::visiblePanes(services_.navigation.search());
    const bool shown = std::ranges::find(visible, services_.navigation.pane()) != visible.end();
    // Tab stops at the selected row alone, or at the first one listed while a search hides the selected one.
    std::optional<SettingsPane> stop;
    if (shown) stop = services_.navigation.pane();
    else if (!visible.empty()) stop = visible.front();
    for (auto& [pane, row] : rows_) {
        row->setVisible(std::ranges::find(visible, pane) != visible.end());
        static_cast<PaneRow*>(row)->setChecked(pane == services_.navigation.pane());
        // `stop` is an optional: when the search lists nothing it is empty, equals no pane, and no
        // row can be reached with Tab.
        row->setFocusPolicy(pane == stop ? Qt::TabFocus : Qt::NoFocus);
    }
}

// Moves the choice among the rows the search leaves listed, stopping at both ends instead of
// wrapping round.
void SettingsWindowView::moveSelection(int step) {
    const std::vector<SettingsPane> visible = settings_window::visiblePanes(services_.navigation.search());
    if (visible.empty()) return;
    const auto at = std::ranges::find(visible, services_.navigation.pane());
    // A hidden selection counts as lying just outside the list. With three rows listed, Down
    // starts at -1 and reaches the first row (0), and Up starts at 3 and reaches the last (2).
    const int from = at == visible.end() ? (step > 0 ? -1 : static_cast<int>(visible.size()))
                                         : static_cast<int>(at - visible.begin());
    // With 13 rows listed and the first selected, End gives 0 + 1000, clamped to 12. The early
    // return above keeps the upper bound from falling below 0.
    const SettingsPane next = visible[std::clamp(from + step, 0, static_cast<int>(visible.size()) - 1)];
    services_.navigation.setPane(next);
    // The check mark and Tab stop move first; the focus then follows, so the next arrow key
    // arrives at the newly chosen row.
    render();
    rows_[next]->setFocus(Qt::TabFocusReason);
}

// The accessory is made anew at each render, including those caused by typing in the search, so it
// must not hold state that has to last.
void SettingsWindowView::renderHeader() {
    headerTitle_->setText(q(settings_window::headerTitle(services_.navigation)));
    if (accessory_ != nullptr) {
        ui::retire(accessory_);
        accessory_ = nullptr;
    }
    accessory_ = accessoryFor(services_.navigation, services_);
    if (accessory_ != nullptr) accessoryHost_->layout()->addWidget(accessory_);
}

// Returns the pane's page, making it on the first request. Later requests find it in `pages_`, so
// a pane's factory runs once and its controls keep their state while other panes are shown.
QWidget* SettingsWindowView::page(SettingsPane pane) {
    if (auto found = pages_.find(pane); found != pages_.end()) return found->second;
    auto* page = new QWidget;
    page->setObjectName(q("page:" + std::string(toString(pane))));
    page->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    const auto factory = services_.panes.find(pane);
    // A pane without a factory, with an empty one, or with one that returns nullptr gets the note
    // instead. That outcome is kept as well, and the factory is not asked again.
    QWidget* content = factory != services_.panes.end() && factory->second ? factory->second() : nullptr;
    column->addWidget(content != nullptr ? content : ui::settingsNote(std::string(SettingsTexts::notInThisBuild)));
    column->addStretch(1);
    pages_[pane] = page;
    return page;
}

// Chooses between the gate and the pane's page and puts the choice in the scroll area. page() is
// not called for a gated pane, so its controls are not built until it may be shown.
void SettingsWindowView::renderContent() {
    const SettingsPane pane = services_.navigation.pane();
    // Without a signedIn function the user counts as signed out.
    const bool signedIn = services_.signedIn && services_.signedIn();
    QWidget* wanted = nullptr;
    if (settings_window::showsGate(pane, signedIn)) {
        // One gate serves all gated panes. Whether it has a button is settled when it is first
        // made.
        if (gate_ == nullptr) {
            gate_ = new QWidget;
            gate_->setObjectName("signInGate");
            auto* column = new QVBoxLayout(gate_);
            column->setContentsMargins(20, 16, 20, 16);
            column->addWidget(
                new ui::TextView(q(SettingsTexts::signInGate), ui::font(13), OrvanColor::textSecondary, 0));
            // The way to sign in stands where the line says to.
            if (services_.signIn) {
                column->addSpacing(6);
                auto* signIn = new ui::OrvanButton(q(SettingsTexts::signIn), OrvanButtonStyle{.kind = OrvanButtonKind::primary}, gate_);
                signIn->setObjectName("signIn");
                QObject::connect(signIn, &QPushButton::clicked, gate_, [this] { services_.signIn(); });
                column->addWidget(signIn, 0, Qt::AlignLeft);
            }
            column->addStretch(1);
        }
        wanted = gate_;
    } else {
        wanted = page(pane);
    }
    // Renders that change only the search or the header end here, which leaves the shown page and
    // its scroll position untouched.
    if (scroll_->widget() == wanted) return;
    // The old widget has to be taken out first, because setWidget() deletes the one the area still
    // holds, and `pages_` or `gate_` would be left pointing at it.
    if (QWidget* shown = scroll_->takeWidget()) shown->setParent(keep_);
    scroll_->setWidget(wanted);
    wanted->setAutoFillBackground(false);  // setWidget turns it on: the window's surface shows through
    // Changing a widget's parent hides it, so a page coming back from `keep_` has to be shown
    // explicitly.
    wanted->show();
}

void SettingsWindowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    background_->setGeometry(rect());
}

void SettingsWindowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitScreen();
    // The native window exists only from here on, so it cannot be watched in the constructor.
    // `screenWatch_` also marks the work as done: showing the window again adds no second
    // connection or filter.
    if (screenWatch_ == nullptr && windowHandle() != nullptr) {
        screenWatch_ = new QObject(this);
        connect(windowHandle(), &QWindow::screenChanged, screenWatch_, [this] { fitScreen(); });
        windowHandle()->installEventFilter(this);
    }
}

bool SettingsWindowView::eventFilter(QObject* watched, QEvent* event) {
    // On the screen at last: the window manager has framed and placed it.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) keepOnScreen();
    // The exposure is only observed; the event still goes on to the window.
    return QWidget::eventFilter(watched, event);
}

void SettingsWindowView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // This also runs for moves by the user, so a window dragged partly off the available area is
    // brought back. The move() made there may lead here again, and that call ends once the frame
    // lies inside the area.
    keepOnScreen();
}

// Shrinks and shifts the window so that its frame, title bar included, lies within the available
// area. It does nothing while the view is hidden or is a child of another window.
void SettingsWindowView::keepOnScreen() {
    const QScreen* shown = screen();
    if (!isVisible() || !isWindow() || shown == nullptr) return;
    // While the window is being mapped, the X server reports it where the window manager has not framed it yet
    // (on a second show, at the screen's corner); moving it then would undo where it was put. Its exposure
    // comes once it is in place.
    if (windowHandle() == nullptr || !windowHandle()->isExposed()) return;
    // The minimum size is lowered first, as resize() cannot go below it.
    fitScreen();
    const QRect area = shown->availableGeometry();
    const QRect outer = frameGeometry();
    if (area.contains(outer)) return;
    const QSize frame = outer.size() - size();
    // On a 1280 by 680 area with a frame of 2 by 32, a 900 by 720 window is cut to 900 by 648,
    // which is 902 by 680 with its frame.
    const QSize inner = size().boundedTo(area.size() - frame);
    if (inner != size()) resize(inner);
    const QSize whole = inner + frame;
    // QRect::right() is the last column inside, hence the + 1. The std::max keeps the upper bound
    // from falling below the lower one, which std::clamp requires; a window that is still too wide
    // then sits at the left edge.
    const QPoint at(std::clamp(outer.x(), area.left(), std::max(area.left(), area.right() + 1 - whole.width())),
                    std::clamp(outer.y(), area.top(), std::max(area.top(), area.bottom() + 1 - whole.height())));
    if (at != outer.topLeft()) move(at);
}

void SettingsWindowView::fitScreen() {
    QSize smallest(minimumWidth, minimumHeight);
    if (const QScreen* shown = screen()) {
        // The window's frame, drawn by the window manager, takes its share of the screen too.
        const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize();
        // With an available area of 800 by 560 and a frame 30 high, the smallest size becomes 800
        // by 530. On a large screen it stays at the full minimum, so moving to one restores it.
        smallest = smallest.boundedTo(shown->availableGeometry().size() - frame);
    }
    setMinimumSize(smallest);
}

}  // namespace orvan
