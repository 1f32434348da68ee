/*
 * Fetches files made in a chat into a local folder and carries out what their cards offer. Apart
 * from a drag of a file already on disk, the actions get their copy from localCopyIn, which reuses
 * a complete copy, joins a running download of the same session and file, or starts one. Progress
 * and failures end in one status map, whose changes notify the observers. Coroutines share
 * ownership of the state and may outlive the MadeFiles object, while callbacks handed to the
 * desktop or the downloader hold it weakly. The state has no lock: it is used on the run loop, and
 * disk work is offloaded with copies of what it needs.
 */
#include "chat/answers/MadeFiles.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <system_error>

#include "base/ByteCountText.h"
#include "base/Error.h"
#include "base/Files.h"
#include "base/UUID.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Offload.h"
#include "base/async/Spawn.h"
#include "chat/answers/MadeFileKinds.h"
#include "core/platform/SafePathID.h"
#include "core/service/OrvanAPIError.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

using Key = std::pair<std::string, std::string>;  // session, file

constexpr const char* saveFailed = "Couldn\u2019t save this file there. Choose another folder.";
constexpr const char* canvasFailed = "Couldn\u2019t open this file in a canvas. Try again.";

// Throttles one download's progress to steps of 5 %; reports arrive on the downloader's thread.
struct Steps {
    std::mutex lock;
    // -1 lies below the first step, so 0 % is reported once. After that only a higher step passes,
    // and the progress shown doesn't run backwards.
    int shown = -1;
};

std::string savingName(const ChatFile& file) {
    // Keeps just the last part of the path. That part can still be empty or "..", which localURL
    // turns down.
    return fs::path(ChatFileName::forSaving(file.name)).filename().string();
}

// Swallows cancellation along with failures and drops the result, so a task of any type can be
// handed to start(), which takes Task<void>.
template <class T>
Task<void> ignoreErrors(Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {}
}

}  // namespace

struct MadeFiles::State {
    explicit State(Options o) : options(std::move(o)) {}

    Options options;
    // Holds no idle entries: a missing key is what idle means.
    std::map<Key, MadeFileStatus> status;
    // The number tells a download from a later one under the same key, which becomes possible once
    // reset() has emptied this map.
    std::map<Key, std::pair<std::uint64_t, TaskHandle<fs::path>>> running;
    // Viewers opened from here whose closing hasn't been reported yet, kept so that reset() can
    // close them.
    std::set<Key> viewers;
    // Actions in flight, kept for the destructor to cancel and for settled() to wait on.
    std::vector<TaskHandle<void>> tasks;
    std::uint64_t serial = 0;
    // Set as the first pass is started, so a State starts no more than one.
    bool pruned = false;
    TaskHandle<void> pruning;
    Observable changes;

    RunLoop& loop() { return options.loop ? *options.loop : RunLoop::main(); }

    // Observers hear of real changes alone: an equal value, or idle where there is no entry,
    // returns before the notification.
    void setStatus(const Key& key, MadeFileStatus value) {
        const auto found = status.find(key);
        if (value.kind == MadeFileStatus::Kind::idle) {
            if (found == status.end()) return;
            status.erase(found);
        } else {
            if (found != status.end() && found->second == value) return;
            status[key] = std::move(value);
        }
        changes.notify();
    }

    void start(Task<void> task) {
        // Finished handles are swept out here, or the list would grow with each action.
        std::erase_if(tasks, [](const TaskHandle<void>& handle) { return handle.isDone(); });
        tasks.push_back(spawn(loop(), std::move(task)));
    }
};

MadeFiles::MadeFiles(Options options) : state_(std::make_shared<State>(std::move(options))) {}

MadeFiles::~MadeFiles() {
    // Cancels without waiting. The coroutines hold the state themselves, so it stays valid until
    // the last of them has ended.
    for (auto& [key, entry] : state_->running) entry.second.cancel();
    for (auto& task : state_->tasks) task.cancel();
}

MadeFileStatus MadeFiles::status(const std::string& session, const std::string& fileID) const {
    const auto found = state_->status.find({session, fileID});
    return found == state_->status.end() ? MadeFileStatus{} : found->second;
}

const Observable& MadeFiles::changes() const { return state_->changes; }

void MadeFiles::setCanvas(CreateCanvas create, ShowCanvas show) {
    state_->options.createCanvas = std::move(create);
    state_->options.showCanvas = std::move(show);
    // Whether a card opens in a canvas depends on createCanvas, so cards built before this call
    // have to be built again.
    state_->changes.notify();
}

// ---- card ----

std::string MadeFiles::hostsPart(const std::vector<std::string>& hosts) {
    // Two hosts give "From a, b" and four give "From a, b and 2 more". An empty list gives an
    // empty string.
    if (hosts.empty()) return {};
    if (hosts.size() <= 2) return "From " + hosts[0] + (hosts.size() == 2 ? ", " + hosts[1] : "");
    return "From " + hosts[0] + ", " + hosts[1] + " and " + std::to_string(hosts.size() - 2) + " more";
}

MadeFileCard MadeFiles::cards(const ChatFile& file, const std::string& session,
                              const std::vector<std::string>& hosts) const {
    const ChatFileKind kind = file.kind();
    MadeFileCard card;
    card.id = file.fileID;
    card.name = file.displayName();
    card.detail = kind.label(file.name) + " \u00b7 " + byteCountText(file.size);
    // The list is tested here as well, since an empty hostsPart would leave a separator with
    // nothing behind it.
    if (kind == ChatFileKind::script && !hosts.empty()) card.detail += " \u00b7 " + hostsPart(hosts);
    card.symbol = MadeFileKinds::symbol(kind);
    card.preview = MadeFileKinds::previewLabel(kind);
    // Only where the app has canvases to open it in.
    card.opensInCanvas = kind.opensInCanvas() && static_cast<bool>(state_->options.createCanvas);
    card.status = status(session, file.fileID);
    return card;
}

// ---- paths and files ----

std::optional<fs::path> MadeFiles::localURL(const fs::path& folder, const std::string& session, const ChatFile& file) {
    // Both ids become folder names, so they are checked before they are joined. Each file gets a
    // folder of its own, folder/session/fileID/name: equal names don't collide, and prune() can
    // drop a file by removing one item.
    if (!isSafePathID(session) || !isSafePathID(file.fileID)) return std::nullopt;
    const std::string name = savingName(file);
    // The test for an empty name has to come first, as front() needs a character. Names that begin
    // with a dot are refused altogether.
    if (name.empty() || name == "." || name == ".." || name.front() == '.') return std::nullopt;
    return folder / session / file.fileID / name;
}

bool MadeFiles::sizeMatches(const fs::path& path, std::int64_t size) {
    // Size is the sole sign that a copy is complete. A missing or partial file, a folder or an
    // error all give false, and the contents aren't compared.
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return false;
    const auto actual = fs::file_size(path, error);
    // On failure file_size returns the largest unsigned value, which would turn into -1 here, so
    // the error is looked at first.
    return !error && static_cast<std::int64_t>(actual) == size;
}

void MadeFiles::saveCopy(const fs::path& source, const fs::path& destination) {
    // The temporary file lies beside the destination because a rename replaces in one step only
    // within a file system. If copying fails, the file already there is untouched.
    const fs::path temp = destination.parent_path() / (".orvan-" + UUID::random().lowercase());
    // Runs on success too, when the rename has moved the file away and nothing is left to remove.
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } cleanup{temp};
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing);
    // The copy would otherwise keep the permissions of the file in the cache.
    setPermissions(temp, 0644);
    fs::rename(temp, destination);  // replaces an existing file in one step
    setPermissions(destination, 0644);
}

// Age is judged by the write time of each file's folder, which localCopyIn renews on reuse. An
// item exactly maxAge old stays, and one that can't be removed doesn't stop the rest.
void MadeFiles::prune(const fs::path& folder, fs::file_time_type now, std::chrono::seconds maxAge) {
    std::error_code error;
    fs::directory_iterator sessions(folder, error);
    // The folder may not exist yet, as before a first download, and then there is nothing to
    // prune.
    if (error) return;
    for (const fs::directory_entry& session : sessions) {
        std::error_code listed;
        fs::directory_iterator files(session.path(), listed);
        if (!listed) {
            for (const fs::directory_entry& item : files) {
                std::error_code read;
                const auto modified = fs::last_write_time(item.path(), read);
                // An item whose date can't be read counts as written in the distant past.
                if (read || now - modified > maxAge) {
                    std::error_code ignored;
                    fs::remove_all(item.path(), ignored);
                }
            }
        }
        std::error_code checked;
        // is_directory goes first because is_empty also accepts plain files. Removal takes an
        // empty folder alone, so if a download puts something in after the check, it fails and the
        // folder stays.
        if (fs::is_directory(session.path(), checked) && fs::is_empty(session.path(), checked) && !checked) {
            std::error_code ignored;
            fs::remove(session.path(), ignored);
        }
    }
}

std::string MadeFiles::message(std::exception_ptr error) {
    // Rethrowing is how the type behind the pointer is reached. The last catch takes whatever is
    // left, so nothing leaves this function.
    try {
        std::rethrow_exception(error);
    } catch (const OrvanAPIError& api) {
        const std::string& code = api.code();
        if (code == "file_not_found" || code == "not_found" || code == "session_not_found")
            return "This file is no longer available";
        // Codes are compared before the status: openInCanvasIn throws "file_too_large" with status
        // 0, which would otherwise be reported below as a connection problem.
        if (code == "file_too_large") return "This file is too large to open here";
        if (code == "not_authenticated" || code == "auth_required" || code == "session_revoked")
            return "Sign in with your Orvan Account to open this file";
        if (api.status() == 404 || api.status() == 410) return "This file is no longer available";
        if (api.status() == 0) return "Couldn\u2019t download this file. Check your connection and try again.";
        return "Couldn\u2019t get this file. Try again.";
    } catch (...) {
        return "Couldn\u2019t get this file. Try again.";
    }
}

// ---- the local copy ----

Task<fs::path> MadeFiles::localCopy(ChatFile file, std::string session) {
    return localCopyIn(state_, std::move(file), std::move(session));
}

// Parameters come by value because the caller's objects may be gone after the first wait, and
// holding the state keeps it alive even if MadeFiles is destroyed meanwhile.
Task<fs::path> MadeFiles::localCopyIn(std::shared_ptr<State> s, ChatFile file, std::string session) {
    if (!s->pruned) {
        s->pruned = true;
        // Copied out so that the work on another thread doesn't touch the state.
        const fs::path folder = s->options.folder;
        s->pruning = spawn(
            s->loop(), ignoreErrors(offload([folder] { prune(folder, fs::file_time_type::clock::now(), maxAge); })));
    }
    // While the pass runs, a copy it is about to remove must not be handed out: wait for it (once per process).
    if (s->pruning.valid() && !s->pruning.isDone()) {
        const TaskHandle<void> pruning = s->pruning;
        // ignoreErrors has swallowed the pass's own failures, so a folder that can't be pruned
        // doesn't keep the file from opening.
        co_await pruning.value();
    }
    const auto url = localURL(s->options.folder, session, file);
    // An id or name that can't be used as a path is reported like a file that no longer exists.
    if (!url) throw OrvanAPIError(404, "file_not_found", false);
    const Key key{session, file.fileID};
    const fs::path target = *url;
    const std::int64_t size = file.size;
    const bool complete = co_await offload([target, size] {
        if (!sizeMatches(target, size)) return false;
        // Reused: the file folder counts as fresh again, so that a pruning pass never takes a copy in use.
        std::error_code ignored;
        fs::last_write_time(target.parent_path(), fs::file_time_type::clock::now(), ignored);
        return true;
    });
    if (complete) co_return target;
    // Re-read after the wait: another call may have started the download meanwhile.
    if (const auto found = s->running.find(key); found != s->running.end()) {
        // The handle is copied because the map entry may be erased during the wait. Those who join
        // share the result or the failure, and the call that started the download sets the status.
        const TaskHandle<fs::path> running = found->second.second;
        co_return co_await running.value();
    }
    // Asked for only now, so a complete copy on disk opens without a chat. A missing factory and
    // one that returns nothing end alike.
    std::optional<PlatformChat> chat = s->options.makeChat ? s->options.makeChat() : std::nullopt;
    if (!chat) throw OrvanAPIError(401, "not_authenticated", false);
    // Has to come before any progress is handled, since a step is dropped unless the entry says
    // loading.
    s->setStatus(key, MadeFileStatus::loading());
    const std::uint64_t serial = ++s->serial;
    const TaskHandle<fs::path> handle = spawn(s->loop(), download(s, std::move(*chat), file, session, target));
    // There is no wait between the look-up above and this entry, so two calls on the loop can't
    // both start a download for one key.
    s->running[key] = {serial, handle};
    // While this call waited, reset() may have emptied the map and another call may have entered
    // its own download, say number 2 against our 1. The entry and the status are then no longer
    // ours to change.
    const auto ours = [&] {
        const auto found = s->running.find(key);
        return found != s->running.end() && found->second.first == serial;
    };
    try {  // a catch of its own: the running mark is cleared on every ending
        fs::path done = co_await handle.value();
        if (ours()) {
            s->running.erase(key);
            s->setStatus(key, {});
        }
        co_return done;
    } catch (const CancellationError&) {
        // A cancelled download isn't a failure: the card goes back to idle, where the branch below
        // leaves a message on it.
        if (ours()) {
            s->running.erase(key);
            s->setStatus(key, {});
        }
        throw;
    } catch (...) {
        if (ours()) {
            s->running.erase(key);
            s->setStatus(key, MadeFileStatus::failed(message(std::current_exception())));
        }
        throw;
    }
}

Task<fs::path> MadeFiles::download(std::shared_ptr<State> s, PlatformChat chat, ChatFile file, std::string session,
                                   fs::path target) {
    const fs::path folder = s->options.folder;
    co_await offload([folder] { createPrivateDirectory(folder); });
    auto steps = std::make_shared<Steps>();
    const Key key{session, file.fileID};
    const ExecutorRef loop = s->loop().ref();
    const std::weak_ptr<State> weak = s;
    const std::int64_t size = file.size;
    auto progress = [steps, key, loop, weak, size](std::int64_t received, std::optional<std::int64_t> expected) {
        // The total reported with the progress goes before the file's stated size. With neither
        // above zero there is nothing to divide by, and no step is shown.
        const std::int64_t total = expected ? *expected : size;
        if (total < 1) return;
        // 370 of 1000 bytes is 37 %, and the integer division below makes it 35, posted as 0.35.
        // The clamps hold a negative count at 0 and a surplus at 100.
        const std::int64_t percent = std::min<std::int64_t>(std::max<std::int64_t>(received, 0) * 100 / total, 100);
        const int step = static_cast<int>(percent / 5 * 5);
        {
            std::lock_guard guard(steps->lock);
            // The comparison and the update share one lock, so two reports can't both pass with
            // the same step.
            if (steps->shown >= step) return;
            steps->shown = step;
        }
        // The status belongs to the loop, so the downloader's thread only posts to it.
        loop.post([weak, key, step] {
            const auto state = weak.lock();
            if (!state) return;
            const auto found = state->status.find(key);
            // A finished or failed download keeps its entry (or its lack of one).
            if (found == state->status.end() || found->second.kind != MadeFileStatus::Kind::loading) return;
            state->setStatus(key, MadeFileStatus::loading(step / 100.0));
        });
    };
    co_await chat.download(session, file.fileID, target, s->options.downloader, progress);
    co_return target;
}

// ---- actions ----

void MadeFiles::preview(const ChatFile& file, const std::string& session) {
    // Files of this kind have no preview, so opening one means saving it.
    if (file.kind() == ChatFileKind::other) {
        save(file, session);
        return;
    }
    // A window already open comes forward without a look at the disk or the network.
    if (state_->options.desktop && state_->options.desktop->raiseViewer(session, file.fileID)) return;
    state_->start(previewIn(state_, file, session));
}

Task<void> MadeFiles::previewIn(std::shared_ptr<State> s, ChatFile file, std::string session) {
    fs::path copy;
    try {
        copy = co_await localCopyIn(s, file, session);
    } catch (...) {
        co_return;  // the card shows what the download set
    }
    MadeFilesDesktop* desktop = s->options.desktop;
    if (!desktop) co_return;
    const Key key{session, file.fileID};
    // The window may have been opened by an earlier view of the same file meanwhile.
    if (desktop->raiseViewer(session, file.fileID)) co_return;
    // The desktop may keep these actions as long as the window is open, and they shouldn't keep
    // the state alive with it.
    const std::weak_ptr<State> weak = s;
    MadeFilesDesktop::ViewerActions actions;
    actions.save = [weak, file, session] {
        if (auto state = weak.lock()) MadeFiles::saveWith(state, file, session);
    };
    if (s->options.createCanvas) {
        actions.openInCanvas = [weak, file, session] {
            if (auto state = weak.lock()) MadeFiles::openInCanvasWith(state, file, session);
        };
    }
    // Entered before the window is shown: if its closing were reported at once, the key would
    // still be erased rather than left behind.
    s->viewers.insert(key);
    desktop->showViewer(session, file, copy, std::move(actions), [weak, key] {
        if (auto state = weak.lock()) state->viewers.erase(key);
    });
    desktop->hideLauncherPanel();
}

void MadeFiles::save(const ChatFile& file, const std::string& session) { saveWith(state_, file, session); }

void MadeFiles::saveWith(const std::shared_ptr<State>& s, const ChatFile& file, const std::string& session) {
    MadeFilesDesktop* desktop = s->options.desktop;
    if (!desktop) return;
    const std::weak_ptr<State> weak = s;
    desktop->chooseSavePlace(savingName(file), "Save \u201c" + file.displayName() + "\u201d",
                             [weak, file, session](std::optional<fs::path> place) {
                                 const auto state = weak.lock();
                                 // No place means that nothing was chosen. The download starts
                                 // after the choice, so giving up costs nothing.
                                 if (!state || !place) return;
                                 state->start(saveIn(state, file, session, *place));
                             });
}

Task<void> MadeFiles::saveIn(std::shared_ptr<State> s, ChatFile file, std::string session, fs::path destination) {
    const Key key{session, file.fileID};
    try {  // a catch of its own: several awaits that fail as one, each failure told apart by its type
        const fs::path copy = co_await localCopyIn(s, file, session);
        co_await offload([copy, destination] { saveCopy(copy, destination); });
    } catch (const CancellationError&) {
    } catch (const OrvanAPIError&) {
        // Errors of this type come from getting the copy and bring their own message, while a disk
        // error from saveCopy ends below as saveFailed. A missing sign-in is thrown before
        // localCopyIn sets any status, so this is where the card learns of it.
        s->setStatus(key, MadeFileStatus::failed(message(std::current_exception())));
    } catch (...) {
        s->setStatus(key, MadeFileStatus::failed(saveFailed));
    }
}

void MadeFiles::copy(const ChatFile& file, const std::string& session) { state_->start(copyIn(state_, file, session)); }

Task<void> MadeFiles::copyIn(std::shared_ptr<State> s, ChatFile file, std::string session) {
    fs::path copy;
    try {
        copy = co_await localCopyIn(s, file, session);
    } catch (...) {
        // The clipboard keeps what it had.
        co_return;
    }
    if (s->options.desktop) s->options.desktop->copyFileToClipboard(copy);
}

MadeFileDrag MadeFiles::dragItem(const ChatFile& file, const std::string& session) {
    // The name is given even when there is no file yet, so an empty file is what tells that the
    // drag has nothing to carry.
    MadeFileDrag drag{std::nullopt, savingName(file)};
    const auto url = localURL(state_->options.folder, session, file);
    // A drag starts under the pointer: the size check is one stat of a file in the app's own cache.
    if (url && sizeMatches(*url, file.size)) {
        drag.file = *url;
        return drag;
    }
    // Not here yet: start the download so that the next drag carries the file.
    if (url) state_->start(ignoreErrors(localCopyIn(state_, file, session)));
    return drag;
}

void MadeFiles::openInCanvas(const ChatFile& file, const std::string& session) {
    openInCanvasWith(state_, file, session);
}

void MadeFiles::openInCanvasWith(const std::shared_ptr<State>& s, const ChatFile& file, const std::string& session) {
    // The card and the viewer's button both come through here, so other kinds are turned away in
    // one place.
    if (file.kind() != ChatFileKind::markdown) return;
    s->start(openInCanvasIn(s, file, session));
}

Task<void> MadeFiles::openInCanvasIn(std::shared_ptr<State> s, ChatFile file, std::string session) {
    const Key key{session, file.fileID};
    try {  // a catch of its own: several awaits that fail as one, each failure told apart by its type
        const fs::path copy = co_await localCopyIn(s, file, session);
        Bytes bytes = co_await offload([copy] {
            // The size is checked first to spare reading a huge file. If it is unknown or the file
            // has grown since, the read still stops at one byte over the limit, and that extra
            // byte is what the check after the wait detects. A file of exactly maxCanvasBytes
            // passes.
            const auto size = fileSize(copy);
            if (size && *size > static_cast<std::uintmax_t>(maxCanvasBytes))
                throw OrvanAPIError(0, "file_too_large", false);
            return readFile(copy, static_cast<std::size_t>(maxCanvasBytes) + 1);
        });
        if (static_cast<std::int64_t>(bytes.size()) > maxCanvasBytes) throw OrvanAPIError(0, "file_too_large", false);
        // Ends in the last catch, so the card shows canvasFailed.
        if (!s->options.createCanvas) throw Error("no canvas flow");
        const std::string canvas =
            co_await s->options.createCanvas(file.displayName(), std::move(bytes), session + "/" + file.fileID);
        if (s->options.showCanvas) s->options.showCanvas(canvas);
        if (s->options.desktop) s->options.desktop->hideLauncherPanel();
    } catch (const CancellationError&) {
    } catch (const OrvanAPIError& api) {
        // Codes that start with "file", such as file_too_large, concern the file and get their own
        // message. Others, not_authenticated among them, are shown as a canvas that couldn't be
        // opened.
        s->setStatus(key, MadeFileStatus::failed(api.code().starts_with("file") ? message(std::current_exception())
                                                                                : std::string(canvasFailed)));
    } catch (...) {
        s->setStatus(key, MadeFileStatus::failed(canvasFailed));
    }
}

void MadeFiles::reset() {
    // Once the map is empty, the calls still waiting find on waking that their download is no
    // longer listed, and so they write no status over the cleared one.
    for (auto& [key, entry] : state_->running) entry.second.cancel();
    state_->running.clear();
    if (!state_->status.empty()) {
        state_->status.clear();
        state_->changes.notify();
    }
    // Taken out before closing: each closing erases its key from the state's set, which would
    // upset a loop running over that same set.
    const std::set<Key> viewers = std::exchange(state_->viewers, {});
    if (state_->options.desktop)
        for (const Key& key : viewers) state_->options.desktop->closeViewer(key.first, key.second);
    const fs::path folder = state_->options.folder;
    // Started as a task, so settled() also waits for the folder to be gone.
    state_->start(ignoreErrors(offload([folder] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    })));
}

// Looks at the list again after each wait, so actions started meanwhile are waited for too, and
// failures count as done. An action in that list mustn't await this, as it would be waiting for
// itself.
Task<void> MadeFiles::settled() {
    std::shared_ptr<State> s = state_;
    while (true) {
        std::erase_if(s->tasks, [](const TaskHandle<void>& handle) { return handle.isDone(); });
        if (s->tasks.empty()) co_return;
        // A copy, because start() may rearrange the list during the wait.
        const TaskHandle<void> next = s->tasks.front();
        try {
            co_await next.value();
        } catch (...) {}
    }
}

}  // namespace orvan
