/*
 * Checks the export texts character by character and the round trip of the share options through
 * an in-memory store. The export tests draw on one transcript whose segments bring the special
 * cases, so a change in trimming, headers or blank lines shows up in the expected strings. The
 * options test is one sequence on a single store, so the order of its steps matters.
 */
#include "recordings/meeting/TranscriptExport.h"

#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

using Format = RecordingShareOptions::Format;

// The end is 1.5 seconds after the start, so 5.9 ends at 7.4. An empty translation list leaves the
// field unset rather than set to an empty list.
ServerSegment exportSegment(std::string text, double start, std::optional<std::string> speaker = {},
                            std::vector<ServerTranslation> translations = {}) {
    ServerSegment s;
    s.text = std::move(text);
    s.startSeconds = start;
    s.endSeconds = start + 1.5;
    s.speaker = std::move(speaker);
    if (!translations.empty()) s.translations = std::move(translations);
    return s;
}

// In order: padded text with two translations, a blank segment that must vanish, a missing speaker
// with a trailing line feed, and an empty speaker name at exactly one hour.
const std::vector<ServerSegment> kTranscript = {
    exportSegment("  Hello there.\t", 5.9, "Ana", {{"de", "Hallo."}, {"fr", "Salut."}}),
    exportSegment(" \n ", 6),
    exportSegment("See https://x.example/a\n", 3599.9),
    exportSegment("Bye", 3600, ""),
};

TEST(TranscriptExportTest, MarkdownAndTextMatchTheirFixtures) {
    EXPECT_EQ(TranscriptExport::render("Weekly / sync", kTranscript, {}),
              "# Weekly / sync\n"
              "\n"
              "**Ana · 0:05**\n"
              "Hello there.\n"
              "> Hallo.\n"
              "\n"
              "**Speaker · 59:59**\n"
              "See https://x.example/a\n"
              "\n"
              "\n"
              "** · 1:00:00**\n"
              "Bye\n");
    // Without timestamps the last segment's header is empty, yet its line is still written. With
    // the link text's own line feed, its line end and the gap between passages, that makes four
    // line feeds before "Bye".
    EXPECT_EQ(TranscriptExport::render("Weekly", kTranscript, {.timestamps = false, .format = Format::text}),
              "Weekly\n"
              "\n"
              "Ana\n"
              "Hello there.\n"
              "  Hallo.\n"
              "\n"
              "Speaker\n"
              "See https://x.example/a\n"
              "\n"
              "\n"
              "\n"
              "Bye\n");
    // With names and times both off there is no header line at all, not even an empty one.
    EXPECT_EQ(TranscriptExport::render("T", {exportSegment("a", 0)},
                                       {.speakerNames = false, .timestamps = false, .format = Format::text}),
              "T\n\na\n");
}

TEST(TranscriptExportTest, JSONIsPrettySortedAndEscapesSlashes) {
    // The blank segment is passed in and must not appear as a passage. The text keeps its spaces
    // and tab here, the keys come out sorted and the title's slash is escaped.
    EXPECT_EQ(TranscriptExport::render("Weekly / sync", {kTranscript[0], kTranscript[1], kTranscript[3]},
                                       {.format = Format::json}),
              R"({
  "passages": [
    {
      "end_seconds": 7.4,
      "speaker": "Ana",
      "start_seconds": 5.9,
      "text": "  Hello there.\t",
      "translations": [
        {
          "language": "de",
          "text": "Hallo."
        },
        {
          "language": "fr",
          "text": "Salut."
        }
      ]
    },
    {
      "end_seconds": 3601.5,
      "speaker": "",
      "start_seconds": 3600.0,
      "text": "Bye"
    }
  ],
  "title": "Weekly \/ sync"
})");
    EXPECT_EQ(TranscriptExport::render(
                  "t", {exportSegment("a", 1, {}, {{"de", "b"}})},
                  {.speakerNames = false, .timestamps = false, .translations = false, .format = Format::json}),
              "{\n  \"passages\": [\n    {\n      \"text\": \"a\"\n    }\n  ],\n  \"title\": \"t\"\n}");
    // The byte 0xFF is not valid UTF-8; it must turn into U+FFFD, whose bytes are EF BF BD,
    // instead of failing the export.
    EXPECT_EQ(
        TranscriptExport::render("bad \xff", {exportSegment("a", 0)}, {.format = Format::json})->find("\xEF\xBF\xBD") !=
            std::string::npos,
        true);
}

TEST(TranscriptExportTest, NothingToExport) {
    // The no-break space counts as white space too, so the first segment is as blank as the empty
    // one.
    const std::vector<ServerSegment> blank = {exportSegment(" \u00A0\n", 0), exportSegment("", 1)};
    for (Format format : {Format::markdown, Format::text, Format::json})
        EXPECT_EQ(TranscriptExport::render("t", blank, {.format = format}), std::nullopt);
}

TEST(TranscriptExportTest, TimestampsAndExtensions) {
    // The pairs sit on both sides of the hour and cover inputs that fall back to zero: negative,
    // not a number and too large to cast.
    const std::pair<double, const char*> cases[] = {
        {5.9, "0:05"},       {754, "12:34"}, {3599.9, "59:59"}, {3600, "1:00:00"},
        {36123, "10:02:03"}, {-2, "0:00"},   {NAN, "0:00"},     {1e300, "0:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(TranscriptExport::timestamp(seconds), text) << seconds;
    EXPECT_EQ(TranscriptExport::fileExtension(Format::markdown), "md");
    EXPECT_EQ(TranscriptExport::fileExtension(Format::text), "txt");
    EXPECT_EQ(TranscriptExport::fileExtension(Format::json), "json");
}

TEST(RecordingShareOptionsTest, StoredPerAccountWithDefaultsOtherwise) {
    auto defaults = UserDefaults::inMemory();
    EXPECT_EQ(RecordingShareOptions::load(*defaults, "a"), RecordingShareOptions{});
    const RecordingShareOptions chosen{
        .speakerNames = false, .timestamps = true, .translations = false, .format = Format::json};
    chosen.save(*defaults, "u|w");
    EXPECT_EQ(RecordingShareOptions::load(*defaults, "u|w"), chosen);
    EXPECT_EQ(RecordingShareOptions::load(*defaults, "other|w"), RecordingShareOptions{});
    // The read for another account in between must not have disturbed the record.
    EXPECT_EQ(RecordingShareOptions::load(*defaults, "u|w"), chosen);
    const auto stored = nlohmann::json::parse(toString(*defaults->data(RecordingShareOptions::defaultsKey)));
    EXPECT_EQ(
        stored,
        nlohmann::json::parse(
            R"({"account":"u|w","options":{"speakerNames":false,"timestamps":true,"translations":false,"format":"json"}})"));

    // An unknown format, a missing translations flag and text that is no JSON: flags that could be
    // read must not leak into the result.
    const char* broken[] = {
        R"({"account":"u|w","options":{"speakerNames":false,"timestamps":true,"translations":false,"format":"html"}})",
        R"({"account":"u|w","options":{"speakerNames":false,"timestamps":true,"format":"text"}})",
        "not json",
    };
    for (const char* text : broken) {
        defaults->set(RecordingShareOptions::defaultsKey, DefaultsValue(toBytes(text)));
        EXPECT_EQ(RecordingShareOptions::load(*defaults, "u|w"), RecordingShareOptions{}) << text;
    }
    // Saved again so that clear has a valid record to remove; the last broken text would load as
    // the defaults anyway.
    chosen.save(*defaults, "u|w");
    RecordingShareOptions::clear(*defaults);
    EXPECT_EQ(RecordingShareOptions::load(*defaults, "u|w"), RecordingShareOptions{});

    const RecordingShareOptions on{.format = Format::text};
    EXPECT_EQ(on.applied(false), (RecordingShareOptions{.translations = false, .format = Format::text}));
    EXPECT_EQ(on.applied(true), on);
}

}  // namespace
}  // namespace orvan
