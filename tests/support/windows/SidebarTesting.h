/*
 * Scripts what the sidebar's views see and records what they ask for. A test fills plain members
 * of the fakes, builds the services from the fixture, drives a view and then reads the recorded
 * lists. Apart from setBadge, the fakes' methods notify no observer, so a test that changes a
 * member calls notify on the matching Observable itself when views should hear of it. The fixture
 * owns the objects the services point to and has to outlive them.
 */
#pragma once

// Test helpers for the sidebar's views: fakes of the library, the chat model and the recordings that record
// what they are asked, and a window scene on a manual clock.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/windows/SceneTesting.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/SidebarServices.h"

namespace orvan::testing {

// The actions append one string per call to a single list, the method's name and then its
// arguments, so a test can check the order across different actions. They leave `shown` and
// `counts` alone: an archived item stays in its section until the test moves it.
struct FakeLibrary final : SidebarLibrary {
    LibrarySections shown;
    std::map<LibraryFilter::Status, int> counts;
    std::vector<std::string> calls;
    std::optional<std::string> duplicateID;
    Observable changed;

    // Ignores the filter and does no searching of its own. The text is kept for the test to check,
    // and the next call overwrites it.
    LibrarySections sections(std::string_view search, const LibraryFilter&) const override {
        lastSearch = std::string(search);
        return shown;
    }
    int count(LibraryFilter::Status status, const LibraryFilter&) const override {
        auto it = counts.find(status);
        return it == counts.end() ? 0 : it->second;
    }
    Task<void> reload() override {
        calls.push_back("reload");
        co_return;
    }
    Task<void> reloadArchivedChats() override {
        calls.push_back("reloadArchivedChats");
        co_return;
    }
    Task<void> setPinned(LibraryItem item, bool pinned) override {
        // Pinning item "a" records "setPinned a true", unpinning it "setPinned a false".
        calls.push_back("setPinned " + item.id + (pinned ? " true" : " false"));
        co_return;
    }
    Task<void> archive(LibraryItem item, bool archived) override {
        calls.push_back("archive " + item.id + (archived ? " true" : " false"));
        co_return;
    }
    Task<void> rename(LibraryItem item, std::string title) override {
        // The title goes in unquoted: renaming "c1" to "My notes" records "rename c1 My notes".
        calls.push_back("rename " + item.id + " " + title);
        co_return;
    }
    // Gives no id until the test sets duplicateID; the call is recorded either way.
    Task<std::optional<std::string>> duplicateCanvas(LibraryItem item) override {
        calls.push_back("duplicateCanvas " + item.id);
        co_return duplicateID;
    }
    const Observable& changes() const override { return changed; }

    // Mutable because sections() is const and still has to note the search text.
    mutable std::string lastSearch;
};

// The scene passed in is not recorded, so these strings can't tell which window asked.
struct FakeChats final : SidebarChats {
    std::vector<std::string> calls;
    void newChat(WindowScene&) override { calls.push_back("newChat"); }
    void openChat(WindowScene&, const std::string& id) override { calls.push_back("openChat " + id); }
    void shareWhenLoaded(WindowScene&) override { calls.push_back("shareWhenLoaded"); }
    Task<void> reloadSessions() override {
        calls.push_back("reloadSessions");
        co_return;
    }
};

struct FakeSidebarRecordings final : SidebarRecordings {
    std::map<UUID, UUID> local;  // service id -> local id
    std::optional<std::string> chat;
    std::vector<UUID> chatAsked;
    std::optional<UUID> localRecording(const UUID& serverID) const override {
        auto it = local.find(serverID);
        if (it == local.end()) return std::nullopt;
        return it->second;
    }
    // Walks the whole map, which is keyed by service id. If two service ids share one local id,
    // the smaller service id is returned, as the map is in key order.
    std::optional<UUID> serverRecording(const UUID& localID) const override {
        for (const auto& [server, own] : local)
            if (own == localID) return server;
        return std::nullopt;
    }
    std::optional<Capture> capture;
    Observable changed;
    // Separate from `changed`, so a test can send a clock tick without announcing a change.
    Observable ticked;
    std::optional<Capture> activeCapture() const override { return capture; }
    const Observable& changes() const override { return changed; }
    const Observable& clockTicks() const override { return ticked; }
    Task<std::optional<std::string>> chatAbout(UUID serverID) override {
        chatAsked.push_back(serverID);
        co_return chat;
    }
};

struct FakeUpdates final : SidebarUpdates {
    UpdateBadge held;
    bool can = true;
    std::optional<std::string> busy;
    std::vector<UpdateBadge::Action> performed;
    int stores = 0;
    Observable changed;
    UpdateBadge badge() const override { return held; }
    bool canUpdate() const override { return can; }
    std::optional<std::string> busyReason() const override { return busy; }
    // Counts a store of an equal badge too. The badge is in place before the notice goes out, so
    // an observer that calls badge() gets the new one.
    void setBadge(const UpdateBadge& badge) override {
        ++stores;
        held = badge;
        changed.notify();
    }
    void perform(UpdateBadge::Action action) override { performed.push_back(action); }
    const Observable& changes() const override { return changed; }
};

struct FakeDiscover final : SidebarDiscover {
    int count = 0;
    Observable changed;
    int newCount() const override { return count; }
    const Observable& changes() const override { return changed; }
};

// Filled by position in openOwnWindow, so the order of these members must match the braces there.
struct OpenedWindow {
    WindowItem item;
    WindowPlace place;
    std::optional<ScreenPoint> at;
};

// The base is built before these members, which lets the scene's initializer call services(). On
// destruction the scene pointer is released before the base's loop, defaults and host go.
struct SidebarFixture : SceneFixture {
    FakeLibrary library;
    FakeChats chats;
    FakeSidebarRecordings recordings;
    FakeUpdates updates;
    FakeDiscover discover;
    std::vector<std::string> shown;  // settings windows shown: "settings", "account"
    std::optional<std::string> displayName, email;
    std::vector<OpenedWindow> opened;
    std::vector<std::string> copied;
    std::optional<std::string> answer;  // what the rename prompt answers
    std::shared_ptr<WindowScene> scene = WindowScene::make(UUID::random(), std::nullopt, false, services());

    // The lambdas capture this and read the members when called, so a test may still change
    // `answer` or `displayName` after making the services, but the fixture must not move.
    SidebarServices sidebarServices() {
        SidebarServices s;
        s.library = &library;
        s.chats = &chats;
        s.recordings = &recordings;
        s.loop = &loop;
        s.openOwnWindow = [this](const WindowItem& item, const WindowPlace& place, std::optional<ScreenPoint> at) {
            opened.push_back({item, place, at});
        };
        s.copyText = [this](const std::string& text) { copied.push_back(text); };
        s.askTitle = [this](const LibraryItem&, std::function<void(std::optional<std::string>)> reply) {
            // Replies before askTitle returns; with `answer` unset the caller gets nullopt.
            reply(answer);
        };
        s.newWindowKey = [] { return std::optional<std::string>("cmd+shift+N"); };
        s.updates = &updates;
        s.discover = &discover;
        s.showSettings = [this] { shown.push_back("settings"); };
        s.showAccountSettings = [this] { shown.push_back("account"); };
        s.keyText = [](std::string_view command) -> std::optional<std::string> {
            if (command == "search") return "cmd+K";
            if (command == "settings") return "cmd+,";
            return std::nullopt;
        };
        s.accountIdentity = [this] { return std::pair{displayName, email}; };
        return s;
    }
};

inline LibraryItem item(LibraryItem::Kind kind, std::string id, std::string title = "Title") {
    LibraryItem i;
    i.kind = kind;
    i.id = std::move(id);
    i.title = std::move(title);
    return i;
}

}  // namespace orvan::testing
