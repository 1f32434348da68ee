#include "launcher/foundation/characters/CharacterGrid.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/Json.h"

namespace orvan {

void to_json(nlohmann::json& j, const CharacterShelf& shelf) {
    j = nlohmann::json{{"id", shelf.id}, {"references", shelf.references}};
}

void from_json(const nlohmann::json& j, CharacterShelf& shelf) {
    requireJsonObject(j);
    shelf.id = jsonRequire<std::string>(j, "id");
    shelf.references = jsonRequire<std::vector<std::int64_t>>(j, "references");
}

std::optional<std::int64_t> CharacterGrid::Item::reference() const {
    if (const auto* c = std::get_if<Character>(&value)) return c->reference;
    return std::nullopt;
}

std::optional<std::string> CharacterGrid::Item::moreShelf() const {
    if (const auto* m = std::get_if<More>(&value)) return m->shelf;
    return std::nullopt;
}

// Character hashes are even and "more" hashes odd, which holds even if the multiplication wraps,
// so the two kinds cannot share a hash value. Only the field that equality compares is used.
std::size_t CharacterGrid::ItemHash::operator()(const Item& item) const noexcept {
    if (const auto* c = std::get_if<Item::Character>(&item.value)) {
        return std::hash<std::int64_t>{}(c->reference) * 2;
    }
    return std::hash<std::string>{}(std::get<Item::More>(item.value).shelf) * 2 + 1;
}

std::int64_t CharacterGrid::columnsForWidth(double width) {
    // n tiles need n * 52 + (n - 1) * 6 points; adding one gap to the width makes that n * 58. A
    // width of 110 gives 116 / 58 = 2, while 109 gives 1.98 and so 1.
    const double quotient = std::floor((width + spacing) / (tile + spacing));
    // Widths that are not finite or absurdly large are outside the contract; keep them from overflowing.
    if (!(quotient >= 1.0)) return 1;
    // NaN has already left through the negated comparison above, and positive infinity ends here.
    // The cast below is undefined for values outside the target type, so the limit must come
    // first.
    if (quotient >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int64_t>(quotient);
}

CharacterGrid::CharacterGrid(const std::vector<CharacterShelf>& shelves, std::int64_t requestedColumns,
                             const std::set<std::string, std::less<>>& expanded)
    : columns(std::max<std::int64_t>(requestedColumns, 1)) {
    // The member is at least 1 here. A step of zero would keep the loop over start from ever
    // advancing.
    const auto c = static_cast<std::size_t>(columns);
    auto addLine = [this](const CharacterShelf& shelf, std::int64_t index, std::vector<Item> items) {
        Line line;
        line.id = shelf.id + ":" + std::to_string(index);
        // Read before the push, so the size is the position this line is about to take.
        line.row = static_cast<std::int64_t>(lines.size());
        line.section = shelf.id;
        line.index = index;
        // Counts the whole shelf even when the line shows part of it; hidden() depends on this.
        line.total = static_cast<std::int64_t>(shelf.references.size());
        line.items = std::move(items);
        lines.push_back(std::move(line));
    };
    for (const CharacterShelf& shelf : shelves) {
        const std::size_t n = shelf.references.size();
        if (n == 0) {
            addLine(shelf, 0, {});
            continue;
        }
        // A shelf that just fits, n equal to c, is laid out in full, so "more" stands for at least
        // two characters.
        const bool collapsed = shelf.id != CharacterShelf::recentID && n > c && expanded.count(shelf.id) == 0;
        if (collapsed) {
            std::vector<Item> items;
            items.reserve(c);
            // The last column is kept for the "more" tile: 8 columns show 7 characters. With one
            // column the loop does not run and "more" stands alone.
            for (std::size_t i = 0; i + 1 < c; ++i) items.push_back(Item::character(shelf.references[i]));
            items.push_back(Item::more(shelf.id));
            addLine(shelf, 0, std::move(items));
            continue;
        }
        std::int64_t index = 0;
        for (std::size_t start = 0; start < n; start += c) {
            std::vector<Item> items;
            // The last line may be short: 20 references in 8 columns give lines of 8, 8 and 4.
            const std::size_t end = std::min(n, start + c);
            items.reserve(end - start);
            for (std::size_t i = start; i < end; ++i) items.push_back(Item::character(shelf.references[i]));
            addLine(shelf, index++, std::move(items));
        }
    }
}

std::optional<CharacterGrid::Item> CharacterGrid::item(std::optional<std::int64_t> row, std::int64_t column) const {
    // Range checks are done on signed values, before a negative one could turn into a huge index.
    if (!row || *row < 0 || *row >= static_cast<std::int64_t>(lines.size())) return std::nullopt;
    const Line& line = lines[static_cast<std::size_t>(*row)];
    if (column < 0 || column >= static_cast<std::int64_t>(line.items.size())) return std::nullopt;
    return line.items[static_cast<std::size_t>(column)];
}

std::int64_t CharacterGrid::hidden(std::string_view shelfID) const {
    auto first = std::find_if(lines.begin(), lines.end(),
                              [shelfID](const Line& line) { return line.section == shelfID && line.index == 0; });
    if (first == lines.end()) return 0;
    std::int64_t shown = 0;
    for (const Line& line : lines) {
        if (line.section != shelfID) continue;
        // The "more" tile is not a character: 100 references in 8 columns show 7 and hide 93.
        shown += std::count_if(line.items.begin(), line.items.end(), [](const Item& i) { return i.isCharacter(); });
    }
    // Shelves with the same id are counted together while the total is the first one's, so the
    // difference could drop below zero without this bound.
    return std::max<std::int64_t>(first->total - shown, 0);
}

std::vector<std::int64_t> CharacterGrid::counts() const {
    std::vector<std::int64_t> out;
    out.reserve(lines.size());
    for (const Line& line : lines) out.push_back(static_cast<std::int64_t>(line.items.size()));
    return out;
}

}  // namespace orvan
