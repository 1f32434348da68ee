/*
 * Drives ContextOffers on a manual clock and a run loop, with a simulated app automation and
 * canned sources, so that no other app is read. A test sets up sources and script outputs, calls
 * refresh, and checks what is listed at once; running the loop until idle then brings in what the
 * scripts found. From there it attaches offers to a fake chat model, or reads them as the canvas
 * page does, and checks what arrived. The parsers, the captured selection and the file reader are
 * static or free functions, so they are called directly.
 */
#include "launcher/chat/ContextOffers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "launcher/chat/testdata/FakeChatModel.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/BlockingWorkOnLoop.h"

namespace orvan {
namespace {

using Kind = ContextOffers::Kind;
using testing::FakeChatModel;

// The simulated automation finds its outputs by the whole script text, so these strings must equal
// the sources that ContextOffers runs, character for character. A changed space in one of them
// leaves the reader without its canned output.
const std::string kFinder =
    "tell application \"Finder\" to set chosen to selection\nset out to \"\"\nrepeat with anItem in chosen\n"
    "    set out to out & POSIX path of (anItem as alias) & linefeed\nend repeat\nreturn out";
const std::string kSafari =
    "tell application \"Safari\" to return (name of front document) & linefeed & (URL of front document)";
const std::string kChrome =
    "tell application \"Google Chrome\" to return (title of active tab of front window) & linefeed & (URL of "
    "active tab of front window)";
// With nothing selected in Mail this script returns an empty text, which parseMail turns into no
// message rather than a message with an empty subject.
const std::string kMail =
    "tell application \"Mail\"\n    set chosen to selection\n    if chosen is {} then return \"\"\n"
    "    set m to item 1 of chosen\n    return (subject of m) & linefeed & (content of m)\nend tell";

// Both app arguments are ignored, so a test gets the same selection and title whichever app it
// names as the front one. Matching a selection to its app is covered by CapturedSelectionTest
// instead.
class FakeSources : public ContextOfferSources {
public:
    bool trusted = true;
    std::optional<std::string> selected;
    std::optional<std::string> title;
    std::optional<ClipboardRecord> clip;
    std::optional<Bytes> png;

    bool accessibilityTrusted() override { return trusted; }
    std::optional<std::string> selection(const std::optional<OfferApp>&) override { return selected; }
    std::optional<std::string> focusedWindowTitle(const OfferApp&) override { return title; }
    std::optional<ClipboardRecord> newestClip() override { return clip; }
    Task<Bytes> imageData(ClipboardRecord) override {
        // The co_return below makes this function a coroutine, so the error is held in the task
        // and reaches whoever awaits it, not the caller that creates the task.
        if (!png) throw FileError("read", "x.png", ENOENT);
        co_return *png;
    }
};

class ContextOffersTest : public ::testing::Test {
protected:
    // The order of these members matters: ContextOffers keeps plain pointers to the loop, work,
    // clock, automation, sources and defaults. As the last member, offers is destroyed first,
    // while all of those still exist.
    ManualClock clock;
    RunLoop loop{clock};
    // File work is queued on the same loop, so a single runUntilIdle also carries it out and the
    // tests need no second thread.
    orvan::testing::BlockingWorkOnLoop work{loop};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    SimulatedAppAutomation automation;
    FakeSources sources;
    TemporaryDirectory temporary;
    std::shared_ptr<FakeChatModel> model = std::make_shared<FakeChatModel>();
    std::unique_ptr<ContextOffers> offers;

    void SetUp() override {
        // The automation and the script timeout share one manual clock, so time passes for both
        // only when a test advances it.
        automation.clock = &clock;
        offers = std::make_unique<ContextOffers>(
            ContextOffers::Options{.main = &loop,
                                   .work = &work,
                                   .clock = &clock,
                                   .automation = &automation,
                                   .sources = &sources,
                                   .defaults = defaults.get(),
                                   .locale = "en_US",
                                   .temporaryRoot = [this] { return temporary.path(); }});
    }

    // Both halves are needed before a script may run: the app has to be running and its permission
    // already given. The test of the switches sets a running app without the permission to show
    // the difference.
    void allow(const std::string& id) {
        automation.running.insert(id);
        automation.statuses[id] = AutomationStatus::allowed;
    }

    std::vector<Kind> kinds() const {
        std::vector<Kind> out;
        for (const auto& offer : offers->offers()) out.push_back(offer.kind);
        return out;
    }

    nlohmann::json read(std::string id) {
        auto handle = spawn(loop, offers->read(std::move(id)));
        loop.runUntilIdle();
        // The loop has already run the task to its end here, so wait only hands over the result,
        // or throws the task's error again for the caller to catch.
        return handle.wait();
    }
};

TEST_F(ContextOffersTest, EverySourceMakesItsOfferInListOrder) {
    // The count in the offer includes the surrounding blanks: 2 spaces, 16 characters, 2 spaces
    // and a line feed make 21. A trimmed text would give 16.
    sources.selected = "  twelve 345 chars  \n";
    sources.title = "Draft.txt";
    sources.clip = ClipboardRecord{.id = std::string(64, 'a'),
                                   .kind = ClipboardRecord::Kind::text,
                                   .text = "hi",
                                   .byteCount = 1'500'000,
                                   .source = "Terminal",
                                   .copiedAt = TimePoint(std::chrono::seconds(1'700'000'000))};
    allow("com.apple.finder");
    allow("com.apple.Safari");
    allow("com.apple.mail");
    defaults->set("orvan.integrations.mail", true);
    // A path with a slash at its end is a folder and is dropped, so three lines give two files.
    automation.outputs[kFinder] = "/home/me/a.txt\n/home/me/Folder/\n/home/me/b.pdf\n";
    automation.outputs[kSafari] = "Example Domain\nhttps://example.com/path";
    automation.outputs[kMail] = "Lunch\nSee you at noon.";

    offers->refresh(OfferApp{"org.editor", "Editor", 7});
    // Nothing has run on the loop yet, so only the two sources that answer without a script are
    // listed. The later check shows that script results take their fixed places between and after
    // them, not at the end in order of arrival.
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::selection, Kind::clipboard}));
    loop.runUntilIdle();
    ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::selection, Kind::finder, Kind::page, Kind::clipboard, Kind::mail}));

    const auto& list = offers->offers();
    EXPECT_EQ(list[0], (ContextOffers::Offer{Kind::selection, "Selected 21 chars", "Editor", "Selected text in Editor",
                                             "21 chars \xC2\xB7 Draft.txt"}));
    EXPECT_EQ(list[1], (ContextOffers::Offer{Kind::finder, "2 files in Finder", std::nullopt, "Finder selection",
                                             "2 files \xC2\xB7 a.txt, b.pdf"}));
    EXPECT_EQ(list[2], (ContextOffers::Offer{Kind::page, "Safari page", "Example Domain", "Safari page",
                                             "Example Domain \xC2\xB7 text and link"}));
    // The copy time in the middle is left out of the check; only the text around it is fixed.
    EXPECT_TRUE(list[3].rowDetail->starts_with("Text \xC2\xB7 1.5 MB \xC2\xB7 copied "));
    EXPECT_TRUE(list[3].rowDetail->ends_with(" from Terminal"));
    EXPECT_EQ(list[4], (ContextOffers::Offer{Kind::mail, "Mail message", "Lunch", "Open message in Mail", "Lunch"}));
    EXPECT_EQ(offers->nonClipboardOffers().size(), 4u);
    // No status was asked with a prompt.
    for (const auto& call : automation.calls) EXPECT_FALSE(call.ends_with(":ask")) << call;
}

TEST(CapturedSelectionTest, OnlyAnAppsSelectionIsOneNeverTheClipboardsText) {
    const RunningApplication editor{.processID = 42, .name = "Mousepad"};
    // The two snapshots differ in this flag alone; text and app stay the same, so a different
    // answer can come only from where the text was picked up.
    const auto snapshot = [&](bool fromSelection) {
        return CaptureSnapshot{.sourceApp = editor,
                               .selectedText = "some words",
                               .pickup = CapturePickup{.fromSelection = fromSelection, .app = "Mousepad"}};
    };
    const OfferApp front{.name = "Mousepad", .pid = 42};
    const OfferApp other{.name = "Files", .pid = 43};
    EXPECT_EQ(capturedSelection(snapshot(true), front), "some words");
    EXPECT_EQ(capturedSelection(snapshot(true), std::nullopt), "some words");
    EXPECT_EQ(capturedSelection(snapshot(true), other), std::nullopt);
    EXPECT_EQ(capturedSelection(snapshot(false), front), std::nullopt);  // copied, not selected
    CaptureSnapshot noPickup = snapshot(true);
    noPickup.pickup.reset();
    // Without a pickup nothing tells where the text came from, so it is not offered even though
    // the app matches.
    EXPECT_EQ(capturedSelection(noPickup, front), std::nullopt);
}

TEST_F(ContextOffersTest, SwitchesTrustAndPermissionsGateEachSource) {
    sources.selected = "words";
    // Text is present, so it is the missing trust alone that keeps the selection out of the list.
    sources.trusted = false;
    allow("com.apple.mail");
    automation.outputs[kMail] = "Subject\nBody";
    automation.running.insert("com.apple.finder");
    automation.statuses["com.apple.finder"] = AutomationStatus::notAsked;  // never asked: no offer
    automation.outputs[kFinder] = "/a.txt";
    offers->refresh(std::nullopt);
    loop.runUntilIdle();
    EXPECT_TRUE(offers->offers().empty());
    // Mail is off by default, so its script never ran; Finder was asked about but not read.
    for (const auto& call : automation.calls) {
        EXPECT_NE(call, kMail);
        EXPECT_NE(call, kFinder);
    }

    sources.trusted = true;
    sources.selected = " \n ";
    offers->refresh(std::nullopt);
    // The loop is not run between refresh and this check, because the selection is settled by the
    // time refresh returns. White space alone counts as no selection.
    EXPECT_TRUE(offers->offers().empty());
    sources.selected = "x";
    offers->refresh(std::nullopt);
    // With no front app there is no name to show, so the row falls back to a general wording.
    EXPECT_EQ(offers->offers()[0].rowTitle, "Selected text in the app");
}

TEST_F(ContextOffersTest, ReaderOutputsOfTheWrongShapeGiveNoOffer) {
    EXPECT_TRUE(ContextOffers::parseFinderSelection("/only/folders/\n\n/and/more/").empty());
    EXPECT_EQ(ContextOffers::parseFinderSelection("/one.txt").size(), 1u);

    struct PageCase {
        const char* output;
        std::optional<std::string> title;
    };
    // A case without a title expects no page at all. The address must be http or https, an empty
    // title is replaced by the host, and lines after the second are ignored.
    const PageCase pages[] = {
        {"one line only", std::nullopt},        {"Local\nfile:///home/me/page.html", std::nullopt},
        {"Title\nnot a url", std::nullopt},     {"\nhttps://example.org/x", "example.org"},
        {"Plain\nhttp://example.org", "Plain"}, {"Extra\nhttps://example.org\nmore lines", "Extra"},
    };
    for (const auto& c : pages) {
        SCOPED_TRACE(c.output);
        const auto page = ContextOffers::parsePage("Safari", c.output);
        ASSERT_EQ(page.has_value(), c.title.has_value());
        if (page) EXPECT_EQ(page->title, *c.title);
    }

    EXPECT_FALSE(ContextOffers::parseMail("").has_value());
    EXPECT_EQ(ContextOffers::parseMail("\nbody")->subject, "Message");
    // This output has no line feed, yet it still gives a text, cut from 250,000 characters to
    // textLimit.
    EXPECT_EQ(ContextOffers::parseMail(std::string(250'000, 'm'))->text.size(), 200'000u);
}

TEST_F(ContextOffersTest, TheFrontBrowserIsAskedFirstAndAFileAddressFallsThrough) {
    allow("com.apple.Safari");
    allow("com.google.Chrome");
    automation.outputs[kSafari] = "Safari Page\nhttps://safari.example";
    automation.outputs[kChrome] = "Chrome Page\nhttps://chrome.example";
    offers->refresh(OfferApp{"com.google.Chrome", "Chrome", 3});
    loop.runUntilIdle();
    // Safari has a usable page too, so this result shows that the front app decides which browser
    // is asked first.
    EXPECT_EQ(offers->page()->browser, "Chrome");

    automation.outputs[kSafari] = "Local\nfile:///tmp/x.html";
    offers->refresh(OfferApp{"com.apple.Safari", "Safari", 4});
    loop.runUntilIdle();
    // Safari is in front but shows a local file, which is no page for a chat, so the search goes
    // on to Chrome instead of ending with nothing.
    EXPECT_EQ(offers->page()->title, "Chrome Page");
}

TEST_F(ContextOffersTest, AHungReaderIsBoundedAndScriptsRunOneAtATime) {
    allow("com.apple.finder");
    allow("com.apple.Safari");
    automation.hanging.insert(kFinder);
    automation.outputs[kSafari] = "Page\nhttps://example.com";
    offers->refresh(std::nullopt);
    offers->refresh(std::nullopt);  // a second reading waits behind the first
    loop.runUntilIdle();
    EXPECT_TRUE(offers->isReading());
    // At 999 ms the Finder script is still within its one second and holds the queue, so the
    // Safari script behind it has not run.
    loop.advance(std::chrono::milliseconds(999));
    EXPECT_FALSE(offers->page().has_value());
    // The clock now stands at 2.999 s. Even if both readings spend a full second on Finder, that
    // is over by 2 s, which leaves room for the page to be read.
    loop.advance(std::chrono::seconds(2));
    loop.runUntilIdle();
    EXPECT_FALSE(offers->isReading());
    EXPECT_EQ(automation.mostActive, 1);
    EXPECT_TRUE(offers->files().empty());
    EXPECT_EQ(offers->page()->title, "Page");
}

TEST_F(ContextOffersTest, OnlyTheLatestReadingIsApplied) {
    allow("com.apple.Safari");
    automation.outputs[kSafari] = "First\nhttps://one.example";
    offers->refresh(std::nullopt);
    automation.outputs[kSafari] = "Second\nhttps://two.example";
    offers->refresh(std::nullopt);
    loop.runUntilIdle();
    EXPECT_EQ(offers->page()->title, "Second");

    // Right after a refresh the previous reading's offers are still listed.
    automation.outputs.erase(kSafari);
    offers->refresh(std::nullopt);
    // Old results stay listed until the new reading ends and replaces them, so the list does not
    // go empty for a moment on every refresh.
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::page});
    loop.runUntilIdle();
    EXPECT_TRUE(offers->offers().empty());
}

TEST_F(ContextOffersTest, AttachingTurnsOffersIntoAttachments) {
    sources.selected = std::string(250'000, 's');
    allow("com.apple.finder");
    allow("com.apple.Safari");
    // Five paths against a fileLimit of 3: the attach below hands over the first step of that
    // limit as one call with three files.
    automation.outputs[kFinder] = "/1\n/2\n/3\n/4\n/5";
    automation.outputs[kSafari] = "A/B\nhttps://example.com/";
    offers->refresh(OfferApp{std::nullopt, "Notes", 1});
    loop.runUntilIdle();

    offers->attach(Kind::selection, model);
    offers->attach(Kind::finder, model);
    offers->attach(Kind::page, model);
    // The selection and the page become composed texts, while the Finder files go to the model as
    // paths, so they are counted separately.
    ASSERT_EQ(model->composed.size(), 2u);
    EXPECT_EQ(model->composed[0].name, "Selection from Notes.txt");
    EXPECT_EQ(model->composed[0].text->size(), 200'000u);
    // The title becomes a file name, so its slash is replaced by a dash; left in, it would read as
    // a folder A holding B.md.
    EXPECT_EQ(model->composed[1].name, "A-B.md");
    EXPECT_EQ(*model->composed[1].text, "# A/B\n\nhttps://example.com/\n");
    ASSERT_EQ(model->addedFiles.size(), 1u);
    EXPECT_EQ(model->addedFiles[0].size(), 3u);
    EXPECT_TRUE(offers->offers().empty());

    // Attaching a kind whose data is gone leaves the list as it is.
    offers->attach(Kind::mail, model);
    EXPECT_EQ(model->composed.size(), 2u);
}

TEST_F(ContextOffersTest, AClipboardImageGoesThroughAPrivateFolderThatIsRemovedAfterReading) {
    sources.clip = ClipboardRecord{
        .id = std::string(64, 'b'), .kind = ClipboardRecord::Kind::image, .byteCount = 3, .source = "Paint"};
    sources.png = Bytes{1, 2, 3};
    offers->refresh(std::nullopt);
    offers->attach(Kind::clipboard, model);
    EXPECT_TRUE(offers->offers().empty());  // gone before the bytes were read
    loop.runUntilIdle();
    ASSERT_EQ(model->addedFiles.size(), 1u);
    const auto file = model->addedFiles[0][0];
    EXPECT_EQ(file.filename(), "Clipboard.png");
    // The image gets a folder of its own directly under the temporary root, so the fixed name
    // Clipboard.png cannot clash with another image and the whole folder can be removed
    // afterwards.
    EXPECT_EQ(file.parent_path().parent_path(), temporary.path());
    {
        // These checks touch the disk on the loop's thread, so blocking calls are allowed for this
        // scope alone.
        AllowBlocking checks;
        EXPECT_EQ(permissions(file.parent_path()), 0700u);
        EXPECT_EQ(readFile(file, 10), (Bytes{1, 2, 3}));
    }
    // The model reads the file after addFiles has returned, so the folder has to stay until the
    // model reports that it is done; this call plays that report.
    model->completions[0](true);
    loop.runUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));

    // An image that cannot be read attaches nothing.
    sources.png.reset();
    offers->refresh(std::nullopt);
    offers->attach(Kind::clipboard, model);
    loop.runUntilIdle();
    EXPECT_EQ(model->addedFiles.size(), 1u);
}

TEST_F(ContextOffersTest, AutomaticSelectionFollowsItsSetting) {
    sources.selected = "words";
    offers->refresh(std::nullopt);
    offers->attachSelectionIfWanted(model);
    // The setting has not been stored yet, which counts as off. The offer stays available, so
    // turning the setting on lets the second call attach it without another refresh.
    EXPECT_TRUE(model->composed.empty());
    defaults->set("orvan.chat.attachSelection", true);
    offers->attachSelectionIfWanted(model);
    EXPECT_EQ(model->composed.size(), 1u);
}

TEST_F(ContextOffersTest, TheCanvasReadsOnlyWhatTheUserPickedInTheApp) {
    sources.selected = std::string(250'000, 'z');
    sources.clip = ClipboardRecord{.id = std::string(64, 'c'), .text = "t", .byteCount = 1, .source = "X"};
    defaults->set("orvan.integrations.mail", true);
    allow("com.apple.mail");
    automation.outputs[kMail] = "S\nT";
    offers->refresh(OfferApp{std::nullopt, "Notes", 1});
    loop.runUntilIdle();

    const nlohmann::json list = offers->canvasOffers();
    ASSERT_EQ(list.size(), 1u);  // never the clipboard or Mail
    // The label gives the full length of the selection, 250,000, although a read hands over no
    // more than 200,000 characters.
    EXPECT_EQ(list[0],
              (nlohmann::json{
                  {"id", "selection"}, {"kind", "selection"}, {"label", "Selected 250,000 chars \xC2\xB7 Notes"}}));

    // Gives the error code of a read, or "none" when the read succeeds, so that refusals can be
    // compared on one line.
    const auto code = [&](const std::string& id) {
        try {
            read(id);
        } catch (const ContextOfferError& e) {
            return e.code;
        }
        return std::string("none");
    };
    EXPECT_EQ(code("selection"), "CONTEXT_UNAVAILABLE");  // no pick in the app yet
    // A grant does not widen what the canvas can reach: both of these sources hold data here, and
    // reading them still fails.
    offers->grantCanvasRead(Kind::clipboard);
    offers->grantCanvasRead(Kind::mail);
    EXPECT_EQ(code("clipboard"), "CONTEXT_UNAVAILABLE");
    EXPECT_EQ(code("mail"), "CONTEXT_UNAVAILABLE");
    EXPECT_EQ(code("files"), "CONTEXT_UNAVAILABLE");
    offers->grantCanvasRead(Kind::page);
    // The page is a kind the canvas may read and it was granted, but no browser gave one, so there
    // is nothing to return.
    EXPECT_EQ(code("page"), "CONTEXT_UNAVAILABLE");

    offers->grantCanvasRead(Kind::selection);
    EXPECT_EQ(read("selection")["text"].get<std::string>().size(), 200'000u);
    EXPECT_EQ(code("selection"), "CONTEXT_UNAVAILABLE");  // one pick, one read
}

TEST(ContextOffersFiles, ReadsRegularFilesUpToTheLimitAndNeverBlocksOnOthers) {
    TemporaryDirectory folder;
    const auto exact = folder.path() / "Exact.PDF";
    const auto over = folder.path() / "over.txt";
    {
        // The stream is a temporary that closes at the end of the statement, so all bytes are in
        // the file before it is read.
        std::ofstream(exact, std::ios::binary) << std::string(20'000'000, 'e');
        std::ofstream(over, std::ios::binary) << std::string(20'000'001, 'o');
    }
    const nlohmann::json files = ContextOffers::readFiles({exact});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["name"], "Exact.PDF");
    EXPECT_EQ(files[0]["media_type"], "application/pdf");
    // Base64 turns every 3 bytes, the last group padded, into 4 characters: 20,000,000 bytes make
    // 6,666,667 groups and so 26,666,668 characters.
    EXPECT_EQ(files[0]["bytes"].get<std::string>().size(), 26'666'668u);

    try {
        // The first file fits and the second is one byte too large; the whole call fails, and no
        // partial list is returned.
        ContextOffers::readFiles({exact, over});
        FAIL() << "an item over the limit was read";
    } catch (const ContextOfferError& e) {
        EXPECT_EQ(e.code, "CONTEXT_TOO_LARGE");
    }

    // Opening a pipe for reading normally waits for a writer, and there is none here, so a reader
    // that did so would hang this test instead of failing it.
    const auto fifo = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(ContextOffers::readFiles({fifo}), FileError);
    EXPECT_THROW(ContextOffers::readFiles({folder.path() / "vanished.txt"}), FileError);
    EXPECT_THROW(ContextOffers::readFiles({folder.path()}), FileError);
}

}  // namespace
}  // namespace orvan
