#pragma once

// The picker's lines of character tiles, drawn as one view: section headers, tiles and More tiles are painted
// for the lines in the exposed area only, each glyph from a pixmap drawn once, so that a scroll step neither
// lays out nor builds anything. Colour emoji pictures are decoded on a thread of the view's own, ahead of the
// scroll; a tile whose picture is not ready yet shows its background alone until it comes. Tiles are clicked to insert,
// held (emoji with skin tones) for a menu of the variants and right-clicked for a context menu; each tile is an
// accessible button named by its character whose press inserts it. Everything shown comes from CharacterPickerModel.
// Main thread only.

#include <QAccessible>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "launcher/foundation/characters/CharacterGrid.h"
#include "launcher/foundation/characters/CharacterRecords.h"

namespace orvan {

class CharacterPickerModel;
class CharacterPickerView;
class EmojiTileDecoder;

// The font glyphs of a kind are drawn in: emoji in the colour emoji font first.
QFont characterGlyphFont(CharacterKind kind, double points);

class CharacterGridView final : public QWidget {
public:
    // A tile by its line and its column in that line.
    struct Tile {
        std::size_t line = 0;
        std::size_t column = 0;
        bool operator==(const Tile&) const = default;
    };

    CharacterGridView(CharacterPickerModel& model, CharacterPickerView& picker, QWidget* parent = nullptr);
    ~CharacterGridView() override;

    // Takes what the model shows now; the height changes only when the lines did.
    void sync();

    // A line's area (none for a line the grid does not have), and a tile's, in this view's coordinates.
    std::optional<QRect> lineRect(std::string_view id) const;
    QRectF tileRect(Tile tile) const;
    std::optional<Tile> tileAt(QPointF point) const;

    // Every tile in grid order, for accessibility: how many, and the one at a position in that order.
    std::size_t tileCount() const { return tileStarts_.empty() ? 0 : tileStarts_.back(); }
    std::optional<Tile> tileAtIndex(std::size_t index) const;
    std::size_t indexOf(Tile tile) const { return tileStarts_[tile.line] + tile.column; }
    // Counts changes of the lines: what was said about a tile before holds no longer.
    std::uint64_t generation() const { return generation_; }
    QString accessibleName(Tile tile) const;
    QString accessibleDescription(Tile tile) const;
    bool isCursor(Tile tile) const;
    // A More tile expands its shelf; a character is inserted (true) or copied.
    void activate(Tile tile, bool intoTarget);
    // The accessible element of a tile, made on first use and kept until the lines change.
    QAccessibleInterface* accessibleTile(std::size_t index);
    // Whether emoji pictures are still being decoded for tiles shown or about to be (their tiles show their
    // background alone until the pictures come).
    bool picturesPending() const;
    // How many times a tile was painted without its picture, for measuring.
    std::uint64_t placeholdersPainted() const { return placeholdersPainted_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // What a character tile shows, looked up when it is first painted and kept until the model changes.
    struct Face {
        QPixmap glyph;
        bool variants = false;
    };

    double lineTop(std::size_t line) const { return tops_[line]; }
    double lineHeight(std::size_t line) const { return tops_[line + 1] - tops_[line]; }
    double tilesTop(std::size_t line) const;
    std::optional<std::int64_t> reference(Tile tile) const;
    // The tile's face, made when first needed; &pending_ while its picture is being decoded.
    const Face* face(Tile tile);
    // The emoji whose picture a tile without a face waits for, if it is decoded off the main thread.
    std::optional<QString> pictureToDecode(Tile tile);
    // Asks the decoder for the pictures of the waiting tiles and of the lines a scroll reaches next.
    void askForPictures();
    // On the main thread after the decoder finished pictures: the waiting tiles are painted again.
    void picturesArrived();
    // While the main loop is idle, draws the glyphs of the lines a scroll reaches next, a few at a time.
    void warmAhead();
    void paintLine(QPainter& painter, std::size_t line);
    void paintMore(QPainter& painter, const QRectF& box, bool selected, std::int64_t hidden);
    const QPixmap& tileBackground(bool selected);
    void dropAccessibleTiles();
    void deleteRetiredTiles();
    void openVariants(Tile tile, QPoint at);
    std::optional<QString> tooltip(QPointF point) const;

    CharacterPickerModel& model_;
    CharacterPickerView& picker_;
    CharacterGrid grid_;
    CharacterKind kind_ = CharacterKind::emoji;
    std::vector<double> tops_;                      // each line's top, then the bottom of the last
    std::vector<std::size_t> tileStarts_;           // each line's first tile in grid order, then the count
    std::vector<std::optional<Face>> faces_;        // by tile index
    Face pending_;                                  // what a tile shows while its picture is decoded
    std::vector<std::optional<QString>> toDecode_;  // by tile index, once known: pictureToDecode (null: none)
    std::vector<QString> asked_;                    // what the decoder was last asked for
    std::unordered_set<std::size_t> waiting_;       // tiles painted without their pictures, by index
    std::unique_ptr<EmojiTileDecoder> decoder_;     // made with the first picture to decode
    std::optional<Tile> cursor_;
    std::uint64_t generation_ = 0;
    // The look the faces and backgrounds were drawn for.
    QRgb ink_ = 0;
    double ratio_ = 0;
    QPixmap plainTile_;
    QPixmap selectedTile_;
    std::unordered_map<std::size_t, QAccessible::Id> accessibleTiles_;
    std::vector<QAccessible::Id> retiredTiles_;
    QTimer hold_;
    QTimer warm_;
    std::size_t firstPainted_ = 0;
    std::size_t lastPainted_ = 0;
    bool scrolledUp_ = false;  // the last scroll went up
    std::uint64_t placeholdersPainted_ = 0;
    std::optional<Tile> pressed_;
    QPointF pressPoint_;
    bool held_ = false;
};

}  // namespace orvan
