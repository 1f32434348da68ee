/*
 * Exercises the outline validator at its limits and the schema's required lists. One helper builds
 * outlines that the tests resize or damage, and another turns the validator's outcome into a bool,
 * so most cases are a single line of dumped JSON.
 */
#include "worker/ai/walkthrough_outline.h"

#include <gtest/gtest.h>

#include "worker/ai/provider_error.h"

namespace orvan::worker {
namespace {

nlohmann::json outline(std::size_t sections, std::string title = "Title", std::string objective = "Learn it") {
    nlohmann::json out = {{"knowledge", "k"}, {"teacher", "t"}, {"sections", nlohmann::json::array()}};
    for (std::size_t i = 0; i < sections; ++i) out["sections"].push_back({{"title", title}, {"objective", objective}});
    return out;
}

// Also checks the code of each ProviderError; another exception type isn't caught here and fails
// the calling test.
bool accepted(const std::string& raw, std::optional<int> count = std::nullopt) {
    try {
        validate_outline(raw, count);
        return true;
    } catch (const ProviderError& e) {
        EXPECT_EQ(e.code(), "INVALID_WALKTHROUGH_OUTLINE");
        return false;
    }
}

TEST(WalkthroughOutline, ChecksShapeAndCounts) {
    EXPECT_TRUE(accepted(outline(3).dump()));
    EXPECT_TRUE(accepted(outline(50).dump()));
    EXPECT_FALSE(accepted(outline(2).dump()));
    EXPECT_FALSE(accepted(outline(51).dump()));
    EXPECT_TRUE(accepted(outline(5).dump(), 5));
    EXPECT_FALSE(accepted(outline(4).dump(), 5));
    EXPECT_FALSE(accepted(outline(6).dump(), 5));
    EXPECT_TRUE(accepted(outline(3, std::string(160, 'x')).dump()));
    // 161 bytes but 160 characters, since the first one takes two bytes in UTF-8: it passes only
    // because the limit counts characters.
    EXPECT_TRUE(accepted(outline(3, "\xc3\xa9" + std::string(159, 'x')).dump()));
    EXPECT_FALSE(accepted(outline(3, std::string(161, 'x')).dump()));
    EXPECT_FALSE(accepted(outline(3, "").dump()));
    EXPECT_FALSE(accepted(outline(3, "T", "  \t ").dump()));
    auto extra = outline(3);
    // Extra members pass at both levels, though the schema sets additionalProperties to false.
    extra["more"] = 1;
    extra["sections"][0]["note"] = "n";
    EXPECT_TRUE(accepted(extra.dump()));
    auto no_teacher = outline(3);
    no_teacher.erase("teacher");
    EXPECT_FALSE(accepted(no_teacher.dump()));
    auto number_title = outline(3);
    number_title["sections"][1]["title"] = 4;
    EXPECT_FALSE(accepted(number_title.dump()));
    EXPECT_FALSE(accepted("not json"));
    EXPECT_FALSE(accepted("[]"));
}

TEST(WalkthroughOutline, ReadsFencedBlocks) {
    // The indented dump spans many lines, so the body must be cut at the last line break, not the
    // next one.
    const auto parsed = validate_outline("  ```json\n" + outline(3).dump(2) + "\n```\n");
    EXPECT_EQ(parsed, outline(3));
    // Without a line break the opening fence line never ends, so even a valid outline is rejected.
    EXPECT_FALSE(accepted("```json " + outline(3).dump() + "```"));
}

TEST(WalkthroughOutline, SchemaRequiresEveryMember) {
    const auto schema = outline_schema();
    EXPECT_EQ(schema["required"], nlohmann::json({"knowledge", "teacher", "sections"}));
    EXPECT_EQ(schema["properties"]["sections"]["items"]["required"], nlohmann::json({"title", "objective"}));
    EXPECT_EQ(schema["additionalProperties"], false);
}

}  // namespace
}  // namespace orvan::worker
