/*
 * Lets tests of the Shortcuts actions run against plain fields instead of the real app and
 * recorder. A test fills the fields that the getters return, runs an action, then reads the
 * recorded calls, requests and counters. Both fakes hold their state in public members without
 * locking, and a recording started here becomes the active one that finishing later clears.
 */
#pragma once

// Fakes of what the Shortcuts actions drive, for their tests.

#include "launcher/actions/ShortcutsActions.h"

namespace orvan::testing {

struct FakeShortcutsApp final : ShortcutsApp {
    bool isSignedIn = true;
    std::vector<Action> actions;
    std::optional<std::string> pasteboard;
    std::vector<ClipboardEntry> clipboard;
    // Activation, new chats, showing the panel and runs share this list, so a test can check their
    // order. The text given to a new chat goes to `draft`, and a selected text goes only to
    // `selected`.
    std::vector<std::string> calls;
    std::optional<std::string> selected;
    std::optional<std::string> draft;

    bool signedIn() const override { return isSignedIn; }
    std::vector<Action> launcherActions() const override { return actions; }
    void activate() override { calls.push_back("activate"); }
    void askInNewChat(const std::string& text) override {
        calls.push_back("new chat");
        draft = text;
    }
    void showPanel() override { calls.push_back("show panel"); }
    std::optional<std::string> pasteboardText() override { return pasteboard; }
    void setSelectedText(const std::string& text) override { selected = text; }
    void run(const Action& action) override { calls.push_back("run " + action.id); }
    std::vector<ClipboardEntry> clipboardRecords() const override { return clipboard; }
};

struct FakeShortcutsRecordings final : ShortcutsRecordings {
    bool starting = false;
    bool active = false;
    bool startSucceeds = true;
    bool finishSucceeds = true;
    std::optional<std::string> currentNotice;
    std::optional<bool> offer;
    std::optional<std::string> currentToken = "rec-token";
    std::optional<std::string> user = "u1";
    std::vector<Recording> list;
    // Pages by recording id, served in order.
    std::map<std::string, std::vector<std::vector<nlohmann::json>>> pages;
    std::vector<std::pair<std::string, std::optional<std::string>>> requests;
    std::map<std::string, std::string> minutesByRecording;  // the text minutesText answers for a recording's results
    int opened = 0;

    bool startingRecording() const override { return starting; }
    bool hasActiveRecording() const override { return active; }
    std::optional<std::string> notice() const override { return currentNotice; }
    // An offer is handed out once: the exchange leaves nullopt behind, so a second call gets
    // nothing until the test sets `offer` again.
    std::optional<bool> takeRecordOfflineOffer() override { return std::exchange(offer, std::nullopt); }
    Task<void> startRecording() override {
        active = startSucceeds;
        co_return;
    }
    void openRecorder() override { ++opened; }
    bool finishRecording() override {
        // A refused finish leaves the recording active, so the action under test can be seen to
        // fail without losing it.
        if (finishSucceeds) active = false;
        return finishSucceeds;
    }
    std::optional<std::string> token() const override { return currentToken; }
    std::optional<std::string> userID() const override { return user; }
    std::vector<Recording> recordings() const override { return list; }
    Task<std::vector<nlohmann::json>> actionResults(std::string id, std::optional<std::string> after) override {
        // Noted before the page is chosen, so a request that ends in an error is recorded too.
        requests.emplace_back(id, after);
        auto& queue = pages[id];
        if (queue.empty()) co_return std::vector<nlohmann::json>{};
        std::vector<nlohmann::json> page = queue.front();
        // The last page stays and is repeated: with two pages queued, the first call gets page one
        // and later calls get page two.
        if (queue.size() > 1) queue.erase(queue.begin());
        // A page that starts with the string "fail" stands for a service error. It has already
        // left the queue if another page follows, so the next call then succeeds.
        if (!page.empty() && page.front().is_string() && page.front() == "fail") throw Error("service refused");
        co_return page;
    }
    std::optional<std::string> minutesText(const std::vector<nlohmann::json>& results, const std::string&) override {
        for (const auto& result : results) {
            if (result.is_object() && result.contains("minutes")) return result["minutes"].get<std::string>();
        }
        return std::nullopt;
    }
};

}  // namespace orvan::testing
