#pragma once

// LibraryModel: the signed-in account's library for every main window, one object on the main thread. It
// loads the canvases and recordings page by page from the account backend and the chat pins (overlays), reads
// the chats from the chat window's list and the recordings of this machine from the recordings controller,
// answers each sidebar's queries, and carries out every edit: archive, rename, duplicate, pin, delete, purge,
// restore and emptying Recently deleted. Failed edits leave one sentence in problem(); loading sets none.
//
// Nothing changes here before the service confirmed. A reload begun under one account is dropped once clear()
// ran (the account signed out or changed).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "account/session/AuthorizedBackend.h"
#include "account/streams/StreamNeighbours.h"
#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/Spawn.h"
#include "base/async/TaskScope.h"
#include "windows/library/LibraryNeighbours.h"
#include "windows/library/LibraryWire.h"
#include "windows/views/SidebarServices.h"

namespace orvan {

class RunLoop;
class WindowScene;

class LibraryModel final : public SidebarLibrary, public LibraryEvents, public OpenWindows {
public:
    static constexpr Duration refreshDelay = std::chrono::milliseconds(250);
    static constexpr int pageLimit = 100;
    static constexpr int maxPages = 10;
    static constexpr int chatPageLimit = 50;

    struct Options {
        RunLoop* loop = nullptr;
        Clock* clock = nullptr;
        // One request to the account backend under the device token.
        std::function<Task<Bytes>(AuthorizedRequest)> request;
        // Whether the account has a cached sign-in.
        std::function<bool()> signedIn;
        // This machine's device id on the account, when the session names one.
        std::function<std::optional<std::string>()> deviceID;
        LibraryChats* chats = nullptr;
        LibraryRecordings* recordings = nullptr;
        // The scenes of the open main windows, in roster order.
        std::function<std::vector<std::shared_ptr<WindowScene>>()> openScenes;
        std::string locale;  // the person's, for the search and the title order
    };

    explicit LibraryModel(Options options);
    ~LibraryModel() override;
    LibraryModel(const LibraryModel&) = delete;
    LibraryModel& operator=(const LibraryModel&) = delete;

    // --- state ---
    const std::vector<LibraryItem>& items() const { return items_; }
    const std::vector<LibraryItem>& deleted() const { return deleted_; }
    const std::vector<ChatSessionInfo>& archivedChats() const { return archivedChats_; }
    bool loadingDeleted() const { return loadingDeleted_; }
    const std::optional<std::string>& problem() const { return problem_; }
    void setProblem(std::optional<std::string> problem);
    const std::map<std::string, LibraryOverlay>& overlays() const { return overlays_; }
    // Told after each change of a list, a flag, the problem or the pins.
    const Observable& changes() const override { return changes_; }
    const Options& options() const { return options_; }

    // --- loading ---
    // Cancels the pending refresh and starts one that reloads 0.25 s later; returns at once. A reload begun after
    // the last call and ended with both lists read stands for it: the waiting refresh then sends nothing.
    void refresh() override;
    Task<void> reload() override;
    Task<void> reloadArchivedChats() override;
    // Cancels the pending refresh and empties the four lists; a load still running is dropped when it ends.
    void clear();

    // --- queries ---
    std::vector<LibraryItem> allItems(const LibraryFilter& filter) const;
    std::vector<LibraryItem> fallbackRecordingItems() const;
    LibrarySections sections(std::string_view search, const LibraryFilter& filter) const override;
    int count(LibraryFilter::Status status, const LibraryFilter& filter) const override;
    // The listed item of the recording, or a stand-alone one with the title, last active now.
    LibraryItem recordingItem(const UUID& recording, const std::string& title) const;
    // The recording of this machine that belongs to a recording item.
    std::optional<LocalRecording> localManifest(const LibraryItem& item) const;
    // The item is the recording this machine captures right now.
    bool isRecordingNow(const LibraryItem& item) const;
    std::optional<std::string> deviceID() const;
    TimePoint now() const;

    // --- edits ---
    Task<void> archive(LibraryItem item, bool archived) override;
    Task<void> rename(LibraryItem item, std::string title) override;
    Task<std::optional<std::string>> duplicateCanvas(LibraryItem item) override;
    Task<void> setPinned(LibraryItem item, bool pinned) override;
    // PATCH of a canvas or recording entry with the fields and the item's revision; throws the failure.
    Task<void> patch(LibraryItem item, nlohmann::json fields);

    // --- deletion ---
    Task<bool> remove(LibraryItem item);  // moves the item to Recently deleted ("delete")
    Task<bool> purge(LibraryItem item);
    Task<bool> restore(LibraryItem item);
    Task<void> reloadDeleted() override;
    Task<void> emptyRecentlyDeleted();
    // Moves every window off a deleted canvas or recording.
    void leaveDeletedItem(const LibraryItem& item);

    // OpenWindows
    bool showsRecentlyDeleted() const override;

    // Cancels the model's tasks and waits until they have ended (the app winds down).
    void close() { tasks_.close(); }

    // Runs the task on the main loop, held by the model (cancelled when it goes).
    template <class T>
    void start(Task<T> task) {
        tasks_.spawn(std::move(task));
    }

private:
    struct Fetched {
        std::vector<LibraryItem> items;
        bool complete = false;  // every page was read
    };
    Task<std::optional<Fetched>> fetchPage(bool deleted);
    struct FetchedOverlays {
        std::map<std::string, LibraryOverlay> overlays;
        bool complete = false;
    };
    Task<std::optional<FetchedOverlays>> fetchOverlays();
    Task<void> reloadChatsQuietly();
    Task<void> refreshAfterDelay();
    std::vector<WindowScene*> scenes() const;
    bool anyWindowFilters(LibraryFilter::Status status) const;
    void cleanUpLocally(const LibraryItem& item);
    void removeKey(std::vector<LibraryItem>& list, const std::string& key);
    void changed() { changes_.notify(); }

    Options options_;
    std::vector<LibraryItem> items_;
    std::vector<LibraryItem> deleted_;
    std::vector<ChatSessionInfo> archivedChats_;
    bool loadingDeleted_ = false;
    std::optional<std::string> problem_;
    std::map<std::string, LibraryOverlay> overlays_;
    bool itemsLoaded_ = false;  // a complete library list has been set since the last clear
    bool overlaysLoaded_ = false;
    std::uint64_t generation_ = 0;  // raised by clear(): results of earlier loads are dropped
    Observable changes_;
    std::vector<Observable::Subscription> following_;
    std::optional<TaskHandle<void>> refreshTask_;
    bool refreshWaiting_ = false;  // refreshTask_ waits for refreshDue_ (it has not begun its reload)
    ContinuousTime refreshDue_{};
    std::uint64_t refreshesAsked_ = 0;     // calls of refresh() so far
    std::uint64_t refreshesAnswered_ = 0;  // of those, the ones made before a reload began that read both lists
    TaskScope tasks_;  // last: its tasks end before the rest goes
};

}  // namespace orvan
