#pragma once

// Application icons drawn ahead, off the main thread, at the size the launcher's rows draw them, so that the
// first query that brings application rows paints pictures already made instead of reading, parsing and
// rendering each icon's file on the main thread while the person waits.
//
// The theme is read as Qt's own theme lookup reads it, so that a prepared picture is the one QIcon::fromTheme
// would draw: the theme's index.theme and its parents, then the fallback theme and hicolor; in each theme
// every listed directory of every search path, a PNG before an SVG; the directory that fits the size
// exactly, else the nearest; then the unthemed fallback folders; then the name less its last dash-part. The
// picture is what QIcon draws from that file: an SVG rendered at its own aspect to fit the box, a raster image
// scaled down smoothly when it is larger than the box, either drawn stretched into the box.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace orvan::PreparedIcons {

// Where theme icons are looked up. Read on the main thread: Qt's icon settings belong to it.
struct ThemeSetting {
    QStringList searchPaths;
    QString theme;  // the theme QIcon::fromTheme looks in
    QString fallbackTheme;
    QStringList fallbackPaths;  // unthemed icons

    static ThemeSetting current();
};

// What was made of one icon.
struct Picture {
    std::string icon;
    QImage image;         // null: none drawn
    bool absent = false;  // a theme name that no theme of the lookup has: Qt's icon for it is null too
};

// Any thread: the pictures of the icons (an application's Icon value: an absolute file or a theme name) for a
// box of `pixels`; an icon neither found nor readable has a null picture.
std::vector<Picture> make(const ThemeSetting& setting, const std::vector<std::string>& icons, QSize pixels);

// Main thread: the pictures kept so far, for the theme they were made under.
void keep(const QString& theme, QSize pixels, std::vector<Picture> pictures);
// The kept picture of `icon` for a box of `pixels`, when it was made under the theme now in use; else null.
const QImage* find(const std::string& icon, QSize pixels);
// Whether `icon` was looked for at `pixels` under the theme now in use and no theme has it: its row draws its
// symbol, as it would for Qt's null icon, without asking Qt's lookup again on the main thread.
bool absent(const std::string& icon, QSize pixels);
// Whether `icon` was looked for at `pixels` under the theme now in use (found or not).
bool tried(const std::string& icon, QSize pixels);
// Forgets every kept picture (tests).
void forget();

}  // namespace orvan::PreparedIcons
