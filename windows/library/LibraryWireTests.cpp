/*
 * Checks decoding and conversion together: most cases write a reply as a JSON literal, pass it
 * through the public functions and compare the resulting items or the thrown JsonError. The first
 * test covers fallbacks and a fully filled entry, the second the rule that a page decodes whole or
 * not at all, the third the sources that do not come as library entries. The tests share no state
 * and can run in any order.
 */
#include "windows/library/LibraryWire.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "core/platform/ChatSessionInfo.h"

namespace orvan {
namespace {

using Kind = LibraryItem::Kind;

TimePoint at(std::string_view text) { return parseRFC3339(text); }

// Runs both steps, decoding and then conversion. An entry that does not decode throws here, so an
// empty result means that libraryItem refused the kind.
std::optional<LibraryItem> itemOf(const nlohmann::json& entry) { return libraryItem(jsonDecode<LibraryEntry>(entry)); }

TEST(LibraryWire, EntriesBecomeItemsWithTheirFallbacks) {
    // Chats come from the platform; unknown kinds give no item either.
    EXPECT_EQ(itemOf({{"kind", "chat"}, {"id", "c"}}), std::nullopt);
    // `folder` decodes without error, as any text is accepted as a kind, and is refused only in
    // the conversion.
    EXPECT_EQ(itemOf({{"kind", "folder"}, {"id", "f"}}), std::nullopt);

    // An empty title must act like a missing one, and the keys left out must give defaults rather
    // than errors.
    const std::optional<LibraryItem> bare = itemOf({{"kind", "canvas"}, {"id", "k"}, {"title", ""}});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->title, "Untitled canvas");
    EXPECT_EQ(bare->revision, 0);
    EXPECT_EQ(bare->lastActivity, std::nullopt);  // the distant past
    EXPECT_FALSE(bare->folder || bare->conversations || bare->restores || bare->durationSeconds);
    EXPECT_EQ(itemOf({{"kind", "recording"}, {"id", "r"}})->title, "Untitled recording");
    // Two blanks are a title: the fallback tests for emptiness and does not trim.
    EXPECT_EQ(itemOf({{"kind", "recording"}, {"id", "r"}, {"title", "  "}})->title, "  ");

    // Fills nearly all the keys, and mixes in a null, an unreadable date and a date with an offset
    // so that these are tested next to good values.
    const std::optional<LibraryItem> full = itemOf({
        {"kind", "canvas"},
        {"id", "k2"},
        {"title", "Plan"},
        {"revision", 7},
        {"pinned", true},
        {"archived", nullptr},
        {"activity", {{"state", "working"}}},
        {"created_at", "2026-12-01T10:00:00.250Z"},
        {"last_activity_at", "not a date"},
        {"deleted_at", "2026-12-02T10:00:00Z"},
        {"purge_at", "2027-01-01T10:00:00+01:00"},
        {"summary",
         {{"conversations", 2},
          {"published", true},
          {"folder", {{"name", "Docs"}}},
          {"visuals", {{"count", 4}}},
          {"duration_seconds", 61.5},
          {"restores", {{"audio", "kept"}, {"action_results", 2}, {"was_published", false}}}}},
    });
    ASSERT_TRUE(full);
    EXPECT_EQ(full->revision, 7);
    EXPECT_TRUE(full->pinned);
    // `archived` was sent as null, which reads as absent and then becomes false.
    EXPECT_FALSE(full->archived);
    EXPECT_EQ(full->activityState, "working");
    EXPECT_EQ(full->created, at("2026-12-01T10:00:00.250Z"));
    EXPECT_EQ(full->lastActivity, full->created);  // an unreadable time falls back to the creation
    EXPECT_EQ(full->deletedAt, at("2026-12-02T10:00:00Z"));
    // Ten o'clock at an offset of +01:00 is nine o'clock UTC, so the offset must be applied and
    // not dropped.
    EXPECT_EQ(full->purgeAt, at("2027-01-01T09:00:00Z"));
    EXPECT_EQ(full->conversations, 2);
    EXPECT_TRUE(full->published);
    EXPECT_EQ(full->folder, "Docs");
    EXPECT_EQ(full->visuals, 4);
    EXPECT_EQ(full->durationSeconds, 61.5);
    ASSERT_TRUE(full->restores);
    EXPECT_EQ(full->restores->audio, "kept");
    EXPECT_EQ(full->restores->actionResults, 2);
    // `transcript` was not sent; it must stay unknown instead of turning into false.
    EXPECT_EQ(full->restores->transcript, std::nullopt);

    // A folder without a name is no folder.
    EXPECT_EQ(itemOf({{"kind", "canvas"}, {"id", "k"}, {"summary", {{"folder", nlohmann::json::object()}}}})->folder,
              std::nullopt);
}

TEST(LibraryWire, PagesThatDoNotDecodeFailWhole) {
    const nlohmann::json good = {{"kind", "canvas"}, {"id", "k"}};
    // The page keeps the entry of unknown kind, hence two items; sorting it out is left to
    // libraryItem.
    EXPECT_EQ(decodeLibraryPage({{"items", {good, {{"kind", "mystery"}, {"id", "m"}}}}}).items.size(), 2u);
    // An empty cursor and a null one must stay apart: the first is a value, the second means there
    // is none.
    EXPECT_EQ(decodeLibraryPage({{"items", nlohmann::json::array()}, {"next_cursor", ""}}).nextCursor, "");
    EXPECT_EQ(decodeLibraryPage({{"items", nlohmann::json::array()}, {"next_cursor", nullptr}}).nextCursor,
              std::nullopt);
    // Each page breaks one rule. In these literals a brace list of pairs that start with a string
    // becomes an object, so the extra braces around an entry make a list holding that one object.
    const nlohmann::json bad[] = {
        nlohmann::json::object(),                                                          // no items
        {{"items", "x"}},                                                                  // items of the wrong type
        {{"items", {good, {{"id", "k"}}}}},                                                // an entry without kind
        {{"items", {{{"kind", "canvas"}, {"id", 4}}}}},                                    // an id that is no string
        {{"items", {{{"kind", "canvas"}, {"id", "k"}, {"revision", "7"}}}}},               // a revision that is text
        {{"items", {{{"kind", "canvas"}, {"id", "k"}, {"activity", {{"label", "x"}}}}}}},  // activity without state
        {{"items", {{{"kind", "canvas"}, {"id", "k"}, {"summary", {{"visuals", 3}}}}}}},   // visuals not an object
        {{"items", nlohmann::json::array()}, {"next_cursor", 5}},
    };
    // The page's text is added to the message, since the loop alone would not show which case
    // failed.
    for (const nlohmann::json& page : bad) EXPECT_THROW(decodeLibraryPage(page), JsonError) << page.dump();

    // The overlay lacks its `revision`, which is required.
    EXPECT_THROW(decodeOverlayPage({{"items", {{{"session_id", "c"}, {"pinned", true}}}}}), JsonError);
    EXPECT_EQ(decodeForkReply({{"data", {{"canvas", {{"id", "new"}}}}}}), "new");
    // The same canvas without the `data` level around it is refused.
    EXPECT_THROW(decodeForkReply({{"canvas", {{"id", "new"}}}}), JsonError);
}

TEST(LibraryWire, ChatsAndServerRecordingsBecomeItems) {
    ChatSessionInfo chat;
    chat.id = "c1";
    chat.revision = 4;
    chat.updatedAt = at("2026-12-10T08:00:00Z");
    chat.deletedAt = at("2026-12-11T08:00:00Z");
    // Set one day after the deletion, so that a conversion reading this field would give a date
    // different from the one expected below.
    chat.purgeAt = at("2026-12-12T08:00:00Z");  // not used
    chat.messageCount = 3;
    const LibraryItem item = libraryItem(chat, true);
    EXPECT_EQ(item.kind, Kind::chat);
    EXPECT_EQ(item.title, "Chat");
    EXPECT_EQ(item.lastActivity, chat.updatedAt);
    // Thirty days from 11 December: twenty reach 31 December and ten more reach 10 January.
    EXPECT_EQ(item.purgeAt, at("2027-01-10T08:00:00Z"));
    EXPECT_TRUE(item.pinned);
    EXPECT_EQ(item.messageCount, 3);
    chat.lastTurnAt = at("2026-12-10T09:00:00Z");
    // The last turn, at nine, now takes precedence over the update at eight.
    EXPECT_EQ(libraryItem(chat, false).lastActivity, chat.lastTurnAt);

    // Written in upper case on purpose: the id and the key below must come out in lower case.
    const UUID id = *UUID::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    const LibraryItem recording = fallbackRecordingItem(id, "", at("2026-12-01T00:00:00Z"));
    EXPECT_EQ(recording.id, "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(recording.title, "Untitled recording");
    EXPECT_EQ(recording.key(), "recording:6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(recording.lastActivity, recording.created);
}

}  // namespace
}  // namespace orvan
