/*
 * Turns a text into one PNG picture of a colour bitmap font and scales it for display. The factory
 * methods differ in how they obtain the bytes, then hand them to open, which finds the tables,
 * picks a character map and one strike, and freezes the result in a shared Tables. From there
 * glyph sends a text through glyphOf, ligated and Tables::picture to a view of the PNG, which the
 * static picture decodes. All parsing works on views into one Source, so the Source must outlive
 * whatever reads through them. Missing or malformed data travels as an empty optional.
 */
#include "launcher/tools/EmojiBitmapFont.h"

#include <QFile>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace orvan {

// The bytes the tables are read from: a copy, or a file mapped into memory that stays open with them.
struct EmojiBitmapFont::Source {
    QByteArray copy;
    std::unique_ptr<QFile> file;
    // Points into copy or into the mapping made through file, so it is set after whichever of the
    // two is in use.
    std::span<const std::uint8_t> bytes;
};

namespace {

// A bounded view of big-endian bytes: every read past its end yields nothing, and whoever reads tells
// nothing from a damaged table apart from an absent one.
class FontBytes {
public:
    // An empty view: has() then refuses any read of one byte or more.
    FontBytes() = default;
    explicit FontBytes(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t size() const { return data_.size(); }
    // Subtracts instead of adding offset and length, so a huge offset from the font cannot wrap
    // round and pass. With 10 bytes, offset 8 and length 4 fail because 4 > 10 - 8. An empty range
    // at the very end does fit.
    bool has(std::size_t offset, std::size_t length) const {
        return offset <= data_.size() && length <= data_.size() - offset;
    }
    std::optional<std::uint8_t> u8(std::size_t at) const {
        if (!has(at, 1)) return std::nullopt;
        return data_[at];
    }
    std::optional<std::int8_t> i8(std::size_t at) const {
        if (!has(at, 1)) return std::nullopt;
        // Reinterprets the byte as two's complement: 0xFB reads as -5. Bearings and line metrics
        // need this, since they can be negative.
        return static_cast<std::int8_t>(data_[at]);
    }
    std::optional<std::uint16_t> u16(std::size_t at) const {
        if (!has(at, 2)) return std::nullopt;
        return static_cast<std::uint16_t>(data_[at] << 8 | data_[at + 1]);
    }
    std::optional<std::uint32_t> u32(std::size_t at) const {
        if (!has(at, 4)) return std::nullopt;
        // A byte promotes to int, so each one is widened to unsigned 32 bits first; otherwise a
        // top byte of 0x80 or more would be shifted into the sign bit.
        return static_cast<std::uint32_t>(data_[at]) << 24 | static_cast<std::uint32_t>(data_[at + 1]) << 16 |
               static_cast<std::uint32_t>(data_[at + 2]) << 8 | data_[at + 3];
    }
    // The part from offset on, length bytes long (to the end when none); none when it does not fit.
    std::optional<FontBytes> sub(std::size_t offset, std::optional<std::size_t> length = std::nullopt) const {
        // An offset past the end gets a length of 0 here merely to avoid an unsigned underflow;
        // has() then rejects it because of the offset itself.
        const std::size_t wanted = length.value_or(offset <= data_.size() ? data_.size() - offset : 0);
        if (!has(offset, wanted)) return std::nullopt;
        return FontBytes(data_.subspan(offset, wanted));
    }
    std::span<const std::uint8_t> span() const { return data_; }

private:
    std::span<const std::uint8_t> data_;
};

// Packs the first four characters in the order u32 reads them, so a name compares directly with a
// directory entry: "cmap" becomes 0x636D6170. The name must have at least four characters, as
// nothing checks its length.
std::uint32_t tag(std::string_view name) {
    return static_cast<std::uint32_t>(name[0]) << 24 | static_cast<std::uint32_t>(name[1]) << 16 |
           static_cast<std::uint32_t>(name[2]) << 8 | static_cast<std::uint32_t>(name[3]);
}

// U+FE0F, the variation selector that asks for emoji presentation. glyph drops it on its second
// attempt.
constexpr char32_t kPresentationSelector = 0xFE0F;

}  // namespace

// What open extracts from the font. It is filled there once and afterwards held through a pointer
// to const, which is why the lookups below are const and keep no cache.
struct EmojiBitmapFont::Tables {
    // Keeps the bytes alive: each FontBytes in this struct is a view into them and owns nothing.
    std::shared_ptr<Source> source;
    // cmap: the subtable used, format 12 or 4.
    FontBytes characterMap;
    std::uint16_t characterMapFormat = 0;
    // The strike: its index subtables in 'CBLC' and the pictures in 'CBDT'.
    FontBytes locations;
    // Byte offset in locations of the chosen strike's array of 8-byte range records. The subtable
    // offsets inside those records count from here too, not from the start of the table.
    std::size_t indexArray = 0;
    // Number of those records; open accepts a strike only when they all fit in the table.
    std::uint32_t indexCount = 0;
    // Becomes Glyph::size, which picture divides by; open leaves it above zero in every font it
    // returns.
    int size = 0;
    FontBytes pictures;
    // 'GSUB', when the font has one: the ligature subtables in lookup order.
    std::vector<FontBytes> ligatures;

    std::uint16_t glyphOf(char32_t c) const;
    std::vector<std::uint16_t> ligated(std::vector<std::uint16_t> glyphs) const;
    std::optional<Glyph> picture(std::uint16_t id) const;
};

namespace {

// The offset of a table in the file's table directory, checked against the file's size.
std::optional<FontBytes> table(const FontBytes& font, std::string_view name) {
    const std::optional<std::uint16_t> count = font.u16(4);
    if (!count) return std::nullopt;
    for (std::size_t i = 0; i < *count; ++i) {
        // The directory starts at byte 12 with 16 bytes per table: tag, checksum, offset, length.
        // The third entry (i = 2) is therefore at 44, its offset at 52 and its length at 56. The
        // checksum is not compared.
        const std::size_t record = 12 + 16 * i;
        const std::optional<std::uint32_t> t = font.u32(record);
        if (!t) return std::nullopt;
        if (*t != tag(name)) continue;
        const std::optional<std::uint32_t> offset = font.u32(record + 8);
        const std::optional<std::uint32_t> length = font.u32(record + 12);
        if (!offset || !length) return std::nullopt;
        // The first entry with the name decides: if its range does not fit the file, the table
        // counts as absent and no later entry is tried.
        return font.sub(*offset, *length);
    }
    return std::nullopt;
}

// A 'cmap' subtable for Unicode that covers every plane (format 12) or, failing that, the basic plane (format 4),
// with its arrays checked to lie within the table.
std::optional<std::pair<FontBytes, std::uint16_t>> characterMap(const FontBytes& cmap) {
    const std::optional<std::uint16_t> count = cmap.u16(2);
    if (!count) return std::nullopt;
    // The first usable format 4 subtable, held back while the loop goes on looking for a format 12
    // one, which is returned as soon as it is found.
    std::optional<std::pair<FontBytes, std::uint16_t>> basic;
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t record = 4 + 8 * i;
        const std::optional<std::uint16_t> platform = cmap.u16(record);
        const std::optional<std::uint16_t> encoding = cmap.u16(record + 2);
        const std::optional<std::uint32_t> offset = cmap.u32(record + 4);
        if (!platform || !encoding || !offset) return std::nullopt;
        // Platform 0 is Unicode whatever its encoding; on platform 3 (Windows), encoding 1 is the
        // basic plane and 10 the full range.
        const bool unicode = *platform == 0 || (*platform == 3 && (*encoding == 1 || *encoding == 10));
        if (!unicode) continue;
        const std::optional<std::uint16_t> format = cmap.u16(*offset);
        // An empty optional compares unequal to any number, so an offset outside the table matches
        // neither format and the record is passed over.
        if (format == 12) {
            const std::optional<std::uint32_t> groups = cmap.u32(*offset + 12);
            // A rough cap before the multiplication below, which keeps a wild group count from
            // overflowing it; sub then makes the exact check.
            if (!groups || *groups > (cmap.size() / 12)) continue;
            if (std::optional<FontBytes> sub = cmap.sub(*offset, 16 + std::size_t{*groups} * 12)) {
                return std::pair(*sub, std::uint16_t{12});
            }
        } else if (format == 4 && !basic) {
            // To the table's end: the subtable's 16-bit length is often wrong in large fonts.
            const std::optional<std::uint16_t> segments2 = cmap.u16(*offset + 6);
            if (!segments2 || *segments2 % 2 != 0) continue;
            const std::optional<FontBytes> sub = cmap.sub(*offset);
            // Four parallel arrays of 2 bytes per segment plus 16 fixed bytes, and segments2 is
            // already twice the segment count. Four segments give segments2 = 8 and need 16 + 32 =
            // 48 bytes. glyphOf dereferences its reads of those arrays without a test on the
            // strength of this check.
            if (sub && sub->has(0, 16 + 4 * std::size_t{*segments2})) basic = std::pair(*sub, std::uint16_t{4});
        }
    }
    return basic;
}

// Finds a glyph's position in a coverage table, which is the index of its ligature set in the
// subtable; none when the glyph is not covered. Format 1 lists single glyphs of 2 bytes, format 2
// ranges of 6 bytes: first, last, index of the first.
std::optional<std::uint32_t> coverageIndex(const FontBytes& coverage, std::uint16_t glyph) {
    const std::optional<std::uint16_t> format = coverage.u16(0);
    const std::optional<std::uint16_t> count = coverage.u16(2);
    if (!format || !count) return std::nullopt;
    const std::size_t width = *format == 1 ? 2 : *format == 2 ? 6 : 0;
    // Checks the whole array once, which is what allows the unconditional dereferences in the
    // search below.
    if (width == 0 || !coverage.has(4, width * *count)) return std::nullopt;
    // Sorted by glyph: a binary search (a damaged order only misses).
    std::size_t low = 0;
    std::size_t high = *count;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        const std::size_t at = 4 + width * middle;
        const std::uint16_t first = *coverage.u16(at);
        const std::uint16_t last = *format == 1 ? first : *coverage.u16(at + 2);
        if (glyph < first) {
            high = middle;
        } else if (glyph > last) {
            low = middle + 1;
        } else {
            if (*format == 1) return static_cast<std::uint32_t>(middle);
            // Indices run on through a range: for glyphs 10 to 14 starting at index 3, glyph 12
            // gets 3 + (12 - 10) = 5.
            return static_cast<std::uint32_t>(*coverage.u16(at + 4)) + (glyph - first);
        }
    }
    return std::nullopt;
}

// The ligature subtables (lookup type 4, also behind extension lookups) of a 'GSUB' table, in lookup order.
std::vector<FontBytes> ligatureSubtables(const FontBytes& gsub) {
    std::vector<FontBytes> found;
    const std::optional<std::uint16_t> listOffset = gsub.u16(8);
    if (!listOffset) return found;
    const std::optional<FontBytes> list = gsub.sub(*listOffset);
    const std::optional<std::uint16_t> lookups = list ? list->u16(0) : std::nullopt;
    if (!lookups) return found;
    for (std::size_t i = 0; i < *lookups; ++i) {
        const std::optional<std::uint16_t> offset = list->u16(2 + 2 * i);
        const std::optional<FontBytes> lookup = offset ? list->sub(*offset) : std::nullopt;
        const std::optional<std::uint16_t> type = lookup ? lookup->u16(0) : std::nullopt;
        const std::optional<std::uint16_t> subtables = lookup ? lookup->u16(4) : std::nullopt;
        if (!type || !subtables || (*type != 4 && *type != 7)) continue;
        for (std::size_t s = 0; s < *subtables; ++s) {
            const std::optional<std::uint16_t> at = lookup->u16(6 + 2 * s);
            std::optional<FontBytes> subtable = at ? lookup->sub(*at) : std::nullopt;
            if (subtable && *type == 7) {  // extension: format 1, the real type, a 32-bit offset
                const std::optional<std::uint16_t> real = subtable->u16(2);
                const std::optional<std::uint32_t> far = subtable->u32(4);
                // The 32-bit offset counts from the extension subtable itself, so the view is
                // replaced by a part of itself. Anything other than a wrapped ligature lookup
                // becomes none and is dropped below.
                subtable = subtable->u16(0) == 1 && real == 4 && far ? subtable->sub(*far) : std::nullopt;
            }
            // Format 1 is the layout ligated reads; its format word is checked here and not looked
            // at again.
            if (subtable && subtable->u16(0) == 1) found.push_back(*subtable);
        }
    }
    return found;
}

}  // namespace

// Maps a character to its glyph id, with 0 for a character the font lacks. Both formats are
// searched by bisection, relying on sorted groups or segments; the dereferenced reads rely on the
// size checks in characterMap.
std::uint16_t EmojiBitmapFont::Tables::glyphOf(char32_t c) const {
    const FontBytes& m = characterMap;
    if (characterMapFormat == 12) {
        std::size_t low = 0;
        std::size_t high = *m.u32(12);  // checked to fit when opened
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            const std::size_t at = 16 + 12 * middle;
            const std::uint32_t first = *m.u32(at);
            const std::uint32_t last = *m.u32(at + 4);
            if (c < first) {
                high = middle;
            } else if (c > last) {
                low = middle + 1;
            } else {
                // A group of 12 bytes holds first, last and the id of the first, with ids counting
                // up from there: in a group from 0x1F600 with id 500, 0x1F602 gives 502. An id
                // beyond 16 bits is treated as missing, since the rest of the code holds ids in 16
                // bits.
                const std::uint32_t id = *m.u32(at + 8) + (c - first);
                return id <= 0xFFFF ? static_cast<std::uint16_t>(id) : 0;
            }
        }
        return 0;
    }
    // Format 4 has 16-bit character codes; without this, the narrowing below could give a
    // character of a higher plane some unrelated glyph.
    if (c > 0xFFFF) return 0;
    const std::size_t segments = *m.u16(6) / 2;
    const std::size_t ends = 14;
    // The extra 2 skips a padding word between the end codes and the start codes.
    const std::size_t starts = ends + 2 * segments + 2;
    const std::size_t deltas = starts + 2 * segments;
    const std::size_t ranges = deltas + 2 * segments;
    // The first segment whose end is at or after c.
    std::size_t low = 0;
    std::size_t high = segments;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (*m.u16(ends + 2 * middle) < c) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == segments) return 0;
    const std::uint16_t start = *m.u16(starts + 2 * low);
    // The search looked at segment ends alone, so c may lie in the gap before the segment found.
    if (c < start) return 0;
    const std::uint16_t delta = *m.u16(deltas + 2 * low);
    const std::uint16_t range = *m.u16(ranges + 2 * low);
    // The sum is meant to wrap at 16 bits, which is how a delta lowers a code: 0x41 + 0xFFE0 =
    // 0x10021, cut to 0x21.
    if (range == 0) return static_cast<std::uint16_t>(c + delta);
    // The range value is a distance in bytes from its own word, not from the start of the table.
    // With range 4 and c one past the segment's start, the id lies 4 + 2 = 6 bytes after that
    // word. This can point anywhere, so unlike the reads above it is tested.
    const std::optional<std::uint16_t> id = m.u16(ranges + 2 * low + range + 2 * (c - start));
    // Zero means no glyph and must stay zero; adding the delta would turn it into a wrong one.
    if (!id || *id == 0) return 0;
    return static_cast<std::uint16_t>(*id + delta);
}

// Takes the run by value and returns it shortened wherever a ligature applied. Without ligatures
// it comes back unchanged, and glyph then finds more than one id left and gives no picture.
std::vector<std::uint16_t> EmojiBitmapFont::Tables::ligated(std::vector<std::uint16_t> glyphs) const {
    // Each subtable in turn over the whole run, as a shaper applies a lookup: at each position the first
    // ligature of the glyph's set whose components follow replaces them.
    for (const FontBytes& subtable : ligatures) {
        const std::optional<std::uint16_t> coverageOffset = subtable.u16(2);
        const std::optional<std::uint16_t> setCount = subtable.u16(4);
        const std::optional<FontBytes> coverage = coverageOffset ? subtable.sub(*coverageOffset) : std::nullopt;
        if (!coverage || !setCount) continue;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            // Reads glyphs[i] afresh, so ligatures made by earlier subtables can take part in
            // later ones. Within one subtable, the position moves on after a replacement and the
            // new glyph is not tried as a first component again.
            const std::optional<std::uint32_t> index = coverageIndex(*coverage, glyphs[i]);
            if (!index || *index >= *setCount) continue;
            const std::optional<std::uint16_t> setOffset = subtable.u16(6 + 2 * std::size_t{*index});
            const std::optional<FontBytes> set = setOffset ? subtable.sub(*setOffset) : std::nullopt;
            const std::optional<std::uint16_t> count = set ? set->u16(0) : std::nullopt;
            if (!count) continue;
            for (std::size_t l = 0; l < *count; ++l) {
                const std::optional<std::uint16_t> at = set->u16(2 + 2 * l);
                const std::optional<FontBytes> ligature = at ? set->sub(*at) : std::nullopt;
                const std::optional<std::uint16_t> replacement = ligature ? ligature->u16(0) : std::nullopt;
                const std::optional<std::uint16_t> components = ligature ? ligature->u16(2) : std::nullopt;
                // The component count includes the glyph at i. Zero is refused because the erase
                // below would otherwise get a reversed range; a ligature longer than what is left
                // of the run cannot match.
                if (!replacement || !components || *components == 0 || i + *components > glyphs.size()) continue;
                bool matches = true;
                for (std::size_t k = 1; k < *components && matches; ++k) {
                    // The first component is implied by the coverage, so the stored list begins
                    // with the second: k = 1 reads offset 4. An unreadable component is an empty
                    // optional and compares unequal.
                    matches = ligature->u16(4 + 2 * (k - 1)) == glyphs[i + k];
                }
                if (!matches) continue;
                glyphs[i] = *replacement;
                // Removes the components after the first. With 4 glyphs, i = 0 and 3 components,
                // positions 1 and 2 go and two glyphs remain.
                glyphs.erase(glyphs.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                             glyphs.begin() + static_cast<std::ptrdiff_t>(i + *components));
                // The set's order is its priority: a later ligature is not considered once one has
                // matched, even if it is longer.
                break;
            }
        }
    }
    return glyphs;
}

// Goes from glyph id to range record, to index subtable, to a byte range in 'CBDT', and from there
// to metrics and PNG. The index format decides how the byte range is found, the image format where
// the metrics are. An unsupported format of either kind gives none.
std::optional<EmojiBitmapFont::Glyph> EmojiBitmapFont::Tables::picture(std::uint16_t id) const {
    // The index subtable whose range holds the glyph.
    std::optional<FontBytes> subtable;
    std::uint16_t first = 0;
    for (std::size_t i = 0; i < indexCount && !subtable; ++i) {
        const std::size_t record = indexArray + 8 * i;
        const std::optional<std::uint16_t> from = locations.u16(record);
        const std::optional<std::uint16_t> to = locations.u16(record + 2);
        const std::optional<std::uint32_t> offset = locations.u32(record + 4);
        if (!from || !to || !offset) return std::nullopt;
        if (id < *from || id > *to) continue;
        first = *from;
        subtable = locations.sub(indexArray + std::size_t{*offset});
    }
    if (!subtable) return std::nullopt;
    const std::optional<std::uint16_t> indexFormat = subtable->u16(0);
    const std::optional<std::uint16_t> imageFormat = subtable->u16(2);
    const std::optional<std::uint32_t> imageData = subtable->u32(4);
    if (!indexFormat || !imageFormat || !imageData) return std::nullopt;
    // Position within the range, not negative because the record matched: id 102 in a range
    // starting at 100 gives 2.
    const std::size_t n = static_cast<std::size_t>(id - first);
    std::optional<std::size_t> start;
    std::optional<std::size_t> end;
    std::optional<std::size_t> bigMetrics;  // in the index subtable (formats 2 and 5)
    switch (*indexFormat) {
    case 1:
    case 3: {
        // Both formats store one offset per glyph plus a final one, so a picture ends where the
        // next begins. For n = 2, format 1 reads the 4-byte offsets at 16 and 20, format 3 the
        // 2-byte ones at 12 and 14.
        const std::size_t width = *indexFormat == 1 ? 4 : 2;
        auto read = [&](std::size_t k) -> std::optional<std::size_t> {
            if (width == 4) return subtable->u32(8 + 4 * k);
            return subtable->u16(8 + 2 * k);
        };
        start = read(n);
        end = read(n + 1);
        break;
    }
    case 2: {
        const std::optional<std::uint32_t> size = subtable->u32(8);
        if (!size) return std::nullopt;
        // Every picture in this format has the same length, so no offsets are stored, and one set
        // of metrics at byte 12 serves the whole range.
        start = std::size_t{*size} * n;
        end = *start + *size;
        bigMetrics = 12;
        break;
    }
    case 4: {
        const std::optional<std::uint32_t> count = subtable->u32(8);
        // Sparse pairs of glyph id and offset. The one extra pair supplies the end of the last
        // picture, so it must fit as well for the k + 1 read below.
        if (!count || !subtable->has(12, (std::size_t{*count} + 1) * 4)) return std::nullopt;
        for (std::size_t k = 0; k < *count; ++k) {
            if (*subtable->u16(12 + 4 * k) == id) {
                start = *subtable->u16(12 + 4 * k + 2);
                end = *subtable->u16(12 + 4 * (k + 1) + 2);
                break;
            }
        }
        break;
    }
    case 5: {
        const std::optional<std::uint32_t> size = subtable->u32(8);
        const std::optional<std::uint32_t> count = subtable->u32(20);
        if (!size || !count || !subtable->has(24, std::size_t{*count} * 2)) return std::nullopt;
        for (std::size_t k = 0; k < *count; ++k) {
            if (*subtable->u16(24 + 2 * k) == id) {
                // Equal lengths as in format 2, but counted by position in the list of ids, since
                // the range may have gaps.
                start = std::size_t{*size} * k;
                end = *start + *size;
                break;
            }
        }
        bigMetrics = 12;
        break;
    }
    default:
        return std::nullopt;
    }
    // Also catches an id that lies within the range but is missing from the list of format 4 or 5.
    // An end before its start would underflow the length below.
    if (!start || !end || *end < *start) return std::nullopt;
    const std::optional<FontBytes> data = pictures.sub(std::size_t{*imageData} + *start, *end - *start);
    if (!data) return std::nullopt;
    Glyph glyph;
    glyph.size = size;
    std::size_t at = 0;
    // Small (5-byte) and big (8-byte) metrics begin with the same five fields, so one reader does
    // for both. The last three bytes of the big form must be present but are not used.
    auto readMetrics = [&glyph](const FontBytes& from, std::size_t offset, bool big) {
        const std::optional<std::uint8_t> height = from.u8(offset);
        const std::optional<std::uint8_t> width = from.u8(offset + 1);
        const std::optional<std::int8_t> x = from.i8(offset + 2);
        const std::optional<std::int8_t> y = from.i8(offset + 3);
        const std::optional<std::uint8_t> advance = from.u8(offset + 4);
        if (!height || !width || !x || !y || !advance || (big && !from.has(offset, 8))) return false;
        glyph.height = *height;
        glyph.width = *width;
        glyph.bearingX = *x;
        glyph.bearingY = *y;
        glyph.advance = *advance;
        return true;
    };
    switch (*imageFormat) {
    case 17:
        if (!readMetrics(*data, 0, false)) return std::nullopt;
        at = 5;
        break;
    case 18:
        if (!readMetrics(*data, 0, true)) return std::nullopt;
        at = 8;
        break;
    case 19:
        // Format 19 carries no metrics of its own: they come from the index subtable, and only
        // index formats 2 and 5 have them. The picture data then begins directly with the PNG
        // length, hence at stays 0.
        if (!bigMetrics || !readMetrics(*subtable, *bigMetrics, true)) return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    const std::optional<std::uint32_t> length = data->u32(at);
    // The stored length, not the size of the byte range, bounds the PNG, and it must fit within
    // that range.
    const std::optional<FontBytes> png = length ? data->sub(at + 4, *length) : std::nullopt;
    if (!png || png->size() == 0 || glyph.width == 0 || glyph.height == 0) return std::nullopt;
    // A view into the Source, not a copy: it is valid only while an EmojiBitmapFont sharing these
    // tables exists.
    glyph.png = png->span();
    return glyph;
}

std::optional<EmojiBitmapFont> EmojiBitmapFont::fromData(QByteArray data) {
    auto source = std::make_shared<Source>();
    source->copy = std::move(data);
    // Taken after the move, so that the view refers to the array that Source now holds and not to
    // the parameter.
    source->bytes = std::span(reinterpret_cast<const std::uint8_t*>(source->copy.constData()),
                              static_cast<std::size_t>(source->copy.size()));
    return open(std::move(source));
}

std::optional<EmojiBitmapFont> EmojiBitmapFont::fromFile(const QString& path) {
    auto source = std::make_shared<Source>();
    // The QFile belongs to Source because destroying it would unmap the bytes.
    source->file = std::make_unique<QFile>(path);
    if (!source->file->open(QIODevice::ReadOnly) || source->file->size() == 0) return std::nullopt;
    const uchar* mapped = source->file->map(0, source->file->size());
    if (mapped == nullptr) return std::nullopt;
    source->bytes = std::span(mapped, static_cast<std::size_t>(source->file->size()));
    return open(std::move(source));
}

std::optional<EmojiBitmapFont> EmojiBitmapFont::fromFamily(const QString& family) {
    std::optional<QString> path;
    const QByteArray name = family.toUtf8();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    // Listed, not matched: a match would offer some other font for a family that is not installed.
    if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {  // the current configuration
        for (int i = 0; i < fonts->nfont && !path; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
                // The string belongs to the font set, so it is copied before the set is destroyed.
                // The first listed font with a file ends the loop.
                path = QString::fromUtf8(reinterpret_cast<const char*>(file));
            }
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!path) return std::nullopt;
    return fromFile(*path);
}

// Requires 'cmap', 'CBLC' and 'CBDT'. Views are taken from source->bytes first and the pointer is
// moved into the tables last; moving it leaves the bytes where they are.
std::optional<EmojiBitmapFont> EmojiBitmapFont::open(std::shared_ptr<Source> source) {
    const FontBytes font(source->bytes);
    auto tables = std::make_shared<Tables>();
    const std::optional<FontBytes> cmap = table(font, "cmap");
    const std::optional<FontBytes> cblc = table(font, "CBLC");
    const std::optional<FontBytes> cbdt = table(font, "CBDT");
    if (!cmap || !cblc || !cbdt) return std::nullopt;
    const std::optional<std::pair<FontBytes, std::uint16_t>> map = characterMap(*cmap);
    if (!map) return std::nullopt;
    tables->characterMap = map->first;
    tables->characterMapFormat = map->second;
    // The largest strike: pictures are only ever scaled down from it.
    const std::optional<std::uint32_t> strikes = cblc->u32(4);
    if (!strikes) return std::nullopt;
    int largest = 0;
    for (std::size_t i = 0; i < *strikes; ++i) {
        // Strike records are 48 bytes each after an 8-byte header. A truncated record fails the
        // whole font.
        const std::size_t record = 8 + 48 * i;
        const std::optional<std::uint32_t> array = cblc->u32(record);
        const std::optional<std::uint32_t> count = cblc->u32(record + 8);
        const std::optional<std::int8_t> ascender = cblc->i8(record + 16);
        const std::optional<std::int8_t> descender = cblc->i8(record + 17);
        const std::optional<std::uint8_t> ppem = cblc->u8(record + 45);
        if (!array || !count || !ascender || !descender || !ppem) return std::nullopt;
        // A strike whose record array does not fit is passed over, so a smaller intact one can
        // still be used. Of two equal sizes the first stays.
        if (*ppem <= largest || !cblc->has(*array, std::size_t{*count} * 8)) continue;
        largest = *ppem;
        tables->indexArray = *array;
        tables->indexCount = *count;
        // The descender is normally negative, so subtracting it adds the depth below the baseline:
        // 101 - (-27) = 128.
        const int height = *ascender - *descender;
        tables->size = height > 0 ? height : *ppem;
    }
    if (largest == 0) return std::nullopt;
    tables->locations = *cblc;
    tables->pictures = *cbdt;
    // Optional: a font without it still serves texts of a single character.
    if (const std::optional<FontBytes> gsub = table(font, "GSUB")) tables->ligatures = ligatureSubtables(*gsub);
    tables->source = std::move(source);
    return EmojiBitmapFont(std::move(tables));
}

std::optional<EmojiBitmapFont::Glyph> EmojiBitmapFont::glyph(const QString& text) const {
    // UCS-4 joins surrogate pairs, so an emoji outside the basic plane is one entry here.
    const QList<uint> characters = text.toUcs4();
    if (characters.isEmpty()) return std::nullopt;
    // As written first; then without presentation selectors, which many fonts' sequences leave out.
    for (const bool skipSelectors : {false, true}) {
        std::vector<std::uint16_t> glyphs;
        bool mapped = true;
        for (const uint c : characters) {
            if (skipSelectors && c == kPresentationSelector) continue;
            const std::uint16_t id = tables_->glyphOf(static_cast<char32_t>(c));
            // One unmapped character rules out this attempt, but the one without selectors may
            // still succeed if the selector was what the font lacked.
            mapped = mapped && id != 0;
            glyphs.push_back(id);
        }
        if (!mapped || glyphs.empty()) continue;
        if (glyphs.size() > 1) glyphs = tables_->ligated(std::move(glyphs));
        // For a keycap written 1, U+FE0F, U+20E3 in a font that joins only 1 and U+20E3, the first
        // attempt keeps three glyphs; the second starts from two and ends with one.
        if (glyphs.size() == 1) {
            if (std::optional<Glyph> found = tables_->picture(glyphs[0])) return found;
        }
        // With no selector in the text, the second attempt would repeat the first.
        if (!characters.contains(uint{kPresentationSelector})) break;
    }
    return std::nullopt;
}

QImage EmojiBitmapFont::picture(const Glyph& glyph, double pixelSize, double ratio) {
    QImage decoded;
    if (!decoded.loadFromData(glyph.png.data(), static_cast<int>(glyph.png.size()), "PNG")) return {};
    // For a pixel size of 32, a strike size of 128 and a ratio of 2 this is 0.5: a 136 by 128
    // picture becomes 68 by 64 device pixels and, through the ratio set below, covers 34 by 32
    // logical ones.
    const double scale = pixelSize / glyph.size * ratio;
    // At least one pixel each way, as a tiny size would round to 0 and yield an empty image.
    const QSize size(std::max(1, static_cast<int>(std::lround(decoded.width() * scale))),
                     std::max(1, static_cast<int>(std::lround(decoded.height() * scale))));
    // Premultiplied before scaling, so that the smooth filter weights colours by their alpha and
    // transparent pixels do not tint the edges.
    QImage scaled = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

}  // namespace orvan
