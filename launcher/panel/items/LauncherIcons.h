#pragma once

// Icons of applications and files as the desktop shows them (the icon theme), and the small painting helpers
// the launcher's rows share.

#include <QIcon>
#include <QSize>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ui/design/OrvanPalette.h"

class QAbstractButton;
class QPainter;
class QRectF;
class QWidget;

namespace orvan {

struct InstalledApplication;
struct LocalFile;

namespace LauncherIcons {

// The application's Icon: an absolute file, else the theme's icon of that name; null when neither exists.
QIcon application(const InstalledApplication& app);
// The side of an application row's icon, in points.
inline constexpr int applicationIconSide = 32;
// The device pixels of an application row's icon on the primary screen: the size its icons are prepared at.
QSize applicationIconPixels();
// Draws the application's icon into `box`: its picture prepared ahead (PreparedIcons) when there is one for
// this size and theme; else its icon, looked up into `icon` at the first need and kept there by the caller;
// else the window symbol in `tint`.
void paintApplication(QPainter& painter, const InstalledApplication& app, std::optional<QIcon>& icon,
                      const QRectF& box, const QWidget* widget, ColorRef tint);
// The theme's icon for the file's type (a folder's for folders); null when the theme has none.
QIcon file(const LocalFile& file);
// The symbol drawn in place of a missing icon.
std::string fallbackSymbol(const LocalFile& file);

// Draws the icon into `box`, or, when it is null, the symbol in `tint` centred in it.
void paint(QPainter& painter, const QIcon& icon, const std::string& fallbackSymbol, const QRectF& box,
           const QWidget* widget, ColorRef tint);

// A key cap painted in place (the look of ui::Kbd): monospaced 11 medium, 20 high, padded 6.
double keyCapWidth(const QString& label);
void paintKeyCap(QPainter& painter, const QRectF& box, const QString& label, bool onAccent, const QWidget* widget);

// A footer button that paints its own title (and key cap) takes a new title: its text and accessible name, laid
// out and painted again. Nothing happens when `held` is already the title.
void retitle(QAbstractButton& button, std::string& held, std::string title);

}  // namespace LauncherIcons
}  // namespace orvan
