#include "core/jobs/CopyTable.h"

#include <gtest/gtest.h>

#include "base/Json.h"

namespace orvan {
namespace {

const char* kDocument = R"({
  "keys": {
    "state.waiting.slot.place": {"en": "{n} ahead of you", "token": "queue"},
    "badge.waiting.device": {"en": "Waiting for {device_name}"},
    "twice": {"en": "{n} and {n}"},
    "chain": {"en": "{a} then {b}"},
    "numeric": {"en": 5},
    "tricky": {"en": "{} {a b} {{n}} {x{y} {n}"},
    "overridden": {"en": "English"},
    "plain": {"en": "No placeholders {"},
    "doubled": {"en": "{{n}}"},
    "parts": {"en": "Sent \u00b7 {done} of {total} \u00b7 {n} left"},
    "leading": {"en": "Filling in {span} \u00b7 {n} left", "bare": "Filling in \u00b7 {n} left"},
    "passages": {"en": "Done \u00b7 {n} passages", "one": "Done \u00b7 {n} passage"},
    "sent": {"en": "{done} of {total} parts sent", "one": "{done} of {total} part sent", "count": "total"}
  },
  "devices": {
    "macos": {"label": "Mac", "device_name": "this Mac", "count": 3,
              "overrides": {"overridden": "Mac text", "only.override": "Only here {n}"}},
    "web": {"label": "Web", "overrides": {"overridden": "Web text"}},
    "ios": {"device_name": "iPhone"}
  }
})";

CopyTable table() { return CopyTable(std::string_view(kDocument), "macos"); }

TEST(CopyTableTests, ResolvesKeysWithParametersDeviceValuesAndOverrides) {
    CopyTable t = table();
    using P = std::map<std::string, CopyValue>;
    struct Case {
        std::string key;
        P params;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"state.waiting.slot.place", {{"n", CopyValue::number(12)}}, "12 ahead of you"},
        {"state.waiting.slot.place", {{"n", CopyValue::number(-3)}}, "-3 ahead of you"},
        {"state.waiting.slot.place", {}, "{n} ahead of you"},
        // A placeholder without a value takes its " · " part with it; one in the first part stays.
        {"parts", {}, "Sent"},
        {"parts", {{"done", CopyValue::number(1)}, {"total", CopyValue::number(2)}}, "Sent \u00b7 1 of 2"},
        {"parts", {{"done", CopyValue::number(1)}, {"n", CopyValue::number(3)}}, "Sent \u00b7 3 left"},
        // Without a value for its first part, the key's bare form (whose own placeholders are filled).
        {"leading", {{"span", CopyValue::text("1:00")}}, "Filling in 1:00"},
        {"leading", {{"n", CopyValue::number(2)}}, "Filling in \u00b7 2 left"},
        {"leading", {}, "Filling in"},
        {"state.waiting.slot.place", {{"other", CopyValue::text("x")}}, "{n} ahead of you"},
        // A parameter beats the device value; the device value fills what the caller did not pass.
        {"badge.waiting.device", {{"device_name", CopyValue::text("Studio")}}, "Waiting for Studio"},
        {"badge.waiting.device", {}, "Waiting for this Mac"},
        {"twice", {{"n", CopyValue::text("x")}}, "x and x"},
        // Replacements run one after another: a value holding a later placeholder is filled too.
        {"chain", {{"a", CopyValue::text("{b}")}, {"b", CopyValue::text("B")}}, "B then B"},
        // Not placeholders: empty braces, a space, the doubled braces' inner "{n" and "x{y".
        // Only "n" is a placeholder here; its replacement is literal and reaches every "{n}" in the text.
        {"tricky", {{"n", CopyValue::text("N")}, {"y", CopyValue::text("Y")}}, "{} {a b} {N} {x{y} N"},
        {"doubled", {{"n", CopyValue::text("N")}}, "{{n}}"},
        {"plain", {{"n", CopyValue::number(1)}}, "No placeholders {"},
        {"overridden", {}, "Mac text"},
        {"only.override", {{"n", CopyValue::number(2)}}, "Only here 2"},
        // A key the table lacks is returned as it is, even with parameters.
        {"missing.{n}", {{"n", CopyValue::number(1)}}, "missing.{n}"},
        {"numeric", {}, "numeric"},
        // The singular text where the count is the number 1; the text "1" is no count.
        {"passages", {{"n", CopyValue::number(1)}}, "Done \u00b7 1 passage"},
        {"passages", {{"n", CopyValue::number(0)}}, "Done \u00b7 0 passages"},
        {"passages", {{"n", CopyValue::number(2)}}, "Done \u00b7 2 passages"},
        {"passages", {{"n", CopyValue::text("1")}}, "Done \u00b7 1 passages"},
        {"sent", {{"done", CopyValue::number(1)}, {"total", CopyValue::number(1)}}, "1 of 1 part sent"},
        {"sent", {{"done", CopyValue::number(1)}, {"total", CopyValue::number(3)}}, "1 of 3 parts sent"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.words(c.key, c.params), c.expected) << c.key;
    }
    EXPECT_EQ(t.words(CopyRef("twice", {{"n", CopyValue::number(7)}})), "7 and 7");
}

TEST(CopyTableTests, KeysTokensAndLabels) {
    CopyTable t = table();
    EXPECT_TRUE(t.contains("overridden"));
    EXPECT_FALSE(t.contains("only.override"));
    EXPECT_FALSE(t.contains("numeric"));
    EXPECT_EQ(t.keys().count("only.override"), 0u);
    EXPECT_EQ(t.keys().size(), 12u);
    EXPECT_EQ(t.token("state.waiting.slot.place"), "queue");
    EXPECT_EQ(t.token("twice"), std::nullopt);
    EXPECT_EQ(t.label("macos"), "Mac");
    EXPECT_EQ(t.label("extension"), "Web");
    EXPECT_EQ(t.label("ios"), std::nullopt);
    EXPECT_EQ(t.device().count("count"), 0u);  // not a string
    EXPECT_EQ(t.device().at("label"), "Mac");  // "label" is a device value too
    EXPECT_EQ(t.overrides().size(), 2u);

    CopyTable web(std::string_view(kDocument), "web");
    EXPECT_EQ(web.words("overridden", {}), "Web text");
    EXPECT_EQ(web.words("badge.waiting.device", {}), "Waiting for {device_name}");
    EXPECT_EQ(web.label("macos"), "Mac");
}

TEST(CopyTableTests, PlaceholdersFollowTheNameRules) {
    using V = std::vector<std::string>;
    EXPECT_EQ(CopyTable::placeholders("{a} {b_2} {a}"), (V{"a", "b_2", "a"}));
    EXPECT_EQ(CopyTable::placeholders("{} {a b} {{n}} {x{y} {z}"), (V{"z"}));
    EXPECT_EQ(CopyTable::placeholders("{été} {名前} {٣}"), (V{"été", "名前", "٣"}));
    EXPECT_EQ(CopyTable::placeholders("{a-b} {n"), V{});
}

TEST(CopyTableTests, RejectsWhatIsNotAStatusTextDocument) {
    EXPECT_THROW(CopyTable(std::string_view("not json"), "macos"), JsonError);
    EXPECT_THROW(CopyTable(std::string_view("\"text\""), "macos"), JsonError);
    for (const char* corrupt : {"[]", "{}", R"({"keys": []})", R"({"keys": {"a": "text"}})"}) {
        EXPECT_THROW(CopyTable(std::string_view(corrupt), "macos"), CopyTableError) << corrupt;
    }
    CopyTable empty(std::string_view(R"({"keys": {}})"), "macos");
    EXPECT_TRUE(empty.keys().empty());

    // A malformed "devices" only drops the devices.
    CopyTable arrayDevices(std::string_view(R"({"keys": {"a": {"en": "A"}}, "devices": []})"), "macos");
    EXPECT_TRUE(arrayDevices.device().empty());
    EXPECT_TRUE(arrayDevices.labels().empty());
    EXPECT_EQ(arrayDevices.words("a", {}), "A");
    CopyTable mixedOverrides(
        std::string_view(R"({"keys": {"a": {"en": "A"}}, "devices": {"macos": {"overrides": {"a": "B", "b": 1}}}})"),
        "macos");
    EXPECT_TRUE(mixedOverrides.overrides().empty());
    EXPECT_EQ(mixedOverrides.words("a", {}), "A");
}

TEST(CopyTableTests, CopyValuesAndReferencesCompareByCaseAndPayload) {
    EXPECT_NE(CopyValue::text("5"), CopyValue::number(5));
    EXPECT_EQ(CopyValue::number(-5).description(), "-5");
    EXPECT_EQ(CopyValue::text("x").description(), "x");
    CopyRef a("k", {{"n", CopyValue::number(1)}});
    CopyRef b("k", {{"n", CopyValue::number(1)}});
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<CopyRef>{}(a), std::hash<CopyRef>{}(b));
    EXPECT_NE(a, CopyRef("k", {{"n", CopyValue::text("1")}}));
}

}  // namespace
}  // namespace orvan
