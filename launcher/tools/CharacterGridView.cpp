/*
 * Draws a picker's characters as a grid of tiles and handles the mouse, tooltips, menus and
 * accessibility for them. Sync copies the lines from the model and lays them out as running sums
 * of heights and tile counts, which painting and hit testing search by bisection. Painting fills
 * one face per tile from a process-wide store of pixmaps; an emoji picture that is not in the
 * store is decoded on a second thread, and the tile shows a bare background until a queued call
 * repaints it. A zero-interval timer prepares the lines just outside the painted area. Each change
 * of lines raises a generation number, by which accessible tiles and open menus notice that their
 * tile is out of date.
 */
#include "launcher/tools/CharacterGridView.h"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRawFont>
#include <QToolTip>
#include <QWindow>

#include <QHash>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "launcher/tools/CharacterPickerModel.h"
#include "launcher/tools/CharacterPickerView.h"
#include "launcher/tools/EmojiBitmapFont.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/KnownObjects.h"

namespace orvan {
namespace {

using ui::q;

constexpr double kTile = CharacterGrid::tile;
// Distance between the left edges of neighbouring tiles. Painting multiplies a column by it and
// tileAt divides by it, so both must use this one value.
constexpr double kStep = CharacterGrid::tile + CharacterGrid::spacing;
constexpr double kHeaderHeight = 18;
constexpr double kHeaderGap = 8;
constexpr double kSectionGap = 18;
// Takes the place of kTile in the height of a line without items, which shows one sentence instead
// of tiles.
constexpr double kPlaceholderHeight = 34;
constexpr double kLineGap = 6;
constexpr auto kEmojiFamily = "Noto Color Emoji";

// A line's index counts within its section, so 0 marks the line that carries the section's title.
bool opensSection(const CharacterGrid::Line& line) { return line.index == 0; }
// The gap above a section's header, except for the first section.
double sectionGap(const CharacterGrid::Line& line) { return opensSection(line) && line.row != 0 ? kSectionGap : 0; }
double headerHeight(const CharacterGrid::Line& line) { return opensSection(line) ? kHeaderHeight + kHeaderGap : 0; }
// Gap, header, body and line gap added up; sync sums this into tops_. With T for the tile size,
// the grid's first line is 0 + 26 + T + 6 high, the first line of a later section 18 + 26 + T + 6,
// and a line further down in a section T + 6. Anything paintLine draws at a new height has to be
// counted here too, or the lines below would overlap it.
double heightOf(const CharacterGrid::Line& line) {
    return sectionGap(line) + headerHeight(line) + (line.items.empty() ? kPlaceholderHeight : kTile) + kLineGap;
}

// Both the font size for emoji drawn as text and the size to which a picture from the colour font
// is scaled, so that the two ways of drawing match.
constexpr double kEmojiSize = 30;
constexpr double kSymbolSize = 27;

QFont glyphFont(CharacterKind kind) {
    return characterGlyphFont(kind, kind == CharacterKind::emoji ? kEmojiSize : kSymbolSize);
}

// Where an emoji is drawn to stand centred in its tile exactly as Qt::AlignCenter puts it, without laying the
// text out: the pen position of a glyph as wide as the grinning face. None unless Qt draws emoji in the colour
// emoji font, whose glyphs all advance alike (asking a colour font for one glyph's advance decodes its picture).
const std::optional<QPointF>& emojiOrigin() {
    // Kept for the process (never destroyed: fonts must not outlive the application).
    static const std::optional<QPointF>* origin = [] {
        const QFont font = glyphFont(CharacterKind::emoji);
        const QRawFont raw = QRawFont::fromFont(font);
        auto* made = new std::optional<QPointF>;
        // Qt may have put another font in place of the one asked for, so the family is compared by
        // name. The empty optional returned here is kept as the answer for the rest of the
        // process.
        if (!raw.isValid() || raw.familyName() != QLatin1String(kEmojiFamily)) return made;
        const QList<quint32> grinning = raw.glyphIndexesForString(QString::fromUtf8("\xF0\x9F\x98\x80"));
        // Glyph index 0 is the font's mark for a character it lacks, so its advance would say
        // nothing about the emoji.
        if (grinning.size() != 1 || grinning[0] == 0) return made;
        const double advance = raw.advancesForGlyphIndexes(grinning)[0].x();
        // The vertical place comes from the font's metrics, not from the glyph: the text line is
        // centred in the tile, and adding the ascent moves from the line's top to the baseline,
        // which is where drawText and drawEmojiPicture start.
        const QFontMetricsF metrics(font);
        *made = QPointF((kTile - advance) / 2, (kTile - metrics.height()) / 2 + metrics.ascent());
        return made;
    }();
    return *origin;
}

// The origin above for a lone emoji (one scalar) that the colour font's own map has; none for anything else.
std::optional<QPointF> loneEmojiOrigin(const QString& glyph) {
    // Scalars are counted, not QChars: an emoji stored as a surrogate pair has a QString size of 2
    // but counts as one here. Joined sequences have several scalars and need real text layout, so
    // they get no origin.
    if (glyph.toUcs4().size() != 1 || !emojiOrigin()) return std::nullopt;
    // Kept for the process, as above.
    static const QRawFont* raw = new QRawFont(QRawFont::fromFont(glyphFont(CharacterKind::emoji)));
    const QList<quint32> indexes = raw->glyphIndexesForString(glyph);  // the font's map alone
    if (indexes.size() != 1 || indexes[0] == 0) return std::nullopt;
    return emojiOrigin();
}

// Draws an emoji's picture straight from the colour emoji font's file: its PNG decoded once, at the size shown,
// placed where Qt would draw that glyph. False when the font or the glyph is not there to read (a sequence the
// font does not join, a damaged table or picture): Qt draws that text instead.
const std::optional<EmojiBitmapFont>& emojiFont() {
    static const std::optional<EmojiBitmapFont> font = EmojiBitmapFont::fromFamily(QLatin1String(kEmojiFamily));
    return font;
}

// Whether drawEmojiPicture draws the glyph's picture (not whether its PNG is sound). Main thread: it makes the
// font and the origin that the decoding thread reads.
bool hasEmojiPicture(const QString& glyph) {
    // The order matters: the font is tested before it is dereferenced, and the call to emojiOrigin
    // sets up its static on the main thread even though its value is not needed here.
    return emojiFont() && emojiOrigin() && emojiFont()->glyph(glyph).has_value();
}

// Paints nothing at all when it returns false, since each test comes before the one drawImage. The
// caller can therefore draw the text on the same surface without clearing it.
bool drawEmojiPicture(QPainter& painter, const QString& glyph, double ratio) {
    const std::optional<EmojiBitmapFont>& font = emojiFont();
    const std::optional<QPointF>& origin = emojiOrigin();
    if (!font || !origin) return false;
    const std::optional<EmojiBitmapFont::Glyph> found = font->glyph(glyph);
    if (!found) return false;
    const QImage picture = EmojiBitmapFont::picture(*found, kEmojiSize, ratio);
    if (picture.isNull()) return false;
    // The picture's top left on whole device pixels, so that it is not filtered a second time.
    const double scale = kEmojiSize / found->size;
    // Advance and bearings are in the units of the stored picture, hence the scale. The scaled
    // advance is centred in the tile and the bearing moves from the pen position to the picture's
    // edge; vertically the picture hangs from the same baseline as text would.
    const double left = (kTile - found->advance * scale) / 2 + found->bearingX * scale;
    const double top = origin->y() - found->bearingY * scale;
    // Rounding happens in device pixels and is then converted back. At ratio 2 a left edge of 3.3
    // becomes 6.6, rounds to 7 and is drawn at 3.5, which is a whole device pixel.
    painter.drawImage(QPointF(std::round(left * ratio) / ratio, std::round(top * ratio) / ratio), picture);
    return true;
}

// Glyphs drawn once into tile-sized pixmaps and kept, so that painting a tile again draws a pixmap instead of
// laying out and scaling a colour glyph; by glyphKey.
std::unordered_map<std::string, QPixmap>& keptGlyphs() {
    static auto* kept = new std::unordered_map<std::string, QPixmap>;  // never destroyed: pixmaps outlive no app
    return *kept;
}

// The separator keeps neighbouring fields from running together into the key of another glyph.
// Everything that changes the pixels has to be part of the key, or a pixmap drawn for another look
// would be reused. The colour counts for emoji as well, so a new text colour misses the store for
// them too.
std::string glyphKey(const QString& glyph, CharacterKind kind, const QColor& color, double ratio) {
    return glyph.toStdString() + '\x1f' + std::to_string(static_cast<int>(kind)) + '\x1f' +
           std::to_string(color.rgba()) + '\x1f' + std::to_string(ratio);
}

// The store is emptied in one go once it holds more than 8000 pixmaps, rather than dropping the
// oldest. The returned reference dies with that clearing, so callers copy the pixmap, which shares
// its pixels, before another glyph is kept. Main thread only, because the map has no lock.
const QPixmap& keepGlyph(std::string key, QPixmap pixmap) {
    auto& kept = keptGlyphs();
    if (kept.size() > 8000) kept.clear();
    return kept.insert_or_assign(std::move(key), std::move(pixmap)).first->second;
}

// An emoji's picture drawn into a tile-sized image as glyphPixmap draws it; null when the picture cannot be
// read. Safe on any thread once hasEmojiPicture was asked on the main thread.
QImage emojiTile(const QString& glyph, double ratio) {
    // Rounded up, so that at a fractional ratio the image still covers the whole tile.
    const int side = static_cast<int>(std::ceil(kTile * ratio));
    // A QImage, because a QPixmap belongs to the GUI thread and this runs on the decoder's thread;
    // the view converts it when it takes it.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!drawEmojiPicture(painter, glyph, ratio)) return {};
    // Painting has to be finished before the image is handed on, as an image should not be moved
    // or copied while a painter is still active on it.
    painter.end();
    return image;
}

// A glyph drawn once into a tile-sized pixmap and kept.
QPixmap glyphPixmap(const QString& glyph, CharacterKind kind, const QColor& color, double ratio) {
    // The store is asked first, so a glyph is drawn once per kind, colour and ratio until the
    // store is emptied. The key is built once and moved into the store at the end.
    std::string key = glyphKey(glyph, kind, color, ratio);
    auto& kept = keptGlyphs();
    if (auto it = kept.find(key); it != kept.end()) return it->second;
    const int side = static_cast<int>(std::ceil(kTile * ratio));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        // This inner scope ends the painter before the pixmap is moved into the store.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Symbols go straight to text. An emoji is tried as a picture first and falls through to
        // text when its picture cannot be drawn, in the same colour font if Qt finds it.
        if (kind != CharacterKind::emoji || !drawEmojiPicture(painter, glyph, ratio)) {
            painter.setFont(glyphFont(kind));
            painter.setPen(color);
            const std::optional<QPointF> origin =
                kind == CharacterKind::emoji ? loneEmojiOrigin(glyph) : std::optional<QPointF>();
            if (origin) {
                painter.drawText(*origin, glyph);  // a quarter cheaper than laying it out in a box
            } else {
                painter.drawText(QRectF(0, 0, kTile, kTile), Qt::AlignCenter, glyph);
            }
        }
    }
    return keepGlyph(std::move(key), std::move(pixmap));
}

}  // namespace

// Decodes emoji pictures into tile images on a thread of its own, one at a time, in the order the view last
// asked for them; the view takes each once it is ready and never waits for one. `ready` is called on that
// thread after a picture is done, once until the view acknowledges.
class EmojiTileDecoder {
public:
    explicit EmojiTileDecoder(std::function<void()> ready) : ready_(std::move(ready)), thread_([this] { run(); }) {}
    // The flag is set under the lock so that the thread cannot test it, miss the change and then
    // sleep through the notification. Glyphs still queued are dropped, but join waits for the
    // picture in progress, and that one may still call ready_. Whatever ready_ refers to must live
    // until this destructor returns.
    ~EmojiTileDecoder() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    // Replaces what is asked for by these glyphs, nearest first, at this device pixel ratio; glyphs ready or
    // being decoded are not decoded again.
    void want(const std::vector<QString>& glyphs, double ratio) {
        {
            std::lock_guard lock(mutex_);
            // Images for another ratio have the wrong pixel size, so none of them is kept: done_
            // holds only images made for ratio_.
            if (ratio != ratio_) {
                ratio_ = ratio;
                done_.clear();
            }
            // The queue is replaced, not extended, so a fast scroll does not leave the thread
            // working through tiles that have long gone by.
            queue_.clear();
            for (const QString& glyph : glyphs) {
                if (glyph != decoding_ && !done_.contains(glyph)) queue_.push_back(glyph);
            }
        }
        // Waking the thread for an empty queue does no harm, since its wait tests the queue again
        // and goes back to sleep.
        wake_.notify_one();
    }
    // The glyph's tile image at `ratio`, taken out (null when its picture could not be read); none when it is
    // not ready.
    std::optional<QImage> take(const QString& glyph, double ratio) {
        std::lock_guard lock(mutex_);
        if (ratio != ratio_) return std::nullopt;
        const auto it = done_.find(glyph);
        if (it == done_.end()) return std::nullopt;
        QImage image = std::move(it.value());
        // The image leaves the decoder for good. The caller has to keep it, because a later want
        // for the same glyph would decode it again.
        done_.erase(it);
        return image;
    }
    // The view has seen the last call of `ready`: the next picture done calls it again.
    void acknowledge() {
        std::lock_guard lock(mutex_);
        signalled_ = false;
    }
    // Whether pictures are asked for and not yet done.
    bool busy() {
        // A glyph moves from the queue to decoding_ under one lock, so there is no moment at which
        // the picture in progress is in neither place and this wrongly answers false.
        std::lock_guard lock(mutex_);
        return !queue_.empty() || !decoding_.isNull();
    }

private:
    void run() {
        for (;;) {
            QString glyph;
            double ratio = 0;
            {
                std::unique_lock lock(mutex_);
                // The flag is tested as well as the queue, and looked at first after waking, so
                // that destruction does not wait for the rest of the queue.
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                glyph = queue_.front();
                queue_.pop_front();
                decoding_ = glyph;
                // Copied together with the glyph, so that after decoding it can be compared with
                // the ratio wanted by then.
                ratio = ratio_;
            }
            // Runs without the lock: decoding is the slow part, and the main thread calls want and
            // take while painting.
            QImage image = emojiTile(glyph, ratio);
            bool signal = false;
            {
                std::lock_guard lock(mutex_);
                decoding_ = QString();
                // An image whose ratio was replaced while it was being decoded is dropped. A null
                // image is stored like any other, because it tells the view that this picture
                // cannot be read and text must be drawn.
                if (ratio == ratio_) done_.insert(glyph, std::move(image));
                // True only for the first picture since the last acknowledge. If three pictures
                // finish before the view responds, the first finds false and signals, the other
                // two find true and stay silent, and one repaint serves all three.
                signal = !std::exchange(signalled_, true);
            }
            // Called after the lock is released, so that the callback may call back into the
            // decoder without a deadlock.
            if (signal) ready_();
        }
    }

    // Set before the thread starts and not changed afterwards, so it is read without the lock. The
    // fields from queue_ to stop_ are shared by both threads and are touched only while mutex_ is
    // held.
    std::function<void()> ready_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<QString> queue_;
    // Null while the thread is idle; want skips this glyph and busy reads it.
    QString decoding_;
    QHash<QString, QImage> done_;  // decoded and not yet taken
    double ratio_ = 0;
    bool signalled_ = false;
    bool stop_ = false;
    std::thread thread_;  // last: it runs on the members above
};

namespace {

// One tile of the grid as an accessible button: named by its character, pressed to insert it.
class TileAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Index and generation belong together: the index means something only for the lines of that
    // generation. After a change of lines the object answers as invalid instead of describing
    // whichever character has moved to its place.
    TileAccessible(CharacterGridView* grid, std::size_t index)
        : grid_(grid), index_(index), generation_(grid->generation()) {}

    // The pointer is tested first because assistive technology can hold on to this object after
    // the grid is gone.
    bool isValid() const override { return grid_ && grid_->generation() == generation_ && index_ < grid_->tileCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return grid_ ? QAccessible::queryAccessibleInterface(grid_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        const std::optional<CharacterGridView::Tile> tile = this->tile();
        if (!tile) return {};
        if (t == QAccessible::Name) return grid_->accessibleName(*tile);
        if (t == QAccessible::Description) return grid_->accessibleDescription(*tile);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const std::optional<CharacterGridView::Tile> tile = this->tile();
        if (!tile) return {};
        // Grown outwards to whole pixels before being mapped to the screen, so that the reported
        // rectangle covers the whole tile.
        const QRect local = grid_->tileRect(*tile).toAlignedRect();
        return QRect(grid_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const std::optional<CharacterGridView::Tile> tile = this->tile();
        if (!tile) {
            // A tile of older lines still gives a state, but one marked invalid, so that a client
            // can drop it.
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = grid_->isCursor(*tile);
        state.invisible = !grid_->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast is needed because the class has two bases: the result is a void pointer, and it
        // must point at the action part of the object rather than at its start.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        const std::optional<CharacterGridView::Tile> tile = this->tile();
        // Takes the same route as a left click, including the opening of a More tile. Other action
        // names and out-of-date tiles do nothing.
        if (tile && name == pressAction()) grid_->activate(*tile, true);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    std::size_t index() const { return index_; }

private:
    // The other methods reach their tile through this, so validity is checked again on each call
    // and an old index is never used on new lines.
    std::optional<CharacterGridView::Tile> tile() const {
        if (!isValid()) return std::nullopt;
        return grid_->tileAtIndex(index_);
    }

    // Becomes null by itself when the grid is destroyed.
    QPointer<CharacterGridView> grid_;
    std::size_t index_;
    std::uint64_t generation_;
};

// The grid as a list of its tiles.
class GridAccessible final : public QAccessibleWidget {
public:
    explicit GridAccessible(CharacterGridView* grid) : QAccessibleWidget(grid, QAccessible::List) {}

    int childCount() const override { return static_cast<int>(grid()->tileCount()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || static_cast<std::size_t>(index) >= grid()->tileCount()) return nullptr;
        return grid()->accessibleTile(static_cast<std::size_t>(index));
    }
    // The dynamic cast also covers null and interfaces of other kinds, which have no index here.
    // Tiles of an earlier generation get -1 too, although their number may exist again.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* tile = dynamic_cast<const TileAccessible*>(child);
        if (tile == nullptr || !tile->isValid()) return -1;
        return static_cast<int>(tile->index());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Assistive technology asks in screen coordinates. Points in headers or between tiles
        // belong to no tile and give null.
        const std::optional<CharacterGridView::Tile> tile = grid()->tileAt(grid()->mapFromGlobal(QPoint(x, y)));
        return tile ? grid()->accessibleTile(grid()->indexOf(*tile)) : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return "Characters";
        return QAccessibleWidget::text(t);
    }

private:
    // The cast holds because the constructor accepts nothing but a CharacterGridView.
    CharacterGridView* grid() const { return static_cast<CharacterGridView*>(widget()); }
};

// Qt asks the installed factories about objects of many kinds. Returning null for any object that
// is not a registered grid lets Qt go on to another factory.
QAccessibleInterface* gridAccessibleFactory(const QString&, QObject* object) {
    if (auto* grid = ui::KnownObjects<CharacterGridView>::find(object)) return new GridAccessible(grid);
    return nullptr;
}

}  // namespace

QFont characterGlyphFont(CharacterKind kind, double points) {
    QFont font = ui::font(points);
    if (kind == CharacterKind::emoji) {
        // So that a text font's outline smileys never stand in for the colour ones.
        QStringList families = font.families();
        families.prepend(kEmojiFamily);
        font.setFamilies(families);
    }
    return font;
}

CharacterGridView::CharacterGridView(CharacterPickerModel& model, CharacterPickerView& picker, QWidget* parent)
    : QWidget(parent), model_(model), picker_(picker) {
    // The static makes the installation happen once per process, however many grids are created.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(gridAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    ui::KnownObjects<CharacterGridView>::add(this);
    setObjectName("characterGrid");
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hold_.setSingleShot(true);
    hold_.setInterval(static_cast<int>(CharacterPickerView::holdSeconds * 1000));
    connect(&hold_, &QTimer::timeout, this, [this] {
        // The press may be over by the time the timer fires, so it is checked again. Setting held_
        // before the menu opens keeps the release that ends the hold from inserting the character
        // as well.
        if (!pressed_) return;
        held_ = true;
        openVariants(*pressed_, QCursor::pos());
    });
    warm_.setSingleShot(true);
    // With an interval of 0 the timer fires once the event loop has handled what was waiting, so
    // warming gives way to input and painting.
    warm_.setInterval(0);
    connect(&warm_, &QTimer::timeout, this, [this] { warmAhead(); });
    // Both lists hold one entry more than there are lines, the last being the total. Starting with
    // a single 0 keeps back() valid for an empty grid.
    tops_ = {0};
    tileStarts_ = {0};
    setFixedHeight(0);
}

CharacterGridView::~CharacterGridView() {
    ui::KnownObjects<CharacterGridView>::remove(this);
    // Resetting joins the decoder's thread, so no callback can reach this view while the rest of
    // it is taken apart.
    decoder_.reset();  // first: its thread calls back into this view
    for (const auto& [index, id] : accessibleTiles_) QAccessible::deleteAccessibleInterface(id);
    // Tiles retired just before have to go here, because the timer meant to delete them is tied to
    // this view and will not fire any more.
    deleteRetiredTiles();
}

void CharacterGridView::sync() {
    const CharacterGrid& grid = model_.grid();
    // Layout is rebuilt only when the lines or the kind changed. A moved cursor or a new query
    // with the same lines passes by this block, which keeps accessible tiles, a running press and
    // open menus valid.
    if (grid.lines != grid_.lines || model_.kind() != kind_) {
        grid_ = grid;
        kind_ = model_.kind();
        tops_.assign(1, 0);
        tileStarts_.assign(1, 0);
        for (const CharacterGrid::Line& line : grid_.lines) {
            tops_.push_back(tops_.back() + heightOf(line));
            tileStarts_.push_back(tileStarts_.back() + line.items.size());
        }
        // From here on accessible tiles made earlier answer as invalid, and the actions of an open
        // context menu do nothing.
        ++generation_;
        firstPainted_ = 0;  // until the next paint: the lines painted before may be gone
        lastPainted_ = 0;
        dropAccessibleTiles();
        // The press refers to a line and column of the old lines, so it is forgotten and its hold
        // timer stopped; the release that follows then activates nothing.
        pressed_.reset();
        hold_.stop();
        setFixedHeight(static_cast<int>(tops_.back()));
    }
    grid_.columns = grid.columns;
    // The query and the preferred variants decide which member a tile shows: looked up again when painted.
    faces_.assign(tileCount(), std::nullopt);
    toDecode_.assign(tileCount(), std::nullopt);
    waiting_.clear();
    cursor_.reset();
    const CharacterNavigation& navigation = model_.navigation();
    // The model's position is signed and may be absent, or may lie outside the lines copied here.
    // It is checked before the conversion to an unsigned index, and without a match no tile is
    // marked.
    if (navigation.row && *navigation.row >= 0 && *navigation.row < static_cast<std::int64_t>(grid_.lines.size())) {
        const auto line = static_cast<std::size_t>(*navigation.row);
        if (navigation.column >= 0 && navigation.column < static_cast<std::int64_t>(grid_.lines[line].items.size())) {
            cursor_ = Tile{line, static_cast<std::size_t>(navigation.column)};
        }
    }
    update();
}

// The rectangle spans the full width and the whole line, with its section header if it has one.
// None when no line has this id.
std::optional<QRect> CharacterGridView::lineRect(std::string_view id) const {
    for (std::size_t i = 0; i < grid_.lines.size(); ++i) {
        if (grid_.lines[i].id == id) {
            return QRectF(0, lineTop(i), width(), lineHeight(i)).toAlignedRect();
        }
    }
    return std::nullopt;
}

// A line's top lies above its gap and header. For a line that opens a later section and starts at
// 100, the tiles begin at 100 + 18 + 26 = 144.
double CharacterGridView::tilesTop(std::size_t line) const {
    const CharacterGrid::Line& l = grid_.lines[line];
    return lineTop(line) + sectionGap(l) + headerHeight(l);
}

QRectF CharacterGridView::tileRect(Tile tile) const {
    return QRectF(static_cast<double>(tile.column) * kStep, tilesTop(tile.line), kTile, kTile);
}

std::optional<CharacterGridView::Tile> CharacterGridView::tileAt(QPointF point) const {
    if (grid_.lines.empty() || point.y() < 0 || point.y() >= tops_.back()) return std::nullopt;
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), point.y());
    const auto line = static_cast<std::size_t>(after - tops_.begin() - 1);
    const double top = tilesTop(line);
    // The line also contains its header and the gap beneath the tiles, and a point there hits
    // nothing.
    if (point.y() < top || point.y() > top + kTile) return std::nullopt;
    const auto column = static_cast<std::int64_t>(std::floor(point.x() / kStep));
    if (column < 0 || column >= static_cast<std::int64_t>(grid_.lines[line].items.size())) return std::nullopt;
    // What is left after the whole steps is the offset within the column; more than a tile's width
    // means the point is in the space to the tile's right.
    if (point.x() - static_cast<double>(column) * kStep > kTile) return std::nullopt;
    return Tile{line, static_cast<std::size_t>(column)};
}

std::optional<CharacterGridView::Tile> CharacterGridView::tileAtIndex(std::size_t index) const {
    if (index >= tileCount()) return std::nullopt;
    const auto after = std::upper_bound(tileStarts_.begin(), tileStarts_.end(), index);
    const auto line = static_cast<std::size_t>(after - tileStarts_.begin() - 1);
    return Tile{line, index - tileStarts_[line]};
}

// The tile must come from the current lines, as nothing is checked here. The result is empty for a
// tile that stands for no character.
std::optional<std::int64_t> CharacterGridView::reference(Tile tile) const {
    return grid_.lines[tile.line].items[tile.column].reference();
}

QString CharacterGridView::accessibleName(Tile tile) const {
    const CharacterGrid::Item& item = grid_.lines[tile.line].items[tile.column];
    if (std::optional<std::string> section = item.moreShelf()) {
        return q("More " + *section + ": " + std::to_string(grid_.hidden(*section)) + " more");
    }
    // Dereferenced without a test, relying on an item that opens no shelf having a character
    // reference; activate and tooltip rely on the same rule.
    std::optional<CharacterEntry> entry = model_.entry(*item.reference());
    return entry ? q(entry->name) : QString();
}

QString CharacterGridView::accessibleDescription(Tile tile) const {
    const std::optional<std::int64_t> ref = reference(tile);
    if (!ref) return {};
    std::optional<CharacterEntry> entry = model_.entry(*ref);
    if (!entry) return {};
    return model_.familySize(*ref) >= 2 ? "Insert, or hold for skin tones" : "Insert " + q(entry->glyph);
}

bool CharacterGridView::isCursor(Tile tile) const { return cursor_ == tile; }

void CharacterGridView::activate(Tile tile, bool intoTarget) {
    // Item and row are copied before the model is called, because a call that leads to sync
    // replaces grid_ and would leave a reference to the old item dangling.
    const CharacterGrid::Item item = grid_.lines[tile.line].items[tile.column];
    const std::int64_t row = grid_.lines[tile.line].row;
    if (std::optional<std::string> section = item.moreShelf()) {
        model_.expand(*section);
        return;
    }
    std::optional<CharacterEntry> entry = model_.entry(*item.reference());
    if (!entry) return;
    // The cursor goes to the tile before its character is used, so that keyboard navigation
    // continues from where the user clicked.
    model_.moveCursor(row, static_cast<std::int64_t>(tile.column));
    model_.insert(*entry, intoTarget);
}

QAccessibleInterface* CharacterGridView::accessibleTile(std::size_t index) {
    if (auto it = accessibleTiles_.find(index); it != accessibleTiles_.end()) {
        // A tile is registered once per generation and then found by its id, so that clients get
        // the same object for the same tile. Qt owns it after registration, which is why it is
        // deleted through its id and not directly.
        return QAccessible::accessibleInterface(it->second);
    }
    auto* tile = new TileAccessible(this, index);
    accessibleTiles_.emplace(index, QAccessible::registerAccessibleInterface(tile));
    return tile;
}

void CharacterGridView::dropAccessibleTiles() {
    if (accessibleTiles_.empty()) return;
    // Deleted on the next turn of the loop: the change may come from one of them (a pressed More tile).
    for (const auto& [index, id] : accessibleTiles_) retiredTiles_.push_back(id);
    accessibleTiles_.clear();
    // The timer is tied to this view, so nothing runs if the view is destroyed first.
    QTimer::singleShot(0, this, [this] { deleteRetiredTiles(); });
}

void CharacterGridView::deleteRetiredTiles() {
    for (QAccessible::Id id : retiredTiles_) QAccessible::deleteAccessibleInterface(id);
    retiredTiles_.clear();
}

// Gives the glyph the decoder still has to work on for this tile, or none when the tile has its
// face, is no emoji, is in the store already or has no picture to decode. The answer is remembered
// in toDecode_, since scrolling asks about the same tiles again and again.
std::optional<QString> CharacterGridView::pictureToDecode(Tile tile) {
    const std::size_t index = indexOf(tile);
    if (kind_ != CharacterKind::emoji || faces_[index]) return std::nullopt;
    // Three states: an empty optional was not looked up yet, a null string has nothing to decode,
    // and any other string is the glyph. Sync and a new look reset it to the first.
    std::optional<QString>& known = toDecode_[index];
    if (!known) {
        known.emplace();  // null: nothing to decode
        const std::optional<std::int64_t> ref = reference(tile);
        const std::optional<CharacterEntry> entry = ref ? model_.entry(*ref) : std::nullopt;
        if (entry) {
            QString glyph = q(entry->glyph);
            if (!keptGlyphs().contains(glyphKey(glyph, kind_, QColor::fromRgba(ink_), ratio_)) &&
                hasEmojiPicture(glyph)) {
                *known = std::move(glyph);
            }
        }
    }
    if (known->isNull()) return std::nullopt;
    return *known;
}

// Returns null when there is nothing to draw, the address of pending_ while a picture is being
// decoded, and otherwise the remembered face. The slot stays empty in the pending case, so the
// next paint or warming turn asks the decoder again.
const CharacterGridView::Face* CharacterGridView::face(Tile tile) {
    std::optional<Face>& slot = faces_[indexOf(tile)];
    if (!slot) {
        Face made;
        if (const std::optional<std::int64_t> ref = reference(tile)) {
            if (std::optional<CharacterEntry> entry = model_.entry(*ref)) {
                const QString glyph = q(entry->glyph);
                const QColor ink = QColor::fromRgba(ink_);
                std::string key = glyphKey(glyph, kind_, ink, ratio_);
                const auto& kept = keptGlyphs();
                if (const auto it = kept.find(key); it != kept.end()) {
                    made.glyph = it->second;
                } else if (kind_ == CharacterKind::emoji && hasEmojiPicture(glyph)) {
                    // Decoded off this thread: until the picture is ready the tile shows its background alone.
                    if (!decoder_) {
                        // The callback runs on the decoder's thread, so it only queues a call; the
                        // view's own state is then touched on the main thread alone. The decoder
                        // is created with the first tile that needs it, so a grid of symbols
                        // starts no thread.
                        decoder_ = std::make_unique<EmojiTileDecoder>([this] {
                            QMetaObject::invokeMethod(
                                this, [this] { picturesArrived(); }, Qt::QueuedConnection);
                        });
                    }
                    std::optional<QImage> picture = decoder_->take(glyph, ratio_);
                    if (!picture) return &pending_;
                    made.glyph = picture->isNull() ? glyphPixmap(glyph, kind_, ink, ratio_)  // Qt draws it
                                                   : keepGlyph(std::move(key), QPixmap::fromImage(std::move(*picture)));
                } else {
                    made.glyph = glyphPixmap(glyph, kind_, ink, ratio_);
                }
            }
            // Set whether or not an entry was found; it decides if the tile gets its corner mark.
            made.variants = model_.familySize(*ref) >= 2;
        }
        slot = std::move(made);
    }
    // A tile without a character or entry is stored as a face with a null glyph, so it is not
    // looked up again, and is reported as null.
    return slot->glyph.isNull() ? nullptr : &*slot;
}

void CharacterGridView::askForPictures() {
    if (!decoder_ || grid_.lines.empty()) return;
    // The pictures of the tiles waiting in view first, then the lines a scroll reaches next, most of them in
    // the direction of the last scroll.
    constexpr std::size_t kAhead = 10;
    constexpr std::size_t kBehind = 3;
    std::vector<QString> glyphs;
    const auto ask = [&](Tile tile) {
        if (std::optional<QString> glyph = pictureToDecode(tile)) glyphs.push_back(std::move(*glyph));
    };
    // Tiles in view come first because the decoder works through the list in order. They were put
    // into waiting_ by the paint that has just ended.
    for (const std::size_t index : waiting_) {
        if (const std::optional<Tile> tile = tileAtIndex(index)) ask(*tile);
    }
    const std::size_t count = grid_.lines.size();
    const auto below = [&](std::size_t lines) {
        for (std::size_t l = lastPainted_ + 1; l < std::min(count, lastPainted_ + 1 + lines); ++l) {
            for (std::size_t column = 0; column < grid_.lines[l].items.size(); ++column) ask({l, column});
        }
    };
    const auto above = [&](std::size_t lines) {
        for (std::size_t n = 1; n <= lines && n <= firstPainted_; ++n) {
            const std::size_t l = firstPainted_ - n;
            for (std::size_t column = 0; column < grid_.lines[l].items.size(); ++column) ask({l, column});
        }
    };
    if (scrolledUp_) {
        above(kAhead);
        below(kBehind);
    } else {
        below(kAhead);
        above(kBehind);
    }
    if (glyphs == asked_) return;  // the decoder has these already
    decoder_->want(glyphs, ratio_);
    asked_ = std::move(glyphs);
}

void CharacterGridView::picturesArrived() {
    if (!decoder_) return;
    // Comes before the tiles are collected, so that a picture finished from now on sends a new
    // call instead of counting on this one.
    decoder_->acknowledge();
    QRegion waiting;
    for (const std::size_t index : waiting_) {
        if (const std::optional<Tile> tile = tileAtIndex(index)) waiting += tileRect(*tile).toAlignedRect();
    }
    // All waiting tiles are repainted, not only those whose pictures have come; paintLine adds the
    // ones still pending again.
    waiting_.clear();
    if (!waiting.isEmpty()) update(waiting);
    warm_.start();
}

bool CharacterGridView::picturesPending() const { return decoder_ && (!waiting_.empty() || decoder_->busy()); }

void CharacterGridView::warmAhead() {
    // A ratio of 0 means that nothing has been painted yet, so the colour and pixel size that
    // faces depend on are unknown.
    if (!isVisible() || grid_.lines.empty() || ratio_ == 0) return;
    // A screenful below what was painted last, then a few lines above; each turn for a few milliseconds.
    constexpr std::size_t kBelow = 10;
    constexpr std::size_t kAbove = 3;
    constexpr auto kSlice = std::chrono::milliseconds(4);
    const auto until = std::chrono::steady_clock::now() + kSlice;
    std::vector<std::size_t> lines;
    for (std::size_t l = lastPainted_ + 1; l < std::min(grid_.lines.size(), lastPainted_ + 1 + kBelow); ++l) {
        lines.push_back(l);
    }
    for (std::size_t l = firstPainted_ > kAbove ? firstPainted_ - kAbove : 0; l < firstPainted_; ++l)
        lines.push_back(l);
    for (const std::size_t l : lines) {
        if (l >= grid_.lines.size()) continue;
        for (std::size_t column = 0; column < grid_.lines[l].items.size(); ++column) {
            const Tile tile{l, column};
            if (faces_[indexOf(tile)]) continue;
            face(tile);  // a picture still being decoded comes with a later turn

            // Looked at after each prepared tile, so every turn gets at least one done even if
            // that one takes longer than the slice. When the loop runs to its end the timer stays
            // off until a paint or arriving pictures start it again.
            if (std::chrono::steady_clock::now() >= until) {
                warm_.start();  // the rest on a later turn, so that input goes first
                return;
            }
        }
    }
}

// Each of the two backgrounds is drawn once and reused for all tiles. They hold the colours and
// ratio of one look, so paintEvent empties both when either changes, and they may be asked for
// only after it has set ratio_.
const QPixmap& CharacterGridView::tileBackground(bool selected) {
    QPixmap& pixmap = selected ? selectedTile_ : plainTile_;
    if (!pixmap.isNull()) return pixmap;
    const int side = static_cast<int>(std::ceil(kTile * ratio_));
    pixmap = QPixmap(side, side);
    pixmap.setDevicePixelRatio(ratio_);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = ui::color(selected ? OrvanColor::indigo : OrvanColor::subtleFill, this);
    if (selected) fill.setAlphaF(0.25f);
    ui::paintBox(painter, QRectF(0, 0, kTile, kTile),
                 {.fill = fill,
                  .line = selected ? std::optional<QColor>(ui::color(OrvanColor::indigo, this)) : std::nullopt,
                  .radius = 9,
                  .lineInside = true,
                  .lineWidth = 2});
    return pixmap;
}

void CharacterGridView::paintEvent(QPaintEvent* event) {
    if (grid_.lines.empty()) return;
    // Glyphs and tile backgrounds are drawn for one look: a new appearance or screen draws them again.
    const QRgb ink = ui::color(OrvanColor::textPrimary, this).rgba();
    const double ratio = devicePixelRatioF();
    // Emptying the slots is enough to redraw: the new colour and ratio are part of the store's
    // key, so old pixmaps are not found, and they can still serve if the former look comes back.
    if (ink != ink_ || ratio != ratio_) {
        ink_ = ink;
        ratio_ = ratio;
        faces_.assign(tileCount(), std::nullopt);
        toDecode_.assign(tileCount(), std::nullopt);
        waiting_.clear();
        plainTile_ = QPixmap();
        selectedTile_ = QPixmap();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect area = event->rect();
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), static_cast<double>(area.top()));
    // The same search as in tileAt, held at 0 in case the area begins above the first line. An
    // area that begins below all lines gives the number of lines, and the loop then paints none.
    std::size_t line = static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - tops_.begin() - 1, 0));
    // Painting again from the same first line, as when pictures arrive, leaves the remembered
    // direction as it was.
    if (line != firstPainted_) scrolledUp_ = line < firstPainted_;
    firstPainted_ = line;
    // A QRect's bottom is its last row of pixels, not the one after it, so a line starting exactly
    // there still has to be painted.
    for (; line < grid_.lines.size() && lineTop(line) <= area.bottom(); ++line) paintLine(painter, line);
    lastPainted_ = line > 0 ? line - 1 : 0;
    // Has to follow the painting, which fills waiting_ and sets the painted range that the request
    // is built from.
    askForPictures();
    warm_.start();
    model_.noteFirstLine();
}

void CharacterGridView::paintLine(QPainter& painter, std::size_t index) {
    const CharacterGrid::Line& line = grid_.lines[index];
    if (opensSection(line)) {
        const double top = lineTop(index) + sectionGap(line);
        painter.setPen(ui::color(OrvanColor::textSecondary, this));
        const QFont title = ui::font(12, QFont::DemiBold);
        painter.setFont(title);
        const QFontMetricsF metrics(title);
        // Centres the text by its ascent and descent in the header height of 18. With an ascent of
        // 12 and a descent of 3 the baseline is at (18 + 12 - 3) / 2 = 13.5, which leaves 1.5
        // above and below the text.
        const double baseline = top + (kHeaderHeight + metrics.ascent() - metrics.descent()) / 2;
        painter.drawText(QPointF(0, baseline), q(line.section));
        if (line.total >= 1) {
            // Measured with the title's font, although the number is drawn in a smaller one on the
            // same baseline.
            const double x = metrics.horizontalAdvance(q(line.section)) + 6;
            painter.setFont(ui::font(11));
            painter.setPen(ui::color(OrvanColor::textTertiary, this));
            painter.drawText(QPointF(x, baseline), QString::number(line.total));
        }
    }
    if (line.items.empty()) {
        painter.setFont(ui::font(12));
        painter.setPen(ui::color(OrvanColor::textTertiary, this));
        // The text box of 18 begins 8 below the top, which leaves 8 beneath it in the placeholder
        // height of 34.
        painter.drawText(QRectF(0, tilesTop(index) + 8, width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                         "Your recently used characters will appear here.");
        return;
    }
    for (std::size_t column = 0; column < line.items.size(); ++column) {
        const Tile tile{index, column};
        const bool selected = cursor_ == tile;
        const QRectF box = tileRect(tile);
        if (std::optional<std::string> section = line.items[column].moreShelf()) {
            paintMore(painter, box, selected, grid_.hidden(*section));
            continue;
        }
        const Face* shown = face(tile);
        // Without a face not even the background is drawn, so the place stays blank.
        if (shown == nullptr) continue;
        painter.drawPixmap(box.topLeft(), tileBackground(selected));
        if (shown == &pending_) {
            // Remembered by index so that picturesArrived can repaint just these tiles.
            waiting_.insert(indexOf(tile));
            ++placeholdersPainted_;
            continue;
        }
        painter.drawPixmap(box.topLeft(), shown->glyph);
        if (shown->variants) {
            // A small triangle in the bottom trailing corner, pointing there.
            const QPointF corner = box.bottomRight() - QPointF(4, 4);
            QPainterPath badge;
            badge.moveTo(corner);
            badge.lineTo(corner - QPointF(5, 0));
            badge.lineTo(corner - QPointF(0, 5));
            badge.closeSubpath();
            painter.fillPath(badge, ui::color(OrvanColor::textSecondary, this));
        }
    }
}

void CharacterGridView::paintMore(QPainter& painter, const QRectF& box, bool selected, std::int64_t hidden) {
    QColor fill = ui::color(OrvanColor::indigo, this);
    // An unselected More tile has a fully transparent fill, so that only its outline shows and it
    // stands apart from the character tiles.
    fill.setAlphaF(selected ? 0.25f : 0.0f);
    QPainterPath shape;
    shape.addRoundedRect(box, 9, 9);
    painter.fillPath(shape, fill);
    painter.setPen(selected ? QPen(ui::color(OrvanColor::indigo, this), 2)
                            : QPen(ui::color(OrvanColor::rule, this), 1));
    // Drawn 1 inside the box because a pen is centred on its path: the 2 wide outline of a
    // selected tile then reaches the edge exactly without crossing it. The corner radius shrinks
    // from 9 to 8 to stay parallel.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 8, 8);
    painter.setPen(ui::color(selected ? OrvanColor::textPrimary : OrvanColor::textSecondary, this));
    painter.setFont(ui::font(12, QFont::DemiBold));
    // The two texts meet around the middle: the word sits at the bottom of the upper half, and the
    // count starts 2 below the centre.
    painter.drawText(box.adjusted(0, 8, 0, -box.height() / 2), Qt::AlignHCenter | Qt::AlignBottom, "More");
    painter.setFont(ui::font(10.5));
    painter.drawText(box.adjusted(0, box.height() / 2 + 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                     "+" + QString::number(hidden));
}

std::optional<QString> CharacterGridView::tooltip(QPointF point) const {
    const std::optional<Tile> tile = tileAt(point);
    if (!tile) return std::nullopt;
    const CharacterGrid::Item& item = grid_.lines[tile->line].items[tile->column];
    if (std::optional<std::string> section = item.moreShelf()) return "Show all of " + q(*section);
    std::optional<CharacterEntry> entry = model_.entry(*item.reference());
    if (!entry) return std::nullopt;
    return q(entry->name) + (model_.familySize(*item.reference()) >= 2 ? " · Hold for skin tones" : "");
}

bool CharacterGridView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (std::optional<QString> tip = tooltip(help->pos())) {
            QToolTip::showText(help->globalPos(), ui::plainTip(*tip), this);
        } else {
            // Moving from a tile to a gap or header hides the previous tile's tip, which would
            // otherwise stay next to the wrong place.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void CharacterGridView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = tileAt(event->position());
    pressPoint_ = event->position();
    held_ = false;
    if (!pressed_) return;
    // Only characters with at least two family members start the hold timer. Pressing any other
    // tile, however long, remains a plain click.
    if (const std::optional<std::int64_t> ref = reference(*pressed_); ref && model_.familySize(*ref) >= 2) {
        hold_.start();
    }
}

void CharacterGridView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !hold_.isActive()) return;
    const QPointF moved = event->position() - pressPoint_;
    // Moving too far ends the hold but not the press, so a release on the same tile still
    // activates it. The distance is the straight line: 3 across and 4 down count as 5.
    if (std::hypot(moved.x(), moved.y()) > CharacterPickerView::holdSlop) hold_.stop();
}

void CharacterGridView::mouseReleaseEvent(QMouseEvent* event) {
    hold_.stop();
    const std::optional<Tile> at = tileAt(event->position());
    // Cleared before anything is activated, and by a release that activates nothing as well, so
    // that no press is left over for a later event.
    const std::optional<Tile> pressed = std::exchange(pressed_, std::nullopt);
    // A click needs press and release on the same tile with the left button, and no menu opened by
    // holding in between.
    if (held_ || !pressed || at != pressed || event->button() != Qt::LeftButton) return;
    activate(*pressed, true);
}

void CharacterGridView::contextMenuEvent(QContextMenuEvent* event) {
    const std::optional<Tile> at = tileAt(event->pos());
    if (!at || !reference(*at)) return;
    const Tile tile = *at;
    // The menu does not block: popup returns at once and the lines can change while it is open.
    // Its actions therefore carry the generation and compare it when they run.
    const std::uint64_t generation = generation_;
    // Whatever is chosen applies to the tile it was opened on, unless the lines changed meanwhile.
    auto onTile = [this, tile, generation](auto action) {
        return [this, tile, generation, action] {
            if (generation_ == generation) action(tile);
        };
    };
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction("Insert", onTile([this](Tile t) { activate(t, true); }));
    menu->addAction("Copy", onTile([this](Tile t) { activate(t, false); }));
    // The reference can be dereferenced because tiles without one were turned away above.
    if (model_.familySize(*reference(tile)) >= 2) {
        menu->addAction("Choose skin tone…", onTile([this](Tile t) { openVariants(t, QCursor::pos()); }));
    }
    menu->popup(event->globalPos());
}

void CharacterGridView::openVariants(Tile tile, QPoint at) {
    const std::optional<std::int64_t> ref = reference(tile);
    if (!ref) return;
    std::optional<CharacterEntry> shown = model_.entry(*ref);
    // The picker builds the menu and may return none, in which case nothing opens. An empty glyph
    // is passed when the model has no entry for the tile.
    QMenu* menu = picker_.makeVariantMenu(*ref, shown ? shown->glyph : "", this);
    if (menu == nullptr) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

}  // namespace orvan
