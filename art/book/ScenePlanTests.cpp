/*
 * Checks scene plans, the layout arithmetic that places and times them, and the choice of a new
 * chat's character. Grounds, colour fallbacks and box sizes are tested against small books written
 * inline, while figure names and counts come from the shipped book and so depend on its resources.
 * The layout tests build actors, caravans and reactions by hand and pass the time in as
 * milliseconds, so no clock is involved. The four numbers of a step are the frame, the shift
 * across, the shift down and the colourway shift.
 */
#include <gtest/gtest.h>

#include "art/book/NewChatCharacter.h"
#include "art/book/SceneLayout.h"
#include "art/book/ScenePlan.h"
#include "orvan/BuildInfo.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

// Loaded from the source tree on first use and kept for the whole run, so the tests can compare
// motif addresses as well as values.
const MotifBook& shipped() {
    static const MotifBook book = MotifBook::bundled(std::filesystem::path(ORVAN_SOURCE_DIR) / "resources");
    return book;
}

// The colour of a ground knot, by token.
std::optional<std::string> groundToken(const ScenePlan& plan, std::int64_t x, std::int64_t y, const MotifBook& book) {
    // The first run covering the knot decides. A run covers x up to but not including x + length,
    // so {2, 1, 2} holds columns 2 and 3 of row 1.
    for (const auto& layer : plan.ground.layers) {
        for (const WovenRun& run : layer.runs) {
            if (run.y == y && run.x <= x && x < run.x + run.length) {
                // Goes back from colour to name, which works only while no two tokens share a
                // colour. "?" marks a woven knot whose colour has no such name, as distinct from a
                // bare knot, which gives nullopt.
                for (const auto& [name, color] : book.colors) {
                    if (color == layer.color && name.find('.') != std::string::npos &&
                        (name.rfind("rug.", 0) == 0 || name.rfind("brand.", 0) == 0 || name.rfind("accent.", 0) == 0 ||
                         name.rfind("surface.", 0) == 0))
                        return name;
                }
                return "?";
            }
        }
    }
    return std::nullopt;
}

// A book whose four ground tokens have colours of their own, so a ground knot names its token.
const MotifBook& groundBook() {
    // The motif list is empty on purpose: plans built from this book have a ground but no figures.
    static const MotifBook book(R"({"$schema": "orvan-motifs/1", "motifs": []})",
                                R"({"color": {"rug": {"green": "#000001", "ochre": "#000002"},
                                   "brand": {"madder": "#000003"}, "accent": {"indigo": "#000004"},
                                   "surface": {"wool2": "#000005"}}})");
    return book;
}

TEST(ScenePlanTest, GroundsFollowTheirShapes) {
    const ScenePlan rug = ScenePlan::build(WovenSceneKind::camp, WovenPage::dark, groundBook());
    const ScenePlan land = ScenePlan::build(WovenSceneKind::landscape, WovenPage::dark, groundBook());
    const ScenePlan trail = ScenePlan::build(WovenSceneKind::caravan, WovenPage::dark, groundBook());
    using Cell = std::tuple<const ScenePlan*, std::int64_t, std::int64_t, std::optional<std::string>>;
    // Most cells come in neighbouring pairs that pin a border. Row 15 of the rug is bare at 13 and
    // green at 14, so it starts at 14; row 17 turns from green to ochre between 15 and 16.
    const std::vector<Cell> cells = {
        {&rug, 14, 15, "rug.green"},     {&rug, 13, 15, std::nullopt},   {&rug, 15, 17, "rug.green"},
        {&rug, 16, 17, "rug.ochre"},     {&rug, 15, 19, "rug.ochre"},    {&rug, 16, 19, "brand.madder"},
        {&rug, 9, 17, std::nullopt},     {&rug, 63, 22, "brand.madder"}, {&land, 392, 43, "accent.indigo"},
        {&land, 60, 15, "rug.green"},    {&land, 60, 14, std::nullopt},  {&trail, 2, 15, "surface.wool2"},
        {&trail, 3, 15, "brand.madder"}, {&trail, 4, 13, std::nullopt},  {&trail, 4, 14, "rug.ochre"},
    };
    for (const auto& [plan, x, y, token] : cells)
        EXPECT_EQ(groundToken(*plan, x, y, groundBook()), token) << plan->id << " " << x << "," << y;
    // Figures missing from the book are left out and the plan is still built. The caravan exists
    // without members too, and with no walker to set its pace it keeps the default speed of 5.
    EXPECT_TRUE(rug.actors.empty());
    ASSERT_TRUE(trail.caravan);
    EXPECT_TRUE(trail.caravan->members.empty());
    EXPECT_DOUBLE_EQ(trail.caravan->speed, 5.0);
    // The rope sinks one row for every two knots, so seven knots take four rows and the last run
    // is a single knot.
    EXPECT_EQ(trail.caravan->rope.layers.front().runs,
              (std::vector<WovenRun>{{0, 0, 2}, {2, 1, 2}, {4, 2, 2}, {6, 3, 1}}));
}

TEST(ScenePlanTest, BuiltInPlansFromTheShippedBook) {
    const ScenePlan camp = ScenePlan::build(WovenSceneKind::camp, WovenPage::dark, shipped());
    std::vector<std::string> names;
    for (const Actor& actor : camp.actors) names.push_back(actor.name);
    EXPECT_EQ(names, (std::vector<std::string>{"tent", "cloud", "bird", "person", "dog"}));
    // An actor's index is its place in the list after building, which is what a figure ID refers
    // to below.
    for (std::size_t i = 0; i < camp.actors.size(); ++i) EXPECT_EQ(camp.actors[i].index, std::int64_t(i));
    EXPECT_EQ(camp.id, "camp.dark");
    EXPECT_EQ(ScenePlan::build(WovenSceneKind::camp, WovenPage::light, shipped()).id, "camp.light");
    // Every placed figure of every scene is in the book, with the animation it is placed with.
    const std::vector<std::pair<WovenSceneKind, std::size_t>> counts = {{WovenSceneKind::camp, 5},
                                                                        {WovenSceneKind::homestead, 5},
                                                                        {WovenSceneKind::grove, 6},
                                                                        {WovenSceneKind::pond, 5},
                                                                        {WovenSceneKind::landscape, 31}};
    // A figure the book lacks is dropped silently, so a count that falls short is how a misspelt
    // or removed motif shows up here.
    for (const auto& [kind, count] : counts) {
        const ScenePlan plan = ScenePlan::build(kind, WovenPage::light, shipped());
        EXPECT_EQ(plan.actors.size(), count) << toString(kind);
    }
    const ScenePlan caravan = ScenePlan::build(WovenSceneKind::caravan, WovenPage::dark, shipped());
    ASSERT_EQ(caravan.caravan->members.size(), 4u);
    for (const Actor& member : caravan.caravan->members) EXPECT_TRUE(member.animation) << member.name;
    EXPECT_DOUBLE_EQ(caravan.caravan->speed, 4.0);  // the walker's
    // The first field of a figure ID selects the caravan's members. Camp has no caravan, so even
    // index 0 finds nothing, and a negative index gives null rather than reading before the list.
    EXPECT_EQ(camp.actor({true, 0}), nullptr);
    EXPECT_EQ(camp.actor({false, -1}), nullptr);
    EXPECT_EQ(camp.actor({false, 4})->name, "dog");
    EXPECT_EQ(caravan.actor({true, 3})->name, "walker");
    // The landscape fills whatever width it is given and so reports none, only its height; camp
    // has a fixed size.
    EXPECT_EQ(wovenSceneSize(WovenSceneKind::landscape), (WovenSceneSize{std::nullopt, 44}));
    EXPECT_EQ(wovenSceneSize(WovenSceneKind::camp), (WovenSceneSize{64, 23}));
}

// A planned figure keeps the book's motif for its colourways: one copy, shared by every plan and by copies of
// the book.
TEST(ScenePlanTest, PlannedFiguresShareTheBooksMotifForTheirColourways) {
    // One plan is built from the copy and the other from the original, so the equal addresses
    // below hold only if copying a book shares its motifs.
    const MotifBook copy = shipped();
    const ScenePlan dark = ScenePlan::build(WovenSceneKind::camp, WovenPage::dark, copy);
    const ScenePlan light = ScenePlan::build(WovenSceneKind::camp, WovenPage::light, shipped());
    const Actor* person = dark.actor({false, 3});
    ASSERT_NE(person, nullptr);
    ASSERT_EQ(person->name, "person");
    EXPECT_EQ(person->motif.get(), shipped().find("person"));
    EXPECT_EQ(light.actor({false, 3})->motif, person->motif);
    const WovenPicture plain = actorPicture(*person, MotifStep::rest());
    ASSERT_FALSE(person->motif->colorways.empty());
    // The last number of a step moves the figure on by that many colourways. One step must change
    // the picture, and zero must give exactly the resting one.
    EXPECT_NE(actorPicture(*person, MotifStep{0, 0, 0, 1}), plain);
    EXPECT_EQ(actorPicture(*person, MotifStep{0, 0, 0, 0}), plain);
}

TEST(ScenePlanTest, MissingAnimationsMakeStillFiguresAndWoolTurnsInkOnALightPage) {
    const std::string tokens = R"({"color": {"surface": {"wool": "#EEEEEE", "wool2": "#DDDDDD", "ink": "#111111"}}})";
    // Only the bird can move here, and person and dog are absent. The book has no light theme
    // either, so the light page has to fall back on ink.
    const MotifBook book(R"({"$schema": "orvan-motifs/1", "motifs": [
        {"name": "cloud", "grid": [1, 1], "palette": {"w": "surface.wool"}, "frames": [["w"]]},
        {"name": "bird", "grid": [1, 1], "palette": {"w": "surface.wool"}, "frames": [["w"]],
         "animations": [{"kind": "flap", "steps": [[0, 0, 0]], "stepMs": 10}]},
        {"name": "tent", "grid": [1, 1], "palette": {"w": "surface.wool"}, "frames": [["w"]]}]})",
                         tokens);
    const ScenePlan light = ScenePlan::build(WovenSceneKind::camp, WovenPage::light, book);
    std::vector<std::string> names;
    for (const Actor& actor : light.actors) names.push_back(actor.name);
    // Without an animation the cloud comes ahead of the tent, whereas the shipped book, where it
    // has one, puts the tent first. The two figures the book lacks leave no gap.
    EXPECT_EQ(names, (std::vector<std::string>{"cloud", "tent", "bird"}));
    EXPECT_EQ(light.actors[0].frames[0].layers[0].color, (MotifColor{0x11, 0x11, 0x11}));  // on the page
    EXPECT_EQ(light.actors[1].frames[0].layers[0].color, (MotifColor{0xEE, 0xEE, 0xEE}));  // on the rug
}

TEST(SceneLayoutTest, OffsetsShownActorsAndTheCaravansWalk) {
    const ScenePlan land = ScenePlan::build(WovenSceneKind::landscape, WovenPage::dark, shipped());
    // The scene is centred in the width it gets: (100 - 640) / 2 = -270 cuts off both sides, and
    // (700 - 640) / 2 = 30 leaves a margin.
    EXPECT_EQ(sceneOffset(land, 100), -270);
    EXPECT_EQ(sceneOffset(land, 700), 30);
    ScenePlan narrow;
    narrow.fills = true;
    narrow.width = 640;
    Actor near, far;
    // At width 100 the view begins at scene column 270. The first figure ends at 268, 2 knots
    // outside, and still counts as shown; the second ends at 258, 12 outside, and is dropped. The
    // list therefore reaches a little past the visible edge.
    near.x = 260, near.width = 8, far.x = 250, far.width = 8;
    narrow.actors = {near, far};
    const auto shown = shownActors(narrow, 100);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->x, 260);

    Caravan caravan;
    caravan.width = 60;
    caravan.gap = 12;
    caravan.speed = 1.0;
    // The walk starts with the caravan against the right edge, 90 - 60 = 30, and moves right.
    // Without a time it stands centred, (90 - 60) / 2 = 15.
    EXPECT_EQ(caravanLeft(caravan, 90, 0), 30);
    EXPECT_EQ(caravanLeft(caravan, 90, std::nullopt), 15);
    EXPECT_EQ(caravanLeft(caravan, 90, 161'000), 29);  // wraps after 162 knots
    // After 72 knots it would stand at 102, the view plus the gap, so it re-enters at 102 - 162 =
    // -60, just out of sight on the left. The cycle of 162 is view, caravan and gap together: 90 +
    // 60 + 12.
    EXPECT_EQ(caravanLeft(caravan, 90, 72'000), -60);
}

TEST(SceneLayoutTest, StepsPosesAndChanges) {
    Actor actor;
    actor.frames = {WovenPicture(), WovenPicture()};
    actor.delayMs = 1600;
    // Two steps of 100 ms and 300 ms of rest make a cycle of 500 ms, counted from the end of the
    // delay.
    actor.animation = MotifAnimation{"wave", {{1, 0, 0, 0}, {0, 1, 0, 0}}, 100, 1, 300, std::nullopt};
    EXPECT_EQ(actorStep(actor, 1500, nullptr), MotifStep::rest());  // before its delay
    EXPECT_EQ(actorStep(actor, 1600, nullptr), (MotifStep{1, 0, 0, 0}));
    EXPECT_EQ(actorStep(actor, std::nullopt, nullptr), MotifStep::rest());
    const MotifReaction hop{"hop", {{1, 0, -2, 0}}, 100, 1, MotifStep{1, 0, 0, 0}};
    const ShownReaction playing{{WovenReactionKind::hover, 0, hop, false, 1}, 2000};
    EXPECT_EQ(actorStep(actor, 2050, &playing), (MotifStep{1, 0, -2, 0}));
    // At 2,100 the loop is 500 ms past its delay and would show its first step again. Getting the
    // rest instead shows that a reaction keeps hiding the loop until it is taken away.
    EXPECT_EQ(actorStep(actor, 2100, &playing), MotifStep::rest());  // run, not yet ended
    // A still reaction shows its one fixed pose, here without the hop's upward shift, and needs no
    // time to do so.
    const ShownReaction still{{WovenReactionKind::hover, 0, hop, true, 1}, 2000};
    EXPECT_EQ(actorStep(actor, std::nullopt, &still), (MotifStep{1, 0, 0, 0}));

    ScenePlan plan;
    plan.actors = {actor};
    // These pointers lead into plan.actors, so that list must not grow or be replaced while they
    // are in use.
    std::vector<const Actor*> shown = {&plan.actors[0]};
    EXPECT_EQ(sceneNextChange(plan, shown, {}, 0), 1600);
    EXPECT_EQ(sceneNextChange(plan, shown, {}, 1650), 1700);
    EXPECT_EQ(sceneNextChange(plan, shown, {}, 1800), 2100);  // the idle part ends the cycle
    EXPECT_EQ(sceneNextChange(plan, shown, {{{false, 0}, playing}}, 2000), 2100);
    // A reaction that has run out has nothing left to show, and as it still hides the loop, no
    // further change is due.
    EXPECT_EQ(sceneNextChange(plan, shown, {{{false, 0}, playing}}, 2100), MotifAnimation::never);
    // The stage may show a loop's step a quarter of the step it ends late (at most loopWaitMs): before the delay
    // (1,600 ms left) 300 ms, a played step of 100 ms 25 ms, the 300 ms rest 75 ms; a reaction's step at once.
    EXPECT_EQ(sceneNextWake(plan, shown, {}, 0), 1600 + loopWaitMs);
    // The quarter is taken of the whole 100 ms step, not of the 50 ms still left: 1,700 + 25.
    EXPECT_EQ(sceneNextWake(plan, shown, {}, 1650), 1725);
    EXPECT_EQ(sceneNextWake(plan, shown, {}, 1800), 2175);
    EXPECT_EQ(sceneNextWake(plan, shown, {{{false, 0}, playing}}, 2000), 2100);
    // Both plays are written out one after the other. The closing rest at 400 stands for the whole
    // idle time, whose 300 ms do not appear in the list.
    const MotifAnimation twice{"hop", {{1, 0, 0, 0}, {2, 0, 0, 0}}, 100, 2, 300, std::nullopt};
    EXPECT_EQ(keyframes(twice), (std::vector<MotifKeyframe>{{0, {1, 0, 0, 0}},
                                                            {100, {2, 0, 0, 0}},
                                                            {200, {1, 0, 0, 0}},
                                                            {300, {2, 0, 0, 0}},
                                                            {400, MotifStep::rest()}}));
    EXPECT_EQ(keyframes(*actor.animation),
              (std::vector<MotifKeyframe>{{0, {1, 0, 0, 0}}, {100, {0, 1, 0, 0}}, {200, MotifStep::rest()}}));
}

TEST(SceneLayoutTest, ChangesSkipRepeatedStepsAndNameTheRectanglesTheyTouch) {
    Actor actor;
    actor.x = 4, actor.y = 1, actor.width = 3, actor.height = 2;
    // The first step shows the resting frame and the third repeats the second: a cycle of 500 ms changes at
    // 100 and 300 ms only.
    actor.animation = MotifAnimation{"peck", {{0, 0, 0, 0}, {1, 0, -1, 0}, {1, 0, -1, 0}}, 100, 1, 200, std::nullopt};
    ScenePlan plan;
    plan.width = 12;
    plan.actors = {actor};
    const std::vector<const Actor*> shown = {&plan.actors[0]};
    // The change due at 500, when the cycle restarts, is skipped as well: the first step looks
    // just like the rest before it, so after 300 the next visible change is 500 + 100 = 600.
    EXPECT_EQ(sceneNextChange(plan, shown, {}, 0), 100);
    EXPECT_EQ(sceneNextChange(plan, shown, {}, 100), 300);
    EXPECT_EQ(sceneNextChange(plan, shown, {}, 300), 600);
    // Both the old and the new place are named, as the figure must be cleared from one and drawn
    // in the other. The step moves it up one knot, from row 1 to row 0.
    EXPECT_EQ(changedRects(plan, shown, 12, {}, 0, 100), (std::vector<KnotRect>{{4, 1, 3, 2}, {4, 0, 3, 2}}));
    EXPECT_TRUE(changedRects(plan, shown, 12, {}, 100, 250).empty());

    // A caravan that walked on: its member and its rope, where they were and where they are.
    ScenePlan walk;
    walk.width = 24;
    walk.fills = true;
    walk.tile = 24;
    Caravan caravan;
    // Speed 1 is one knot a second, so 1,000 ms moves the caravan by exactly one knot.
    caravan.width = 10, caravan.gap = 2, caravan.speed = 1.0, caravan.ropeAt = {6, 1};
    caravan.rope.width = 3, caravan.rope.height = 1;
    Actor member;
    member.x = 1, member.y = 2, member.width = 4, member.height = 3;
    caravan.members = {member};
    walk.caravan = caravan;
    const std::int64_t left = caravanLeft(caravan, 24, 0);
    EXPECT_EQ(changedRects(walk, {}, 24, {}, 0, 1000),
              (std::vector<KnotRect>{{left + 1, 2, 4, 3}, {left + 2, 2, 4, 3}, {left + 6, 1, 3, 1}, {left + 7, 1, 3, 1}}));
    // The caravan moves by whole knots: 999 ms is still knot 0, so nothing has to be redrawn.
    EXPECT_TRUE(changedRects(walk, {}, 24, {}, 0, 999).empty());
}

TEST(SceneLayoutTest, APacedLoopRestsLongerAndKeepsItsSteps) {
    const MotifAnimation busy{"wag", {{1, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}, 100, 1, 0, std::nullopt};
    // Four steps and the rest it gets: five changes a cycle, so five seconds.
    const MotifAnimation paced = pacedAnimation(busy, 1);
    EXPECT_EQ(paced.steps, busy.steps);
    EXPECT_EQ(paced.stepMs, 100);
    // Five changes at one a second need a cycle of 5,000 ms. The steps take 400 of it and the rest
    // gets the other 4,600; at two a second it is 2,500 - 400 = 2,100.
    EXPECT_EQ(paced.idleMs, 4'600);
    EXPECT_EQ(pacedAnimation(busy, 2).idleMs, 2'100);
    // A limit of zero means no pacing and leaves the loop as it was.
    EXPECT_EQ(pacedAnimation(busy, 0), busy);
    const MotifAnimation calm{"nod", {{1, 0, 0, 0}}, 100, 1, 3'000, std::nullopt};
    EXPECT_EQ(pacedAnimation(calm, 1), calm);  // two changes in 3.1 s already
}

TEST(SceneLayoutTest, LocateTakesTheTopmostFigure) {
    ScenePlan plan;
    Actor back, front;
    // The two figures overlap from 2 to 4 both ways. The later one in the list lies on top, so the
    // point (3, 3) belongs to index 1, and (1.5, 0.5) only to the back figure.
    back.x = 0, back.y = 0, back.width = 4, back.height = 4, back.index = 0;
    front.x = 2, front.y = 2, front.width = 4, front.height = 4, front.index = 1;
    plan.actors = {back, front};
    plan.width = 10;
    const auto shown = shownActors(plan, 10);
    EXPECT_EQ(locateFigure(plan, shown, 10, 3.0, 3.0, 0), (WovenFigureID{false, 1}));
    EXPECT_EQ(locateFigure(plan, shown, 10, 1.5, 0.5, 0), (WovenFigureID{false, 0}));
    EXPECT_EQ(locateFigure(plan, shown, 10, 8.0, 0.5, 0), std::nullopt);
}

TEST(NewChatCharacterTest, ChoosesAnotherThanTheLastAndRemembersSixteenChats) {
    const MotifBook& book = shipped();
    auto defaults = UserDefaults::inMemory();
    std::size_t draws = 0;
    // The chooser takes the first candidate each time, which makes the choices predictable, and
    // counts its calls to tell a remembered character from a new draw.
    NewChatCharacters characters(*defaults, NewChatCharacters::defaultsKey, book, [&draws](std::size_t) {
        ++draws;
        return 0;
    });
    const auto first = characters.character("a");
    EXPECT_EQ(first, "person");
    EXPECT_EQ(characters.character("a"), first);
    EXPECT_EQ(draws, 1u);
    EXPECT_EQ(characters.character("b"), "walker");  // anything but the last
    EXPECT_EQ(defaults->string(NewChatCharacters::defaultsKey), "walker");
    // Sixteen newer chats fill the memory and push out both "a" and "b".
    for (int i = 0; i < 16; ++i) characters.character("chat" + std::to_string(i));
    draws = 0;
    characters.character("a");  // forgotten: chosen again
    EXPECT_EQ(draws, 1u);
    characters.setFixed("fox");  // retired in the book: ignored
    EXPECT_NE(characters.character("new"), "fox");

    // The last character is left out only when there is another to take: with goat alone it is
    // repeated.
    EXPECT_EQ(NewChatCharacter::pick("goat", {"goat"}, [](std::size_t) { return 0; }), "goat");
    EXPECT_EQ(NewChatCharacter::pick("dog", {"dog", "goat"}, [](std::size_t) { return 0; }), "goat");
    EXPECT_EQ(NewChatCharacter::pick(std::nullopt, {}, [](std::size_t) { return 0; }), std::nullopt);
    // A book without any characters gives none, and nothing is stored under the key.
    NewChatCharacters none(*defaults, "none", groundBook(), [](std::size_t) { return 0; });
    EXPECT_EQ(none.character("x"), std::nullopt);
    EXPECT_EQ(defaults->string("none"), std::nullopt);
    EXPECT_EQ(NewChatCharacter::box(groundBook()), (NewChatCharacter::Box{0, 0}));
}

TEST(NewChatCharacterTest, TheBoxHoldsEveryIdleMove) {
    const MotifBook book(R"({"$schema": "orvan-motifs/1", "motifs": [
        {"name": "dog", "grid": [12, 1], "palette": {"w": "s.w"}, "frames": [["wwwwwwwwwwww"]],
         "animations": [{"kind": "walk-across", "steps": [[0, 9, 0]], "stepMs": 10, "speed": 1},
                        {"kind": "wiggle", "steps": [[0, -2, 0], [0, 3, 0]], "stepMs": 10}]}]})",
                         R"({"color": {"s": {"w": "#FFFFFF"}}})");
    // The dog's 12 knots plus 2 to the left and 3 to the right make 17. The 9 knots of walk-across
    // are not counted, and it is passed over as the idle animation though it is listed first.
    EXPECT_EQ(NewChatCharacter::box(book), (NewChatCharacter::Box{17, 1}));
    EXPECT_EQ(NewChatCharacter::idleAnimation(book.motif("dog")), "wiggle");
}

}  // namespace
}  // namespace orvan
