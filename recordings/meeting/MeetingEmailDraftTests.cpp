/*
 * Checks a mail draft's bodies and link, the paged loading of a transcript for export, and the
 * text picked from saved assistant results. The mail tests share one small draft that differs only
 * in its recipients. The loading tests put a scripted list of pages behind the fetch callback, run
 * the coroutine to its end and compare the result or the failure kind, along with the requests the
 * script recorded.
 */
#include "recordings/meeting/MeetingEmailDraft.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "recordings/meeting/ShortcutOutputs.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

using testing::runTask;
const UUID kDraftRec = *UUID::parse("6F9619FF-8B86-D011-B42D-00CF4FC964FF");

// Only the summary is selected. The title is set so that a test can see it left out, and the other
// texts carry line breaks, markup, a plus and an ampersand for the encoders.
MeetingEmailDraft draft(std::vector<std::string> recipients) {
    MeetingExport doc;
    doc.title = "Hidden title";
    doc.summary = "1+1 & more";
    return MeetingEmailDraft{doc,
                             {true, false, false, false, false},
                             std::move(recipients),
                             "Notes\r\nfor you",
                             "Hi <b>team</b>\nsee below"};
}

TEST(MeetingEmailDraftTest, AddressesAndBodies) {
    EXPECT_EQ(MeetingEmailDraft::addresses(" ,a@b.io ; ,c@d.org,, "), (std::vector<std::string>{"a@b.io", "c@d.org"}));
    for (const char* good : {"a@b.io", "first.last+tag@sub.example.com"})
        EXPECT_TRUE(MeetingEmailDraft::validAddress(good)) << good;
    // In turn: an inner space, two at signs, a domain without a dot, one ending in a dot, nothing,
    // and a trailing no-break space, which an ASCII blank check would miss.
    for (const char* bad : {"a b@c.io", "a@b@c.io", "a@bio", "a@b.", "", "a@b.io\u00A0"})
        EXPECT_FALSE(MeetingEmailDraft::validAddress(bad)) << bad;

    const MeetingEmailDraft message = draft({});
    EXPECT_EQ(message.plainText(), "Hi <b>team</b>\nsee below\n\nSummary\n\n1+1 & more\n\nSent from Orvan");
    const std::string html = message.html();
    EXPECT_NE(html.find("<body><p dir=\"auto\">Hi &lt;b&gt;team&lt;/b&gt;<br>see below</p><h2 dir=\"auto\">Summary"),
              std::string::npos);
    EXPECT_TRUE(html.ends_with("<p>Sent from Orvan</p></body></html>"));
    EXPECT_EQ(html.find("Hidden title"), std::string::npos);
}

TEST(MeetingEmailDraftTest, MailLinks) {
    const auto link = draft({"a@b.io", "c@d.org"}).mailtoURL();
    ASSERT_TRUE(link);
    // CR and LF each become one encoded space, hence two after the first word; the subject stays
    // on one line.
    EXPECT_TRUE(link->starts_with("mailto:a@b.io,c@d.org?subject=Notes%20%20for%20you&body=")) << *link;
    EXPECT_NE(link->find("1%2B1"), std::string::npos);
    EXPECT_EQ(link->find('+'), std::string::npos);
    EXPECT_EQ(draft({"a@b.io", "nope"}).mailtoURL(), std::nullopt);
    EXPECT_TRUE(draft({}).mailtoURL()->starts_with("mailto:?subject="));
    MeetingEmailDraft huge = draft({"a@b.io"});
    // The introduction alone uses up the 16,000 bytes, so the address and subject push the link
    // past the limit.
    huge.introduction = std::string(16'000, 'x');
    EXPECT_EQ(huge.mailtoURL(), std::nullopt);
}

// Ids derive from the number first + i, so pages with overlapping ranges share them: (0, 2) and
// (1, 1) both hold the id for 1, which makes the repeated segment below.
ServerTranscriptPage transcriptPage(int first, int count, std::optional<std::int64_t> next, std::int64_t watermark = 3,
                                    std::string phase = "complete", std::string text = "word") {
    ServerTranscriptPage p;
    p.id = kDraftRec;
    p.title = "T";
    p.phase = std::move(phase);
    p.watermark = watermark;
    for (int i = 0; i < count; ++i) {
        ServerSegment s;
        s.id = UUID::nameBased(kDraftRec, std::to_string(first + i));
        s.text = text;
        p.segments.push_back(s);
    }
    p.nextOffset = next;
    return p;
}

// The callback keeps a pointer to this object, which must therefore outlive the task.
struct Pages {
    std::vector<ServerTranscriptPage> pages;
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> asked;

    MeetingExportTranscript::Fetch fetch() {
        return [this](UUID, std::int64_t offset, std::optional<std::int64_t> watermark) -> Task<ServerTranscriptPage> {
            // Recorded before the lookup, so the count minus one is the page index. A request
            // beyond the script throws std::out_of_range, which exportFailure does not catch.
            asked.emplace_back(offset, watermark);
            ServerTranscriptPage next = pages.at(asked.size() - 1);
            co_return next;
        };
    }
};

MeetingExportError::Kind exportFailure(Pages& pages) {
    try {
        runTask(MeetingExportTranscript::load(kDraftRec, pages.fetch()));
    } catch (const MeetingExportError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no failure";
    return MeetingExportError::Kind::empty;
}

TEST(MeetingExportTranscriptTest, LoadsEveryPageUnderOneWatermark) {
    Pages pages{{transcriptPage(0, 2, 17), transcriptPage(2, 1, std::nullopt)}};
    const MeetingExportTranscript whole = runTask(MeetingExportTranscript::load(kDraftRec, pages.fetch()));
    EXPECT_EQ(whole.segments.size(), 3u);
    EXPECT_EQ(whole.first.title, "T");
    // Offset 17 is passed back as given although only two segments were read; the watermark 3
    // comes from the first page.
    EXPECT_EQ(pages.asked,
              (std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>>{{0, std::nullopt}, {17, 3}}));

    using K = MeetingExportError::Kind;
    Pages notReady{{transcriptPage(0, 1, std::nullopt, 3, "processing")}};
    EXPECT_EQ(exportFailure(notReady), K::notReady);
    EXPECT_EQ(notReady.asked.size(), 1u);
    Pages watermark{{transcriptPage(0, 1, 5), transcriptPage(1, 1, std::nullopt, 4)}};
    EXPECT_EQ(exportFailure(watermark), K::changed);
    Pages repeated{{transcriptPage(0, 2, 5), transcriptPage(1, 1, std::nullopt)}};
    EXPECT_EQ(exportFailure(repeated), K::changed);
    // Read at offset 5, the second page names 5 again, and following it would never end.
    Pages standing{{transcriptPage(0, 1, 5), transcriptPage(1, 1, 5)}};
    EXPECT_EQ(exportFailure(standing), K::changed);
    ServerTranscriptPage foreign = transcriptPage(0, 1, std::nullopt);
    foreign.id = UUID::random();
    Pages other{{foreign}};
    EXPECT_EQ(exportFailure(other), K::changed);

    const std::string half(5'000'000, 'a');
    // Twice 5,000,000 bytes is exactly the limit and is still accepted; one short translation on
    // top goes over it.
    Pages exact{{transcriptPage(0, 2, std::nullopt, 3, "complete", half)}};
    EXPECT_EQ(runTask(MeetingExportTranscript::load(kDraftRec, exact.fetch())).segments.size(), 2u);
    ServerTranscriptPage over = transcriptPage(0, 2, std::nullopt, 3, "complete", half);
    over.segments[1].translations = std::vector<ServerTranslation>{{"de", "b"}};
    Pages large{{over}};
    EXPECT_EQ(exportFailure(large), K::tooLarge);

    Pages many;
    // The last page still points on to offset 1000, so the page limit ends the load. At 4 bytes a
    // page the text stays far below its own limit.
    for (int i = 0; i < 1000; ++i) many.pages.push_back(transcriptPage(i, 1, i + 1));
    EXPECT_EQ(exportFailure(many), K::tooLarge);
    EXPECT_EQ(many.asked.size(), 1000u);
}

AssistantResult assistantResult(std::string author, std::optional<std::string> created, std::optional<std::string> body,
                                AssistantOutputDocument document,
                                std::string id = "00000000-0000-4000-8000-000000000001") {
    AssistantResult r;
    r.id = *UUID::parse(id);
    r.authorId = std::move(author);
    r.createdAt = std::move(created);
    r.body = std::move(body);
    r.document = std::move(document);
    return r;
}

TEST(ShortcutOutputsTest, TheUsersLatestMinutes) {
    // An empty owner still takes its separator while a missing due date takes none, hence the
    // ending after the second title.
    const AssistantOutputDocument full{"Sum", {"D1", "D2"}, {{"Call", "Ana", "Fri"}, {"Mail", "", std::nullopt}}};
    const AssistantOutputDocument older{"Old", {}, {}};
    std::vector<AssistantResult> results = {
        assistantResult("me", std::nullopt, std::nullopt, older),
        assistantResult("me", "2025-05-01T10:00:00Z", std::nullopt, full),
        assistantResult("other", "2026-01-01T10:00:00.5Z", std::nullopt, older),
    };
    // The undated result loses to the dated one, and the newest of all is passed over because
    // another author wrote it.
    EXPECT_EQ(ShortcutOutputs::text(results, "me", false),
              "Sum\n\nDecisions\nD1\nD2\n\nAction items\nCall · Ana · Fri\nMail · ");
    EXPECT_EQ(ShortcutOutputs::text(results, "me", true), "Call · Ana · Fri\nMail · ");
    EXPECT_EQ(ShortcutOutputs::text(results, "nobody", false), std::nullopt);

    // Equal times: the smaller id text first; a body wins over the document, but not for items.
    results.push_back(
        assistantResult("me", "2025-05-01T10:00:00.000Z", "  ", older, "00000000-0000-4000-8000-000000000000"));
    // The two times are spelled differently but name the same instant, so the id decides. A body
    // of two spaces still counts and comes back untrimmed.
    EXPECT_EQ(ShortcutOutputs::text(results, "me", false), "  ");
    // Items come from the winning result alone. Its document has none, so the fixed sentence is
    // returned and not the other result's actions.
    EXPECT_EQ(ShortcutOutputs::text(results, "me", true), "No saved action items.");
    const std::vector<AssistantResult> decisionsOnly = {
        assistantResult("me", std::nullopt, std::nullopt, {"", {"A", "B"}, {}})};
    EXPECT_EQ(ShortcutOutputs::text(decisionsOnly, "me", false), "Decisions\nA\nB");
    AssistantResult noDocument = assistantResult("me", std::nullopt, "b", older);
    noDocument.document.reset();
    // A result without a document is not used, even though it has a body.
    EXPECT_EQ(ShortcutOutputs::text({noDocument}, "me", false), std::nullopt);
}

}  // namespace
}  // namespace orvan
