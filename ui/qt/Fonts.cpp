/*
 * Builds the app's sans and monospaced fonts from sizes in logical pixels, both through `make`,
 * and sets the default font.
 */
#include "ui/qt/Fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScreen>

#include "os/log/Log.h"

namespace orvan::ui {
namespace {

constexpr const char* sansFamily = "Inter";
constexpr const char* monoFamily = "DejaVu Sans Mono";

// Qt sizes fonts in points at the screen's logical DPI; this turns logical pixels into those points.
double pixelsToPoints(double pixels) {
    // Used when there is no GUI application or its screen reports no usable DPI.
    double dpi = 96.0;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = app->primaryScreen(); screen != nullptr && screen->logicalDotsPerInchY() > 0)
            dpi = screen->logicalDotsPerInchY();
    }
    // There are 72 points to an inch: 13 px is 9.75 pt at 96 DPI and 7.8 pt at 120.
    return pixels * 72.0 / dpi;
}

QFont make(const char* family, QFont::StyleHint hint, double points, QFont::Weight weight) {
    QFont f(QString::fromLatin1(family));
    f.setStyleHint(hint);
    // Qt refuses point sizes of zero or less, so such a size becomes 1 px.
    f.setPointSizeF(pixelsToPoints(points > 0 ? points : 1.0));
    f.setWeight(weight);
    return f;
}

}  // namespace

QFont font(double points, QFont::Weight weight) { return make(sansFamily, QFont::SansSerif, points, weight); }

QFont monoFont(double points, QFont::Weight weight) {
    QFont f = make(monoFamily, QFont::Monospace, points, weight);
    f.setFixedPitch(true);
    return f;
}

void installAppFont() {
    if (!QFontDatabase::families().contains(QString::fromLatin1(sansFamily)))
        log::app().error("font family %{public}s is not installed; using the system's sans", sansFamily);
    QApplication::setFont(font(13));
}

}  // namespace orvan::ui
