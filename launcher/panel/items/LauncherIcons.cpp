#include "launcher/panel/items/LauncherIcons.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "launcher/foundation/LocalFileSearch.h"
#include "launcher/panel/items/LauncherItem.h"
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
        if (!QFileInfo::exists(name)) return {};
        return QIcon(name);
    }
    return QIcon::fromTheme(name);
}

void warmUp(const std::vector<InstalledApplication>& apps) {
    bool drawn = false;
    for (const InstalledApplication& app : apps) {
        const QIcon icon = application(app);
        if (drawn || icon.isNull()) continue;
        QPixmap canvas(32, 32);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        icon.paint(&painter, canvas.rect());
        drawn = true;
    }
}

QIcon file(const LocalFile& file) {
    if (file.isDirectory) return QIcon::fromTheme(QStringLiteral("folder"));
    static const QMimeDatabase database;
    // By name only: reading every listed file's contents would touch the disk on the main thread.
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(file.url), QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

std::string fallbackSymbol(const LocalFile& file) {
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
    ui::drawSymbol(painter, symbol, box, box.height() * 0.6, ui::color(tint, widget));
}

void retitle(QAbstractButton& button, std::string& held, std::string title) {
    if (title == held) return;
    held = std::move(title);
    const QString text = QString::fromStdString(held);
    button.setText(text);
    button.setAccessibleName(text);
    button.updateGeometry();
    button.update();
}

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
    painter.drawText(
        QPointF(box.left() + KbdStyle::horizontalPadding, ui::centredBaseline(QFontMetricsF(font), box.center().y())),
        label);
}

}  // namespace orvan::LauncherIcons
