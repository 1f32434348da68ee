/*
 * Checks where the message reader is strict and where it forgives. A fixture message exercises
 * parts, tool steps and the derived getters together; small inline messages then cover defaults,
 * the research rule and the faults that must throw. The last test covers writing and hashing a
 * cited source. Each test decodes its own input, so none depends on another.
 */
#include "core/platform/ChatMessageInfo.h"

#include <unordered_set>

#include <gtest/gtest.h>

#include <orvan/BuildInfo.h>

#include "base/Files.h"
#include "base/Json.h"

namespace orvan {
namespace {

using Part = ChatMessageInfo::Part;
using Step = ChatMessageInfo::ToolStep;

// Fixtures are read from the source tree at run time, so the tests need that tree at the path
// recorded in ORVAN_SOURCE_DIR.
nlohmann::json fixture(const std::string& name) {
    return parseJson(readFile(std::string(ORVAN_SOURCE_DIR) + "/core/platform/testdata/chat/" + name, 1 << 20));
}

TEST(ChatMessageInfo, ReadsFullMessageLeniently) {
    const auto m = jsonDecode<ChatMessageInfo>(fixture("message-full.json"));
    EXPECT_EQ(m.id, "msg-2");
    EXPECT_EQ(m.sequence, 3);
    // An ASSERT rather than an EXPECT, because the lines below index up to content[8] and must not
    // run on a shorter list.
    ASSERT_EQ(m.content.size(), 9u);
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas inside would split the macro's arguments.
    EXPECT_EQ(m.content[1], (Part{Part::Image{"blob-1", "image/jpeg", 640, 480}}));
    EXPECT_EQ(m.content[3], (Part{Part::File{ChatFile("f-1", "report.md", "text/markdown", 1200)}}));
    // Empty id, negative size, missing mime, unknown type, no type: all `other`, the message still reads.
    for (std::size_t i = 4; i < 9; ++i) EXPECT_EQ(m.content[i], Part{Part::Other{}}) << i;
    EXPECT_EQ(m.sources[1], (ChatSource{2, "https://b.example/y", "B", std::nullopt}));
    EXPECT_EQ(m.units, "12.5");
    EXPECT_EQ(m.createdAt, parseRFC3339("2024-05-01T12:00:00Z"));
    EXPECT_EQ(m.mode, std::nullopt);

    // The values in each row are name, processor, url, fileID and error, in the order ToolStep
    // declares them.
    const std::vector<Step> steps = {
        {"web_fetch", std::nullopt, "https://WWW.Example.com/page", std::nullopt, std::nullopt},
        {"web_fetch", std::nullopt, "https://example.com/other", std::nullopt, std::nullopt},
        {"web_fetch", std::nullopt, "not a url", std::nullopt, std::nullopt},
        {"web_search", std::nullopt, "https://search.example/q", std::nullopt, std::nullopt},
        {"research", "deep", std::nullopt, std::nullopt, "outer"},
        {"research", "second", std::nullopt, std::nullopt, "inner only"},
        {"read_file", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(m.toolSteps, steps);

    // Derived values.
    EXPECT_EQ(m.text(), "Hello world");
    EXPECT_EQ(m.images(), (std::vector<std::pair<std::string, std::string>>{{"blob-1", "image/jpeg"}}));
    EXPECT_EQ(m.files(), std::vector<ChatFile>{ChatFile("f-1", "report.md", "text/markdown", 1200)});
    // Both example.com pages fold into one host. "not a url" is skipped, and the search step does
    // not count because only "web_fetch" steps are looked at.
    EXPECT_EQ(m.readHosts(), std::vector<std::string>{"example.com"});
    // The message has no mode, so this answer comes from its role and its research steps.
    EXPECT_TRUE(m.isResearch());
    EXPECT_EQ(m.researchProcessor(), "deep");
}

TEST(ChatMessageInfo, MinimalMessageAndDefaults) {
    const auto m = jsonDecode<ChatMessageInfo>(nlohmann::json{{"id", "m"}, {"role", "user"}});
    // Only the two required members are set, so each omitted key must decode to the value its
    // member starts with.
    ChatMessageInfo expected;
    expected.id = "m";
    expected.role = "user";
    EXPECT_EQ(m, expected);
    EXPECT_EQ(m.text(), "");
    EXPECT_TRUE(m.readHosts().empty());
    EXPECT_FALSE(m.isResearch());
    EXPECT_EQ(m.researchProcessor(), std::nullopt);

    const auto image = jsonDecode<Part>(nlohmann::json{{"type", "image"}, {"blob_id", "b"}});
    EXPECT_EQ(image, (Part{Part::Image{"b", "image/png", 0, 0}}));
}

TEST(ChatMessageInfo, ResearchMark) {
    const nlohmann::json researchStep{{"name", "research"}};
    struct Case {
        const char* role;
        std::optional<std::string> mode;
        bool expected;
    };
    // Each row carries the same research step, so only role and mode can change the result. The
    // first and last rows show the mode overruling both the step and the role.
    const Case cases[] = {
        {"assistant", "chat", false},
        {"assistant", std::nullopt, true},
        {"user", std::nullopt, false},
        {"user", "research", true},
    };
    for (const auto& c : cases) {
        nlohmann::json j{{"id", "m"}, {"role", c.role}, {"tool_steps", nlohmann::json::array({researchStep})}};
        if (c.mode) j["mode"] = *c.mode;
        EXPECT_EQ(jsonDecode<ChatMessageInfo>(j).isResearch(), c.expected) << c.role << " " << c.mode.value_or("-");
    }
}

TEST(ChatMessageInfo, RefusesFaultyMessages) {
    const nlohmann::json base{{"id", "m"}, {"role", "assistant"}};
    // Each row puts one faulty value into an otherwise valid message. A type of 3 is refused,
    // although an unknown type text would be accepted as `Other`. A text or image part without its
    // required member, and a step without a name, fail the whole message. "2024-05-01" is refused
    // because it has no time of day.
    const std::vector<std::pair<const char*, nlohmann::json>> cases = {
        {"role", nullptr},
        {"sequence", "3"},
        {"content", nlohmann::json::array({nlohmann::json{{"type", 3}}})},
        {"content", nlohmann::json::array({nlohmann::json{{"type", "text"}}})},
        {"content", nlohmann::json::array({nlohmann::json{{"type", "image"}}})},
        {"content", nlohmann::json::array({"text"})},
        {"tool_steps", nlohmann::json::array({nlohmann::json{{"arguments", nlohmann::json::object()}}})},
        {"sources", nlohmann::json::array({nlohmann::json{{"number", 1}, {"url", "u"}}})},
        {"created_at", "2024-05-01"},
        {"mode", false},
    };
    for (const auto& [key, value] : cases) {
        auto j = base;
        j[key] = value;
        EXPECT_THROW(jsonDecode<ChatMessageInfo>(j), JsonError) << key << " = " << value.dump();
    }
}

TEST(ChatSource, WritesAndHashes) {
    const ChatSource with{1, "https://a", "A", "2024"};
    const ChatSource without{1, "https://a", "A", std::nullopt};
    EXPECT_EQ(writeJson(nlohmann::json(without)), R"({"number":1,"title":"A","url":"https://a"})");
    EXPECT_EQ(jsonDecode<ChatSource>(nlohmann::json(with)), with);
    // Two of the three inserted values are equal, and the other differs only in its missing date,
    // so two entries remain.
    const std::unordered_set<ChatSource> set{with, without, with};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace orvan
