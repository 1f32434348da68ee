// snap_windows_windowssnapshots <folder> [name...]: renders the main window's views in their main states, dark
// and light, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QPainter>

#include <algorithm>
#include <vector>

#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"
#include "windows/views/MenuBarIcon.h"

namespace orvan {
namespace {

// The tray image in each state at the tray's sizes, one state a row, on the panel colour of the appearance.
QImage menuBarIcons(Appearance appearance) {
    const std::vector<MenuBarIcon> states = {
        menuBarIcon(false, false, 0), menuBarIcon(true, false, 0),  menuBarIcon(false, true, 0),
        menuBarIcon(false, false, 3), menuBarIcon(true, false, 12), menuBarIcon(false, true, 7),
    };
    const double scale = 2;  // device pixels per pixel of the output
    const std::vector<double> heights = {16, 22, 32, 64};
    double width = 16;
    for (const double h : heights) {
        double widest = 0;
        for (const MenuBarIcon& icon : states) widest = std::max(widest, icon.width() * h / MenuBarIcon::side);
        width += widest + 16;
    }
    double height = 16;
    for (std::size_t i = 0; i < states.size(); ++i) height += heights.back() + 16;
    QImage out(static_cast<int>(width * scale), static_cast<int>(height * scale), QImage::Format_ARGB32);
    out.setDevicePixelRatio(scale);
    out.fill(ui::color(OrvanColor::panel, appearance));
    QPainter painter(&out);
    double y = 16;
    for (const MenuBarIcon& icon : states) {
        double x = 16;
        for (const double h : heights) {
            const double factor = h / MenuBarIcon::side;
            painter.drawImage(QRectF(x, y, icon.width() * factor, h), icon.render(factor * scale, appearance));
            double widest = 0;
            for (const MenuBarIcon& other : states) widest = std::max(widest, other.width() * h / MenuBarIcon::side);
            x += widest + 16;
        }
        y += heights.back() + 16;
    }
    return out;
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_windows_windowssnapshots", [] {
        return std::vector<ui::SnapshotView>{{"MenuBarIcon", menuBarIcons}};
    });
}
