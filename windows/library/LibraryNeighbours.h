#pragma once

// What the library uses of the subsystems beside it: the chat window's list of platform chats and its chat
// models, and the recordings of this machine with the recordings controller's server library. The app plugs
// in those subsystems; tests give fakes.

#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "core/platform/ChatSessionInfo.h"
#include "core/platform/PlatformChat.h"

namespace orvan {

// The chats: the chat window's published list of recent platform chats and the platform client.
class LibraryChats {
public:
    virtual ~LibraryChats() = default;
    // The recent chats, as the chat window keeps them.
    virtual std::vector<ChatSessionInfo> sessions() const = 0;
    // Reloads the recent chats (limit 50); may fail.
    virtual Task<void> reload() = 0;
    // The signed-in account's platform chat client; none while signed out.
    virtual std::optional<PlatformChat> platform() const = 0;
    // Every chat model that shows the chat (each open window's, then the launcher's) starts a new, empty chat.
    virtual void leaveChat(const std::string& sessionID) = 0;
    // Told after each change of the list.
    virtual const Observable& changes() const = 0;
};

// One recording of this machine.
struct LocalRecording {
    UUID id;                       // its own id here
    std::optional<UUID> serverID;  // its id on the service, once it has one
    bool operator==(const LocalRecording&) const = default;
};

// One recording of the account's server library.
struct ServerRecordingFacts {
    UUID id;
    std::string title;
    TimePoint created;
    bool operator==(const ServerRecordingFacts&) const = default;
};

// The recordings controller, as the library reaches it.
class LibraryRecordings {
public:
    virtual ~LibraryRecordings() = default;
    virtual std::vector<LocalRecording> recordings() const = 0;
    // The local id of the recording being captured now.
    virtual std::optional<UUID> activeID() const = 0;
    // The server library's recordings loaded so far; none while there is no signed-in access.
    virtual std::optional<std::vector<ServerRecordingFacts>> serverLibrary() const = 0;
    // Deletes the recording from the account (and here, unless its audio still waits to be sent); false when
    // refused or failed (the controller reports why itself).
    virtual Task<bool> deleteFromAccount(LocalRecording recording) = 0;
    // Deletes the recording on this machine only; false when refused (being captured or imported) or unknown.
    virtual bool deleteRecording(UUID localID) = 0;
    // Adds (true) or removes (false) a server id of the set whose server copy is deleted while this machine
    // still holds the recording.
    virtual void markDeletedOnServer(UUID serverID, bool deleted) = 0;
    // The library moves the recording (by its service id) to Recently deleted: its rows leave the recordings'
    // own lists when it starts, and come back when it ends without the recording deleted (`deleted` false).
    virtual void removalStarted(UUID serverID) { (void)serverID; }
    virtual void removalEnded(UUID serverID, bool deleted) { (void)serverID, (void)deleted; }
    // The library renamed the recording (by its service id) on the account: the recordings' own copies and
    // lists take the title.
    virtual void renamedOnAccount(UUID serverID, std::string title) { (void)serverID, (void)title; }
    virtual Observable& changes() = 0;
};

// No recordings here: for a build or a test without the recordings controller.
class NoLibraryRecordings final : public LibraryRecordings {
public:
    std::vector<LocalRecording> recordings() const override { return {}; }
    std::optional<UUID> activeID() const override { return std::nullopt; }
    std::optional<std::vector<ServerRecordingFacts>> serverLibrary() const override { return std::nullopt; }
    Task<bool> deleteFromAccount(LocalRecording) override { co_return false; }
    bool deleteRecording(UUID) override { return false; }
    void markDeletedOnServer(UUID, bool) override {}
    Observable& changes() override { return changes_; }

private:
    Observable changes_;
};

}  // namespace orvan
