// orvan_app_snapshots <folder> [name...]: renders the shell's views in their main states, dark and light,
// into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "app/MenuContent.h"
#include "app/QuitDialogView.h"
#include "app/TrayItem.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan {
namespace {

QImage grab(QWidget& widget) {
    widget.show();
    (void)QTest::qWaitForWindowExposed(&widget);
    QCoreApplication::processEvents();
    QImage image = widget.grab().toImage();
    widget.hide();
    return image;
}

// The images side by side on the palette's background.
QImage row(const std::vector<QImage>& images, Appearance appearance) {
    const double dpr = images.front().devicePixelRatio();
    int width = 16, height = 0;
    for (const QImage& i : images) {
        width += static_cast<int>(i.width() / dpr) + 16;
        height = std::max(height, static_cast<int>(i.height() / dpr));
    }
    QImage out(static_cast<int>(width * dpr), static_cast<int>((height + 32) * dpr), QImage::Format_ARGB32);
    out.setDevicePixelRatio(dpr);
    out.fill(ui::color(OrvanColor::background, appearance));
    QPainter painter(&out);
    int x = 16;
    for (const QImage& i : images) {
        painter.drawImage(QPoint(x, 16), i);
        x += static_cast<int>(i.width() / dpr) + 16;
    }
    return out;
}

QImage quitDialog(Appearance appearance) {
    std::vector<QImage> images;
    for (const QuitWork& work : {QuitWork{QuitWork::Recording{"Weekly sync", "05:07"}, 0, 0},
                                 QuitWork{QuitWork::Recording{"Weekly sync", "1:02:05"}, 1, 2},
                                 QuitWork{std::nullopt, 0, 2}, QuitWork{std::nullopt, 3, 0}}) {
        QuitDialogView view(work, [](bool) {});
        images.push_back(grab(view));
    }
    return row(images, appearance);
}

class SampleMenu final : public MenuSources, public MenuCommands {
public:
    int running = 0;
    bool recording = false;
    Observable changed;
    int runningActivities() const override { return running; }
    bool isRecording() const override { return recording; }
    std::optional<std::string> launcherKeyText() const override { return "Alt+Space"; }
    std::optional<std::string> commandKeyText(std::string_view c) const override {
        if (c == "newChat") return "Ctrl+N";
        if (c == "settings") return "Ctrl+,";
        return std::nullopt;
    }
    bool canCheckForUpdates() const override { return false; }
    bool handoffTestEnabled() const override { return false; }
    std::string buildLine() const override { return "1.4 (212) \u00B7 3fa9c2e \u00B7 built Dec 17, 2026"; }
    bool isProduction() const override { return false; }
    Observable& changes() override { return changed; }
    void openOrvan() override {}
    void newChat() override {}
    void showLauncher() override {}
    void showActivity() override {}
    void record(bool) override {}
    void offerHandoffTest() override {}
    void showSettings() override {}
    void checkForUpdates() override {}
    void quit() override {}
};

QImage trayMenu(Appearance appearance) {
    std::vector<QImage> images;
    for (const int running : {0, 2}) {
        SampleMenu sample;
        sample.running = running;
        MenuContent content(sample, sample);
        TrayItem tray(content);
        tray.menu()->popup(QPoint(0, 0));
        (void)QTest::qWaitForWindowExposed(tray.menu());
        QCoreApplication::processEvents();
        images.push_back(tray.menu()->grab().toImage());
        tray.menu()->hide();
    }
    return row(images, appearance);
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
        {"quit-dialog", quitDialog}, {"tray-menu", trayMenu}};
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
    return written > 0 ? 0 : 1;
}
