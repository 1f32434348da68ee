#pragma once

// Shelves (named groups of character family references) and the picker's grid: the layout of shelves into
// numbered lines of square tiles, where a long shelf that is not expanded takes one line ending in a "more"
// tile.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan {

struct CharacterShelf {
    static constexpr std::string_view recentID = "Recent";
    static constexpr std::size_t recentLimit = 20;

    std::string id;                        // the shelf's name, also its key
    std::vector<std::int64_t> references;  // family positions in display order

    bool operator==(const CharacterShelf&) const = default;
};

// {"id": string, "references": [integer]}; both required.
void to_json(nlohmann::json& j, const CharacterShelf& shelf);
void from_json(const nlohmann::json& j, CharacterShelf& shelf);

struct CharacterGrid {
    static constexpr double tile = 52.0;    // side of one square tile, in points
    static constexpr double spacing = 6.0;  // gap between tiles

    // One tile: a character family, or the "more" tile standing for the rest of a collapsed shelf.
    struct Item {
        struct Character {
            std::int64_t reference = 0;
            bool operator==(const Character&) const = default;
        };
        struct More {
            std::string shelf;
            bool operator==(const More&) const = default;
        };

        std::variant<Character, More> value;

        static Item character(std::int64_t reference) { return Item{Character{reference}}; }
        static Item more(std::string shelf) { return Item{More{std::move(shelf)}}; }

        bool isCharacter() const noexcept { return std::holds_alternative<Character>(value); }
        // The family reference of a character tile.
        std::optional<std::int64_t> reference() const;
        // The shelf id of a more tile.
        std::optional<std::string> moreShelf() const;

        bool operator==(const Item&) const = default;
    };

    struct ItemHash {
        std::size_t operator()(const Item& item) const noexcept;
    };

    struct Line {
        std::string id;          // shelf id + ":" + index
        std::int64_t row = 0;    // position in the whole grid
        std::string section;     // the shelf's id
        std::int64_t index = 0;  // position within the shelf
        std::int64_t total = 0;  // references of the whole shelf
        std::vector<Item> items;

        bool operator==(const Line&) const = default;
    };

    std::int64_t columns = 1;
    std::vector<Line> lines;

    // columns(forWidth:): floor((width + spacing) / (tile + spacing)), at least 1.
    static std::int64_t columnsForWidth(double width);

    CharacterGrid() = default;
    CharacterGrid(const std::vector<CharacterShelf>& shelves, std::int64_t columns,
                  const std::set<std::string, std::less<>>& expanded);

    // The tile at a position; nullopt outside the grid.
    std::optional<Item> item(std::optional<std::int64_t> row, std::int64_t column) const;
    // How many of a shelf's characters the grid does not show (0 for an unknown shelf).
    std::int64_t hidden(std::string_view shelfID) const;
    // The number of items of each line, in line order.
    std::vector<std::int64_t> counts() const;

    bool operator==(const CharacterGrid&) const = default;
};

}  // namespace orvan

template <>
struct std::hash<orvan::CharacterGrid::Item> {
    std::size_t operator()(const orvan::CharacterGrid::Item& item) const noexcept {
        return orvan::CharacterGrid::ItemHash{}(item);
    }
};
