#include "launcher/tools/EmojiBitmapFont.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>

#include <map>
#include <string>
#include <vector>

namespace orvan {
namespace {

// Big-endian bytes for the fixture font's tables.
struct Writer {
    QByteArray bytes;
    Writer& u8(int v) {
        bytes.append(static_cast<char>(v & 0xFF));
        return *this;
    }
    Writer& u16(int v) { return u8(v >> 8).u8(v); }
    Writer& u32(std::uint32_t v) { return u16(static_cast<int>(v >> 16)).u16(static_cast<int>(v & 0xFFFF)); }
    Writer& raw(const QByteArray& b) {
        bytes.append(b);
        return *this;
    }
    int size() const { return static_cast<int>(bytes.size()); }
};

QByteArray png(QColor color, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Glyphs of the fixture: 1 'A', 2 'B', 3 U+1F600, 4 U+FE0F, 5 'C' (no picture), 6 'D', 7 the ligature of A B,
// 8 the ligature of D C (behind an extension lookup).
const std::map<char32_t, int> kMap = {{U'A', 1}, {U'B', 2}, {U'C', 5}, {U'D', 6}, {0x1F600, 3}, {0xFE0F, 4}};
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);
const QColor kCyan(0, 255, 255);
const QColor kMagenta(255, 0, 255);

QByteArray cmapFormat12() {
    Writer w;
    w.u16(0).u16(1).u16(3).u16(10).u32(12);
    w.u16(12).u16(0).u32(16 + 12 * static_cast<std::uint32_t>(kMap.size())).u32(0).u32(kMap.size());
    for (const auto& [c, g] : kMap) w.u32(c).u32(c).u32(static_cast<std::uint32_t>(g));
    return w.bytes;
}

// The basic plane only: segments for A–D (through the glyph array), U+FE0F (by delta) and the closing 0xFFFF.
QByteArray cmapFormat4() {
    Writer w;
    w.u16(0).u16(1).u16(3).u16(1).u32(12);
    const int segments = 3;
    w.u16(4).u16(0).u16(0).u16(segments * 2).u16(0).u16(0).u16(0);
    w.u16('D').u16(0xFE0F).u16(0xFFFF).u16(0);               // ends, pad
    w.u16('A').u16(0xFE0F).u16(0xFFFF);                      // starts
    w.u16(0).u16((4 - 0xFE0F) & 0xFFFF).u16(1);              // deltas
    w.u16(6).u16(0).u16(0);                                  // range offsets: the first reaches the array below
    w.u16(1).u16(2).u16(5).u16(6);                           // glyphs of A, B, C, D
    QByteArray bytes = w.bytes;
    const int length = static_cast<int>(bytes.size()) - 12;
    bytes[12 + 2] = static_cast<char>(length >> 8);
    bytes[12 + 3] = static_cast<char>(length & 0xFF);
    return bytes;
}

QByteArray gsub() {
    // Lookup 0: ligatures, coverage format 1 {1}: A B -> 7. Lookup 1: an extension holding ligatures with
    // coverage format 2 {6..6}: D C -> 8.
    Writer lig0;
    lig0.u16(1).u16(8).u16(1).u16(14);        // format, coverage at 8, one set at 14
    lig0.u16(1).u16(1).u16(1);                // coverage format 1: glyph 1
    lig0.u16(1).u16(4).u16(7).u16(2).u16(2);  // set: one ligature at 4: glyph 7 of 2 components, then 2
    Writer lig1;
    lig1.u16(1).u16(8).u16(1).u16(18);
    lig1.u16(2).u16(1).u16(6).u16(6).u16(0);  // coverage format 2: 6..6 from index 0
    lig1.u16(1).u16(4).u16(8).u16(2).u16(5);
    Writer w;
    w.u32(0x00010000).u16(0).u16(0).u16(10);  // no scripts or features: the lookups alone matter here
    const int list = w.size();
    w.u16(2).u16(6).u16(6 + 8 + lig0.size());
    w.u16(4).u16(0).u16(1).u16(8).raw(lig0.bytes);
    w.u16(7).u16(0).u16(1).u16(8).u16(1).u16(4).u32(8).raw(lig1.bytes);
    (void)list;
    return w.bytes;
}

struct Strike {
    QByteArray cblc;
    QByteArray cbdt;
};

// One strike of 20 pixels per em (and a smaller one whose index lies outside the table, never to be used):
// glyphs 1–3 by 32-bit offsets with small metrics (image format 17), glyph 6 at a constant size with its
// metrics in the index (19), glyphs 7–8 by 16-bit offsets with big metrics (18).
Strike strike() {
    Writer data;
    data.u16(3).u16(0);
    std::vector<std::uint32_t> offsets17;
    for (const QColor& color : {kRed, kGreen, kBlue}) {
        offsets17.push_back(static_cast<std::uint32_t>(data.size()));
        const QByteArray p = png(color, {20, 16});
        data.u8(16).u8(20).u8(1).u8(14).u8(22).u32(static_cast<std::uint32_t>(p.size())).raw(p);
    }
    offsets17.push_back(static_cast<std::uint32_t>(data.size()));
    const std::uint32_t at19 = static_cast<std::uint32_t>(data.size());
    const QByteArray p19 = png(kYellow, {20, 16});
    data.u32(static_cast<std::uint32_t>(p19.size())).raw(p19);
    const std::uint32_t size19 = static_cast<std::uint32_t>(data.size()) - at19;
    const std::uint32_t at18 = static_cast<std::uint32_t>(data.size());
    std::vector<int> offsets18;
    for (const QColor& color : {kCyan, kMagenta}) {
        offsets18.push_back(data.size() - static_cast<int>(at18));
        const QByteArray p = png(color, {20, 16});
        data.u8(16).u8(20).u8(-2).u8(12).u8(20).u8(0).u8(0).u8(0).u32(static_cast<std::uint32_t>(p.size())).raw(p);
    }
    offsets18.push_back(data.size() - static_cast<int>(at18));

    Writer sub1;
    sub1.u16(1).u16(17).u32(0);
    for (std::uint32_t o : offsets17) sub1.u32(o);
    Writer sub2;
    sub2.u16(2).u16(19).u32(at19).u32(size19).u8(16).u8(20).u8(0).u8(15).u8(21).u8(0).u8(0).u8(0);
    Writer sub3;
    sub3.u16(3).u16(18).u32(at18);
    for (int o : offsets18) sub3.u16(o);

    Writer index;  // the array of three, then the subtables
    const int arrayLength = 3 * 8;
    index.u16(1).u16(3).u32(arrayLength);
    index.u16(6).u16(6).u32(arrayLength + sub1.size());
    index.u16(7).u16(8).u32(arrayLength + sub1.size() + sub2.size());
    index.raw(sub1.bytes).raw(sub2.bytes).raw(sub3.bytes);

    Writer cblc;
    cblc.u16(3).u16(0).u32(2);
    auto size = [&cblc](std::uint32_t array, std::uint32_t length, std::uint32_t count, int ppem) {
        cblc.u32(array).u32(length).u32(count).u32(0);
        cblc.u8(ppem).u8(ppem == 20 ? -4 : 0);  // line metrics: ascender and descender, then the rest
        for (int i = 2; i < 24; ++i) cblc.u8(0);
        cblc.u16(1).u16(8).u8(ppem).u8(ppem).u8(32).u8(1);
    };
    size(0xFFFFFF, 8, 1, 10);
    size(8 + 2 * 48, static_cast<std::uint32_t>(index.size()), 3, 20);
    cblc.raw(index.bytes);
    return {cblc.bytes, data.bytes};
}

// A font file of the given tables, in the table directory's order.
QByteArray font(const std::vector<std::pair<std::string, QByteArray>>& tables) {
    Writer w;
    w.u32(0x00010000).u16(static_cast<int>(tables.size())).u16(0).u16(0).u16(0);
    std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(tables.size());
    for (const auto& [tag, bytes] : tables) {
        for (char c : tag) w.u8(c);
        w.u32(0).u32(offset).u32(static_cast<std::uint32_t>(bytes.size()));
        offset += static_cast<std::uint32_t>(bytes.size());
    }
    for (const auto& [tag, bytes] : tables) w.raw(bytes);
    return w.bytes;
}

QByteArray fixture(const QByteArray& cmap) {
    const Strike s = strike();
    return font({{"CBDT", s.cbdt}, {"CBLC", s.cblc}, {"GSUB", gsub()}, {"cmap", cmap}});
}

QString text(std::u32string s) { return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size())); }

// The colour of a glyph's picture, or none when the font gives no glyph.
std::optional<QColor> colourOf(const EmojiBitmapFont& font, const QString& text) {
    const std::optional<EmojiBitmapFont::Glyph> glyph = font.glyph(text);
    if (!glyph) return std::nullopt;
    const QImage picture = EmojiBitmapFont::picture(*glyph, 10, 1);
    if (picture.isNull()) return QColor();
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

const std::vector<std::u32string> kTexts = {U"A", U"B", U"\U0001F600", U"\U0001F600\uFE0F", U"AB", U"D\uFE0FC",
                                            U"DC", U"C", U"E", U"BA", U"ABA", U"", U"\uFE0F"};

TEST(EmojiBitmapFontTest, MapsCharactersAndLigaturesToTheirPictures) {
    struct Case {
        std::u32string text;
        std::optional<QColor> colour;
    };
    const std::vector<Case> cases = {
        {U"A", kRed},
        {U"B", kGreen},
        {U"\U0001F600", kBlue},
        {U"\U0001F600\uFE0F", kBlue},  // the selector skipped
        {U"AB", kCyan},                // a ligature
        {U"D\uFE0FC", kMagenta},       // a ligature behind an extension lookup, once the selector is skipped
        {U"D", kYellow},               // metrics in the index
        {U"C", std::nullopt},          // mapped, no picture
        {U"E", std::nullopt},          // not mapped
        {U"BA", std::nullopt},         // two glyphs no ligature joins
        {U"ABA", std::nullopt},
        {U"", std::nullopt},
    };
    for (const auto& [name, cmap] : {std::pair("format 12", cmapFormat12()), std::pair("format 4", cmapFormat4())}) {
        const std::optional<EmojiBitmapFont> font = EmojiBitmapFont::fromData(fixture(cmap));
        ASSERT_TRUE(font) << name;
        for (const Case& c : cases) {
            const std::optional<QColor> colour = colourOf(*font, text(c.text));
            if (name == std::string("format 4") && c.text.find(U'\U0001F600') != std::u32string::npos) {
                EXPECT_FALSE(colour) << name;  // beyond the basic plane
                continue;
            }
            EXPECT_EQ(colour, c.colour) << name << " " << text(c.text).toStdString();
        }
    }
}

TEST(EmojiBitmapFontTest, GivesTheStrikesMetricsAndScalesThePicture) {
    const std::optional<EmojiBitmapFont> font = EmojiBitmapFont::fromData(fixture(cmapFormat12()));
    ASSERT_TRUE(font);
    struct Case {
        QString text;
        int bearingX, bearingY, advance;
    };
    for (const Case& c : {Case{"A", 1, 14, 22}, Case{"AB", -2, 12, 20}, Case{"D", 0, 15, 21}}) {
        const std::optional<EmojiBitmapFont::Glyph> glyph = font->glyph(c.text);
        ASSERT_TRUE(glyph) << c.text.toStdString();
        EXPECT_EQ(glyph->size, 24);  // the larger strike's line height
        EXPECT_EQ(std::tuple(glyph->width, glyph->height, glyph->bearingX, glyph->bearingY, glyph->advance),
                  std::tuple(20, 16, c.bearingX, c.bearingY, c.advance))
            << c.text.toStdString();
    }
    // 18 px from a strike 24 px high on a screen of ratio 2: 20 × 16 → 30 × 24 device pixels.
    const QImage picture = EmojiBitmapFont::picture(*font->glyph("A"), 18, 2);
    EXPECT_EQ(picture.size(), QSize(30, 24));
    EXPECT_EQ(picture.devicePixelRatio(), 2);
}

TEST(EmojiBitmapFontTest, DamagedDataGivesNoGlyphAndNeverReadsOutside) {
    const QByteArray whole = fixture(cmapFormat12());
    auto query = [](const QByteArray& data) {
        const std::optional<EmojiBitmapFont> font = EmojiBitmapFont::fromData(data);
        if (!font) return;
        for (const std::u32string& t : kTexts) {
            // Every byte of a picture it gives is read, as the decoder would.
            if (std::optional<EmojiBitmapFont::Glyph> glyph = font->glyph(text(t))) {
                volatile std::uint8_t sum = 0;
                for (const std::uint8_t b : glyph->png) sum = static_cast<std::uint8_t>(sum + b);
            }
        }
    };
    // Cut short anywhere, or any byte spoiled (the sanitizers catch a read outside).
    for (qsizetype length = 0; length < whole.size(); ++length) query(whole.left(length));
    for (qsizetype at = 0; at < whole.size(); ++at) {
        for (const char spoiled : {'\xFF', '\x00', '\x7F'}) {
            QByteArray data = whole;
            data[at] = spoiled;
            query(data);
        }
    }
    EXPECT_FALSE(EmojiBitmapFont::fromData(whole.left(whole.size() - 1)));  // the last table runs past the end

    // A picture whose PNG is spoiled decodes to nothing, so that the caller draws that glyph its own way.
    QByteArray spoiledPicture = whole;
    const qsizetype header = spoiledPicture.indexOf("\x89PNG");
    ASSERT_GT(header, 0);
    for (qsizetype i = header; i < header + 40; ++i) spoiledPicture[i] = 'x';
    const std::optional<EmojiBitmapFont> spoiledFont = EmojiBitmapFont::fromData(spoiledPicture);
    ASSERT_TRUE(spoiledFont);
    const std::optional<EmojiBitmapFont::Glyph> glyph = spoiledFont->glyph("A");
    ASSERT_TRUE(glyph);
    EXPECT_TRUE(EmojiBitmapFont::picture(*glyph, 10, 1).isNull());

    // Fonts without the tables it needs.
    const Strike s = strike();
    EXPECT_FALSE(EmojiBitmapFont::fromData(font({{"CBDT", s.cbdt}, {"cmap", cmapFormat12()}})));
    EXPECT_FALSE(EmojiBitmapFont::fromData(font({{"CBDT", s.cbdt}, {"CBLC", s.cblc}})));
    EXPECT_FALSE(EmojiBitmapFont::fromData(QByteArray()));
    EXPECT_FALSE(EmojiBitmapFont::fromFile("/nonexistent/emoji.ttf"));
    EXPECT_FALSE(EmojiBitmapFont::fromFamily("No Such Family Anywhere"));
}

TEST(EmojiBitmapFontTest, ReadsTheInstalledColourEmojiFont) {
    const std::optional<EmojiBitmapFont> font = EmojiBitmapFont::fromFamily("Noto Color Emoji");
    if (!font) GTEST_SKIP() << "Noto Color Emoji is not installed";
    // A lone emoji, one with a presentation selector, a flag, a keycap, a skin tone and a joined family.
    std::vector<std::span<const std::uint8_t>> pictures;
    for (const char* utf8 : {"\xF0\x9F\x98\x80", "\xE2\x98\xBA\xEF\xB8\x8F", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
                             "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "#\xEF\xB8\x8F\xE2\x83\xA3",
                             "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBF",
                             "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"}) {
        const std::optional<EmojiBitmapFont::Glyph> glyph = font->glyph(QString::fromUtf8(utf8));
        ASSERT_TRUE(glyph) << utf8;
        const QImage picture = EmojiBitmapFont::picture(*glyph, 30, 1);
        ASSERT_FALSE(picture.isNull()) << utf8;
        EXPECT_NEAR(picture.width(), glyph->width * 30.0 / glyph->size, 1) << utf8;
        pictures.push_back(glyph->png);
    }
    // Each its own picture (the two flags are not one).
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        for (std::size_t j = i + 1; j < pictures.size(); ++j) EXPECT_NE(pictures[i].data(), pictures[j].data());
    }
}

}  // namespace
}  // namespace orvan
