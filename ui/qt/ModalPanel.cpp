#include "ui/qt/ModalPanel.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <array>
#include <cstdint>

#include "os/x11/XcbAtoms.h"

namespace orvan::ui {

namespace {

// The Motif window manager hints (the _MOTIF_WM_HINTS property): which of the fields count, and their bits.
constexpr std::uint32_t kHintsFunctions = 1u << 0;
constexpr std::uint32_t kHintsDecorations = 1u << 1;
constexpr std::uint32_t kFunctionMove = 1u << 2;
constexpr std::uint32_t kDecorationBorder = 1u << 1;

// Starts the window manager's move when a press on the panel reaches the panel itself: no control took it.
class DragToMove final : public QObject {
public:
    explicit DragToMove(QWidget* panel) : QObject(panel), panel_(panel) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != panel_ || event->type() != QEvent::MouseButtonPress) return false;
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        if (QWindow* window = panel_->windowHandle(); window != nullptr && window->startSystemMove()) return true;
        return false;
    }

private:
    QPointer<QWidget> panel_;
};

// Asks an X11 window manager for the panel's frame: the border without a title bar, and moving only.
void setFrameHints(QWidget& panel) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return;
    const xcb_atom_t hints = internAtom(connection, "_MOTIF_WM_HINTS");
    if (hints == XCB_ATOM_NONE) return;
    // Only the border is drawn, and only moving is allowed; no input mode, no status.
    const std::array<std::uint32_t, 5> value{kHintsFunctions | kHintsDecorations, kFunctionMove, kDecorationBorder, 0,
                                             0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(panel.winId()), hints, hints, 32,
                        static_cast<std::uint32_t>(value.size()), value.data());
    xcb_flush(connection);
}

}  // namespace

Qt::WindowFlags modalPanelFlags() { return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint; }

void makeModalPanel(QWidget& panel, QWidget* over, const QString& title) {
    QWidget* overWindow = over != nullptr ? over->window() : nullptr;
    panel.setWindowFlags(modalPanelFlags());
    panel.setWindowTitle(title);
    panel.setWindowModality(overWindow != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    panel.winId();  // the native window, so that its transient parent and frame are set before it maps
    if (overWindow != nullptr && overWindow->windowHandle() != nullptr)
        panel.windowHandle()->setTransientParent(overWindow->windowHandle());
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) setFrameHints(panel);
    panel.installEventFilter(new DragToMove(&panel));
}

}  // namespace orvan::ui
