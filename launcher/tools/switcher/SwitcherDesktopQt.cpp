#include "launcher/tools/switcher/SwitcherDesktopQt.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "launcher/tools/switcher/SwitcherOverlayView.h"

namespace orvan {

namespace {

constexpr const char* kSwitcherPanelName = "switcherPanel";

DesktopRect rectOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QWidget* widgetNumbered(std::int64_t number) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->testAttribute(Qt::WA_WState_Created) && static_cast<std::int64_t>(widget->winId()) == number) {
            return widget;
        }
    }
    return nullptr;
}

}  // namespace

SwitcherPanelWindow::SwitcherPanelWindow(WindowSwitcher& switcher) : switcher_(switcher) {}

SwitcherPanelWindow::~SwitcherPanelWindow() { delete window_.data(); }

QWidget* SwitcherPanelWindow::window() const { return window_.data(); }

void SwitcherPanelWindow::prepare() {
    if (!window_.isNull()) return;
    auto* window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                                            Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    window->setObjectName(QString::fromLatin1(kSwitcherPanelName));
    window->setWindowTitle(QStringLiteral("Window Switcher"));
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    overlay_ = new SwitcherOverlayView(switcher_, window);
    column->addWidget(overlay_);
    window->winId();
    window_ = window;
    // The cards' fonts are found and loaded now too, not at the first key.
    SwitcherCardView::loadFonts();
}

std::optional<DesktopRect> SwitcherPanelWindow::screenArea(const std::string& display,
                                                           std::optional<DesktopRect> frontWindow) {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) return std::nullopt;
    QScreen* mouse = QGuiApplication::screenAt(QCursor::pos());
    QScreen* chosen = nullptr;
    if (display == "mouse") {
        chosen = mouse != nullptr ? mouse : primary;
    } else if (display == "main") {
        chosen = primary;
    } else if (frontWindow) {
        const QPoint centre(frontWindow->x + frontWindow->width / 2, frontWindow->y + frontWindow->height / 2);
        chosen = QGuiApplication::screenAt(centre);
        if (chosen == nullptr) chosen = mouse;
    } else {
        chosen = mouse != nullptr ? mouse : primary;
    }
    if (chosen == nullptr) return std::nullopt;
    return rectOf(chosen->availableGeometry());
}

void SwitcherPanelWindow::show(const DesktopRect& area) {
    prepare();
    const auto& size = switcher_.layout().size;
    const int width = static_cast<int>(std::ceil(size.width));
    const int height = static_cast<int>(std::ceil(size.height));
    window_->setFixedSize(width, height);
    window_->move(area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    window_->show();
    window_->raise();
}

void SwitcherPanelWindow::hide() {
    if (!window_.isNull()) window_->hide();
}

bool SwitcherPanelWindow::contains(int x, int y) const {
    return !window_.isNull() && window_->isVisible() && window_->frameGeometry().contains(x, y);
}

std::vector<OwnWindow> QtSwitcherOwnWindows::windows() const {
    std::vector<OwnWindow> out;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->testAttribute(Qt::WA_WState_Created)) continue;
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) continue;
        OwnWindow window;
        window.number = static_cast<std::int64_t>(widget->winId());
        window.title = widget->windowTitle().toStdString();
        window.launcherPanel = widget->inherits("orvan::CommandPanel") || widget->inherits("CommandPanel");
        window.switcherPanel = widget->objectName() == QLatin1String(kSwitcherPanelName);
        window.hasParent = widget->parentWidget() != nullptr || type == Qt::Sheet ||
                           (widget->windowHandle() != nullptr && widget->windowHandle()->transientParent() != nullptr);
        window.hasTitleBar = !window.launcherPanel ? !(widget->windowFlags() & Qt::FramelessWindowHint) &&
                                                         type != Qt::Tool && type != Qt::SplashScreen
                                                   : true;
        window.canBecomeKey = !(widget->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        window.minimized = widget->isMinimized();
        window.visible = widget->isVisible();
        window.frame = rectOf(widget->frameGeometry());
        out.push_back(std::move(window));
    }
    return out;
}

bool QtSwitcherOwnWindows::hasModalWindow() const { return QApplication::activeModalWidget() != nullptr; }

bool QtSwitcherOwnWindows::exists(std::int64_t number) const { return widgetNumbered(number) != nullptr; }

void QtSwitcherOwnWindows::bringForward(std::int64_t number) {
    QWidget* widget = widgetNumbered(number);
    if (widget == nullptr) return;
    if (widget->isMinimized()) widget->showNormal();
    widget->show();
    widget->raise();
    widget->activateWindow();
}

bool QtSwitcherOwnWindows::isKeyWindow(std::int64_t number) const {
    QWidget* widget = widgetNumbered(number);
    return widget != nullptr && QGuiApplication::applicationState() == Qt::ApplicationActive &&
           QApplication::activeWindow() == widget;
}

void QtSwitcherOwnWindows::showLauncher() {
    if (showLauncher_) showLauncher_();
}

}  // namespace orvan
