// snap_launcher_tools_markupsnapshots <folder> [name...]: renders the markup window's content over a made-up
// captured area, with an arrow, a rectangle, a highlight, a pen stroke, a text label and a pending text field,
// the text tool and the Indigo swatch selected, dark and light.

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <vector>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/tools/MarkupView.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

// A stand-in for a captured window: a title bar, a sidebar and lines of text.
QImage capturedArea() {
    QImage image(1200, 760, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(248, 248, 246));
    painter.fillRect(QRect(0, 0, 1200, 56), QColor(230, 230, 228));
    painter.fillRect(QRect(0, 56, 260, 704), QColor(238, 238, 236));
    painter.setPen(QColor(40, 40, 40));
    painter.setFont(ui::font(26, QFont::DemiBold));
    painter.drawText(QPoint(300, 120), "Quarterly report");
    painter.setFont(ui::font(18));
    for (int i = 0; i < 12; ++i) {
        painter.drawText(QPoint(300, 180 + i * 40),
                         QString("Line %1 of the document, with numbers %2").arg(i + 1).arg(i * 37));
    }
    return image;
}

QImage render(Appearance appearance) {
    ManualClock clock;
    RunLoop loop(clock);
    SimulatedPasteboard pasteboard;
    QWidget window;
    ui::setAppearance(&window, appearance);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, ui::color(OrvanColor::background, appearance));
    window.setPalette(palette);
    auto* view = new MarkupView(
        capturedArea(), [](std::optional<Bytes>) {}, pasteboard, loop, &window);
    window.resize(760, 540);
    view->resize(window.size());
    window.show();
    QApplication::processEvents();
    view->dragChanged({300, 140}, {700, 300});
    view->dragEnded({700, 300});
    view->selectTool(Markup::Tool::rectangle);
    view->dragChanged({290, 90}, {620, 135});
    view->dragEnded({620, 135});
    view->selectSwatch(2);
    view->selectTool(Markup::Tool::highlight);
    view->dragChanged({295, 340}, {900, 385});
    view->dragEnded({900, 385});
    view->selectSwatch(3);
    view->selectTool(Markup::Tool::pen);
    for (int i = 0; i <= 40; ++i) view->dragChanged({800, 500}, {800 + i * 8.0, 520 + 30 * std::sin(i / 4.0)});
    view->dragEnded({1120, 520});
    view->selectSwatch(0);
    view->selectTool(Markup::Tool::text);
    view->dragEnded({720, 300});
    view->editTyping("Check this");
    view->commitTyping();
    view->selectSwatch(1);
    view->dragEnded({320, 600});
    view->findChild<QLineEdit*>("markupText")->setText("Pending");
    view->editTyping("Pending");
    QApplication::processEvents();
    QImage image = window.grab().toImage();
    window.hide();
    return image;
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_launcher_tools_markupsnapshots", [] {
        return std::vector<ui::SnapshotView>{{"markup", render}};
    });
}
