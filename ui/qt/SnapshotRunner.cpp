/*
 * Renders views to PNG files in a given folder, and joins several rendered images into one row.
 * For each view the name filter lets through, the loop sets the system appearance, calls the
 * view's render function with that same appearance and saves the result before the next one. The
 * first failed save ends the run, and files written before it stay.
 */
#include "ui/qt/SnapshotRunner.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cstdio>

#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan::ui {

int runSnapshots(int argc, char** argv, const char* program,
                 const std::function<std::vector<SnapshotView>()>& makeViews) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [name...]\n", program);
        return 2;
    }
    QApplication app(argc, argv);
    installAppFont();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QStringList wanted;
    // Read after QApplication has taken the options it recognises out of argc and argv, so they
    // are not mistaken for view names.
    for (int i = 2; i < argc; ++i) wanted << QString::fromLocal8Bit(argv[i]);
    int written = 0;
    for (const auto& [name, render] : makeViews()) {
        if (!wanted.isEmpty() && !wanted.contains(name)) continue;
        for (Appearance appearance : {Appearance::dark, Appearance::light}) {
            setSystemAppearance(appearance);
            const QString file =
                QString("%1/%2-%3.png").arg(folder, name, appearance == Appearance::dark ? "dark" : "light");
            if (!render(appearance).save(file)) {
                std::fprintf(stderr, "%s: cannot write %s\n", program, qPrintable(file));
                return 1;
            }
            std::printf("%s\n", qPrintable(file));
            ++written;
        }
    }
    return written > 0 || !wanted.isEmpty() ? 0 : 1;
}

QImage snapshotRow(const std::vector<QImage>& images, Appearance appearance) {
    const double dpr = images.front().devicePixelRatio();
    // Starts with the left margin; each image then adds its width and a gap, so widths 100 and 50
    // give 16 + 116 + 66 = 198.
    int width = 16, height = 0;
    for (const QImage& i : images) {
        width += static_cast<int>(i.width() / dpr) + 16;
        height = std::max(height, static_cast<int>(i.height() / dpr));
    }
    QImage out(static_cast<int>(width * dpr), static_cast<int>((height + 32) * dpr), QImage::Format_ARGB32);
    // Set before the painter is made, so that it draws in points, not pixels.
    out.setDevicePixelRatio(dpr);
    out.fill(color(OrvanColor::background, appearance));
    QPainter painter(&out);
    int x = 16;
    for (const QImage& i : images) {
        painter.drawImage(QPoint(x, 16), i);
        x += static_cast<int>(i.width() / dpr) + 16;
    }
    return out;
}

}  // namespace orvan::ui
