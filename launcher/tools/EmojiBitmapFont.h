#pragma once

// The pictures of a colour bitmap emoji font (PNG glyphs in 'CBDT', located through 'CBLC'), read straight from
// the font's tables so that each picture is decoded once, at the size it is shown, instead of twice by the text
// engine. Characters map through 'cmap' (formats 4 and 12); sequences (flags, keycaps, joined emoji) through the
// ligatures of 'GSUB'. Every offset and length is checked: a damaged table gives no glyph, never a read outside
// the data, and the caller draws that text its usual way. Immutable after opening: safe to share across threads.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace orvan {

class EmojiBitmapFont {
public:
    // One glyph's picture in the font's strike: where its PNG lies and how it stands on the baseline.
    struct Glyph {
        std::span<const std::uint8_t> png;
        int width = 0;     // the picture's size in the strike's pixels
        int height = 0;
        int bearingX = 0;  // from the pen position to the picture's left edge
        int bearingY = 0;  // from the baseline up to the picture's top edge
        int advance = 0;
        // The strike's size in its pixels: its line height (ascender less descender), or its pixels per em when
        // it gives none. A font of pixel size p shows the picture scaled by p / size, as Qt's FreeType engine
        // sizes bitmap fonts.
        int size = 0;
    };

    // The font in a file's bytes; none when a table it needs is missing or damaged.
    static std::optional<EmojiBitmapFont> fromData(QByteArray data);
    // The font file mapped into memory (not read), or none as for fromData or when the file cannot be opened.
    static std::optional<EmojiBitmapFont> fromFile(const QString& path);
    // The file fontconfig gives for a family name, opened as fromFile; none when no installed font has that
    // family exactly.
    static std::optional<EmojiBitmapFont> fromFamily(const QString& family);

    // The picture of a text that the font draws as one glyph (one character, or a sequence its ligatures join;
    // emoji presentation selectors it has no use for are skipped); none otherwise.
    std::optional<Glyph> glyph(const QString& text) const;

    // A glyph's picture decoded and scaled by pixelSize / size of the strike times ratio (device pixels), with
    // a smooth filter; null when its PNG is damaged.
    static QImage picture(const Glyph& glyph, double pixelSize, double ratio);

private:
    struct Source;
    struct Tables;
    explicit EmojiBitmapFont(std::shared_ptr<const Tables> tables) : tables_(std::move(tables)) {}
    static std::optional<EmojiBitmapFont> open(std::shared_ptr<Source> source);

    std::shared_ptr<const Tables> tables_;
};

}  // namespace orvan
