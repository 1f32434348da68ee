/*
 * Keeps one stacked page in step with the account and the scene: an empty page while the account
 * is undecided, a gate when signed out, or the sidebar beside the current section. Changes flow
 * one way: shortcuts and buttons alter the scene's navigation or sidebar state, and observers of
 * that state then swap the section, fold the sidebar or open the delete dialog. The observers stay
 * registered while no main layout exists, so the methods they reach test main_ first. Views can be
 * supplied from outside through the parts, with placeholders for those that are not.
 */
#include "windows/views/MainWindowView.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

#include "base/async/RunLoop.h"
#include "ui/design/MenuLook.h"
#include "ui/design/MotionSettings.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Retire.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/MenuEntries.h"
#include "windows/views/Sidebar.h"
#include "windows/views/SidebarTexts.h"

namespace orvan {

namespace {

using Section = MainNavigation::Section;

// What stands in for a view that another part of the app brings: the name of what belongs there.
QWidget* placeholder(const QString& name, QWidget* parent) {
    // The stretches above and below the text centre it vertically. The box belongs to the parent,
    // so callers need not delete it.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    auto* text = new ui::TextView(name, ui::font(15, QFont::DemiBold), OrvanColor::textTertiary, 1, box);
    text->setObjectName("placeholder");
    text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

// Either setting is enough to turn the sliding off; both are read at each change, so a new setting
// counts from the next fold.
bool reduceMotion() {
    return ui::MotionSettings::systemReduceMotion().get() || ui::MotionSettings::appReduceMotion().get();
}

}  // namespace

MainWindowView::MainWindowView(WindowScene& scene, SidebarServices services, MainWindowParts parts,
                               std::optional<bool> signedIn, QWidget* parent)
    : QWidget(parent), scene_(scene), services_(std::move(services)), parts_(std::move(parts)) {
    setObjectName("mainWindow");
    ui::adoptHooks(this, services_.hooks);
    ui::adoptHooks(this, parts_.hooks);
    setMinimumSize(smallestWidth, smallestHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    // Yields an empty sequence when there is no key lookup or the command has no key. A shortcut
    // with an empty sequence is never triggered, so the connections below need no special case.
    auto key = [this](std::string_view command) -> QKeySequence {
        const auto text = services_.keyText ? services_.keyText(command) : std::nullopt;
        return text ? keySequence(*text) : QKeySequence();
    };
    newChatKey_ = new QShortcut(key("newChat"), this);
    connect(newChatKey_, &QShortcut::activated, this, [this] {
        scene_.navigation().setSection(Section::chat);
        scene_.navigation().setOverlay(std::nullopt);
        services_.chats->newChat(scene_);
    });
    searchKey_ = new QShortcut(key("search"), this);
    // The wish for focus is stored before the sidebar unfolds, so it is already there when
    // observers react to the unfolding.
    connect(searchKey_, &QShortcut::activated, this, [this] {
        scene_.sidebar().setFocusingSearch(true);
        scene_.sidebar().setCollapsed(false);
    });
    newCanvasKey_ = new QShortcut(key("newCanvas"), this);
    connect(newCanvasKey_, &QShortcut::activated, this, [this] { SidebarActions::startNewCanvas(scene_); });
    // "Record" works from every section: the recorder while a capture runs, else the new-recording sheet, which
    // takes the focus (a title typed next goes there, not into the chat behind).
    recordKey_ = new QShortcut(key("record"), this);
    connect(recordKey_, &QShortcut::activated, this, [this] {
        if (main_ == nullptr) return;
        if (services_.recordings != nullptr && services_.recordings->activeCapture()) {
            scene_.navigation().open(MainNavigation::Page::recorder());
        } else {
            scene_.navigation().present(MainNavigation::Overlay::newRecording(false));
        }
    });
    // With this context a key works wherever the focus is inside the active window.
    for (QShortcut* s : {newChatKey_, searchKey_, newCanvasKey_, recordKey_}) s->setContext(Qt::WindowShortcut);

    appMenu_ = new QMenu(this);
    appMenu_->setObjectName("appMenu");
    ui::followAppearance(appMenu_, this);
    // This shortcut is not among those switched off by setSignedIn(), so the menu can be reached
    // in each account state.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] { openAppMenu(); });

    subscriptions_.push_back(scene_.navigation().changes().observe([this] { showSection(); }));
    // Fires for other sidebar changes as well, such as a delete request, so the fold is compared
    // with what is on screen before anything moves.
    subscriptions_.push_back(scene_.sidebar().changes().observe([this] {
        if (main_ == nullptr) return;
        if (scene_.sidebar().collapsed() != collapsedShown_) applyCollapsed(!reduceMotion());
        showDeleteDialog();
    }));
    // Comes last because it uses the stack and the shortcuts made above.
    setSignedIn(signedIn);
}

MainWindowView::~MainWindowView() {
    // The reload may still be running when the window goes.
    if (loading_) loading_->cancel();
}

// Takes three states: no value means undecided, false shows the gate, true the main layout. It can
// be called again with the same value: existing pages are reused, so a repeated true does not
// rebuild the layout or lose what the section shows.
void MainWindowView::setSignedIn(std::optional<bool> signedIn) {
    signedIn_ = signedIn.value_or(false);
    if (!signedIn) {
        // Neither the gate nor the main layout is built for an account that may settle either way.
        tearDownMain();
        // Made once and kept for later, unlike the gate, which is dropped on signing in.
        if (settling_ == nullptr) {
            settling_ = new QWidget(stack_);
            settling_->setObjectName("accountSettling");
            stack_->addWidget(settling_);
        }
        stack_->setCurrentWidget(settling_);
        for (QShortcut* s : {newChatKey_, searchKey_, newCanvasKey_, recordKey_}) s->setEnabled(false);
        return;
    }
    if (!signedIn_) {
        tearDownMain();
        if (gate_ == nullptr) {
            gate_ = parts_.signInGate ? parts_.signInGate(stack_) : nullptr;
            if (gate_ == nullptr) gate_ = placeholder(SidebarTexts::signIn, stack_);
            gate_->setObjectName("signInGate");
            stack_->addWidget(gate_);
        }
        // Read before the page is switched, since afterwards the current widget is the gate.
        const bool wasSettling = settling_ != nullptr && stack_->currentWidget() == settling_;
        stack_->setCurrentWidget(gate_);
        for (QShortcut* s : {newChatKey_, searchKey_, newCanvasKey_, recordKey_}) s->setEnabled(false);
        // A window shown while the account settled had nothing to focus: the gate takes the focus Qt gives a
        // window's first page as it is shown, so that Return signs in.
        const QWidget* focused = window()->focusWidget();
        // Focus moves just when the gate replaces the settling page and no widget inside this
        // window holds it in earnest. A signed-in user who signs out is not affected.
        if (wasSettling && (focused == nullptr || focused == settling_ || !isAncestorOf(focused)))
            gate_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The gate is taken out of the stack before it is retired, and the pointer is cleared so that
    // the next sign-out builds a new one.
    if (gate_ != nullptr) {
        stack_->removeWidget(gate_);
        ui::retire(gate_);
        gate_ = nullptr;
    }
    if (main_ == nullptr) buildMain();
    // The other three shortcuts depend on the fold and are set by applyCollapsed(); this one works
    // with the sidebar open or folded.
    recordKey_->setEnabled(true);
}

// Expects main_ to be null. The column must exist before showSection() fills it, and the sidebar
// and divider before applyCollapsed() shows or hides them.
void MainWindowView::buildMain() {
    main_ = new QWidget(stack_);
    main_->setObjectName("mainLayout");
    auto* row = new QHBoxLayout(main_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(scene_, services_, main_);
    sidebar_->setAccessibleName(SidebarTexts::sidebar);
    row->addWidget(sidebar_);
    divider_ = new ui::Rule(OrvanColor::rule, main_, Qt::Vertical);
    row->addWidget(divider_);

    // The column beside the sidebar: the title bar over the section's view.
    column_ = new QWidget(main_);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(column_);
    bar->setObjectName("titleBar");
    bar->setFixedHeight(titleBarHeight);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    barLayout->setSpacing(0);
    toggle_ = new SidebarToggle(scene_.sidebar(), true, bar);
    toggle_->setFixedSize(40, 28);
    barLayout->addWidget(toggle_);
    barLayout->addStretch(1);
    menuButton_ = new ui::OrvanIconButton(
        "ellipsis", SidebarTexts::appMenu, 28, QString::fromUtf8(SidebarTexts::appMenu) + " F10",
        [this] { openAppMenu(); }, bar);
    menuButton_->setObjectName("appMenuButton");
    barLayout->addWidget(menuButton_);
    column->addWidget(bar);
    row->addWidget(column_, 1);
    stack_->addWidget(main_);
    stack_->setCurrentWidget(main_);
    // With no section recorded, showSection() cannot take its early return, so the new column gets
    // its view.
    detailSection_.reset();
    showSection();
    // Set to the opposite of the real state so that applyCollapsed() sees a difference and does
    // its work. If the sidebar is collapsed, this becomes false, and the call then hides the
    // sidebar without animation.
    collapsedShown_ = !scene_.sidebar().collapsed();
    applyCollapsed(false);

    if (parts_.connectChat) parts_.connectChat(scene_);
    // A layout that starts folded begins loading the library here. The task is kept so that
    // tearing down or closing the window can cancel it.
    if (scene_.sidebar().collapsed() && services_.library != nullptr)
        loading_ = spawn(*services_.loop, services_.library->reload());
    // A delete request may already be waiting from before the layout existed.
    showDeleteDialog();
}

// Cancels the reload even when there is no layout. The pointers to the layout's children are
// cleared along with it, because the observers, the menu and the animation's end test them for
// null.
void MainWindowView::tearDownMain() {
    if (loading_) loading_->cancel();
    loading_.reset();
    if (main_ == nullptr) return;
    stack_->removeWidget(main_);
    ui::retire(main_);
    main_ = nullptr;
    sidebar_ = nullptr;
    divider_ = nullptr;
    column_ = nullptr;
    toggle_ = nullptr;
    menuButton_ = nullptr;
    detail_ = nullptr;
    detailSection_.reset();
    delete dialog_;
    dialog_ = nullptr;
}

void MainWindowView::showSection() {
    if (main_ == nullptr) return;
    const Section section = scene_.navigation().section();
    // A navigation change that leaves the section as it was keeps the existing view and whatever
    // state it holds.
    if (detailSection_ == section) return;
    ui::retire(detail_);
    detailSection_ = section;
    detail_ = parts_.section ? parts_.section(section, scene_, column_) : nullptr;
    if (detail_ == nullptr) detail_ = placeholder(ui::q(section.title()), column_);
    detail_->setObjectName(QStringLiteral("detail:") + ui::q(section.key()));
    detail_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The cast relies on buildMain() having given the column a QVBoxLayout. The stretch of 1 hands
    // the view the height left under the title bar.
    static_cast<QVBoxLayout*>(column_->layout())->addWidget(detail_, 1);
}

void MainWindowView::applyCollapsed(bool animate) {
    const bool collapsed = scene_.sidebar().collapsed();
    if (collapsed == collapsedShown_) return;
    // Recorded before the animation starts, so further sidebar changes during it do not start it
    // again.
    collapsedShown_ = collapsed;
    // These are on just while the sidebar is folded.
    for (QShortcut* s : {newChatKey_, searchKey_, newCanvasKey_}) s->setEnabled(collapsed);
    divider_->setVisible(!collapsed);
    // stop() does not emit finished, so the closing step of an interrupted run is not carried out.
    if (animation_ != nullptr) animation_->stop();
    if (!animate) {
        sidebar_->setMaximumWidth(Sidebar::columnWidth);
        sidebar_->setVisible(!collapsed);
        return;
    }
    // Eases the sidebar's width in or out; it is hidden once it has folded away.
    if (animation_ == nullptr) {
        animation_ = new QPropertyAnimation(sidebar_, "maximumWidth", this);
        animation_->setDuration(animationMs);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
    }
    // A finished run fixes the width, which sets the minimum as well as the maximum. Without this
    // reset, the minimum would hold the sidebar at full width while the maximum shrinks.
    sidebar_->setMinimumWidth(0);
    // Needed in both directions: a folding sidebar has to stay visible until its width reaches 0.
    sidebar_->setVisible(true);
    animation_->setStartValue(collapsed ? Sidebar::columnWidth : 0);
    animation_->setEndValue(collapsed ? 0 : Sidebar::columnWidth);
    // Drops the connection of the previous run; otherwise one more handler would be called after
    // each fold.
    disconnect(animation_, &QPropertyAnimation::finished, nullptr, nullptr);
    connect(animation_, &QPropertyAnimation::finished, this, [this] {
        if (sidebar_ == nullptr) return;
        // Reads the fold state at the end rather than the one at the start, then restores the full
        // width, so a hidden sidebar has its normal size when next shown.
        sidebar_->setVisible(!scene_.sidebar().collapsed());
        sidebar_->setFixedWidth(Sidebar::columnWidth);
    });
    animation_->start();
}

// Brings the dialog in line with the request: one opens when a request appears and closes when it
// is withdrawn. With a dialog already open, a further request is not applied to it.
void MainWindowView::showDeleteDialog() {
    const auto& request = scene_.sidebar().deleting();
    if (!request || main_ == nullptr) {
        if (dialog_ != nullptr && !request) {
            // The member is cleared before the dialog is retired, so a call made meanwhile finds
            // no dialog to close twice.
            ui::retire(std::exchange(dialog_, nullptr));
        }
        return;
    }
    if (dialog_ != nullptr) return;
    dialog_ = parts_.deleteDialog ? parts_.deleteDialog(*request, scene_, this) : nullptr;
    if (dialog_ == nullptr) {
        dialog_ = new QDialog(this);
        auto* layout = new QVBoxLayout(dialog_);
        layout->addWidget(
            placeholder(ui::q(SidebarTexts::deletePrefix + request->item.title + SidebarTexts::deleteSuffix), dialog_));
        auto* close = new QPushButton(SidebarTexts::close, dialog_);
        connect(close, &QPushButton::clicked, dialog_, &QDialog::reject);
        layout->addWidget(close);
    }
    dialog_->setObjectName("deleteDialog");
    dialog_->setWindowModality(Qt::WindowModal);
    // However the dialog closes, the request is over.
    connect(dialog_, &QDialog::finished, this, [this] { scene_.sidebar().setDeleting(std::nullopt); });
    // open() returns at once, so the answer arrives through finished, which clears the request and
    // leads back here through the sidebar's observer.
    dialog_->open();
}

void MainWindowView::openAppMenu(std::optional<QPoint> at) {
    // Filled before it is measured and placed: a menu filled only as it shows is first laid out without the
    // entries' keys.
    appMenu_->clear();
    appMenu_->addActions(actions());
    // Without a given point, the menu hangs below the button with their right edges in line: a
    // button 28 wide and a menu 200 wide give an x of -172 from the button. With no visible
    // button, as on the gate, it opens from the middle of the window's top edge.
    if (!at) {
        at = menuButton_ != nullptr && menuButton_->isVisible()
                 ? menuButton_->mapToGlobal(
                       QPoint(menuButton_->width() - appMenu_->sizeHint().width(), menuButton_->height()))
                 : mapToGlobal(QPoint(width() / 2, 0));
    }
    // Popped up, not run: a nested event loop would run the main loop's work inside this key or click.
    appMenu_->popup(*at);
}

void MainWindowView::contextMenuEvent(QContextMenuEvent* event) {
    // Accepting keeps the event from going on to a parent widget.
    event->accept();
    openAppMenu(event->globalPos());
}

void MainWindowView::paintEvent(QPaintEvent*) {
    // Gives the window an opaque ground, which also shows on the settling page, since that is a
    // plain empty widget.
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::surface, this));
}

}  // namespace orvan
