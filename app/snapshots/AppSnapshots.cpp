// orvan_app_snapshots <folder> [name...]: renders the app's own panels in their main states, in the dark and
// the light appearance, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/LauncherKeyPromptView.h"
#include "app/OldCopiesView.h"
#include "app/PermissionsWindowModel.h"
#include "app/PermissionsWindowView.h"
#include "base/async/RunLoop.h"
#include "os/loginitem/SimulatedLoginItemService.h"
#include "os/settingslinks/SystemSettingsLinks.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan {
namespace {

QImage shoot(QWidget& view) {
    view.ensurePolished();
    view.show();
    QApplication::processEvents();
    // Once shown, the layout knows the heights of its wrapping texts. adjustSize() would keep a window within
    // two thirds of the (small) offscreen screen.
    view.adjustSize();
    if (view.layout() != nullptr && view.layout()->hasHeightForWidth()) {
        view.resize(view.width(), view.layout()->totalHeightForWidth(view.width()));
    }
    QApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

// Several states of one view stacked with a gap.
QImage stack(const std::vector<QImage>& images) {
    int width = 0;
    int height = 0;
    for (const QImage& image : images) {
        width = std::max(width, image.width());
        height += image.height() + 16;
    }
    QImage out(width, height, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    int y = 0;
    for (QImage image : images) {
        image.setDevicePixelRatio(1);  // place them pixel for pixel
        painter.drawImage(0, y, image);
        y += image.height() + 16;
    }
    return out;
}

QImage launcherKeyPrompt(Appearance) {
    LauncherKeyPromptView view([] {}, [] {});
    return shoot(view);
}

QImage olderCopies(Appearance) {
    OldCopiesView one({"/home/someone/.local/opt/Orvan/orvan"}, [](bool) {});
    OldCopiesView many(
        {"/opt/Orvan/orvan", "/home/someone/Applications/" + std::string(120, 'x') + "/an-older-build/orvan"},
        [](bool) {});
    return stack({shoot(one), shoot(many)});
}

QImage permissions(Appearance) {
    ManualClock clock;
    RunLoop loop(clock);
    SystemSettingsLinks links("GNOME", [](const std::vector<std::string>&) { return true; });
    SimulatedLoginItemService loginItem;
    SimulatedPermissionsProbe missing;
    PermissionsWindowModel first({missing, loginItem, links, clock, loop, [] { return true; }, [] { return false; }},
                                 false);
    PermissionsWindowView firstView(first, [] {});
    const QImage a = shoot(firstView);

    SimulatedPermissionsProbe some;
    some.trusted = true;
    some.mic = MicrophoneStatus::authorized;
    SimulatedLoginItemService awaiting;
    awaiting.setStatus(LoginItemStatus::requiresApproval);
    PermissionsWindowModel moved({some, awaiting, links, clock, loop, [] { return true; }, [] { return true; }}, true);
    PermissionsWindowView movedView(moved, [] {});
    moved.allowRecording();
    loop.runUntilIdle();
    const QImage b = shoot(movedView);
    return stack({a, b});
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvan_app_snapshots <folder> [name...]\n");
        return 2;
    }
    QApplication app(argc, argv);
    ui::installAppFont();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const std::vector<std::pair<QString, std::function<QImage(Appearance)>>> views = {
        {"launcher-key-prompt", launcherKeyPrompt},
        {"older-copies", olderCopies},
        {"permissions", permissions},
    };
    QStringList wanted;
    for (int i = 2; i < argc; ++i) wanted << QString::fromLocal8Bit(argv[i]);
    int written = 0;
    for (const auto& [name, render] : views) {
        if (!wanted.isEmpty() && !wanted.contains(name)) continue;
        for (Appearance appearance : {Appearance::dark, Appearance::light}) {
            ui::setSystemAppearance(appearance);
            const QString file =
                QString("%1/%2-%3.png").arg(folder, name, appearance == Appearance::dark ? "dark" : "light");
            if (!render(appearance).save(file)) {
                std::fprintf(stderr, "orvan_app_snapshots: cannot write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("%s\n", qPrintable(file));
            ++written;
        }
    }
    return written > 0 || !wanted.isEmpty() ? 0 : 1;
}
