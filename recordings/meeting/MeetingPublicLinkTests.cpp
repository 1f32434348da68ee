/*
 * Checks the JSON decoding, path and request body of public links, and the texts shown for send
 * receipts. The decoding tests go through get<MeetingPublicLink>(), which finds the from_json
 * overload in the type's namespace. No service is contacted: answers are literals and receipts are
 * made in place.
 */
#include "recordings/meeting/MeetingPublicLink.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "recordings/meeting/MeetingSendReceiptTexts.h"

namespace orvan {
namespace {

const UUID kLinkRecording = *UUID::parse("6F9619FF-8B86-D011-B42D-00CF4FC964FF");

TEST(MeetingPublicLinkTest, DecodesTheServicesAnswer) {
    const auto minimal =
        nlohmann::json::parse(
            R"({"active":true,"expired":false,"can_manage":true,"include_transcript":true,"include_minutes":false})")
            .get<MeetingPublicLink>();
    // Comparing whole structs also proves that the keys left out of the answer stay empty
    // optionals.
    EXPECT_EQ(minimal, (MeetingPublicLink{.active = true, .canManage = true, .includeTranscript = true}));
    const auto full =
        nlohmann::json::parse(
            R"({"active":true,"expired":true,"can_manage":false,"include_transcript":false,"include_minutes":true,
                              "created_at":"2026-01-02T03:04:05.123Z","expires_at":"later","token":"tk","public_links_allowed":false})")
            .get<MeetingPublicLink>();
    EXPECT_EQ(full.createdAt, "2026-01-02T03:04:05.123Z");
    // "later" is no date, so this shows that the text is passed through without being parsed.
    EXPECT_EQ(full.expiresAt, "later");
    EXPECT_EQ(full.token, "tk");
    EXPECT_EQ(full.publicLinksAllowed, false);
    // The first text lacks the required "active"; the second has it as a string where a boolean is
    // needed.
    for (const char* broken : {
             R"({"expired":false,"can_manage":true,"include_transcript":true,"include_minutes":false})",
             R"({"active":"yes","expired":false,"can_manage":true,"include_transcript":true,"include_minutes":false})",
         })
        EXPECT_THROW(nlohmann::json::parse(broken).get<MeetingPublicLink>(), std::exception) << broken;
    EXPECT_EQ(MeetingPublicLink::path(kLinkRecording), "recordings/6F9619FF-8B86-D011-B42D-00CF4FC964FF/public-link");
}

TEST(MeetingPublicLinkTest, SelectionBodyLeavesOutWhatIsAbsent) {
    EXPECT_EQ(MeetingPublicLinkSelection{.includeTranscript = true}.body(), R"({"include_transcript":true})");
    // Both sides are parsed before comparing, so the order of keys in the body does not matter.
    EXPECT_EQ(
        nlohmann::json::parse(MeetingPublicLinkSelection{false, kLinkRecording, 7}.body()),
        nlohmann::json::parse(
            R"({"include_transcript":false,"minutes_result_id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","expires_in_days":7})"));
}

TEST(MeetingSendReceiptTextsTest, StatusAndTitle) {
    using D = MeetingSendReceipt::Destination;
    using O = MeetingSendReceipt::Outcome;
    // One id serves as receipt and recording id, since neither text depends on them.
    const auto receipt = [](D d, O o, std::int64_t count) {
        return makeSendReceipt(kLinkRecording, kLinkRecording, std::nullopt, d, o, "Inbox", count, TimePoint{});
    };
    // The negative count is raised to 0 when the receipt is made, so the title below reads "0
    // tasks".
    EXPECT_EQ(receipt(D::reminders, O::added, -3).count, 0);
    EXPECT_EQ(receiptTitle(receipt(D::reminders, O::added, -3)), "Reminders · 0 tasks");
    EXPECT_EQ(receiptTitle(receipt(D::reminders, O::added, 1)), "Reminders · 1 task");
    // The count of 2 has no effect on the title here; only the reminders title shows it.
    EXPECT_EQ(receiptTitle(receipt(D::mail, O::updated, 2)), "Opened in Mail");
    EXPECT_EQ(receiptStatus(receipt(D::mail, O::updated, 2)), "Updated");
    EXPECT_EQ(receiptTitle(receipt(D::share, O::shared, 2)), "System share sheet");
    EXPECT_EQ(receiptTitle(receipt(D::calendar, O::opened, 2)), "Calendar notes");
    EXPECT_EQ(receiptStatus(receipt(D::calendar, O::opened, 2)), "Opened");
}

}  // namespace
}  // namespace orvan
