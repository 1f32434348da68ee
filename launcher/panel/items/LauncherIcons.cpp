/*
 * Resolves icons for applications and files and paints them, and draws key caps. A lookup that
 * finds nothing gives a null icon, for which paint() draws a symbol instead. paintApplication
 * tries a prepared picture first and looks the icon up itself only if there is none. keyCapWidth
 * measures what paintKeyCap draws, so both must keep the same font and padding.
 */
#include "launcher/panel/items/LauncherIcons.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include "launcher/foundation/LocalFileSearch.h"
#include "launcher/panel/items/LauncherItem.h"
#include "launcher/panel/items/PreparedIcons.h"
#include "ui/design/OrvanTone.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan::LauncherIcons {

QIcon application(const InstalledApplication& app) {
    if (app.icon.empty()) return {};
    const QString name = QString::fromStdString(app.icon);
    if (app.icon.front() == '/') {
        // Turns a missing file into a null icon, so that paint() falls back to its symbol.
        if (!QFileInfo::exists(name)) return {};
        return QIcon(name);
    }
    return QIcon::fromTheme(name);
}

QSize applicationIconPixels() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    // A side of 20 at a ratio of 1.25 gives 25 pixels.
    const int side = qRound(applicationIconSide * ratio);
    return {side, side};
}

void paintApplication(QPainter& painter, const InstalledApplication& app, std::optional<QIcon>& icon,
                      const QRectF& box, const QWidget* widget, ColorRef tint) {
    // The smallest whole rectangle around the box: 20 wide at x 10.5 covers 10 to 31, so 21. The
    // prepared picture is looked up by this size in device pixels, so a box off whole coordinates
    // asks for a different one.
    const QRect target = box.toAlignedRect();
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatio() : 1.0;
    const QSize pixels = target.size() * ratio;
    if (const QImage* picture = PreparedIcons::find(app.icon, pixels)) {
        painter.drawImage(target, *picture);
        return;
    }
    // The caller keeps `icon` between paints. A null icon counts as resolved too, so a failed
    // lookup is not repeated.
    if (!icon) icon = PreparedIcons::absent(app.icon, pixels) ? QIcon() : application(app);
    paint(painter, *icon, "macwindow", box, widget, tint);
}

QIcon file(const LocalFile& file) {
    if (file.isDirectory) return QIcon::fromTheme(QStringLiteral("folder"));
    static const QMimeDatabase database;
    // By name only: reading every listed file's contents would touch the disk on the main thread.
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(file.url), QMimeDatabase::MatchExtension);
    // The exact type first, then its family: for "notes.txt" text-plain, then text-x-generic. The
    // result is null if the theme has neither.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

std::string fallbackSymbol(const LocalFile& file) {
    // Tested first, so an entry with both flags gets the folder.
    if (file.isDirectory) return "folder";
    if (file.isApplication) return "macwindow";
    return "doc";
}

void paint(QPainter& painter, const QIcon& icon, const std::string& symbol, const QRectF& box, const QWidget* widget,
           ColorRef tint) {
    if (!icon.isNull()) {
        icon.paint(&painter, box.toAlignedRect());
        return;
    }
    // A box 20 high gets a symbol of 12 points. The tint applies only here, not to a real icon.
    ui::drawSymbol(painter, symbol, box, box.height() * 0.6, ui::color(tint, widget));
}

void retitle(QAbstractButton& button, std::string& held, std::string title) {
    // `held` is the title last set; without this check each call would ask for a new layout and a
    // repaint.
    if (title == held) return;
    held = std::move(title);
    const QString text = QString::fromStdString(held);
    button.setText(text);
    button.setAccessibleName(text);
    button.updateGeometry();
    button.update();
}

// A padding of 5 and a label 18.4 wide give 28.4, left unrounded.
double keyCapWidth(const QString& label) {
    return 2 * KbdStyle::horizontalPadding +
           QFontMetricsF(ui::monoFont(KbdStyle::fontSize, QFont::Medium)).horizontalAdvance(label);
}

void paintKeyCap(QPainter& painter, const QRectF& box, const QString& label, bool onAccent, const QWidget* widget) {
    const KbdStyle style = KbdStyle::of(onAccent);
    ui::paintBox(painter, box,
                 {.fill = ui::color(style.background, widget),
                  .line = ui::color(style.border, widget),
                  .radius = KbdStyle::cornerRadius,
                  .lineInside = true});
    const QFont font = ui::monoFont(KbdStyle::fontSize, QFont::Medium);
    painter.setFont(font);
    painter.setPen(ui::color(style.text, widget));
    // The label starts at the left padding and is not centred across, so its side gaps are equal
    // only in a box as wide as keyCapWidth says.
    painter.drawText(
        QPointF(box.left() + KbdStyle::horizontalPadding, ui::centredBaseline(QFontMetricsF(font), box.center().y())),
        label);
}

}  // namespace orvan::LauncherIcons
