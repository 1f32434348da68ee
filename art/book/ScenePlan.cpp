/*
 * Turns fixed tables of figures and small colour rules into finished scene plans. For a kind and
 * page, build weaves the ground by asking a token function about each knot, then makes an actor
 * from each table row whose motif the book has, with its frames woven in advance. The caravan
 * scene adds walking members and a rope over a repeating tile. builtIn keeps one plan for each
 * kind and page for the life of the process, and figure ids are positions in the plan's lists, so
 * their order must stay fixed once built.
 */
#include "art/book/ScenePlan.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <span>
#include <stdexcept>

#include "base/async/BlockingGuard.h"

namespace orvan {
namespace {

// Looked up by these names in each motif by buildActor; a motif without the named animation gives
// a still figure.
constexpr std::string_view drift = "drift", flap = "flap", wave = "wave", wiggle = "wiggle", hop = "hop",
                           stepKind = "step", walk = MotifAnimation::walkAcross;

// Each row holds the motif, its x and y in knots, the animation (empty for a still figure), the
// delay of its loop in milliseconds and whether it takes the colours for standing on the bare
// page.
const std::vector<Placed>& campFigures() {
    static const std::vector<Placed> figures = {
        {"cloud", 2, 2, drift, 1200, true},  {"bird", 50, 2, flap, 0, true},     {"tent", 17, 15, {}, 0, false},
        {"person", 41, 8, wave, 1600, true}, {"dog", 5, 13, wiggle, 4200, true},
    };
    return figures;
}

// Places are knots of the 64 by 23 rug that rugPlan weaves.
const std::vector<Placed>& homesteadFigures() {
    static const std::vector<Placed> figures = {
        {"cloud-dash", 46, 3, drift, 900, true}, {"bird", 4, 4, flap, 200, true},  {"house", 14, 6, {}, 0, true},
        {"tree-lobed", 26, 6, {}, 0, true},      {"goat", 38, 7, hop, 2400, true},
    };
    return figures;
}

// The two birds run the same loop 180 ms apart, so their wings do not beat together.
const std::vector<Placed>& groveFigures() {
    static const std::vector<Placed> figures = {
        {"bird", 30, 1, flap, 0, true},   {"bird", 37, 3, flap, 180, true},   {"tree", 13, 6, {}, 0, true},
        {"deer", 20, 6, hop, 3000, true}, {"tree-lobed", 33, 6, {}, 0, true}, {"tree", 44, 6, {}, 0, true},
    };
    return figures;
}

// The duck has to be drawn over the pond. Its animation puts it after the still figures, and its
// later row keeps it there even if the book lacks that animation.
const std::vector<Placed>& pondFigures() {
    static const std::vector<Placed> figures = {
        {"cloud", 44, 1, drift, 2000, true}, {"peacock", 14, 5, stepKind, 3600, true},
        {"tree-lobed", 36, 6, {}, 0, true},  {"pond", 20, 18, {}, 0, false},
        {"duck", 28, 17, drift, 0, false},
    };
    return figures;
}

// Places are knots of the 640 by 44 terrain. The mountains come first so that the other figures
// are drawn over them. In a narrower window sceneOffset centres the plan, so the figures near the
// middle are the ones seen.
const std::vector<Placed>& landscapeFigures() {
    static const std::vector<Placed> figures = {
        {"mountain", 112, 5, {}, 0, true},
        {"mountain", 294, 5, {}, 0, true},
        {"mountain", 446, 5, {}, 0, true},
        {"tree-lobed", 20, 25, {}, 0, false},
        {"tree-lobed", 92, 17, {}, 0, false},
        {"pond", 196, 37, {}, 0, false},
        {"tree", 232, 24, {}, 0, false},
        {"house", 258, 12, {}, 0, false},
        {"tent", 372, 26, {}, 0, false},
        {"tree-striped", 500, 18, {}, 0, false},
        {"tree", 600, 21, {}, 0, false},
        {"cloud-dash", 40, 5, drift, 2200, true},
        {"cloud", 150, 2, drift, 0, true},
        {"cloud-dash", 214, 7, drift, 1200, true},
        {"cloud", 262, 1, drift, 2600, true},
        {"cloud-dash", 352, 4, drift, 400, true},
        {"cloud", 398, 8, drift, 1800, true},
        {"cloud", 520, 2, drift, 3400, true},
        {"cloud-dash", 588, 8, drift, 900, true},
        {"bird", 296, 1, flap, 0, true},
        {"bird", 303, 3, flap, 180, true},
        {"person", 60, 23, wave, 9800, false},
        {"deer", 168, 16, hop, 4400, false},
        {"duck", 204, 35, drift, 0, false},
        {"person", 284, 17, wave, 1600, false},
        {"goat", 310, 33, hop, 3200, false},
        {"sheep", 334, 22, stepKind, 2800, false},
        {"dog", 360, 18, wiggle, 5200, false},
        {"peacock", 420, 15, stepKind, 6000, false},
        {"fish", 452, 34, wiggle, 2400, false},
        {"horse", 540, 25, stepKind, 7400, false},
    };
    return figures;
}

// Here x counts from the caravan's left edge. The rope's place and the caravan's width are set by
// hand in ScenePlan::build to fit these rows, so a member that is moved or added needs those
// numbers changed as well.
const std::vector<Placed>& caravanMembers() {
    static const std::vector<Placed> figures = {
        {"dog", 0, 5, walk, 0, true},
        {"goat", 13, 3, walk, 150, true},
        {"horse", 28, 0, walk, 0, true},
        {"walker", 49, 4, walk, 150, true},
    };
    return figures;
}

// A ground token's colour on the page: the light theme's fill map swaps it on a light page.
std::optional<MotifColor> groundColor(const MotifBook& book, WovenPage page, std::string_view token) {
    if (page == WovenPage::light && book.lightTheme && !book.lightTheme->fill.empty()) {
        // A token the map does not name falls through to the book's own colour.
        if (const auto found = book.lightTheme->fill.find(std::string(token)); found != book.lightTheme->fill.end())
            return book.color(found->second);
    }
    return book.color(token);
}

// A knot stays bare when the token function names nothing or the book has no colour for the name.
// The cache keeps views of the names, so the function must return text that outlives the call, as
// string literals do.
template <class Token>
WovenPicture weaveGround(const MotifBook& book, WovenPage page, std::int64_t width, std::int64_t height, Token token) {
    // Four tokens at most: resolve each once.
    std::map<std::string_view, std::optional<MotifColor>> resolved;
    WovenGrid grid(width, height);
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            const std::optional<std::string_view> name = token(x, y);
            if (!name) continue;
            auto found = resolved.find(*name);
            if (found == resolved.end()) found = resolved.emplace(*name, groundColor(book, page, *name)).first;
            if (found->second) grid.set(x, y, found->second);
        }
    }
    return grid.picture();
}

std::optional<std::string_view> rugToken(std::int64_t x, std::int64_t y) {
    // The rug widens toward the viewer by two knots a side with each row: row 15 spans x 14 to 49,
    // row 22 all 64.
    if (y < 15 || x < 2 * (22 - y) || x >= 64 - 2 * (22 - y)) return std::nullopt;
    const std::int64_t m = (x + 3) % 12;
    // The division leaves 1 only where m is 6, so the green border, rows 15 and 16, gets a
    // one-knot tooth in row 17 at x = 3, 15, 27 and so on.
    if (y < 17 + std::min(m, 12 - m) / 6) return "rug.green";
    const std::int64_t k = (x + 9) % 16;
    // The same with a period of 16: the ochre ends at row 18, with a tooth in row 19 at x = 15,
    // 31, 47.
    if (y < 19 + std::min(k, 16 - k) / 8) return "rug.ochre";
    return "brand.madder";
}

std::optional<std::string_view> terrainToken(std::int64_t x, std::int64_t y) {
    // A stepped hill that loses one row for every slope knots from its centre: with top 3 and
    // slope 9 it is 3 high up to 8 knots away, 2 from 9 and 1 from 18.
    const auto hill = [x](std::int64_t centre, std::int64_t top, std::int64_t slope, std::int64_t reach,
                          bool inclusive) {
        const std::int64_t d = std::llabs(x - centre);
        const bool inside = inclusive ? d <= reach : d < reach;
        return inside ? std::max<std::int64_t>(0, top - d / slope) : 0;
    };
    // The highest hill counts, so hills that meet do not add up. The ground begins at row 18
    // between hills and at row 15 at x = 60.
    const std::int64_t h = std::max({hill(60, 3, 9, 36, false), hill(232, 2, 8, 24, false), hill(392, 2, 8, 24, false),
                                     hill(590, 3, 10, 39, true)});
    if (y < 18 - h) return std::nullopt;
    const std::int64_t a = (x + 7) % 40;
    // A zigzag edge between rows 23 and 28 that repeats every 40 knots. The next edge, s, runs
    // between 33 and 38, so the two never cross and the ochre band is never empty.
    const std::int64_t g = 23 + std::min(a, 40 - a) / 4;
    const std::int64_t b = (x + 29) % 56;
    const std::int64_t s = 33 + (5 * std::min(b, 56 - b)) / 28;
    // A slanting stripe 8 knots wide that shifts two knots left with each row; at row 40 it covers
    // x 398 to 405. It is tested before the bands so that it lies over them, from the last ochre
    // row down.
    if (y >= s - 1 && x + 2 * y - 478 >= 0 && x + 2 * y - 478 < 8) return "accent.indigo";
    if (y < g) return "rug.green";
    if (y < s) {
        // A green patch within the ochre band, widest at row 29 (x 470 to 536) and narrowing to
        // 482 to 532 at rows 25 and 33.
        if (y >= 25 && y <= 33 && 470 + 3 * std::llabs(y - 29) <= x && x <= 536 - std::llabs(y - 29))
            return "rug.green";
        return "rug.ochre";
    }
    // An ochre tongue reaching six rows into the madder: x 100 to 172 in its first row, four knots
    // less on each side with each row after. It is measured from s, so it follows the zigzag edge.
    const std::int64_t f = 4 * (y - s);
    if (y < s + 6 && 100 + f <= x && x <= 172 - f) return "rug.ochre";
    return "brand.madder";
}

std::optional<std::string_view> trailToken(std::int64_t x, std::int64_t y) {
    if (y < 12) return std::nullopt;
    const std::int64_t t = y - 12;
    const std::int64_t k = x % 8;
    // A toothed upper edge with e from 0 to 2, highest at the ends of each 8 knots and lowest in
    // the middle. The periods here, 8 and 6, both divide the tile's 24 columns, so copies laid
    // side by side join without a seam.
    const std::int64_t e = std::min(k, 8 - k) / 2;
    if (t < e) return std::nullopt;
    if (t == e) return "rug.ochre";
    if (t == 3 && x % 6 == 2) return "surface.wool2";
    return "brand.madder";
}

// The figures in drawing order: still ones first, then the animated, each group in table order.
std::vector<Actor> buildActors(const std::vector<Placed>& table, const MotifBook& book, WovenPage page) {
    std::vector<Actor> still, moving;
    for (const Placed& placed : table) {
        auto actor = buildActor(placed, book, page);
        // A motif the book lacks is left out, and the figures after it move up one index.
        if (!actor) continue;
        (actor->animation ? moving : still).push_back(std::move(*actor));
    }
    for (Actor& actor : moving) still.push_back(std::move(actor));
    // Numbered only after the groups are joined, because ScenePlan::actor uses the index as a
    // position in this list.
    for (std::size_t i = 0; i < still.size(); ++i) still[i].index = static_cast<std::int64_t>(i);
    return still;
}

// The plan does not fill, so it is never shifted by sceneOffset and wovenSceneSize reports its
// width.
ScenePlan rugPlan(WovenSceneKind kind, WovenPage page, const MotifBook& book, const std::vector<Placed>& figures) {
    ScenePlan plan;
    plan.width = 64;
    plan.height = 23;
    plan.ground = weaveGround(book, page, 64, 23, rugToken);
    plan.actors = buildActors(figures, book, page);
    (void)kind;
    return plan;
}

}  // namespace

// These names are also what parseWovenSceneKind accepts and the first part of a plan's id, so
// changing one changes both.
std::string_view toString(WovenSceneKind kind) {
    switch (kind) {
        case WovenSceneKind::camp: return "camp";
        case WovenSceneKind::homestead: return "homestead";
        case WovenSceneKind::grove: return "grove";
        case WovenSceneKind::pond: return "pond";
        case WovenSceneKind::landscape: return "landscape";
        case WovenSceneKind::caravan: return "caravan";
    }
    return "camp";
}

std::optional<WovenSceneKind> parseWovenSceneKind(std::string_view text) {
    for (WovenSceneKind kind : allWovenSceneKinds) {
        // Compared through toString, so the two directions cannot drift apart. The match is exact,
        // including case; other text gives nothing.
        if (toString(kind) == text) return kind;
    }
    return std::nullopt;
}

std::string_view toString(WovenPage page) { return page == WovenPage::dark ? "dark" : "light"; }

MotifColors figureColors(const MotifBook& book, WovenPage page, bool onPage, std::map<MotifLetter, std::string> keys) {
    // The colours point at the book, which must therefore outlive the actors that carry them.
    MotifColors colors{&book, std::move(keys), {}, std::nullopt};
    if (page == WovenPage::light) {
        if (book.lightTheme) {
            colors.theme = book.lightTheme;
        } else if (onPage) {
            // Without a light theme, wool tokens turn to ink for figures on the bare page; figures
            // on woven ground keep theirs.
            colors.refs = {{"surface.wool", "surface.ink"}, {"surface.wool2", "surface.ink"}};
        }
    }
    return colors;
}

// Gives nothing when the book has no such motif. The index is left for buildActors to set.
std::optional<Actor> buildActor(const Placed& placed, const MotifBook& book, WovenPage page) {
    const std::shared_ptr<const Motif> motif = book.findShared(placed.name);
    if (!motif) return std::nullopt;
    Actor actor;
    actor.name = motif->name;
    actor.width = motif->width;
    actor.height = motif->height;
    actor.colors = figureColors(book, page, placed.onPage, placed.keys);
    actor.frames.reserve(motif->frames.size());
    // Every frame is woven here once, unmirrored, so that showing an ordinary step later just
    // picks a stored picture.
    for (std::size_t f = 0; f < motif->frames.size(); ++f) actor.frames.emplace_back(*motif, f, actor.colors, false);
    if (placed.animation) {
        if (const MotifAnimation* animation = motif->animation(*placed.animation)) actor.animation = *animation;
    }
    actor.x = placed.x;
    actor.y = placed.y;
    actor.delayMs = placed.delayMs;
    actor.reactions = motif->reactions;
    // Shares ownership of the motif, which actorPicture needs later to weave shifted colourways.
    actor.motif = motif;
    return actor;
}

ScenePlan ScenePlan::build(WovenSceneKind kind, WovenPage page, const MotifBook& book) {
    ScenePlan plan;
    switch (kind) {
        case WovenSceneKind::camp: plan = rugPlan(kind, page, book, campFigures()); break;
        case WovenSceneKind::homestead: plan = rugPlan(kind, page, book, homesteadFigures()); break;
        case WovenSceneKind::grove: plan = rugPlan(kind, page, book, groveFigures()); break;
        case WovenSceneKind::pond: plan = rugPlan(kind, page, book, pondFigures()); break;
        case WovenSceneKind::landscape:
            plan.width = 640;
            plan.height = 44;
            plan.fills = true;
            plan.ground = weaveGround(book, page, 640, 44, terrainToken);
            plan.actors = buildActors(landscapeFigures(), book, page);
            break;
        case WovenSceneKind::caravan: {
            plan.width = 24;
            plan.height = 16;
            plan.fills = true;
            // A tiled ground repeats from column 0, so sceneOffset leaves this plan unshifted
            // although it fills.
            plan.tile = 24;
            plan.ground = weaveGround(book, page, 24, 16, trailToken);
            Caravan caravan;
            caravan.members = buildActors(caravanMembers(), book, page);
            // The rope takes the wool colour of a figure on the page.
            const MotifColors rope = figureColors(book, page, true, {});
            const std::optional<MotifColor> color = rope.resolve("surface.wool2", false);
            caravan.rope.width = 7;
            caravan.rope.height = 4;
            // Four runs that step down one row at a time across the 7 by 4 box. When the wool
            // colour cannot be resolved the rope has no layer, but keeps its size and place.
            if (color) caravan.rope.layers.push_back({*color, {{0, 0, 2}, {2, 1, 2}, {4, 2, 2}, {6, 3, 1}}});
            // Counted from the caravan's left edge: the rope covers knots 42 to 48 and ends right
            // before the walker at 49.
            caravan.ropeAt = {42, 3};
            caravan.width = 60;
            caravan.gap = 12;
            std::optional<double> slowest;
            for (const Actor& member : caravan.members) {
                if (member.animation && member.animation->speed)
                    slowest = slowest ? std::min(*slowest, *member.animation->speed) : *member.animation->speed;
            }
            // All members share one speed, in knots a second, so that they stay together: speeds
            // of 6 and 5 give 5. The fallback serves when no member's animation names a speed.
            caravan.speed = slowest.value_or(5.0);
            plan.caravan = std::move(caravan);
            break;
        }
    }
    plan.id = std::string(toString(kind)) + "." + std::string(toString(page));
    return plan;
}

const ScenePlan& ScenePlan::builtIn(WovenSceneKind kind, WovenPage page) {
    // Each scene's plan for a page is made when it is first drawn: a dark desktop never holds the light ones,
    // and a start draws two or three of the six scenes (the sign-in gate its landscape and caravan, a window
    // whose library has not come yet the camp).
    constexpr std::size_t kinds = std::size(allWovenSceneKinds);
    // One flag for each page and kind: threads asking for the same plan wait for the one that
    // builds it, while different plans do not hold each other up. If a build throws, the flag
    // stays unset and the next call tries again.
    static std::once_flag once[2][kinds];
    // The plans are never deleted, so references handed out stay valid until the process ends.
    static const ScenePlan* plans[2][kinds] = {};
    const std::size_t side = page == WovenPage::light ? 1 : 0;
    // Used as an array index, so the kinds must be numbered from 0 without gaps.
    const auto index = static_cast<std::size_t>(kind);
    std::call_once(once[side][index], [side, index, kind, page] {
        // The app reads and plans the book off the loop as it starts; a page the loop makes before that work
        // has begun reads the package's few small files itself rather than waiting for a thread to start.
        AllowBlocking firstPage;
        plans[side][index] = new ScenePlan(build(kind, page, MotifBook::orvan()));
    });
    return *plans[side][index];
}

const Actor* ScenePlan::actor(WovenFigureID id) const {
    const std::vector<Actor>* list = &actors;
    if (id.member) {
        if (!caravan) return nullptr;
        list = &caravan->members;
    }
    // An id made for another plan may lie outside this one's list; it gives null, as does a member
    // id in a scene without a caravan.
    if (id.index < 0 || id.index >= static_cast<std::int64_t>(list->size())) return nullptr;
    return &(*list)[static_cast<std::size_t>(id.index)];
}

WovenSceneSize wovenSceneSize(WovenSceneKind kind) {
    // Size does not depend on the page, so the dark plan serves for both; the first call for a
    // kind builds that plan. A filling scene reports no width, since it takes whatever columns it
    // is given.
    const ScenePlan& plan = ScenePlan::builtIn(kind, WovenPage::dark);
    return {plan.fills ? std::nullopt : std::optional<std::int64_t>(plan.width), plan.height};
}

}  // namespace orvan
