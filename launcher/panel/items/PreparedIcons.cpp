#include "launcher/panel/items/PreparedIcons.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QSettings>
#include <QSvgRenderer>

#include <climits>
#include <cstdlib>
#include <map>
#include <optional>

namespace orvan::PreparedIcons {

namespace {

// A directory of a theme as its index.theme describes it.
struct Directory {
    QString path;
    enum class Type { fixed, scalable, threshold } type = Type::threshold;
    int size = 0;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    int scale = 1;
};

struct Theme {
    bool valid = false;
    QStringList contentDirs;  // every search path's folder of the theme
    std::vector<Directory> directories;
    QStringList parents;
};

// Where a file was found: in a theme's directory, or among the unthemed fallbacks.
struct Found {
    QString file;
    std::optional<Directory> directory;  // none: a fallback folder's file
};

Theme readTheme(const ThemeSetting& setting, const QString& name) {
    Theme theme;
    QString index;
    for (const QString& path : setting.searchPaths) {
        const QString folder = QDir(path).path() + u'/' + name;
        if (QFileInfo(folder).isDir()) theme.contentDirs << folder;
        if (!theme.valid) {
            index = folder + QStringLiteral("/index.theme");
            theme.valid = QFileInfo::exists(index);
        }
    }
    if (!theme.valid) return theme;
    // Keys in the order QSettings lists them, as the theme lookup meets the directories.
    const QSettings reader(index, QSettings::IniFormat);
    for (const QString& key : reader.allKeys()) {
        if (!key.endsWith(QStringLiteral("/Size"))) continue;
        const int size = reader.value(key).toInt();
        if (size == 0) continue;
        Directory directory;
        directory.path = key.left(key.size() - 5);
        directory.size = size;
        const QString type = reader.value(directory.path + QStringLiteral("/Type")).toString();
        if (type == QStringLiteral("Fixed")) {
            directory.type = Directory::Type::fixed;
        } else if (type == QStringLiteral("Scalable")) {
            directory.type = Directory::Type::scalable;
        }
        directory.threshold = reader.value(directory.path + QStringLiteral("/Threshold"), 2).toInt();
        directory.minSize = reader.value(directory.path + QStringLiteral("/MinSize"), size).toInt();
        directory.maxSize = reader.value(directory.path + QStringLiteral("/MaxSize"), size).toInt();
        directory.scale = reader.value(directory.path + QStringLiteral("/Scale"), 1).toInt();
        theme.directories.push_back(std::move(directory));
    }
    theme.parents = reader.value(QStringLiteral("Icon Theme/Inherits")).toStringList();
    theme.parents.removeAll(QString());
    if (!setting.fallbackTheme.isEmpty()) theme.parents.append(setting.fallbackTheme);
    theme.parents.removeAll(QStringLiteral("hicolor"));
    theme.parents.append(QStringLiteral("hicolor"));
    return theme;
}

bool matchesSize(const Directory& dir, int size) {
    if (dir.scale != 1) return false;
    switch (dir.type) {
        case Directory::Type::fixed: return dir.size == size;
        case Directory::Type::scalable: return size <= dir.maxSize && size >= dir.minSize;
        case Directory::Type::threshold: return size >= dir.size - dir.threshold && size <= dir.size + dir.threshold;
    }
    return false;
}

int sizeDistance(const Directory& dir, int size) {
    switch (dir.type) {
        case Directory::Type::fixed: return std::abs(dir.size * dir.scale - size);
        case Directory::Type::scalable:
            if (size < dir.minSize * dir.scale) return dir.minSize * dir.scale - size;
            if (size > dir.maxSize * dir.scale) return size - dir.maxSize * dir.scale;
            return 0;
        case Directory::Type::threshold:
            if (size < (dir.size - dir.threshold) * dir.scale) return dir.minSize * dir.scale - size;
            if (size > (dir.size + dir.threshold) * dir.scale) return size - dir.maxSize * dir.scale;
            return 0;
    }
    return INT_MAX;
}

class Lookup {
public:
    explicit Lookup(const ThemeSetting& setting) : setting_(setting) {}

    // The theme's files of `name` (PNGs first, in the reverse of the order met, then SVGs in that order), in
    // the first theme of the chain that has any.
    std::vector<Found> inThemes(const QString& themeName, const QString& name, QStringList& visited) {
        visited << themeName;
        const Theme& theme = themeNamed(themeName);
        std::vector<Found> found;
        if (!theme.valid) return found;
        const QString png = name + QStringLiteral(".png");
        const QString svg = name + QStringLiteral(".svg");
        for (const QString& contentDir : theme.contentDirs) {
            for (const Directory& dir : theme.directories) {
                const QString folder = contentDir + u'/' + dir.path + u'/';
                if (QFileInfo::exists(folder + png)) {
                    found.insert(found.begin(), Found{folder + png, dir});
                } else if (QFileInfo::exists(folder + svg)) {
                    found.push_back(Found{folder + svg, dir});
                }
            }
        }
        if (!found.empty()) return found;
        for (const QString& parent : theme.parents) {
            const QString trimmed = parent.trimmed();
            if (visited.contains(trimmed)) continue;
            found = inThemes(trimmed, name, visited);
            if (!found.empty()) return found;
        }
        return found;
    }

    std::vector<Found> inFallbackFolders(const QString& name) const {
        for (const QString& path : setting_.fallbackPaths) {
            const QDir folder(path);
            for (const char* suffix : {".png", ".xpm", ".svg"}) {
                const QString file = name + QLatin1String(suffix);
                if (folder.exists(file)) return {Found{folder.filePath(file), std::nullopt}};
            }
        }
        return {};
    }

private:
    const Theme& themeNamed(const QString& name) {
        auto it = themes_.find(name);
        if (it == themes_.end()) it = themes_.emplace(name, readTheme(setting_, name)).first;
        return it->second;
    }

    const ThemeSetting& setting_;
    std::map<QString, Theme> themes_;
};

// The entry the theme draws for a box `size` wide: a directory of that size, else the nearest.
const Found* entryForSize(const std::vector<Found>& found, int size) {
    for (const Found& entry : found) {
        if (!entry.directory || matchesSize(*entry.directory, size)) return &entry;
    }
    int nearest = INT_MAX;
    const Found* closest = nullptr;
    for (const Found& entry : found) {
        const int distance = sizeDistance(*entry.directory, size);
        if (distance < nearest) {
            nearest = distance;
            closest = &entry;
        }
    }
    return closest;
}

// The files of `name` as the theme lookup finds them; `lookup` keeps the themes it read for the next names.
std::vector<Found> themeEntries(const ThemeSetting& setting, Lookup& lookup, const QString& name) {
    for (QString current = name;;) {
        QStringList visited;
        std::vector<Found> found;
        if (!setting.theme.isEmpty()) found = lookup.inThemes(setting.theme, current, visited);
        if (found.empty() && !setting.fallbackTheme.isEmpty()) {
            found = lookup.inThemes(setting.fallbackTheme, current, visited);
        }
        if (found.empty() && current == name) found = lookup.inFallbackFolders(name);
        if (!found.empty()) return found;
        const qsizetype dash = current.lastIndexOf(u'-');
        if (dash < 0) return {};
        current.truncate(dash);
    }
}

bool isScalable(const QString& file) {
    return file.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) ||
           file.endsWith(QStringLiteral(".svgz"), Qt::CaseInsensitive);
}

// The SVG drawn at its own aspect to fit `pixels`, as Qt's SVG icon engine draws it.
QImage svgPicture(const QString& file, QSize pixels) {
    QSvgRenderer renderer(file);
    if (!renderer.isValid()) return {};
    QSize size = renderer.defaultSize();
    if (!size.isNull()) size.scale(pixels, Qt::KeepAspectRatio);
    if (size.isEmpty()) return {};
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

// The raster image, scaled down smoothly when larger than `pixels`, as Qt's pixmap icons draw it.
QImage rasterPicture(const QString& file, QSize pixels) {
    QImageReader reader(file);
    QImage picture = reader.read();
    if (picture.isNull()) return {};
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QSize size = picture.size();
    if (size.width() > pixels.width() || size.height() > pixels.height()) size.scale(pixels, Qt::KeepAspectRatio);
    if (size != picture.size()) picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

QImage filePicture(const QString& file, QSize pixels) {
    return isScalable(file) ? svgPicture(file, pixels) : rasterPicture(file, pixels);
}

// `picture` drawn into the box as QIcon::paint draws an icon of `actual` size: centred, stretched to it.
QImage inBox(const QImage& picture, QSize actual, QSize box) {
    if (picture.isNull() || actual.isEmpty()) return {};
    QImage out(box, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    const QRect target(box.width() / 2 - actual.width() / 2, box.height() / 2 - actual.height() / 2, actual.width(),
                       actual.height());
    painter.drawImage(target, picture);
    return out;
}

struct Kept {
    QString theme;
    std::map<std::pair<std::string, std::pair<int, int>>, Picture> pictures;  // a null picture: looked for, none
};

Kept& kept() {
    static Kept instance;
    return instance;
}

std::pair<std::string, std::pair<int, int>> keyOf(const std::string& icon, QSize pixels) {
    return {icon, {pixels.width(), pixels.height()}};
}

}  // namespace

ThemeSetting ThemeSetting::current() {
    return {QIcon::themeSearchPaths(), QIcon::themeName(), QIcon::fallbackThemeName(), QIcon::fallbackSearchPaths()};
}

std::vector<Picture> make(const ThemeSetting& setting, const std::vector<std::string>& icons, QSize pixels) {
    std::vector<Picture> out;
    out.reserve(icons.size());
    const int size = std::min(pixels.width(), pixels.height());
    Lookup lookup(setting);  // each theme's index is read once for all the icons
    for (const std::string& icon : icons) {
        QImage picture;
        bool absent = false;
        if (icon.empty()) {
            // no icon: the row draws its symbol
        } else if (icon.front() == '/') {
            // An icon file of its own: drawn by the engine its type has.
            const QImage drawn = filePicture(QString::fromStdString(icon), pixels);
            picture = inBox(drawn, drawn.size(), pixels);
        } else {
            const std::vector<Found> found = themeEntries(setting, lookup, QString::fromStdString(icon));
            absent = found.empty();
            const Found* entry = entryForSize(found, size);
            if (entry != nullptr && !entry->directory) {
                // An unthemed fallback file: drawn as an icon file of its own.
                const QImage drawn = filePicture(entry->file, pixels);
                picture = inBox(drawn, drawn.size(), pixels);
            } else if (entry != nullptr) {
                // A theme icon is laid out at its directory's size (a scalable one at the box's), no larger than
                // the box; the file drawn is then the one for that size, stretched to it.
                const Directory& dir = *entry->directory;
                const int side = dir.type == Directory::Type::scalable ? size : std::min(dir.size * dir.scale, size);
                if (const Found* drawn = entryForSize(found, side)) {
                    picture = inBox(filePicture(drawn->file, QSize(side, side)), QSize(side, side), pixels);
                }
            }
        }
        out.push_back(Picture{icon, std::move(picture), absent});
    }
    return out;
}

void keep(const QString& theme, QSize pixels, std::vector<Picture> pictures) {
    Kept& store = kept();
    if (store.theme != theme) {
        store.pictures.clear();
        store.theme = theme;
    }
    for (Picture& picture : pictures) {
        auto key = keyOf(picture.icon, pixels);
        store.pictures.insert_or_assign(std::move(key), std::move(picture));
    }
}

namespace {

const Picture* kept(const std::string& icon, QSize pixels) {
    Kept& store = kept();
    if (store.pictures.empty() || store.theme != QIcon::themeName()) return nullptr;
    const auto it = store.pictures.find(keyOf(icon, pixels));
    return it == store.pictures.end() ? nullptr : &it->second;
}

}  // namespace

const QImage* find(const std::string& icon, QSize pixels) {
    const Picture* picture = kept(icon, pixels);
    return picture == nullptr || picture->image.isNull() ? nullptr : &picture->image;
}

bool absent(const std::string& icon, QSize pixels) {
    const Picture* picture = kept(icon, pixels);
    return picture != nullptr && picture->absent;
}

bool tried(const std::string& icon, QSize pixels) {
    Kept& store = kept();
    return store.theme == QIcon::themeName() && store.pictures.contains(keyOf(icon, pixels));
}

void forget() { kept() = Kept{}; }

}  // namespace orvan::PreparedIcons
