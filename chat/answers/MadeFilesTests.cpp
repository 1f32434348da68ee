#include "chat/answers/MadeFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "base/Files.h"
#include "base/async/Spawn.h"
#include "base/async/WhenAll.h"
#include "core/service/OrvanAPIError.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/FakeTokenProvider.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LoopbackServer;

const std::string madeSession = "S-1";

// Records what the store asks of the desktop and answers at once on the caller's stack. It drops
// the `closed` callback and the viewer actions, so a viewer here never reports that its window
// went.
struct FakeDesktop final : MadeFilesDesktop {
    std::vector<std::string> viewers;
    std::vector<std::string> closed;
    std::vector<fs::path> clipboard;
    // Left empty, this answers the save panel as a cancel; a test that saves must set it first.
    std::optional<fs::path> savePlace;
    std::vector<std::string> saveMessages;
    int launcherHidden = 0;
    void showViewer(const std::string&, const ChatFile& file, const fs::path&, ViewerActions,
                    std::function<void()>) override {
        viewers.push_back(file.fileID);
    }
    // True for a file once showViewer has recorded it, whatever the session. closeViewer does not
    // take it off the list, so a file closed here still counts as open.
    bool raiseViewer(const std::string&, const std::string& fileID) override {
        return std::find(viewers.begin(), viewers.end(), fileID) != viewers.end();
    }
    void closeViewer(const std::string&, const std::string& fileID) override { closed.push_back(fileID); }
    // Runs `chosen` before returning, so the store gets its answer while it is still inside the
    // call that asked.
    void chooseSavePlace(const std::string& name, const std::string& message,
                         std::function<void(std::optional<fs::path>)> chosen) override {
        saveMessages.push_back(name + "|" + message);
        chosen(savePlace);
    }
    void copyFileToClipboard(const fs::path& file) override { clipboard.push_back(file); }
    void hideLauncherPanel() override { ++launcherHidden; }
};

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty string,
// so comparing with expected text still fails.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct MadeFilesTest : ::testing::Test {
    // The process id and test name keep runs side by side out of each other's files.
    fs::path root = fs::temp_directory_path() / ("made-files-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // SetUp creates only `root`, so this folder exists only once the store has made it.
    fs::path folder = root / "Chat files";
    LoopbackServer server;
    RunLoop loop;
    FakeDesktop desktop;
    // Read each time the store asks for a client, so a test can sign out halfway by clearing it.
    bool signedIn = true;
    std::vector<std::string> canvases;
    std::unique_ptr<MadeFiles> files;

    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root);
        server.start();
        MadeFiles::Options options;
        options.folder = folder;
        options.makeChat = [this]() -> std::optional<PlatformChat> {
            if (!signedIn) return std::nullopt;
            return PlatformChat(PlatformClient(*URL::parse(server.baseURL() + "api/"),
                                               std::make_shared<testing::FakeTokenProvider>(),
                                               std::make_shared<testing::FakeHTTPTransport>()));
        };
        // The real downloader, so file bytes cross HTTP and the server's request count shows how
        // often the store fetched.
        options.downloader = std::make_shared<URLSessionFileDownloader>(1 << 20, 10);
        options.desktop = &desktop;
        // Notes the name and byte count, as in "plan.md:5", and ignores the seed.
        options.createCanvas = [this](std::string name, Bytes markdown, std::string) -> Task<std::string> {
            canvases.push_back(name + ":" + std::to_string(markdown.size()));
            co_return "canvas-1";
        };
        options.loop = &loop;
        files = std::make_unique<MadeFiles>(std::move(options));
    }
    // The store goes first, then the loop runs what is still queued while the server and folders
    // exist; only then is the directory removed.
    void TearDown() override {
        files.reset();
        loop.runUntilIdle();
        fs::remove_all(root);
    }
    void settle() { loop.runUntilDone(files->settled()); }
    // Must equal the path the store requests, since routes are matched by it. The id goes in as it
    // is, with no escaping.
    std::string path(const ChatFile& file) const {
        return "/api/v1/chat/sessions/" + madeSession + "/files/" + file.fileID;
    }
};

TEST_F(MadeFilesTest, DownloadsOnceWithProgressJoinsCallersAndReusesTheCopy) {
    const std::string body(1000, 'x');
    const ChatFile file("F-1", "notes.md", "text/markdown", 1000);
    server.routeStream("GET", path(file), 200, {{"Content-Length", "1000"}});
    std::vector<MadeFileStatus> seen;
    auto subscription = files->changes().observe([&] { seen.push_back(files->status(madeSession, "F-1")); });
    // The loop runs on the test's own thread, so the body is fed from a second one. The steps
    // reach 40, 100 and 1000 of 1000 bytes.
    std::thread writer([&] {
        auto stream = server.waitForStream();
        if (!stream) return;
        stream->write(body.substr(0, 40));   // 4 %: 0.00
        stream->write(body.substr(40, 60));  // 10 %
        stream->write(body.substr(100));
        stream->finish();
    });
    // Both calls are spawned before either is awaited, so the second finds the first under way.
    // The store, loop and file are parameters, which the coroutine frame keeps for itself.
    auto both = [](MadeFiles* store, RunLoop* on, ChatFile f) -> Task<std::vector<fs::path>> {
        auto a = spawn(*on, store->localCopy(f, madeSession));
        auto b = spawn(*on, store->localCopy(f, madeSession));
        co_return std::vector<fs::path>{co_await a.value(), co_await b.value()};
    };
    const auto got = loop.runUntilDone(both(files.get(), &loop, file));
    writer.join();
    EXPECT_EQ(got[0], folder / madeSession / "F-1" / "notes.md");
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(contents(got[0]), body);
    // Two callers and one request: the second joined the first download.
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(permissions(folder), 0700u);
    ASSERT_GE(seen.size(), 2u);
    // The first notice comes before any progress, so it has no fraction.
    EXPECT_EQ(seen.front(), MadeFileStatus::loading());
    EXPECT_EQ(seen.back(), MadeFileStatus{});
    // Starts below zero so that a first fraction of 0.00 passes the strict comparison. That
    // comparison also rejects the same step published twice.
    double last = -1;
    for (const auto& status : seen)
        if (status.fraction) {
            EXPECT_GT(*status.fraction, last);  // never backwards
            // Fractions move in twentieths: 0.10 × 20 is 2, a whole number, while a raw 0.04 would
            // give 0.8 and fail.
            EXPECT_DOUBLE_EQ(*status.fraction * 20, std::round(*status.fraction * 20));
            last = *status.fraction;
        }

    // A complete copy is reused with no request; one byte short is fetched again.
    loop.runUntilDone(files->localCopy(file, madeSession));
    EXPECT_EQ(server.requestCount(), 1u);
    // The copy is now 999 bytes against the 1000 the file declares, so it no longer counts as
    // complete.
    fs::resize_file(got[0], 999);
    server.route("GET", path(file), 200, body);
    loop.runUntilDone(files->localCopy(file, madeSession));
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(contents(got[0]), body);
}

TEST_F(MadeFilesTest, FailuresBecomeTheCardsTextAndTheNextTryLoadsAgain) {
    const ChatFile file("F-2", "a.txt", "text/plain", 5);
    server.route("GET", path(file), 404, R"({"error":{"code":"file_not_found"}})");
    // The failure reaches the caller as an exception and also stays behind as the card's status.
    EXPECT_THROW(loop.runUntilDone(files->localCopy(file, madeSession)), OrvanAPIError);
    EXPECT_EQ(files->status(madeSession, "F-2"), MadeFileStatus::failed("This file is no longer available"));
    std::vector<MadeFileStatus> seen;
    // Observing starts after the failure, so the first entry shows that the retry replaces the
    // failed text with loading.
    auto subscription = files->changes().observe([&] { seen.push_back(files->status(madeSession, "F-2")); });
    server.route("GET", path(file), 200, "hello");
    loop.runUntilDone(files->localCopy(file, madeSession));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().kind, MadeFileStatus::Kind::loading);
    EXPECT_EQ(files->status(madeSession, "F-2"), MadeFileStatus{});

    // Unsafe ids and signed out: nothing is sent and the card shows nothing.
    const auto sent = server.requestCount();
    // Used as a folder name, this id would climb out of the session's folder; it is refused before
    // a request is made.
    EXPECT_THROW(loop.runUntilDone(files->localCopy(ChatFile("../x", "a.txt", "", 1), madeSession)), OrvanAPIError);
    signedIn = false;
    EXPECT_THROW(loop.runUntilDone(files->localCopy(ChatFile("F-3", "a.txt", "", 1), madeSession)), OrvanAPIError);
    EXPECT_EQ(server.requestCount(), sent);
    // Unlike the 404 above, these two errors came before any download began, so localCopy leaves
    // the status idle.
    EXPECT_EQ(files->status(madeSession, "../x"), MadeFileStatus{});
    EXPECT_EQ(files->status(madeSession, "F-3"), MadeFileStatus{});
}

TEST_F(MadeFilesTest, SaveCopyAndCanvasFlow) {
    const ChatFile file("F-4", "plan.md", "text/markdown", 5);
    server.route("GET", path(file), 200, "# Hi\n");
    fs::create_directories(root / "out");
    const fs::path place = root / "out" / "plan.md";
    // The destination already exists, so the save has to replace its contents.
    writeFileAtomic(place, std::string_view("old contents"));
    desktop.savePlace = place;
    files->save(file, madeSession);
    settle();
    EXPECT_EQ(contents(place), "# Hi\n");
    EXPECT_EQ(permissions(place), 0644u);
    // Counts the entries in the folder: one means just plan.md.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "out"), fs::directory_iterator()), 1);  // no temp left
    EXPECT_EQ(desktop.saveMessages, std::vector<std::string>{"plan.md|Save \u201cplan.md\u201d"});

    files->copy(file, madeSession);
    settle();
    // The clipboard gets the cached copy, not the one saved to `place`.
    EXPECT_EQ(desktop.clipboard, std::vector<fs::path>{folder / madeSession / "F-4" / "plan.md"});
    files->openInCanvas(file, madeSession);
    settle();
    EXPECT_EQ(canvases, std::vector<std::string>{"plan.md:5"});

    // A save of a file that gives no local copy shows why.
    files->save(ChatFile("bad id", "x.md", "", 1), madeSession);
    settle();
    EXPECT_EQ(files->status(madeSession, "bad id"), MadeFileStatus::failed("This file is no longer available"));
    // A canvas hand-off of a file over the limit.
    const ChatFile big("F-5", "big.md", "text/markdown", MadeFiles::maxCanvasBytes + 1);
    fs::create_directories(folder / madeSession / "F-5");
    fs::path bigPath = folder / madeSession / "F-5" / "big.md";
    // resize_file needs an existing file, so an empty one is made first and then stretched.
    std::ofstream(bigPath).close();
    fs::resize_file(bigPath, MadeFiles::maxCanvasBytes + 1);
    files->openInCanvas(big, madeSession);
    settle();
    EXPECT_EQ(files->status(madeSession, "F-5"), MadeFileStatus::failed("This file is too large to open here"));
}

TEST_F(MadeFilesTest, ViewerOncePerFileAndResetForgetsEverything) {
    const ChatFile file("F-6", "a.json", "application/json", 2);
    server.route("GET", path(file), 200, "{}");
    files->preview(file, madeSession);
    settle();
    files->preview(file, madeSession);  // raised, not opened again
    settle();
    EXPECT_EQ(desktop.viewers, std::vector<std::string>{"F-6"});
    const MadeFileCard script =
        files->cards(ChatFile("F-8", "tool.py", "text/x-python", 2048), madeSession, {"a", "b", "c"});
    EXPECT_EQ(script.symbol, "chevron.left.forwardslash.chevron.right");
    EXPECT_EQ(script.preview, "View");
    // 2048 bytes read as 2 KB, and three hosts become two names and "1 more". Only the end is
    // compared, which leaves the leading label open.
    EXPECT_TRUE(script.detail.ends_with(" \u00b7 2 KB \u00b7 From a, b and 1 more")) << script.detail;
    // Every kind the viewer opens says "View": it opens Orvan's own viewer, which may say it cannot show the file.
    for (const auto& [name, mime] : std::vector<std::pair<std::string, std::string>>{
             {"page.html", "text/html"}, {"photo.png", "image/png"}, {"report.pdf", "application/pdf"}}) {
        EXPECT_EQ(files->cards(ChatFile("F-11", name, mime, 1), madeSession, {}).preview, "View") << name;
    }
    // A kind with no main action; a host is passed in, yet the detail checked below does not name
    // it.
    const MadeFileCard other = files->cards(ChatFile("F-9", "x.bin", "application/octet-stream", 1), madeSession, {"a"});
    EXPECT_EQ(other.preview, std::nullopt);
    EXPECT_TRUE(files->cards(ChatFile("F-10", "plan.md", "text/markdown", 5), madeSession, {}).opensInCanvas);
    EXPECT_FALSE(other.detail.find("From") != std::string::npos);
    // Two previews and all the cards above cost one request.
    EXPECT_EQ(server.requestCount(), 1u);

    // A download under way at sign-out is cancelled; the folder goes.
    const ChatFile slow("F-7", "b.txt", "text/plain", 10);
    // No answer comes, which keeps the download under way until reset cancels it. The loop below
    // runs until the status says loading, so that reset meets a started download.
    server.routeHang("GET", path(slow));
    auto waiting = spawn(loop, files->localCopy(slow, madeSession));
    while (files->status(madeSession, "F-7").kind != MadeFileStatus::Kind::loading) loop.runUntilIdle();
    files->reset();
    // Checked before the loop runs again: reset clears statuses before it returns.
    EXPECT_EQ(files->status(madeSession, "F-7"), MadeFileStatus{});
    EXPECT_EQ(desktop.closed, std::vector<std::string>{"F-6"});
    // The folder is looked at only after this, when the work reset left to finish is done.
    settle();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_THROW(loop.runUntilDone(waiting.value()), CancellationError);
    // The cancelled download must not write a failed status after the reset.
    EXPECT_EQ(files->status(madeSession, "F-7"), MadeFileStatus{});
}

TEST(MadeFilesRules, LocalURLSizeMessagesAndCards) {
    const fs::path folder = "/c";
    struct Case {
        std::string session, id, name;
        bool ok;
    };
    // Ids with a full stop, underscore, space, accented letter or 65 characters give no path; the
    // fixture's "S-1" shows that a hyphen is allowed. Names are cleaned up instead of refused.
    const Case cases[] = {
        {"S", "F", "a.txt", true},       {"S.1", "F", "a.txt", false},     {"S", "F_1", "a.txt", false},
        {"S", "F 1", "a.txt", false},    {"S", "F\u00e9", "a.txt", false}, {"S", std::string(65, 'a'), "a", false},
        {"S", "F", ".hidden", true},      // the saving name drops leading full stops
        {"S", "F", "../../x.txt", true},  // reduced to its last component
    };
    for (const Case& c : cases)
        EXPECT_EQ(MadeFiles::localURL(folder, c.session, ChatFile(c.id, c.name, "", 1)).has_value(), c.ok)
            << c.session << " " << c.id << " " << c.name;
    // The added .txt means the local copy does not end in .app.
    EXPECT_EQ(*MadeFiles::localURL(folder, "S", ChatFile("F", "run.app", "", 1)), fs::path("/c/S/F/run.app.txt"));

    // The parameter is `auto` so that the exception keeps its own type; a base-class parameter
    // would slice an OrvanAPIError down and lose its status and code.
    const auto text = [](auto error) { return MadeFiles::message(std::make_exception_ptr(error)); };
    EXPECT_EQ(text(OrvanAPIError(410, "gone", false)), "This file is no longer available");
    // With status 0 it is the code that picks the text, as with "timeout" below.
    EXPECT_EQ(text(OrvanAPIError(0, "file_too_large", false)), "This file is too large to open here");
    EXPECT_EQ(text(OrvanAPIError(401, "session_revoked", false)), "Sign in with your Orvan Account to open this file");
    EXPECT_EQ(text(OrvanAPIError(0, "timeout", true)),
              "Couldn\u2019t download this file. Check your connection and try again.");
    // The last argument is true here and for the timeout, yet the texts differ, so that flag alone
    // does not choose the wording.
    EXPECT_EQ(text(OrvanAPIError(500, "internal", true)), "Couldn\u2019t get this file. Try again.");
    // An error of another type gets the general text, and its own words are not shown.
    EXPECT_EQ(text(Error("disk")), "Couldn\u2019t get this file. Try again.");

    EXPECT_EQ(MadeFiles::hostsPart({"a", "b", "c", "d"}), "From a, b and 2 more");
    EXPECT_EQ(MadeFiles::hostsPart({"a", "b"}), "From a, b");
    EXPECT_EQ(MadeFiles::hostsPart({"a"}), "From a");
}

TEST(MadeFilesRules, PruneKeepsAWeekAndDropsEmptySessions) {
    const fs::path folder = fs::temp_directory_path() / ("made-files-prune-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    // Taken once and passed to prune, so the ages below are exact to the second however slowly the
    // test runs.
    const auto now = fs::file_time_type::clock::now();
    for (const char* item : {"S1/week", "S1/older", "S2/old"}) fs::create_directories(folder / item);
    // Exactly 604,800 seconds old is still kept; the folder one second older goes.
    fs::last_write_time(folder / "S1/week", now - MadeFiles::maxAge);
    fs::last_write_time(folder / "S1/older", now - MadeFiles::maxAge - 1s);
    fs::last_write_time(folder / "S2/old", now - MadeFiles::maxAge - 1h);
    MadeFiles::prune(folder, now, MadeFiles::maxAge);
    EXPECT_TRUE(fs::exists(folder / "S1/week"));
    EXPECT_FALSE(fs::exists(folder / "S1/older"));
    // The session folder was made just now, so it goes because it was left empty and not because
    // of its age. S1 stays, as it still holds "week".
    EXPECT_FALSE(fs::exists(folder / "S2"));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orvan
