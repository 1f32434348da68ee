/*
 * Turns pointer, key and assistive input on one library item into opening it, its menus and drags.
 * Content arrives through setContent, which ends by handing the item to menu_; item() reads it
 * back from there, so the row has no second copy. The hovered_ flag decides whether the badge or
 * the More button takes the trailing end. A left press fills pressedAt_, and whichever comes
 * first, a long enough move or the release, empties it, so one press never both drags and clicks.
 * Mouse and keys meet in click().
 */
#include "windows/views/SidebarItemRow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QUrl>

#include "base/async/RunLoop.h"
#include "ui/design/Accessibility.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Indicators.h"
#include "ui/design/MenuLook.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/KnownObjects.h"
#include "ui/qt/Symbols.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/MenuEntries.h"
#include "windows/views/SidebarTexts.h"
#include "windows/views/ViewParts.h"

namespace orvan {

namespace {

// The pointer and the app's windows, as the drag-out watch reads them.
DragOutWatch::Probe qtProbe() {
    return {[] {
                const QPoint at = QCursor::pos();
                return PointerState{(QGuiApplication::mouseButtons() & Qt::LeftButton) != 0,
                                    {static_cast<double>(at.x()), static_cast<double>(at.y())}};
            },
            [](ScreenPoint point) {
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    const Qt::WindowType type = window->windowType();
                    // Popups, tooltips and hidden windows do not count, so a release over one of
                    // them beyond the main window is still outside.
                    if (!window->isVisible() || (type != Qt::Window && type != Qt::Dialog)) continue;
                    // The frame includes the title bar and borders, and shares the screen
                    // coordinates of QCursor::pos.
                    if (window->frameGeometry().contains(QPointF(point.x, point.y).toPoint())) return true;
                }
                return false;
            }};
}

// The row reads as a button named after the item whose actions are the row menu's entries.
class RowAccessible final : public QAccessibleWidget {
public:
    explicit RowAccessible(SidebarItemRow* row) : QAccessibleWidget(row, QAccessible::Button) {}
    SidebarItemRow* row() const { return static_cast<SidebarItemRow*>(widget()); }
    // A submenu is offered under its own title; the entries inside it are not listed.
    QStringList actionNames() const override {
        QStringList names;
        for (const MenuEntry& entry : row()->menuEntries())
            if (entry.kind != MenuEntry::Kind::divider) names << QString::fromStdString(entry.title);
        return names;
    }
    // The entries are built again when the action runs, and the name is looked up among them. The
    // first match ends the search even when it has no action, and an unknown name does nothing.
    void doAction(const QString& name) override {
        for (const MenuEntry& entry : row()->menuEntries()) {
            if (entry.kind == MenuEntry::Kind::divider || QString::fromStdString(entry.title) != name) continue;
            if (entry.action) entry.action();
            return;
        }
    }
};

// Qt asks the factory about other objects too, and null passes them on. The class-name key cannot
// pick out a row, because the class declares no Q_OBJECT and goes by QWidget's name; the registry
// of known rows decides instead. Qt takes over the returned interface.
QAccessibleInterface* rowAccessible(const QString&, QObject* object) {
    if (auto* row = ui::KnownObjects<SidebarItemRow>::find(object)) return new RowAccessible(row);
    return nullptr;
}

}  // namespace

// The order of the members matters here: menu_ is declared before services_, so it is given the
// services before they are moved. It also gets the item as it is, because the body still moves it
// into setContent.
SidebarItemRow::SidebarItemRow(LibraryItem item, std::optional<std::string> badge, bool mixed, WindowScene& scene,
                               SidebarServices services, QWidget* parent)
    : QWidget(parent), menu_(item, scene, services), scene_(scene), services_(std::move(services)) {
    // A function-local static runs this once per process, with the first row built.
    static const bool accessible = [] {
        QAccessible::installFactory(rowAccessible);
        return true;
    }();
    (void)accessible;
    ui::KnownObjects<SidebarItemRow>::add(this);
    setObjectName(QString::fromStdString("row:" + item.id));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);  // keyboard focus only: a click does not move focus
    ui::FocusRing::follow(this, 8);
    setFixedHeight(30);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    title_ = new ui::TextView({}, ui::font(13), OrvanColor::textPrimary, 1, this);
    title_->setObjectName("title");
    // With its width hint ignored, a long title cannot widen the row; the stretch gives it what
    // the badge or button leaves.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(title_, 1);
    badge_ = new ui::TextView({}, ui::font(10), OrvanColor::saffronText, 1, this);
    badge_->setObjectName("badge");
    badge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    badge_->hide();
    layout->addWidget(badge_);
    more_ = new QToolButton(this);
    more_->setObjectName("more");
    more_->setAccessibleName(SidebarTexts::more);
    more_->setAutoRaise(true);
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setIcon(QIcon(ui::symbolPixmap("ellipsis", 11, ui::color(OrvanColor::textSecondary, this), 2.0)));
    more_->setStyleSheet("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }");
    // setMenu does not take ownership, so the row holds this parentless menu itself.
    moreMenu_ = std::make_unique<QMenu>();
    more_->setMenu(moreMenu_.get());
    // Filled just before it shows, so the entries fit the item and state of that moment, not those
    // of construction.
    connect(moreMenu_.get(), &QMenu::aboutToShow, this, [this] { fillMenu(*moreMenu_, menu_.entries()); });
    connect(moreMenu_.get(), &QMenu::aboutToHide, this, &SidebarItemRow::hoverWherePointerIs);
    ui::followAppearance(moreMenu_.get(), this);
    more_->hide();
    layout->addWidget(more_);
    setContent(std::move(item), std::move(badge), mixed);
}

// Used by the constructor and for later changes. The kind icon is made, changed or deleted only
// when needed. menu_ must receive the new item last: until then menu_.item() is the previous one,
// which the kind comparison needs, and the move would leave item.title unusable.
void SidebarItemRow::setContent(LibraryItem item, std::optional<std::string> badge, bool mixed) {
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    if (mixed && kind_ == nullptr) {
        kind_ = new ui::SymbolView(ui::q(SidebarItemRowModel::kindSymbol(item.kind)), 12, OrvanColor::textTertiary,
                                   QSize(16, 16), this);
        kind_->setObjectName("kindIcon");
        layout->insertWidget(0, kind_);
        // A child created under a parent already on screen starts hidden; one created earlier
        // appears together with its parent.
        if (isVisible()) kind_->show();
    } else if (mixed && item.kind != menu_.item().kind) {
        static_cast<ui::SymbolView*>(kind_)->setSymbol(ui::q(SidebarItemRowModel::kindSymbol(item.kind)));
    } else if (!mixed && kind_ != nullptr) {
        // Deleting the widget also takes it out of the layout; the null pointer lets a later mixed
        // list create a new one.
        delete kind_;
        kind_ = nullptr;
    }
    title_->setText(ui::q(item.title));
    setAccessibleName(ui::q(item.title));
    badgeText_ = std::move(badge);
    badge_->setText(ui::q(badgeText_.value_or("")));
    // A badge that changes under the pointer stays hidden, or it would stand beside the More
    // button. setHovered shows it when the pointer leaves.
    badge_->setVisible(badgeText_.has_value() && !hovered_);
    menu_.setItem(std::move(item));
    update();
}

// Without this the registry would keep the address of a destroyed row, and rowAccessible could
// take it for a live one.
SidebarItemRow::~SidebarItemRow() { ui::KnownObjects<SidebarItemRow>::remove(this); }

QSize SidebarItemRow::sizeHint() const { return {220, 30}; }

bool SidebarItemRow::isSelected() const { return SidebarItemRowModel::selected(item(), scene_, services_.recordings); }

// isVisible also depends on the parents, so a row that is not shown reports an empty text even
// when it has a badge.
QString SidebarItemRow::badgeText() const { return badge_->isVisible() ? badge_->text() : ""; }

void SidebarItemRow::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    more_->setVisible(hovered);
    badge_->setVisible(badgeText_.has_value() && !hovered);
    update();
}

void SidebarItemRow::enterEvent(QEnterEvent*) { setHovered(true); }
void SidebarItemRow::leaveEvent(QEvent*) { setHovered(false); }

// A menu takes the pointer while it is open and the row hears no leave when it went elsewhere meanwhile (onto
// the menu, then a dialog the entry opened): the row asks where the pointer is once the menu goes.
void SidebarItemRow::hoverWherePointerIs() { setHovered(rect().contains(mapFromGlobal(QCursor::pos()))); }

void SidebarItemRow::paintEvent(QPaintEvent*) {
    // Selection is not stored but worked out at each paint, so a change in what the window shows
    // appears here only after a repaint. The selection fill wins over the hover fill.
    const bool selected = isSelected();
    if (!selected && !hovered_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintBox(painter, rect(),
                 {.fill = ui::color(selected ? OrvanColor::selection : OrvanColor::subtleFill, this), .radius = 8});
}

// The base handler is not called, as it would ignore the event; accepting the press makes the row
// receive the moves and the release that follow.
void SidebarItemRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
}

void SidebarItemRow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) return;
    // The distance is the sum of both axes. With a start distance of 10, a move by 5 and 4 gives 9
    // and stays a click; 6 and 4 gives 10 and drags.
    if ((event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the drag, which blocks in exec, so that no later move or release takes this
    // press up again.
    pressedAt_.reset();
    startDrag();
}

void SidebarItemRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedAt_) return;
    pressedAt_.reset();
    // Letting go outside the row abandons the click, as with a button.
    if (rect().contains(event->position().toPoint())) click(event->modifiers());
}

void SidebarItemRow::click(Qt::KeyboardModifiers modifiers) {
    // Ctrl is the desktop's counterpart of the Command key.
    if (modifiers & Qt::ControlModifier) {
        openInNewWindow(item(), std::nullopt, services_);
    } else {
        goTo(item(), scene_, ItemAction::open, services_);
    }
}

namespace {
// The modifiers must equal Ctrl exactly, so Ctrl+Shift+Return is not taken from the page.
bool isCtrlReturn(const QKeyEvent& event) {
    return event.modifiers() == Qt::ControlModifier && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
}
}  // namespace

bool SidebarItemRow::event(QEvent* event) {
    // A focused row keeps Ctrl+Return (open in a window of its own) when a page's command uses the same key.
    if (event->type() == QEvent::ShortcutOverride && isCtrlReturn(*static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary press, which then reaches
        // keyPressEvent, instead of triggering the shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void SidebarItemRow::keyPressEvent(QKeyEvent* event) {
    if (!isPressKey(event) && !isCtrlReturn(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Repeats of a held key are accepted but do nothing; otherwise holding Ctrl+Return would open
    // the item again and again.
    if (!event->isAutoRepeat()) click(event->modifiers());
}

void SidebarItemRow::contextMenuEvent(QContextMenuEvent* event) {
    // Popped up, not run: the menu goes with the row, and deletes itself once closed.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // This menu lives for one showing and is filled once, whereas the More button's menu is kept
    // and filled at each opening.
    fillMenu(*menu, menu_.entries());
    ui::followAppearance(menu, this);
    connect(menu, &QMenu::aboutToHide, this, &SidebarItemRow::hoverWherePointerIs);
    menu->popup(event->globalPos());
}

void SidebarItemRow::startDrag() {
    // The watch must start first, since exec below returns only when the drag is over. It takes
    // the item and services by value, so it does not depend on the row staying alive.
    DragOutWatch::start(item(), services_, qtProbe(), services_.loop->clock(), *services_.loop);
    auto* data = new QMimeData;
    // The row type carries the bare id for drop targets that know it; others get the same link as
    // a URL and as plain text.
    data->setData(dragType, QByteArray::fromStdString(item().id));
    const QString link = QString::fromStdString(itemLink(item()));
    data->setUrls({QUrl(link)});
    data->setText(link);
    // The drag owns the mime data, and Qt deletes the drag object when it is finished.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(grab());
    drag->exec(Qt::CopyAction | Qt::LinkAction);
}

void askTitleInDialog(QWidget* parent, const LibraryItem& item,
                      std::function<void(std::optional<std::string>)> answer) {
    auto* dialog = new QInputDialog(parent);
    dialog->setObjectName("renameDialog");
    dialog->setWindowTitle("Rename");
    dialog->setLabelText(QString::fromStdString("Rename \u201C" + item.title + "\u201D"));
    dialog->setTextValue(QString::fromStdString(item.title));
    dialog->setOkButtonText("Rename");
    dialog->setCancelButtonText("Cancel");
    dialog->resize(280, dialog->sizeHint().height());
    // Opened, not run: a nested event loop would run the main loop's work inside the caller's click.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        std::optional<std::string> title;
        if (result == QDialog::Accepted) title = dialog->textValue().toStdString();
        // Deferred because the dialog is still emitting this signal. The text is read before, and
        // the answer runs last, handing on the title as typed, without trimming.
        dialog->deleteLater();
        if (answer) answer(std::move(title));
    });
    dialog->open();
}

}  // namespace orvan
