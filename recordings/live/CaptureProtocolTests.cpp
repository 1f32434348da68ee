/*
 * Pins the failure policy as literal tables of input and expected result. The largest runs
 * reaction() over one row per situation, many of which fit two rules, so a change in rule order
 * shows up as a failed row. The remaining tests cover the decision after an account check, the
 * retry delays with both caps, and the parsing of Where names. The functions under test keep no
 * state, so rows can be added or moved freely.
 */
#include "recordings/live/CaptureProtocol.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using namespace CaptureProtocol;
using ReactionKind = Reaction::Kind;

TEST(CaptureProtocolTests, EveryRowOfTheTableInItsOrder) {
    // The first five fields stand in the order of reaction()'s parameters. An empty `code` means
    // the service sent none, which differs from a code no rule knows.
    struct Case {
        int status;
        std::optional<std::string> code;
        Where where;
        bool retryable;
        bool bearer;
        Reaction expected;
    };
    // Rows follow the order of the rules in reaction(). Several pair an early rule's status with a
    // later rule's code: 429 with "live_session_fenced" must retry, though the same code with 409
    // stops. Others repeat a code with a different call, as "manifest_conflict" does: sealAgain on
    // a seal, a blocked bug on a put. The last row shows that codes are case-sensitive and that an
    // unknown one is passed on unchanged.
    const Case cases[] = {
        {0, "range_conflict", Where::put, false, false, Reaction::of(ReactionKind::retry)},
        {503, "capture_budget_exceeded", Where::put, false, false, Reaction::of(ReactionKind::retry)},
        {429, "live_session_fenced", Where::checkpoint, false, false, Reaction::of(ReactionKind::retry)},
        {400, {}, Where::other, true, false, Reaction::of(ReactionKind::retry)},
        {403, "storage_unavailable", Where::put, false, false, Reaction::of(ReactionKind::retry)},
        {409, "audio_retention_in_progress", Where::seal, false, false, Reaction::of(ReactionKind::retry)},
        {404, "recording_not_found", Where::put, false, true, Reaction::of(ReactionKind::identity)},
        {404, {}, Where::put, false, false, Reaction::blocked("http_404", true, 30)},
        {404, "capture_budget_exceeded", Where::put, false, false,
         Reaction::blocked("capture_budget_exceeded", true, 30)},
        {403, {}, Where::put, false, true, Reaction::stop("access_revoked")},
        {403, "workspace_not_ready", Where::checkpoint, false, true, Reaction::stop("access_revoked")},
        // A renewable native authorization and a missing seat are not a lost account.
        {403, "native_authorization_expired", Where::put, false, true, Reaction::of(ReactionKind::retry)},
        {401, "native_authorization_expired", Where::checkpoint, false, false, Reaction::of(ReactionKind::retry)},
        {403, "seat_required", Where::put, false, true, Reaction::blocked("seat_required", false, 0)},
        {401, "seat_required", Where::put, false, true, Reaction::of(ReactionKind::token)},
        {401, {}, Where::put, false, true, Reaction::of(ReactionKind::token)},
        {401, {}, Where::put, false, false, Reaction::of(ReactionKind::identity)},
        {402, "capture_budget_exceeded", Where::put, false, false, Reaction::stop("budget")},
        {400, "organization_sso_required", Where::put, false, false,
         Reaction::blocked("organization_sso_required", false, 30)},
        {409, "workspace_setup_required", Where::seal, false, false,
         Reaction::blocked("workspace_setup_required", false, 30)},
        {409, "live_session_fenced", Where::checkpoint, false, false, Reaction::stop("stopped_elsewhere")},
        {409, "recording_sealed", Where::put, false, false, Reaction::stop("stopped_elsewhere")},
        {409, "live_session_fenced", Where::seal, false, false, Reaction::stop("stopped_elsewhere")},
        {409, "live_session_fenced", Where::other, false, false, Reaction::blocked("live_session_fenced", true, 0)},
        {409, "stale_checkpoint", Where::checkpoint, false, false, Reaction::of(ReactionKind::resync)},
        {409, "durable_audio_required", Where::put, false, false, Reaction::blocked("durable_audio_required", true, 0)},
        {409, "range_conflict", Where::put, false, false, Reaction::of(ReactionKind::adopt)},
        {409, "stale_upload", Where::put, false, false, Reaction::of(ReactionKind::adopt)},
        {409, "range_conflict", Where::checkpoint, false, false, Reaction::blocked("range_conflict", true, 0)},
        {409, "live_writer_conflict", Where::seal, false, false, Reaction::blocked("live_writer_conflict", true, 0)},
        {413, {}, Where::checkpoint, false, false, Reaction::of(ReactionKind::halve)},
        {413, {}, Where::put, false, false, Reaction::blocked("http_413", true, 0)},
        {422, {}, Where::put, false, false, Reaction::blocked("invalid_request", true, 0)},
        {422, "invalid_range", Where::put, false, false, Reaction::blocked("invalid_range", true, 0)},
        {400, "invalid_seal", Where::seal, false, false, Reaction::blocked("invalid_seal", true, 0)},
        {409, "manifest_conflict", Where::seal, false, false, Reaction::of(ReactionKind::sealAgain)},
        {409, "manifest_conflict", Where::put, false, false, Reaction::blocked("manifest_conflict", true, 0)},
        {409, {}, Where::other, false, false, Reaction::blocked("http_409", true, 0)},
        {418, "Range_Conflict", Where::put, false, false, Reaction::blocked("Range_Conflict", true, 0)},
    };
    for (const Case& c : cases) {
        // The streamed text identifies the failing row, since every row reports from this same
        // line; "-" marks an absent code.
        EXPECT_EQ(reaction(c.status, c.code, c.where, c.retryable, c.bearer), c.expected)
            << c.status << " " << c.code.value_or("-") << " " << toString(c.where);
    }
}

TEST(CaptureProtocolTests, TheAccountCheckDecidesByTheAccountTheServiceSees) {
    // The account the recording belongs to; each check below varies what the service sees or the
    // status.
    const Identity mine{"u1", "w1"};
    // No account at all stops the recording before any ids are compared.
    EXPECT_EQ(identityReaction(std::nullopt, mine, 401), Reaction::stop("access_revoked"));
    // This check and the next differ in status alone: with the same account, 401 is worth another
    // try while 404 means the recording was deleted.
    EXPECT_EQ(identityReaction(Identity{"u1", "w1"}, mine, 401), Reaction::of(ReactionKind::retry));
    EXPECT_EQ(identityReaction(Identity{"u1", "w1"}, mine, 404), Reaction::stop("deleted_elsewhere"));
    // One differing id is enough, here the workspace. The result is a block and not a stop, and it
    // is not flagged as a bug.
    EXPECT_EQ(identityReaction(Identity{"u1", "w2"}, mine, 401),
              Reaction::blocked("recording_account_changed", false, 0));
    // Ids differing in letter case count as different accounts, and the 404 does not turn this
    // into "deleted_elsewhere".
    EXPECT_EQ(identityReaction(Identity{"U1", "w1"}, mine, 404),
              Reaction::blocked("recording_account_changed", false, 0));
    // Exact text: a differently composed id is another account here.
    EXPECT_EQ(identityReaction(Identity{"caf\xc3\xa9", "w"}, Identity{"cafe\xcc\x81", "w"}, 404).kind,
              ReactionKind::blocked);
}

TEST(CaptureProtocolTests, BackoffDoublesFromHalfASecondToItsCap) {
    // Delays for attempts 0 to 6. The normal series reaches its cap exactly at attempt 4 (0.5 × 16
    // = 8); the finishing series goes on to 16 and is cut at attempt 6, where 32 becomes 30.
    const double normal[] = {0.5, 1, 2, 4, 8, 8, 8};
    const double finishing[] = {0.5, 1, 2, 4, 8, 16, 30};
    for (int i = 0; i < 7; ++i) {
        // Exact comparison is fine for doubles here, because powers of two and both caps are
        // represented without error.
        EXPECT_EQ(backoff(i, false), normal[i]);
        EXPECT_EQ(backoff(i, true), finishing[i]);
    }
    // A negative count behaves like the first attempt and does not shrink the delay below half a
    // second.
    EXPECT_EQ(backoff(-3, false), 0.5);
    EXPECT_EQ(backoff(10, false), 8);
    EXPECT_EQ(backoff(10, true), 30);
    // An exponent this large overflows a double to infinity, and the cap still has to bring it
    // back to 30.
    EXPECT_EQ(backoff(1 << 30, true), 30);
}

TEST(CaptureProtocolTests, WhereReadsOnlyItsFourValues) {
    EXPECT_EQ(parseWhere("checkpoint"), Where::checkpoint);
    EXPECT_EQ(parseWhere("other"), Where::other);
    // Neither a capitalised name nor empty text falls back to `other`; both give no value, so the
    // caller can tell unknown text from a real "other".
    EXPECT_EQ(parseWhere("Put"), std::nullopt);
    EXPECT_EQ(parseWhere(""), std::nullopt);
}

}  // namespace
}  // namespace orvan
