/*
 * Turns a symbol name, font size and colour into a tinted pixmap, and paints it centred in a box.
 * A name is found by binary search, its SVG is parsed once and rendered in the size asked for, and
 * the finished pixmap is cached. Both caches know a symbol by the address of its table entry, so
 * entries must stay in place while the program runs. The caches are static and unlocked.
 */
#include "ui/qt/Symbols.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "os/log/Log.h"
#include "ui/qt/SymbolTable.h"

namespace orvan::ui {
namespace {

const SymbolEntry* find(std::string_view name) {
    const auto& table = symbolTable();
    // Needs the table sorted by name. The search gives the first entry not less than the name,
    // which may be another symbol, so equality is checked after it.
    auto it = std::lower_bound(table.begin(), table.end(), name,
                               [](const SymbolEntry& e, std::string_view n) { return e.name < n; });
    return it != table.end() && it->name == name ? &*it : nullptr;
}

void logUnknownOnce(std::string_view name) {
    static std::set<std::string, std::less<>> logged;
    if (logged.contains(name)) return;
    // The whole name is remembered though only 80 bytes of it are logged, so two long names that
    // differ later on get a record each.
    logged.emplace(name);
    constexpr std::size_t shown = 80;
    log::app().error("no symbol named %{public}s%{public}s", name.substr(0, shown), name.size() > shown ? "…" : "");
}

QSvgRenderer* renderer(const SymbolEntry& entry) {
    static QHash<const SymbolEntry*, std::shared_ptr<QSvgRenderer>> renderers;
    auto& slot = renderers[&entry];
    if (!slot)
        slot = std::make_shared<QSvgRenderer>(
            QByteArray::fromRawData(entry.svg.data(), static_cast<qsizetype>(entry.svg.size())));
    return slot.get();
}

struct PixmapKey {
    const SymbolEntry* entry;
    int pixels;
    QRgb color;
    bool operator==(const PixmapKey&) const = default;
};

size_t qHash(const PixmapKey& key, size_t seed = 0) { return qHashMulti(seed, key.entry, key.pixels, key.color); }

}  // namespace

bool hasSymbol(std::string_view name) { return find(name) != nullptr; }

double symbolBoxSize(double points) { return std::max(points, 0.0) * 1.2; }

QPixmap symbolPixmap(std::string_view name, double points, const QColor& color, double devicePixelRatio) {
    const SymbolEntry* entry = find(name);
    if (entry == nullptr) {
        logUnknownOnce(name);
        return {};
    }
    const double dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Whole device pixels: 14 points at ratio 2 are 14 × 1.2 × 2 = 33.6, so 34. At least 1, as a
    // painter cannot work on an empty image.
    const int pixels = std::max(1, static_cast<int>(std::lround(symbolBoxSize(points) * dpr)));
    static QHash<PixmapKey, QPixmap> cache;
    const PixmapKey key{entry, pixels, color.rgba()};
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;

    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // This scope ends the painter before the image is moved from.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer(*entry)->render(&p, QRectF(0, 0, pixels, pixels));
        // The icon's own colour is replaced by the tint, keeping its coverage.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(dpr);
    // Tested before the insert, so up to 513 pixmaps are held. Copies already handed out share
    // their data and outlive the clearing.
    if (cache.size() > 512) cache.clear();
    cache.insert(key, pixmap);
    return pixmap;
}

void drawSymbol(QPainter& painter, std::string_view name, const QRectF& box, double points, const QColor& color) {
    const double dpr = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = symbolPixmap(name, points, color, dpr);
    if (pixmap.isNull()) return;
    // A pixmap of 34 pixels at ratio 2 is 17 wide, so in a 40 × 40 box at the origin it starts at
    // 11.5, 11.5.
    const double side = pixmap.width() / pixmap.devicePixelRatio();
    painter.drawPixmap(QPointF(box.center().x() - side / 2, box.center().y() - side / 2), pixmap);
}

}  // namespace orvan::ui
