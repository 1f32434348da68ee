/*
 * Checks how ServerLibrary reads a transcript page by page, joins the pages into a
 * TranscriptWindow, and what it keeps when a page does not fit or a request fails. PagedTranscript
 * answers with generated pages, and the tests compare the queries sent with the offsets and
 * watermarks expected. In loadTranscript, true as the second argument continues a window and false
 * reads it again from offset 0. Windows, loading marks and errors are kept per recording. The last
 * test calls append directly, with no library or transport.
 */
#include "recordings/library/ServerLibrary.h"

#include <gtest/gtest.h>

#include "tests/support/recordings/LibraryTestWorld.h"

namespace orvan {
namespace {

using testing::LibraryWorld;
using testing::numbered;
using testing::pageJSON;
using testing::RoutedTransport;

// This id and the path below must carry the same number: the pages name the recording by one and
// the route is matched by the other.
const UUID kRec = numbered(77);
const std::string kPath = "api/v1/recordings/" + numbered(77).uppercase();

// Offsets are the service's own: here "p<N>" pages, where page N holds segments [10N, 10N + 10).
struct PagedTranscript {
    int pages = 3;
    // Stamped on each generated page. The library sends it back when it asks for a later page, so
    // both sides can tell whether the transcript is still the same one.
    int watermark = 7;
    // Replaces single pages; a null result falls through to the generated page.
    std::function<nlohmann::json(int page)> override;

    RoutedTransport::Handler handler() const {
        // The handler copies the whole struct. Changing pages, watermark or override later has no
        // effect until a new handler is routed.
        return [*this](const HTTPRequest& request) {
            const auto url = URL::parse(request.url);
            int offset = 0;
            for (const QueryItem& item : url->queryItems())
                if (item.name == "offset") offset = std::stoi(item.value.value_or("0"));
            // Offsets step by 100 while a page has ten segments, so code that took an offset for a
            // segment count would fail here. Offset 200 is page 2, with segments 20 to 29.
            const int page = offset / 100;
            if (override) {
                nlohmann::json replaced = override(page);
                if (!replaced.is_null()) return RoutedTransport::reply(200, replaced.dump());
            }
            // The last page has no next offset, which marks the end of the transcript. With 3
            // pages, page 1 names 200 and page 2 names none.
            std::optional<int> next;
            if (page + 1 < pages) next = (page + 1) * 100;
            return RoutedTransport::reply(200, pageJSON(kRec, page * 10, 10, next, watermark).dump());
        };
    }
};

// Returns the whole query string, so the checks also cover whether a watermark was sent.
std::vector<std::string> offsetsOf(const std::vector<HTTPRequest>& requests) {
    std::vector<std::string> out;
    for (const HTTPRequest& request : requests) out.push_back(URL::parse(request.url)->query().value_or(""));
    return out;
}

TEST(ServerLibraryTranscriptTest, OpensExtendsAndRefreshesByOffsetAndWatermark) {
    LibraryWorld world;
    world.activate();
    world.http->route("GET", kPath, PagedTranscript{}.handler());
    world.run(world.library->loadTranscript(kRec, false, std::nullopt));
    // A copy, since later loads change the library's window and the checks below compare against
    // this state.
    const TranscriptWindow opened = world.library->windows().at(kRec);
    EXPECT_EQ(opened.segments.size(), 10u);
    EXPECT_EQ(opened.nextOffset, 100);
    // Vitals need the whole transcript, and only page one of three is loaded.
    EXPECT_FALSE(opened.recorderVitals);
    EXPECT_TRUE(world.library->loadingReaders().empty());

    world.run(world.library->loadTranscript(kRec, true, std::nullopt));
    const TranscriptWindow extended = world.library->windows().at(kRec);
    EXPECT_EQ(extended.segments.size(), 20u);
    // Added pages leave the replacement value alone; readers can tell from it that the text they
    // have was extended, not exchanged.
    EXPECT_EQ(extended.replacement, opened.replacement);

    // A refresh reads until it holds as many segments as before, and keeps the identity of equal text.
    world.run(world.library->loadTranscript(kRec, false, std::nullopt));
    // The last two entries are the refresh: 20 segments were loaded, so it reads two pages. A read
    // from offset 0 sends no watermark, because it takes whichever one the service has now.
    EXPECT_EQ(offsetsOf(world.http->requests()),
              (std::vector<std::string>{"offset=0", "offset=100&watermark=7", "offset=0", "offset=100&watermark=7"}));
    EXPECT_EQ(world.library->windows().at(kRec).replacement, opened.replacement);

    // Reading to the end counts the vitals.
    world.run(world.library->loadTranscript(kRec, true, std::nullopt));
    const TranscriptWindow whole = world.library->windows().at(kRec);
    EXPECT_TRUE(whole.complete());
    ASSERT_TRUE(whole.recorderVitals);
    // All 30 segments count, at two words each.
    EXPECT_EQ(whole.recorderVitals->words, 60);
    ASSERT_TRUE(whole.recorderVitals->newLanguageUntil);
}

TEST(ServerLibraryTranscriptTest, APageThatDoesNotContinueReloadsWithinTheSameLoad) {
    LibraryWorld world;
    world.activate();
    PagedTranscript transcript;
    world.http->route("GET", kPath, transcript.handler());
    world.run(world.library->loadTranscript(kRec, false, std::nullopt));
    transcript.watermark = 8;  // the service's transcript changed
    world.http->route("GET", kPath, transcript.handler());
    // The request still names watermark 7 and the reply carries 8, so the page cannot join the
    // window. The load then starts again at offset 0 and reads 20 segments: the ten it had and the
    // page asked for.
    world.run(world.library->loadTranscript(kRec, true, std::nullopt));
    // The continuation, then a reload of the old count plus one page.
    EXPECT_EQ(offsetsOf(world.http->requests()),
              (std::vector<std::string>{"offset=0", "offset=100&watermark=7", "offset=0", "offset=100&watermark=8"}));
    EXPECT_EQ(world.library->windows().at(kRec).watermark, 8);
    EXPECT_EQ(world.library->windows().at(kRec).segments.size(), 20u);
    // The load mended itself, so no error is left for the reader.
    EXPECT_FALSE(world.library->readerErrors().contains(kRec));
}

TEST(ServerLibraryTranscriptTest, APageRepeatingASegmentIsRefused) {
    LibraryWorld world;
    world.activate();
    PagedTranscript transcript;
    world.http->route("GET", kPath, transcript.handler());
    world.run(world.library->loadTranscript(kRec, false, std::nullopt));

    // Once, the next page (same watermark) starts five segments early: it is refused and the load reloads.
    auto early = std::make_shared<bool>(true);
    transcript.override = [early](int page) -> nlohmann::json {
        if (page != 1 || !*early) return nullptr;
        *early = false;
        // Segments 5 to 14 overlap the loaded 0 to 9. The watermark and offsets fit, so only the
        // repeated ids give the page away.
        return pageJSON(kRec, 5, 10, 200);
    };
    world.http->route("GET", kPath, transcript.handler());
    world.run(world.library->loadTranscript(kRec, true, std::nullopt));
    // The flag is cleared by now, so the second request for offset 100 gets the regular page and
    // the reload succeeds.
    EXPECT_EQ(offsetsOf(world.http->requests()),
              (std::vector<std::string>{"offset=0", "offset=100&watermark=7", "offset=0", "offset=100&watermark=7"}));
    const TranscriptWindow extended = world.library->windows().at(kRec);
    EXPECT_EQ(extended.segments.size(), 20u);
    EXPECT_TRUE(hasUniqueSegmentIDs(extended.segments));
    EXPECT_FALSE(world.library->readerErrors().contains(kRec));

    // A first page holding one segment twice fails the reload: the loaded text stays, marked stale.
    transcript.override = [](int page) -> nlohmann::json {
        if (page != 0) return nullptr;
        nlohmann::json twice = pageJSON(kRec, 0, 10, 100);
        // The page still has ten entries, so a check of the count alone would not notice the
        // repeat.
        twice["segments"][1] = twice["segments"][0];
        return twice;
    };
    world.http->route("GET", kPath, transcript.handler());
    world.run(world.library->loadTranscript(kRec, false, std::nullopt));
    EXPECT_EQ(world.library->windows().at(kRec).segments, extended.segments);
    EXPECT_TRUE(world.library->windows().at(kRec).stale);
    EXPECT_EQ(world.library->readerErrors().at(kRec), ServerLibrary::Texts::transcriptFailed);
}

TEST(ServerLibraryTranscriptTest, FailuresMarkTheWindowStaleOrRemoveTheRecording) {
    LibraryWorld world;
    world.activate();
    // The recording is put in the list too, so that its removal at the end shows both there and in
    // the windows.
    world.http->route("GET", "api/v1/recordings", 200, "[" + testing::recordingRow(77).dump() + "]");
    world.run(world.library->refresh(std::nullopt, false));
    // 30 pages are more than one load will read, so the search for the anchor stops at the page
    // limit and not at the end of the transcript.
    world.http->route("GET", kPath, PagedTranscript{.pages = 30}.handler());
    world.run(world.library->loadTranscript(kRec, false, std::nullopt));

    // An anchor beyond 20 pages: the old window, stale, and the message.
    world.run(world.library->loadTranscript(kRec, false, numbered(9999)));
    // One request opened the window and 20 looked for the anchor.
    EXPECT_EQ(world.http->requests(std::string("GET"), kPath).size(), 21u);
    EXPECT_TRUE(world.library->windows().at(kRec).stale);
    // The 200 segments read on the way are thrown away; the window keeps its own ten.
    EXPECT_EQ(world.library->windows().at(kRec).segments.size(), 10u);
    EXPECT_EQ(world.library->readerErrors().at(kRec), ServerLibrary::Texts::transcriptFailed);

    // A stale window reloads on `more`, which clears the message.
    world.run(world.library->loadTranscript(kRec, true, std::nullopt));
    EXPECT_FALSE(world.library->windows().at(kRec).stale);
    // The load does not carry on from the old next offset. It reads again from the start until it
    // has the ten old segments and one more page.
    EXPECT_EQ(world.library->windows().at(kRec).segments.size(), 20u);
    EXPECT_FALSE(world.library->readerErrors().contains(kRec));

    // The code stands inside the detail object here. A deleted recording loses its window and its
    // row, unlike the failure above, which kept the text as stale.
    world.http->route("GET", kPath, 404, R"({"detail":{"code":"recording_deleted"}})");
    world.run(world.library->loadTranscript(kRec, false, std::nullopt));
    EXPECT_FALSE(world.library->windows().contains(kRec));
    EXPECT_TRUE(world.library->recordings().empty());
    EXPECT_EQ(world.library->readerErrors().at(kRec), ServerLibrary::Texts::unavailable);
}

TEST(ServerLibraryTranscriptTest, AnOlderLoadIsDroppedAndTheNewerOneEndsLoading) {
    LibraryWorld world;
    world.activate();
    world.http->route("GET", kPath, PagedTranscript{.pages = 1}.handler());
    // Holding the replies puts two loads of one recording under way at once.
    world.http->hold(true);
    world.start(world.library->loadTranscript(kRec, false, std::nullopt));
    world.start(world.library->loadTranscript(kRec, false, std::nullopt));
    world.release();
    // The first reply belongs to the older load, so it makes no window. The loading mark stays
    // because the newer load has not been answered.
    EXPECT_FALSE(world.library->windows().contains(kRec));
    EXPECT_TRUE(world.library->loadingReaders().contains(kRec));
    world.release();
    EXPECT_TRUE(world.library->windows().contains(kRec));
    EXPECT_TRUE(world.library->loadingReaders().empty());
}

TEST(ServerLibraryTranscriptTest, CompleteTranscriptReadsEverythingAndPublishesNothing) {
    LibraryWorld world;
    world.activate();
    world.http->route("GET", kPath, PagedTranscript{}.handler());
    // One call reads all three pages and hands the result to the caller, leaving the library's
    // windows untouched.
    const TranscriptWindow whole = world.run(world.library->completeTranscript(kRec, 500));
    EXPECT_EQ(whole.segments.size(), 30u);
    EXPECT_TRUE(whole.complete());
    EXPECT_TRUE(world.library->windows().empty());
    EXPECT_EQ(world.http->requests().size(), 3u);

    // Longer than the limit: its own error, read once.
    EXPECT_THROW(world.run(world.library->completeTranscript(kRec, 0)), TranscriptTooLarge);
    // The first page already exceeds a limit of 0, so reading stops after one request, 3 + 1 in
    // total, with no restart.
    EXPECT_EQ(world.http->requests().size(), 4u);

    // A page that does not continue restarts once, then fails.
    world.http->route("GET", kPath, PagedTranscript{.override = [](int page) {
                                        // Page 1 repeats segments 0 to 9 on every try, so the
                                        // restart meets the same clash.
                                        return page == 1 ? pageJSON(kRec, 0, 10, 200) : nlohmann::json();
                                    }}.handler());
    // Caught by hand rather than with EXPECT_THROW because the kind of the error is checked as
    // well.
    try {
        world.run(world.library->completeTranscript(kRec, 500));
        ADD_FAILURE() << "no failure";
    } catch (const ServiceError& error) {
        EXPECT_EQ(error.kind(), ServiceError::Kind::snapshotChanged);
    }
    // Four more than before: pages 0 and 1, then both again after the single restart.
    EXPECT_EQ(world.http->requests().size(), 8u);

    world.library->clear();
    EXPECT_THROW(world.run(world.library->completeTranscript(kRec, 500)), ServiceError);
}

TEST(TranscriptWindowTest, AppendChecksThatThePageContinues) {
    auto page = [](int first, std::optional<int> next, int watermark = 7) {
        return pageJSON(kRec, first, 10, next, watermark).get<ServerTranscriptPage>();
    };
    // The starting point for each case: segments 0 to 9, watermark 7 and next offset 100.
    const TranscriptWindow window(page(0, 100));
    struct Case {
        const char* name;
        ServerTranscriptPage page;
        std::int64_t offset;
    };
    // Each case breaks one rule and keeps the others. A next offset of 100 on the page read at 100
    // would make a reader ask for the same page forever.
    const Case refused[] = {
        {"another watermark", page(10, 200, 8), 100},
        {"another offset", page(10, 200), 50},
        {"next offset standing still", page(10, 100), 100},
        {"a repeated segment", page(5, 200), 100},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        TranscriptWindow copy = window;
        EXPECT_THROW(copy.append(c.page, c.offset), ServiceError);
        // A refused page must leave the window exactly as it was, so append has to finish its
        // checks before it changes anything.
        EXPECT_EQ(copy, window);
    }
    TranscriptWindow copy = window;
    ServerTranscriptPage last = page(10, std::nullopt);
    // The page brings draft revision 3 while the window has 5, as when a page reply arrives after
    // a newer live update.
    last.live = ServerLiveDraft{"live", 3, {}};
    copy.live = ServerLiveDraft{"live", 5, {}};
    copy.append(last, 100);
    EXPECT_EQ(copy.segments.size(), 20u);
    EXPECT_EQ(copy.live->hypothesisRevision, 5);  // the window's newer draft stays
    // This page has no next offset, so the window is now whole and its vitals are counted.
    EXPECT_TRUE(copy.recorderVitals);
    EXPECT_EQ(copy.replacement, window.replacement);
}

}  // namespace
}  // namespace orvan
