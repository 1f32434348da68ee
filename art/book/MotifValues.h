#pragma once

// The values of a woven figure as the motif book hands them out: colours, rug colours, steps, idle animations
// and reactions with their timing, frames of knots, the light theme and the motif. Plain immutable values;
// none knows the book. Times are whole milliseconds from the start of the animation or reaction.

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// One palette letter of a frame: a user-perceived character, as UTF-8.
using MotifLetter = std::string;

struct MotifColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    // "#" and six hexadecimal digits (the number reader's "+" and "-" quirks included); nothing otherwise.
    static std::optional<MotifColor> fromHex(std::string_view text);
    // "#RRGGBB", upper case.
    std::string hex() const;
    std::string description() const { return hex(); }
    // p percent of a and (100 - p) of b, per channel, rounded half away from zero. p lies in 0...100.
    static MotifColor mix(MotifColor a, std::int64_t percent, MotifColor b);

    bool operator==(const MotifColor&) const = default;
    auto operator<=>(const MotifColor&) const = default;
};

struct RugColor {
    std::string a;
    std::int64_t percent = 0;
    std::string b;
    MotifColor color;
    bool operator==(const RugColor&) const = default;
};

struct MotifStep {
    std::int64_t frame = 0;
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::int64_t colorway = 0;

    static constexpr MotifStep rest() { return {}; }
    bool operator==(const MotifStep&) const = default;
};

struct MotifAnimation {
    static constexpr std::string_view walkAcross = "walk-across";
    static constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

    std::string kind;
    std::vector<MotifStep> steps;
    std::int64_t stepMs = 1;
    std::int64_t repeatCount = 1;
    std::int64_t idleMs = 0;
    std::optional<double> speed;

    std::int64_t playMs() const { return repeatCount * static_cast<std::int64_t>(steps.size()) * stepMs; }
    std::int64_t cycleMs() const { return playMs() + idleMs; }
    // The step shown at t; the rest step before 0 and in the idle part of each cycle.
    MotifStep step(std::int64_t t) const;
    // The first later time at which the shown step changes; `never` for an animation that cannot change.
    std::int64_t nextChange(std::int64_t t) const;

    bool operator==(const MotifAnimation&) const = default;
};

struct MotifReaction {
    std::string name;
    std::vector<MotifStep> steps;
    std::int64_t stepMs = 1;
    std::int64_t repeatCount = 1;
    std::optional<MotifStep> still;

    std::int64_t playMs() const { return repeatCount * static_cast<std::int64_t>(steps.size()) * stepMs; }
    // Every step as it plays: the steps `repeatCount` times.
    std::vector<MotifStep> played() const;
    // The step shown at t; nothing before 0 and once the reaction is over (it does not loop).
    std::optional<MotifStep> step(std::int64_t t) const;

    bool operator==(const MotifReaction&) const = default;
};

struct MotifReactions {
    std::vector<MotifReaction> hover;
    std::vector<MotifReaction> click;

    static MotifReactions none() { return {}; }
    bool isEmpty() const { return hover.empty() && click.empty(); }
    std::vector<MotifReaction> all() const;
    bool operator==(const MotifReactions&) const = default;
};

struct MotifFrame {
    std::int64_t width = 0;
    std::int64_t height = 0;
    // width × height knots, row by row from the top; an empty text is an empty knot.
    std::vector<MotifLetter> keys;

    const MotifLetter& operator()(std::int64_t x, std::int64_t y) const {
        return keys[static_cast<std::size_t>(y * width + x)];
    }
    // Whether the knot lies on the figure's outline: a neighbour (left, right, up, down) outside the frame or
    // empty. The knot itself is not looked at; a position outside the frame is always on it.
    bool isEdge(std::int64_t x, std::int64_t y) const;

    bool operator==(const MotifFrame&) const = default;
};

struct MotifTheme {
    std::map<std::string, std::string> fill;
    std::map<std::string, std::string> edge;

    // The colour to draw for `name`: the edge entry for an edge knot when there is one, else the fill entry,
    // else the name itself.
    const std::string& ref(const std::string& name, bool edge) const;
    bool operator==(const MotifTheme&) const = default;
};

struct Motif {
    std::string name;
    std::int64_t width = 1;
    std::int64_t height = 1;
    std::map<MotifLetter, std::string> palette;
    std::vector<std::map<MotifLetter, std::string>> colorways;
    std::vector<MotifFrame> frames;
    std::vector<MotifAnimation> animations;
    MotifReactions reactions;

    // The first animation of that kind.
    const MotifAnimation* animation(std::string_view kind) const;
    bool operator==(const Motif&) const = default;
};

}  // namespace orvan
