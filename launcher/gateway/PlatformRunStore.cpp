/*
 * Stores pending launcher runs as JSON files and keeps overlapping writes to them in call order.
 * The folder class does the blocking work: it checks the key, writes, deletes, and on load sorts
 * out files it cannot decode. The store wraps it: each write draws a ticket when called, is handed
 * to offload, and under one mutex compares its ticket with what has already happened before it
 * touches the disk. Folder, mutex and ticket records sit in one shared block that every queued
 * operation co-owns, so work still under way can finish after the store is gone.
 */
#include "launcher/gateway/PlatformRunStore.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/async/Offload.h"
#include "base/async/Spawn.h"
#include "os/log/Log.h"
#include "os/paths/AppPaths.h"

namespace orvan {

namespace {

// The key becomes a file name, so a "/" could lead out of the folder and a NUL would cut the name
// short in a system call. The 200-byte limit leaves room for suffixes: 200 + 5 for ".json" + 11
// for ".unreadable" is 216, below the usual 255.
bool isPlainFileName(const std::string& key) {
    return !key.empty() && key.size() <= 200 && key != "." && key != ".." && key.find('/') == std::string::npos &&
           key.find('\0') == std::string::npos;
}

// False only when the document names another identity by text "subject" and "issuer". A document of this
// identity, or one whose identity cannot be read, is decoded (and set aside when it does not decode).
bool belongsTo(const nlohmann::json& document, const std::string& subject, const std::string& issuer) {
    const auto subjectIt = document.find("subject");
    const auto issuerIt = document.find("issuer");
    if (subjectIt == document.end() || issuerIt == document.end() || !subjectIt->is_string() ||
        !issuerIt->is_string()) {
        return true;
    }
    return subjectIt->get_ref<const std::string&>() == subject && issuerIt->get_ref<const std::string&>() == issuer;
}

}  // namespace

// Must name the same keys as from_json: a key that is required there but not written here would
// make each newly saved run unreadable at the next load.
void to_json(nlohmann::json& json, const PlatformRun& run) {
    json = nlohmann::json::object();
    if (run.request) json["request"] = *run.request;
    jsonPutOptional(json, "id", run.id);
    json["cursor"] = run.cursor;
    json["text"] = run.text;
    json["key"] = run.key;
    json["subject"] = run.subject;
    json["issuer"] = run.issuer;
    json["model"] = run.model;
    jsonPutOptional(json, "actionID", run.actionID);
    json["created"] = toReferenceSeconds(run.created);
    if (run.body) json["body"] = base64Encode(*run.body);
    json["cancelRequested"] = run.cancelRequested;
    json["terminal"] = run.terminal;
}

// Fills the fields one by one, so an error thrown midway leaves the run partly changed.
void from_json(const nlohmann::json& json, PlatformRun& run) {
    run.request = jsonOptional<LLMRequest>(json, "request");
    run.id = jsonOptional<std::string>(json, "id");
    run.cursor = jsonRequire<std::int64_t>(json, "cursor");
    run.text = jsonRequire<std::string>(json, "text");
    run.key = jsonRequire<std::string>(json, "key");
    run.subject = jsonRequire<std::string>(json, "subject");
    run.issuer = jsonRequire<std::string>(json, "issuer");
    run.model = jsonRequire<std::string>(json, "model");
    run.actionID = jsonOptional<std::string>(json, "actionID");
    run.created = fromReferenceSeconds(jsonRequire<double>(json, "created"));
    // The run passed in may already hold a body; without the reset, a document without "body"
    // would keep those old bytes.
    run.body.reset();
    if (const auto body = jsonOptional<std::string>(json, "body")) {
        auto bytes = base64Decode(*body);
        // Raised as a JsonError so that load treats bad Base64 like any other undecodable file and
        // sets it aside.
        if (!bytes) throw JsonError::invalidValue("body", "not Base64 text");
        run.body = std::move(*bytes);
    }
    run.cancelRequested = jsonRequire<bool>(json, "cancelRequested");
    run.terminal = jsonRequire<bool>(json, "terminal");
}

PlatformRunFolder::PlatformRunFolder(std::optional<std::filesystem::path> directory)
    : directory_(directory ? std::move(*directory)
                           : AppPaths::shared().applicationSupport() / "Orvan" / "PendingOperations") {}

// Both save and remove get their path here, so they agree on the name and neither acts on a
// refused key. The operation text only labels the error.
std::filesystem::path PlatformRunFolder::fileFor(const std::string& key, const char* operation) const {
    if (!isPlainFileName(key)) throw FileError(operation, directory_, "not a valid run key");
    return directory_ / (key + ".json");
}

void PlatformRunFolder::save(const PlatformRun& run) const {
    // Comes after fileFor, so a bad key throws before the folder is created.
    const auto path = fileFor(run.key, "save run");
    createPrivateDirectory(directory_);
    writeFileAtomic(path, writeJson(nlohmann::json(run)), FileMode::privateFile);
    setPermissions(path, 0600);
}

void PlatformRunFolder::remove(const PlatformRun& run) const { removeFileIfExists(fileFor(run.key, "remove run")); }

std::vector<PlatformRun> PlatformRunFolder::load(const std::string& subject, const std::string& issuer) const {
    std::error_code error;
    if (!std::filesystem::exists(directory_, error)) {
        // exists() answers false both for a missing folder and for a failed check; only the error
        // code tells them apart, and only the first means "no runs".
        if (error) throw FileError("list runs", directory_, error.value());
        return {};
    }
    // Names are collected before any file is opened, because the loop below renames files, and
    // whether a running directory iterator notices such changes is unspecified.
    std::vector<std::filesystem::path> files;
    std::filesystem::directory_iterator it(directory_, error);
    if (error) throw FileError("list runs", directory_, error.value());
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        // A file set aside earlier, such as "K.json.unreadable", has the extension ".unreadable"
        // and is passed over here.
        if (it->path().extension() == ".json") files.push_back(it->path());
    }
    // A failed increment turns the iterator into the end iterator, so the loop may stop without
    // reaching its own check. A partial listing must not pass for a complete one.
    if (error) throw FileError("list runs", directory_, error.value());

    std::vector<PlatformRun> runs;
    for (const auto& path : files) {
        // Stays empty when the file is too large, so that an empty file and an oversized one take
        // the same path below.
        Bytes data;
        try {
            data = readFile(path, maxRunFileBytes);
        } catch (const FileTooLargeError&) {
            // Far beyond any run: treated as undecodable below.
        } catch (const FileError& failure) {
            log::launcher().error("Pending run %{public}s skipped: %{public}s", path.filename().string(),
                                  failure.what());
            continue;
        }
        const auto parsed = data.empty() ? std::nullopt : tryParseJson(data);
        // Stands before the decoding on purpose: a file of another identity that lacks, say,
        // "cursor" is left alone here instead of being renamed.
        if (parsed && parsed->is_object() && !belongsTo(*parsed, subject, issuer)) continue;  // never touched
        try {
            // Thrown inside the try so that unparsable and undecodable files share the handler
            // that sets them aside.
            if (!parsed) throw JsonError::malformed("not JSON, empty or oversized");
            runs.push_back(jsonDecode<PlatformRun>(*parsed));
        } catch (const JsonError& failure) {
            // No identity can ever load this file: keep its bytes under another name, out of every load.
            auto aside = path;
            aside += unreadableSuffix;
            std::filesystem::rename(path, aside, error);
            log::launcher().error("Pending run %{public}s is unreadable (%{public}s); %{public}s",
                                  path.filename().string(), failure.what(), error ? "left in place" : "set aside");
            error.clear();
        }
    }
    // Directory order is unspecified, so the order of runs comes from `created` alone; runs with
    // equal times keep the order in which they were listed.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const PlatformRun& a, const PlatformRun& b) { return a.created < b.created; });
    return runs;
}

// ---- The store: ordered file work off the caller's loop -----------------------------------------------------

struct PlatformRunStore::Shared {
    Shared(PlatformRunFolder folder, Executor* executor) : folder(std::move(folder)), executor(executor) {}

    struct Purge {
        std::string subject;
        std::string issuer;
        std::uint64_t ticket;
    };

    // Whether a write with this ticket came too late: a later write to the run's file already landed.
    bool overtakenLocked(const std::string& key, std::uint64_t ticket) const {
        // Example: a remove with ticket 6 has landed and a save with ticket 5 arrives; 6 > 5, so
        // the save is dropped. A run with no entry has not been written through this store yet.
        const auto found = landed.find(key);
        return found != landed.end() && found->second > ticket;
    }
    // Whether a save with this ticket came too late: a later removeAll of its identity already ran.
    bool purgedLocked(const PlatformRun& run, std::uint64_t ticket) const {
        // Example: after a removeAll with ticket 8, a save of that identity with ticket 7 is
        // dropped and one with ticket 9 goes through.
        return std::any_of(purges.begin(), purges.end(), [&](const Purge& purge) {
            return purge.ticket > ticket && purge.subject == run.subject && purge.issuer == run.issuer;
        });
    }

    // Folder and executor are const, so they are read without taking the mutex.
    const PlatformRunFolder folder;
    Executor* const executor;
    // Atomic because tickets are drawn outside the mutex. The first ticket is 1.
    std::atomic<std::uint64_t> issued{0};

    std::mutex mutex;                                       // one file operation at a time; guards what follows
    std::unordered_map<std::string, std::uint64_t> landed;  // run key -> ticket of the last write to its file
    // Entries stay after their removeAll has run, since a save with an older ticket may still be
    // on its way.
    std::vector<Purge> purges;
};

namespace {

template <class F>
Task<std::invoke_result_t<F&>> offloadTo(Executor* executor, F work) {
    if (executor != nullptr) co_return co_await offload(*executor, std::move(work));
    co_return co_await offload(std::move(work));
}

// Runs a write through offload in a task of its own, so that cancelling the caller neither skips the write nor
// stops waiting for it; the write's failure comes back to the caller.
template <class F>
Task<void> write(Executor* executor, F work) {
    // The work is spawned on the caller's own executor as a separate task, so a cancellation of
    // the caller does not reach it.
    Executor* here = co_await currentExecutor();
    TaskHandle<void> handle = spawn(*here, offloadTo(executor, std::move(work)));
    // Co-owned by the callback and this coroutine, so the signal exists for whichever of the two
    // uses it last.
    auto done = std::make_shared<OnceSignal>();
    handle.onDone([done] { done->fire(); });
    co_await waitIgnoringCancellation(*done);
    // The task has ended by now, so this does not block; it only rethrows the failure of the work,
    // if there was one.
    handle.wait();
}

}  // namespace

PlatformRunStore::PlatformRunStore(std::optional<std::filesystem::path> directory, Executor* executor)
    : shared_(std::make_shared<Shared>(PlatformRunFolder(std::move(directory)), executor)) {}

const std::filesystem::path& PlatformRunStore::directory() const noexcept { return shared_->folder.directory(); }

const PlatformRunFolder& PlatformRunStore::folder() const noexcept { return shared_->folder; }

Task<void> PlatformRunStore::save(PlatformRun run) {
    // save is a plain function that returns write's task, so the ticket is drawn at the call
    // itself. Drawn inside the work, it would reflect the order in which threads got the mutex.
    const std::uint64_t ticket = ++shared_->issued;
    return write(shared_->executor, [shared = shared_, ticket, run = std::move(run)] {
        std::lock_guard lock(shared->mutex);
        // A dropped save ends without an error; to its caller it looks like one that was written
        // and then replaced.
        if (shared->overtakenLocked(run.key, ticket) || shared->purgedLocked(run, ticket)) return;
        shared->folder.save(run);
        // Recorded only after the folder call returned: a save that throws leaves no ticket, so an
        // earlier one still on its way can land.
        shared->landed[run.key] = ticket;
    });
}

Task<void> PlatformRunStore::remove(PlatformRun run) {
    const std::uint64_t ticket = ++shared_->issued;
    return write(shared_->executor, [shared = shared_, ticket, run = std::move(run)] {
        std::lock_guard lock(shared->mutex);
        // Needs no check against purges, because a removeAll of the identity wants the file gone
        // too.
        if (shared->overtakenLocked(run.key, ticket)) return;
        shared->folder.remove(run);
        // Noted even though the file is gone; otherwise an older save arriving late would bring
        // the run back.
        shared->landed[run.key] = ticket;
    });
}

Task<void> PlatformRunStore::removeAll(std::string subject, std::string issuer) {
    const std::uint64_t ticket = ++shared_->issued;
    return write(shared_->executor,
                 [shared = shared_, ticket, subject = std::move(subject), issuer = std::move(issuer)] {
                     std::lock_guard lock(shared->mutex);
                     // Recorded before the listing, which can throw, so older saves of this
                     // identity are refused even when the deletion itself fails.
                     shared->purges.push_back(Shared::Purge{subject, issuer, ticket});
                     for (const PlatformRun& run : shared->folder.load(subject, issuer)) {
                         // Tickets follow the calls, not the execution: if this removeAll has
                         // ticket 4 and a save with ticket 5 got the mutex first, that newer file
                         // stays.
                         if (shared->overtakenLocked(run.key, ticket)) continue;
                         try {
                             shared->folder.remove(run);
                             shared->landed[run.key] = ticket;
                         } catch (const FileError&) {
                             // A file that cannot be deleted stays; the next removeAll of this identity tries again.
                         }
                     }
                 });
}

Task<std::vector<PlatformRun>> PlatformRunStore::load(std::string subject, std::string issuer) {
    // Draws no ticket: it returns what has landed by the time it gets the mutex. It goes straight
    // through offloadTo, without the task of its own that writes get.
    return offloadTo(shared_->executor, [shared = shared_, subject = std::move(subject), issuer = std::move(issuer)] {
        std::lock_guard lock(shared->mutex);
        return shared->folder.load(subject, issuer);
    });
}

}  // namespace orvan
