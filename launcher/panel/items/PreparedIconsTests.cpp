#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "launcher/panel/items/InstalledApplications.h"
#include "launcher/panel/items/LauncherChrome.h"
#include "launcher/panel/items/LauncherIcons.h"
#include "launcher/panel/items/PreparedIcons.h"

namespace orvan {
namespace {

// An icon theme of its own ("Tested", inheriting "Base", then hicolor) and an unthemed fallback folder, with
// icons that take each of the theme lookup's paths.
class PreparedIconsTest : public ::testing::Test {
protected:
    PreparedIconsTest() {
        const QString root = folder.path();
        theme("Tested", "Inherits=Base\nDirectories=16x16/apps,48x48/apps,22x22/apps,32x32/apps,scalable/apps\n"
                        "[16x16/apps]\nSize=16\nType=Fixed\n[48x48/apps]\nSize=48\nType=Fixed\n"
                        "[22x22/apps]\nSize=22\n[32x32/apps]\nSize=32\nType=Threshold\nThreshold=2\n"
                        "[scalable/apps]\nSize=48\nType=Scalable\nMinSize=8\nMaxSize=512\n");
        theme("Base", "Directories=24x24/apps,scalable/apps\n[24x24/apps]\nSize=24\nType=Fixed\n"
                      "[scalable/apps]\nSize=64\nType=Scalable\nMinSize=16\nMaxSize=256\n");
        theme("hicolor", "Directories=32x32/apps\n[32x32/apps]\nSize=32\nType=Fixed\n");
        png(root + "/Tested/16x16/apps/sizes.png", QSize(16, 16), Qt::red);
        png(root + "/Tested/48x48/apps/sizes.png", QSize(48, 48), Qt::blue);
        png(root + "/Tested/16x16/apps/small.png", QSize(16, 16), Qt::darkGreen);
        png(root + "/Tested/22x22/apps/near.png", QSize(22, 22), Qt::magenta);
        svg(root + "/Tested/scalable/apps/wide.svg", 60, 30);
        png(root + "/Tested/16x16/apps/mixed.png", QSize(16, 16), Qt::cyan);
        svg(root + "/Tested/scalable/apps/mixed.svg", 40, 40);
        png(root + "/Tested/32x32/apps/edge.png", QSize(32, 32), Qt::darkCyan);
        svg(root + "/Tested/scalable/apps/edge.svg", 32, 32);
        png(root + "/Base/24x24/apps/inherited.png", QSize(24, 24), Qt::yellow);
        svg(root + "/Base/scalable/apps/office.svg", 30, 50);
        png(root + "/hicolor/32x32/apps/last.png", QSize(40, 30), Qt::darkRed);
        QDir().mkpath(root + "/pixmaps");
        png(root + "/pixmaps/unthemed.png", QSize(64, 40), Qt::darkBlue);
        png(root + "/own.png", QSize(20, 12), Qt::gray);
        svg(root + "/own.svg", 24, 48);
        searchPaths = QIcon::themeSearchPaths();
        themeName = QIcon::themeName();
        fallbackPaths = QIcon::fallbackSearchPaths();
        QIcon::setThemeSearchPaths({root});
        QIcon::setFallbackSearchPaths({root + "/pixmaps"});
        QIcon::setThemeName("Tested");
        PreparedIcons::forget();
    }
    ~PreparedIconsTest() override {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setFallbackSearchPaths(fallbackPaths);
        QIcon::setThemeName(themeName);
        PreparedIcons::forget();
    }

    void theme(const QString& name, const QByteArray& index) const {
        QDir().mkpath(folder.path() + "/" + name);
        QFile file(folder.path() + "/" + name + "/index.theme");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Icon Theme]\nName=" + name.toUtf8() + "\n" + index);
    }
    static void png(const QString& path, QSize size, QColor colour) {
        QDir().mkpath(QFileInfo(path).path());
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(QPointF(0, 0), size));  // soft edges: scaling shows in the pixels
        painter.end();
        ASSERT_TRUE(image.save(path, "PNG"));
    }
    static void svg(const QString& path, int width, int height) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                           "<rect x='1' y='1' width='%3' height='%4' rx='5' fill='#3070c0' stroke='#102040'/>"
                           "<circle cx='%5' cy='%6' r='%7' fill='#f0a020'/></svg>")
                       .arg(width)
                       .arg(height)
                       .arg(width - 2)
                       .arg(height - 2)
                       .arg(width / 2)
                       .arg(height / 2)
                       .arg(std::min(width, height) / 3)
                       .toUtf8());
    }

    // The row's icon box over the row's ground, drawn as a row draws it.
    static QImage drawn(const InstalledApplication& app, const QWidget& widget, int side = 32) {
        QImage image(QSize(48, 48), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(240, 236, 228));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        std::optional<QIcon> icon;  // a new row's: looked up as it draws
        LauncherIcons::paintApplication(painter, app, icon, QRectF(8, 8, side, side), &widget,
                                        LauncherColors::inkSecondary);
        return image;
    }

    QTemporaryDir folder;
    QStringList searchPaths;
    QString themeName;
    QStringList fallbackPaths;
};

InstalledApplication application(const std::string& icon) {
    InstalledApplication app;
    app.name = "App " + icon;
    app.url = "/usr/share/applications/" + icon + ".desktop";
    app.icon = icon;
    return app;
}

TEST_F(PreparedIconsTest, APreparedIconDrawsTheSamePixelsAsTheThemesIcon) {
    const std::vector<std::string> names = {
        "sizes",            // a larger and a smaller file: the smaller's exact size does not fit the box
        "small",            // only smaller than the box: drawn at its size, centred
        "near",             // a threshold directory near the box
        "wide",             // a scalable icon of another aspect: stretched to the box as the theme draws it
        "mixed",            // a raster file and a scalable one
        "inherited",        // from the parent theme
        "office-document",  // not found under its name: its first dash-part's, in the parent theme
        "last",             // from hicolor, larger than its directory says
        "unthemed",         // from the fallback folder, larger than the box
        folder.path().toStdString() + "/own.png",  // an icon file of its own
        folder.path().toStdString() + "/own.svg",
    };
    QWidget widget;
    std::vector<QImage> before;
    QImage ground(QSize(48, 48), QImage::Format_ARGB32_Premultiplied);
    ground.fill(QColor(240, 236, 228));
    for (const std::string& name : names) {
        before.push_back(drawn(application(name), widget));
        EXPECT_NE(before.back(), ground) << name << " is drawn";
    }

    PreparedIcons::keep(QIcon::themeName(), QSize(32, 32),
                        PreparedIcons::make(PreparedIcons::ThemeSetting::current(), names, QSize(32, 32)));
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_NE(PreparedIcons::find(names[i], QSize(32, 32)), nullptr) << "prepared";
        EXPECT_EQ(drawn(application(names[i]), widget), before[i]);
    }
}

// A threshold directory serves its size less its threshold too: an icon asked at 30 px of a 32 ± 2 directory is
// its file there, before a scalable one that also fits, as Qt's own lookup picks it.
TEST_F(PreparedIconsTest, AnIconAtTheLowestSizeOfAThresholdDirectoryComesFromThatDirectory) {
    QWidget widget;
    const QImage shown = drawn(application("edge"), widget, 30);
    EXPECT_EQ(shown.pixelColor(23, 23), QColor(Qt::darkCyan)) << "Qt draws the threshold directory's file";
    PreparedIcons::keep(QIcon::themeName(), QSize(30, 30),
                        PreparedIcons::make(PreparedIcons::ThemeSetting::current(), {"edge"}, QSize(30, 30)));
    ASSERT_NE(PreparedIcons::find("edge", QSize(30, 30)), nullptr);
    EXPECT_EQ(drawn(application("edge"), widget, 30), shown);
}

// A name no theme has is drawn as Qt's null icon is, the row's symbol, and once looked for, without Qt's lookup:
// a file of that name put in the theme after the preparation is not met at the row's paint.
TEST_F(PreparedIconsTest, AnIconNoThemeHasDrawsTheSymbolWithoutAskingTheThemeAgain) {
    QWidget widget;
    const QImage symbol = drawn(application("no-such-icon"), widget);  // another name: Qt has not looked this one up
    PreparedIcons::keep(QIcon::themeName(), QSize(32, 32),
                        PreparedIcons::make(PreparedIcons::ThemeSetting::current(),
                                            {"nowhere-to-be-found", "inherited", "own-file"}, QSize(32, 32)));
    EXPECT_TRUE(PreparedIcons::absent("nowhere-to-be-found", QSize(32, 32)));
    EXPECT_FALSE(PreparedIcons::absent("inherited", QSize(32, 32)));
    EXPECT_FALSE(PreparedIcons::absent("nowhere-to-be-found", QSize(64, 64))) << "not looked for at that size";
    png(folder.path() + "/Tested/16x16/apps/nowhere.png", QSize(16, 16), Qt::red);
    EXPECT_EQ(drawn(application("nowhere-to-be-found"), widget), symbol);
    QIcon::setThemeName("Base");
    EXPECT_FALSE(PreparedIcons::absent("nowhere-to-be-found", QSize(32, 32))) << "another theme's lookup is its own";
}

TEST_F(PreparedIconsTest, APreparedIconIsDrawnWithoutItsFileAndOnlyUnderItsThemeAndSize) {
    const QString file = folder.path() + "/Tested/scalable/apps/wide.svg";
    QWidget widget;
    const QImage shown = drawn(application("wide"), widget);
    PreparedIcons::keep(QIcon::themeName(), QSize(32, 32),
                        PreparedIcons::make(PreparedIcons::ThemeSetting::current(), {"wide", "missing"}, QSize(32, 32)));
    ASSERT_TRUE(QFile::remove(file));
    QPixmapCache::clear();
    EXPECT_EQ(drawn(application("wide"), widget), shown) << "the row reads no file";
    EXPECT_TRUE(PreparedIcons::tried("missing", QSize(32, 32)));
    EXPECT_EQ(PreparedIcons::find("missing", QSize(32, 32)), nullptr);
    EXPECT_EQ(PreparedIcons::find("wide", QSize(64, 64)), nullptr) << "another size is not this picture";
    QIcon::setThemeName("Base");
    EXPECT_EQ(PreparedIcons::find("wide", QSize(32, 32)), nullptr) << "another theme's icons are its own";
}

}  // namespace
}  // namespace orvan
