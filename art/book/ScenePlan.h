#pragma once

// The six built-in woven scenes laid out as plans: a ground (rug, terrain or trail), standing figures and, in
// the caravan scene, a walking group. Pure data, built once per process from the shared book, in a dark and
// a light variant. Positions and sizes in knots from the top-left.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "art/book/MotifBook.h"
#include "art/book/WovenRaster.h"
#include "art/book/WovenReactions.h"

namespace orvan {

enum class WovenSceneKind { camp, homestead, grove, pond, landscape, caravan };
inline constexpr WovenSceneKind allWovenSceneKinds[] = {WovenSceneKind::camp,      WovenSceneKind::homestead,
                                                        WovenSceneKind::grove,     WovenSceneKind::pond,
                                                        WovenSceneKind::landscape, WovenSceneKind::caravan};
std::string_view toString(WovenSceneKind kind);
std::optional<WovenSceneKind> parseWovenSceneKind(std::string_view text);

enum class WovenPage { dark, light };
std::string_view toString(WovenPage page);

// One figure of a scene's table.
struct Placed {
    std::string_view name;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::optional<std::string_view> animation;
    std::int64_t delayMs = 0;
    bool onPage = false;
    std::map<MotifLetter, std::string> keys = {};
};

struct Actor {
    std::string name;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<WovenPicture> frames;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::optional<MotifAnimation> animation;
    std::int64_t delayMs = 0;
    bool mirrored = false;
    MotifReactions reactions;
    std::int64_t index = 0;
    // The book's motif (for its colourways), shared rather than copied into every plan.
    std::shared_ptr<const Motif> motif;
    MotifColors colors;
};

struct Caravan {
    std::vector<Actor> members;
    WovenPicture rope;
    std::pair<std::int64_t, std::int64_t> ropeAt{0, 0};
    std::int64_t width = 0;
    double speed = 5.0;
    std::int64_t gap = 0;
};

struct ScenePlan {
    std::string id;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool fills = false;
    WovenPicture ground;
    std::optional<std::int64_t> tile;
    std::vector<Actor> actors;
    std::optional<Caravan> caravan;

    // The built-in plan, from the shared book; all twelve are built on the first call, once.
    static const ScenePlan& builtIn(WovenSceneKind kind, WovenPage page);
    // The plan of a kind and page built from `book` (which must outlive it).
    static ScenePlan build(WovenSceneKind kind, WovenPage page, const MotifBook& book);

    const Actor* actor(WovenFigureID id) const;
};

// A kind's size in knots from its dark plan: no width for a scene that fills the width it is given.
struct WovenSceneSize {
    std::optional<std::int64_t> width;
    std::int64_t height = 0;
    bool operator==(const WovenSceneSize&) const = default;
};
WovenSceneSize wovenSceneSize(WovenSceneKind kind);

// The colours of a figure on a page: the light theme on a light page when the book has one; else, for a
// figure on the page, wool drawn in ink.
MotifColors figureColors(const MotifBook& book, WovenPage page, bool onPage, std::map<MotifLetter, std::string> keys);
// One placed figure built into an actor (index 0); none when the book lacks the motif or retired it.
std::optional<Actor> buildActor(const Placed& placed, const MotifBook& book, WovenPage page);

}  // namespace orvan
