/*
 * Sets up the clipboard models on one loop and one manual clock, with fakes at their edges, so a
 * test can copy something and look at the outcome at once. ClipboardStage wires the history into
 * the cloud clipboard and both into the tab by raw pointer, and each copy helper writes to the
 * simulated pasteboard, captures and runs the loop until idle. FakeAccount supplies the cloud
 * side's session and transport, while FakeClipboardImages and FakePasteRoad are separate pieces a
 * test passes in or uses by itself.
 */
#pragma once

// Fakes for the clipboard history's tests: a picture codec that reads "img:<name>" as a 4 × 3 picture whose PNG
// is "png:<name>", and a paste road that records what it was asked.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Files.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Task.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/CloudClipboard.h"
#include "launcher/clipboard/LauncherClipboard.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/FakeTokenProvider.h"

namespace orvan::testing {

// Works on text prefixes instead of real pictures: png() accepts only data starting with "img:",
// and bitmap() only what starts with "png:", so the output of one is valid input for the other.
// Anything else gives nullopt, which lets a test play undecodable data.
class FakeClipboardImages final : public ClipboardImageCodec {
public:
    // Bytes added to every PNG (a re-encoding larger than its source).
    std::size_t extraBytes = 0;

    std::optional<ImageCodec::PNGPicture> png(const Bytes& data) const override {
        const std::string text = toString(data);
        if (text.rfind("img:", 0) != 0) return std::nullopt;
        ImageCodec::PNGPicture picture;
        picture.png = toBytes("png:" + text.substr(4));
        // Padding goes at the end, so the prefix bitmap() looks for stays intact: "img:a" with
        // extraBytes 3 becomes "png:a!!!", 8 bytes from a source of 5.
        picture.png.resize(picture.png.size() + extraBytes, '!');
        picture.size = {4, 3};
        return picture;
    }
    std::optional<ImageCodec::Bitmap> bitmap(const Bytes& png, int longestSide) const override {
        if (toString(png).rfind("png:", 0) != 0) return std::nullopt;
        // Keeps the 4 to 3 shape with integer division, rounding down: a longest side of 100 gives
        // a height of 75, and 10 gives 7.
        const int height = longestSide * 3 / 4;
        return ImageCodec::Bitmap{
            longestSide, height,
            std::vector<std::uint32_t>(static_cast<std::size_t>(longestSide * height), 0xff336699)};
    }
};

class FakePasteRoad final : public ClipboardPasteRoad {
public:
    // The arguments of one pasteIntoTarget call, kept in call order in `pastes`.
    struct Paste {
        RunningApplication app;
        std::optional<FocusSnapshot> focus;
        std::int64_t change = 0;
    };
    std::uint64_t tick = 0;
    bool isTrusted = true;
    bool targetRuns = true;
    bool pasteSucceeds = true;
    int hides = 0;
    int focusReturns = 0;
    std::vector<Paste> pastes;

    std::uint64_t sessionTick() const override { return tick; }
    void hidePanel() override { ++hides; }
    bool trusted() const override { return isTrusted; }
    bool canPasteInto(const RunningApplication&) const override { return targetRuns; }
    Task<bool> pasteIntoTarget(RunningApplication app, std::optional<FocusSnapshot> focus,
                               std::int64_t change) override {
        // This is a plain function, not a coroutine, so the paste is recorded and pasteSucceeds is
        // read at the call itself, even if the returned task is never awaited.
        pastes.push_back({std::move(app), std::move(focus), change});
        return answer(pasteSucceeds);
    }
    void returnFocus(std::optional<RunningApplication>, std::optional<FocusSnapshot>) override { ++focusReturns; }

private:
    static Task<bool> answer(bool value) { co_return value; }
};

// A signed-in account whose platform answers through a fake transport.
class FakeAccount final : public CloudClipboardAccount {
public:
    bool isSignedIn = true;
    std::string owner = "https://id.example|person-1";
    std::optional<std::string> device = "dev-mac";
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<FakeTokenProvider> tokens = std::make_shared<FakeTokenProvider>();

    bool signedIn() const override { return isSignedIn; }
    // Built anew on each call from the current fields, so a changed owner or device shows in the
    // next session, while the token provider and transport stay shared with the test.
    std::optional<Session> session() const override {
        if (!isSignedIn) return std::nullopt;
        return Session{owner, device,
                       PlatformClipboard(PlatformClient(*URL::parse("https://platform.example"), tokens, transport))};
    }
};

// The clipboard's models over a manual clock and a loop that runs their file and picture work in turn: the
// history (in a fresh folder), the cloud clipboard (off at first) and the Clipboard tab's model.
struct ClipboardStage {
    // The codec is passed on as a raw pointer to the history and the tab, so it must outlive the
    // stage.
    explicit ClipboardStage(const ClipboardImageCodec* images) {
        clock.setWall(parseRFC3339("2026-12-17T12:00:00Z"));
        account.transport->setFallback([this](const HTTPRequest& request) {
            HTTPResponse response;
            response.status = 200;
            response.url = request.url;
            // The reply is chosen per request and reads the JSON fields at that moment, so a test
            // can change them after construction. A URL containing "usage" anywhere gets
            // usageJSON; every other one gets listJSON, whatever its method.
            const bool usage = request.url.find("usage") != std::string::npos;
            return std::make_pair(toBytes(usage ? usageJSON : listJSON), response);
        });
        history = std::make_unique<ClipboardHistoryModel>(
            ClipboardHistoryModel::Options{.loop = &loop,
                                           .clock = &clock,
                                           .pasteboard = &pasteboard,
                                           .defaults = defaults.get(),
                                           .folder = folder.path() / "ClipboardHistory",
                                           .files = &work,
                                           .work = &work,
                                           .images = images,
                                           .frontAppName = [this] { return front; }});
        cloud = std::make_unique<CloudClipboard>(
            CloudClipboard::Options{.loop = &loop,
                                    .clock = &clock,
                                    .defaults = defaults.get(),
                                    .history = history.get(),
                                    .account = &account,
                                    .folder = folder.path() / "Orvan",
                                    .files = &work,
                                    .registerJob = [this](UUID id) { jobsRegistered.push_back(id); },
                                    .stopJob = [this](UUID id) { jobsStopped.push_back(id); }});
        tab = std::make_unique<LauncherClipboard>(LauncherClipboard::Options{.loop = &loop,
                                                                             .history = history.get(),
                                                                             .cloud = cloud.get(),
                                                                             .work = &work,
                                                                             .images = images,
                                                                             .locale = "en_US",
                                                                             .clock = &clock});
        history->setAccessGranted(true);
        history->loadIfNeeded();
        // Runs the work the load has queued, so the test's first step does not compete with it.
        loop.runUntilIdle();
    }
    // The models go in reverse order of creation, since the tab points to the cloud clipboard and
    // the history, and the cloud clipboard to the history. The loop then runs once more so that
    // work still queued finishes while the clock, folder and account exist.
    ~ClipboardStage() {
        tab.reset();
        cloud.reset();
        history.reset();
        loop.runUntilIdle();
    }

    // Captures directly after the write instead of waiting for the history to notice the change,
    // and returns once the loop is idle.
    void copy(PasteboardItem item) {
        pasteboard.externalWrite({std::move(item)});
        history->capture();
        loop.runUntilIdle();
    }
    void copyText(const std::string& text) {
        PasteboardItem item;
        item.data[std::string(Pasteboard::textType)] = toBytes(text);
        copy(std::move(item));
    }
    void copyImage(Bytes data) {
        PasteboardItem item;
        item.data[std::string(Pasteboard::pngType)] = std::move(data);
        copy(std::move(item));
    }

    // Declaration order matters: the loop is built on the clock and the work on the loop, and the
    // models come last because they hold pointers to the members above them.
    ManualClock clock;
    RunLoop loop{clock};
    BlockingWorkOnLoop work{loop};
    TemporaryDirectory folder;
    SimulatedPasteboard pasteboard;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    FakeAccount account;
    // Read by the history each time it asks for the front app's name, so setting it before a copy
    // changes the name given; nullopt means none.
    std::optional<std::string> front = "Notes";
    std::string listJSON = R"({"items":[]})";
    std::string usageJSON = R"({"items":0,"bytes":0,"limit_bytes":104857600})";
    std::vector<UUID> jobsRegistered;
    std::vector<UUID> jobsStopped;
    std::unique_ptr<ClipboardHistoryModel> history;
    std::unique_ptr<CloudClipboard> cloud;
    std::unique_ptr<LauncherClipboard> tab;
};

}  // namespace orvan::testing
