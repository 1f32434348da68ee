#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>

#include "art/book/MotifBook.h"
#include "orvan/BuildInfo.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

using json = nlohmann::json;

json tokens() {
    return json::parse(R"({"color": {"surface": {"wool": "#F3EDE2", "ink": "#1B1816", "veil": "#FFFFFF14",
                                                "ref": "{surface.ink}"},
                                    "brand": {"madder": "#C9423A"}},
                          "font": {"body": "Inter"}})");
}

json motifFile() {
    return json::parse(R"({"$schema": "orvan-motifs/1", "updated": "today",
      "colors": {"rug.green": {"mix": ["brand.madder", 60, "surface.ink"], "hex": "#3C8C60"}},
      "motifs": [{"name": "goat", "grid": [3, 2], "palette": {"w": "surface.wool", "m": "brand.madder"},
                  "frames": [["w.w", "mmm"], ["www", "m.m"]],
                  "animations": [{"kind": "hop", "steps": [[0, 0, 0], [1, 0, -1]], "stepMs": 100}],
                  "reactions": {"hover": [{"name": "jump", "steps": [[1, 0, -1]], "stepMs": 80}]}}],
      "themes": {"light": {"fill": {"surface.wool": "surface.ink"}}}})");
}

MotifBook book(const json& motifs, const json& tokenFile = tokens()) {
    return MotifBook(motifs.dump(), tokenFile.dump());
}

std::string failure(const json& motifs, const json& tokenFile = tokens()) {
    try {
        book(motifs, tokenFile);
    } catch (const MotifError& error) {
        EXPECT_EQ(error.kind(), MotifError::Kind::format);
        return error.what();
    }
    return "(built)";
}

TEST(MotifBookTest, BuildsColoursRugsMotifsAndTheLightTheme) {
    const MotifBook built = book(motifFile());
    EXPECT_EQ(built.updated, "today");
    EXPECT_EQ(built.color("surface.wool"), (MotifColor{0xF3, 0xED, 0xE2}));
    EXPECT_EQ(built.color("surface.veil"), std::nullopt);  // alpha: skipped
    EXPECT_EQ(built.color("surface.ref"), std::nullopt);
    EXPECT_EQ(built.color("rug.green"), (MotifColor{0x3C, 0x8C, 0x60}));
    EXPECT_EQ(built.rugColors.at("rug.green"), (RugColor{"brand.madder", 60, "surface.ink", {0x3C, 0x8C, 0x60}}));
    const Motif& motif = built.motif("goat");
    EXPECT_EQ(motif.frames[1](1, 1), "");
    EXPECT_EQ(motif.frames[1](2, 1), "m");
    EXPECT_EQ(motif.animations[0].repeatCount, 1);
    EXPECT_EQ(motif.reactions.hover[0].steps[0], (MotifStep{1, 0, -1, 0}));
    ASSERT_TRUE(built.lightTheme);
    EXPECT_EQ(built.lightTheme->fill.at("surface.wool"), "surface.ink");
    EXPECT_EQ(built.names(), std::vector<std::string>{"goat"});
}

TEST(MotifBookTest, EveryFaultHasItsOwnMessage) {
    using Change = std::function<void(json&)>;
    const auto motif = [](Change change) { return [change](json& file) { change(file["motifs"][0]); }; };
    const std::vector<std::pair<Change, std::string>> cases = {
        {[](json& f) { f["$schema"] = "orvan-motifs/2"; }, "$schema is \"orvan-motifs/2\", not \"orvan-motifs/1\""},
        {[](json& f) {
             f["colors"]["rug.green"]["mix"] = json::array({"a", "60", "b"});
         },
         "colors.rug.green is not {mix: [a, p, b], hex}"},
        {[](json& f) {
             f["colors"]["rug.green"]["mix"] = json::array({"a", 60});
         },
         "colors.rug.green is not {mix: [a, p, b], hex}"},
        {[](json& f) { f["colors"]["rug.green"]["hex"] = "#12345"; }, "colors.rug.green is not {mix: [a, p, b], hex}"},
        {motif([](json& m) {
             m["grid"] = {3, 0};
         }),
         "goat: grid is [width, height]"},
        {motif([](json& m) {
             m["grid"] = {3, 2, 1};
         }),
         "goat: grid is [width, height]"},
        {motif([](json& m) { m["palette"]["ab"] = "surface.wool"; }), "goat: palette key \"ab\" is not one letter"},
        {motif([](json& m) { m["palette"]["7"] = "surface.wool"; }), "goat: palette key \"7\" is not one letter"},
        {motif([](json& m) { m["palette"]["w"] = "surface.veil"; }),
         "goat: palette \"w\" names \"surface.veil\", which is neither an opaque token nor a rug colour"},
        {motif([](json& m) { m["colorways"] = json::parse(R"([{"": "surface.ink"}])"); }),
         "goat: a colorway recolours \"\" with \"surface.ink\""},
        {motif([](json& m) { m["colorways"] = json::parse(R"([{"x": "surface.ink"}])"); }),
         "goat: a colorway recolours \"x\" with \"surface.ink\""},
        {motif([](json& m) { m["frames"] = json::array(); }), "goat: no frames"},
        {motif([](json& m) { m["frames"][1] = json::array({"www"}); }), "goat: frame 1 has 1 rows, not 2"},
        {motif([](json& m) { m["frames"][0][1] = "mmmm"; }), "goat: frame 0 row 1 is 4 knots wide, not 3"},
        {motif([](json& m) { m["frames"][0][1] = "mxm"; }), "goat: frame 0 row 1: \"x\" is not in the palette"},
        {motif([](json& m) {
             m["animations"][0]["steps"][1] = {2, 0, 0};
         }),
         "goat hop: a step is not [frame, dx, dy] with a frame below 2"},
        {motif([](json& m) {
             m["animations"][0]["steps"][1] = {1, 0, 0, 1};
         }),
         "goat hop: a step is not [frame, dx, dy] with a frame below 2"},
        {motif([](json& m) { m["animations"][0]["repeat"] = 0; }),
         "goat hop: needs steps, a positive stepMs and repeat, and no negative idleMs"},
        {motif([](json& m) { m["animations"][0]["idleMs"] = -1; }),
         "goat hop: needs steps, a positive stepMs and repeat, and no negative idleMs"},
        {motif([](json& m) { m["animations"][0]["steps"] = json::array(); }),
         "goat hop: needs steps, a positive stepMs and repeat, and no negative idleMs"},
        {motif([](json& m) { m["animations"][0]["speed"] = 2.0; }),
         "goat hop: a positive speed belongs to walk-across, and walk-across needs it"},
        {motif([](json& m) { m["animations"][0]["kind"] = "walk-across"; }),
         "goat walk-across: a positive speed belongs to walk-across, and walk-across needs it"},
        {motif([](json& m) {
             m["animations"][0]["kind"] = "walk-across";
             m["animations"][0]["speed"] = 0;
         }),
         "goat walk-across: a positive speed belongs to walk-across, and walk-across needs it"},
        {motif([](json& m) {
             m["reactions"]["hover"][0]["steps"][0] = {1, 0, 0, 1};
         }),
         "goat reactions.hover jump: a step is not [frame, dx, dy] (or [frame, dx, dy, colorway]) with a frame below "
         "2"},
        {motif([](json& m) { m["reactions"]["hover"][0]["stepMs"] = 0; }),
         "goat reactions.hover jump: needs steps, and a positive stepMs and repeat"},
        {motif([](json& m) {
             m["reactions"]["hover"][0]["still"] = {5, 0, 0};
         }),
         "goat reactions.hover jump still: a step is not [frame, dx, dy] (or [frame, dx, dy, colorway]) with a frame "
         "below 2"},
        {motif([](json& m) {
             m["reactions"]["hover"][0]["still"] = {0, 1, 0};
         }),
         "goat reactions.hover jump: still is a pose in place, with no offset"},
        {[](json& f) { f["motifs"].push_back(f["motifs"][0]); }, "goat is defined twice"},
        {[](json& f) {
             f["motifs"][0]["use"] = false;
             f["motifs"].push_back(f["motifs"][0]);
         },
         "goat is defined twice"},
    };
    for (const auto& [change, message] : cases) {
        json file = motifFile();
        change(file);
        EXPECT_EQ(failure(file), "orvan-motifs.json: " + message);
    }
}

TEST(MotifBookTest, FilesThatDoNotDecode) {
    const std::vector<std::function<void(json&, json&)>> cases = {
        [](json& f, json&) { f.erase("motifs"); },
        [](json& f, json&) { f["motifs"][0]["grid"] = "3x2"; },
        [](json& f, json&) { f["motifs"][0]["use"] = "no"; },
        [](json& f, json&) { f["motifs"][0]["animations"][0]["repeat"] = "2"; },
        [](json& f, json&) {
            f["motifs"][0].erase("palette");
            f["motifs"][0]["Palette"] = json::object();
        },
        [](json&, json& t) { t["color"]["surface"]["nested"] = json::parse(R"({"a": "#000000"})"); },
        [](json&, json& t) { t.erase("color"); },
    };
    for (const auto& change : cases) {
        json file = motifFile(), tokenFile = tokens();
        change(file, tokenFile);
        EXPECT_EQ(failure(file, tokenFile).rfind("orvan-motifs.json: does not decode: ", 0), 0u) << file.dump();
    }
    EXPECT_THROW(MotifBook("{", tokens().dump()), MotifError);
}

TEST(MotifBookTest, ThemesAreReadLeniently) {
    for (const char* themes : {"[]", "3", R"({"light": 3})", R"({"light": {"fill": ["x"]}})",
                               R"({"light": {"fill": {"surface.wool": "nowhere"}, "edge": {"x": "surface.ink"}}})"}) {
        json file = motifFile();
        file["themes"] = json::parse(themes);
        EXPECT_FALSE(book(file).lightTheme) << themes;
    }
}

TEST(MotifBookTest, LettersAreUserPerceivedCharacters) {
    json file = motifFile();
    file["motifs"][0]["palette"] = json::parse(R"({"\u00E9": "surface.wool", "e\u0301": "brand.madder"})");
    file["motifs"][0]["frames"] = json::parse(R"([["\u00E9.e\u0301", "..."]])");
    file["motifs"][0]["grid"] = {3, 2};
    file["motifs"][0].erase("animations");
    file["motifs"][0].erase("reactions");
    const MotifBook built = book(file);
    const Motif& motif = built.motif("goat");
    EXPECT_EQ(motif.frames[0](2, 0), "e\u0301");
    EXPECT_EQ(motif.frames[0](1, 1), "");
}

TEST(MotifBookTest, FourElementStepsNeedAColourway) {
    json file = motifFile();
    file["motifs"][0]["colorways"] = json::parse(R"([{"wx": "surface.ink"}])");
    file["motifs"][0]["reactions"]["hover"][0]["steps"][0] = {1, 0, -1, 7};
    const MotifBook built = book(file);
    const Motif& motif = built.motif("goat");
    EXPECT_EQ(motif.reactions.hover[0].steps[0].colorway, 7);
    EXPECT_EQ(motif.colorways[0].at("w"), "surface.ink");
}

TEST(MotifBookTest, RetiredMotifsAndRugsOverTokens) {
    json file = motifFile();
    file["motifs"][0]["use"] = false;
    file["colors"]["surface.ink"] = json::parse(R"({"mix": ["a", 1, "b"], "hex": "#010203"})");
    const MotifBook built = book(file);
    EXPECT_EQ(built.allNames, std::vector<std::string>{"goat"});
    EXPECT_TRUE(built.names().empty());
    EXPECT_EQ(built.color("surface.ink"), (MotifColor{1, 2, 3}));
    EXPECT_THROW(
        {
            try {
                built.motif("goat");
            } catch (const MotifError& e) {
                EXPECT_STREQ(e.what(), "orvan motifs: \"goat\" is not used (\"use\": false), so nothing draws it");
                throw;
            }
        },
        MotifError);
    try {
        built.motif("yak");
        ADD_FAILURE();
    } catch (const MotifError& e) {
        EXPECT_EQ(e, MotifError::unknownMotif("yak"));
        EXPECT_STREQ(e.what(), "orvan motifs: no motif \"yak\"");
    }
}

TEST(MotifBookTest, TheShippedBookLoadsAndAMissingCopyIsReported) {
    const std::filesystem::path resources = std::filesystem::path(ORVAN_SOURCE_DIR) / "resources";
    const MotifBook shipped = MotifBook::bundled(resources);
    EXPECT_GE(shipped.names().size(), 20u);
    EXPECT_TRUE(shipped.lightTheme);
    testing::TempTree empty;
    try {
        MotifBook::bundled(empty.root());
        ADD_FAILURE();
    } catch (const MotifError& e) {
        EXPECT_STREQ(e.what(), "orvan-motifs.json: the package's copy is missing");
    }
    std::filesystem::create_directories(empty.root() / "art/motifs");
    std::filesystem::copy(resources / MotifBook::motifFile, empty.root() / MotifBook::motifFile);
    EXPECT_THROW(MotifBook::bundled(empty.root()), MotifError);  // the token file is missing
}

}  // namespace
}  // namespace orvan
