/*
 * Carries records from the local history to the account's clipboard and mirrors the account's
 * items back for display. A stored record passes through enqueue into outbox_, which saveOutbox
 * writes to disk and runSender empties through upload; a sent item then joins items_, which
 * runRefresh otherwise replaces as a whole. Sending needs the switch on, the outbox file read and
 * the history loaded, so sendPending is called again as these conditions come true. Sender and
 * refresh runs carry numbers, by which a coroutine resuming from a wait can tell that a later run
 * has taken over. launcherItems finally merges items_ with the local records, using the outbox,
 * the refusals and the status for the notes.
 */
#include "launcher/clipboard/CloudClipboard.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/Json.h"
#include "base/Text.h"
#include "base/async/Attempt.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Cancellation.h"
#include "base/async/Clock.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "core/jobs/CapacityBackoff.h"
#include "core/jobs/CopyTable.h"
#include "core/jobs/JobState.h"
#include "core/service/OrvanAPIError.h"
#include "core/service/PlatformTokenBroker.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/ClipboardRowCache.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

// Upper bound handed to the outbox read: 16 * 1024 * 1024 = 16,777,216 bytes.
constexpr std::size_t kMaximumOutboxBytes = 16 * 1024 * 1024;

// The words of a person's text joined by single spaces: runs of white space of any script (line breaks
// included) count as one break.
std::string joinedWords(std::string_view text) {
    std::string out;
    std::vector<char32_t> word;
    // Does nothing on an empty word, so leading, trailing and repeated white space adds no
    // separator: "  a \n b " becomes "a b".
    const auto flush = [&] {
        if (word.empty()) return;
        if (!out.empty()) out += ' ';
        out += text::fromScalars(word);
        word.clear();
    };
    for (char32_t c : text::scalars(text)) {
        if (text::isWhitespace(c)) {
            flush();
        } else {
            word.push_back(c);
        }
    }
    // The last word has no white space after it to trigger the flush inside the loop.
    flush();
    return out;
}

// The pointer must not be null, since rethrowing a null exception_ptr is undefined; both callers
// test it first. Exceptions not derived from std::exception get the fixed sentence.
std::string errorDescription(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The operation couldn’t be completed.";
    }
}

}  // namespace

// The outbox file: the last text asked for wins, whatever order the file executor runs the writes in.
struct CloudClipboard::FileState {
    std::filesystem::path path;
    // Guards both counters, and is held during the write itself so that two writes of the file
    // cannot overlap.
    std::mutex mutex;
    // Number of the latest save asked for; saveOutbox raises it before posting the write.
    std::uint64_t issued = 0;
    // Number of the latest save that reached the disk. A write with a lower number is stale and is
    // skipped.
    std::uint64_t written = 0;
};

// The switch is read from the defaults, but the job and the listing wait for activate().
// loadOutbox is spawned last, once the members and subscriptions it works with are in place. file_
// is shared with the posted writes, so a write still queued when this object goes away keeps its
// path and mutex.
CloudClipboard::CloudClipboard(Options options)
    : options_(std::move(options)), file_(std::make_shared<FileState>()), tasks_(*options_.loop) {
    if (!options_.files) options_.files = &blockingExecutor();
    file_->path = options_.folder / outboxFileName;
    enabled_ = options_.defaults->boolValue(enabledKey).value_or(false);
    stored_ = options_.history->observeStored([this](const ClipboardRecord& record) { enqueue(record); });
    // The sender looks records up in the history: it starts once the history has been read.
    historyLoaded_ = options_.history->observe([this] {
        if (options_.history->loaded()) sendPending();
    });
    tasks_.spawn(loadOutbox());
}

CloudClipboard::~CloudClipboard() { tasks_.close(); }

// enabled_ has to change before activate() runs, because activate(), refresh() and sendPending()
// all return early while it is false.
void CloudClipboard::setEnabled(bool enabled) {
    enabled_ = enabled;
    options_.defaults->set(enabledKey, enabled);
    notify();
    if (enabled) {
        activate();
    } else {
        deactivate();
    }
}

void CloudClipboard::setStatus(std::optional<std::string> status) {
    status_ = std::move(status);
    notify();
}

// Needs both the signed-in phase and a cached session; with either missing there is no owner, and
// enqueue then queues nothing.
std::optional<std::string> CloudClipboard::currentOwner() const {
    if (!options_.account->signedIn()) return std::nullopt;
    auto session = options_.account->session();
    if (!session) return std::nullopt;
    return session->owner;
}

// The outbox file.

std::string CloudClipboard::encodeOutbox(const std::vector<Outgoing>& outbox) {
    // The text is assembled by hand because a default nlohmann::json object would sort its keys
    // (account, copiedAt, id, kind). Each value still goes through dump(), which does the quoting
    // and escaping. An empty outbox gives "[]".
    std::string out = "[";
    for (const auto& entry : outbox) {
        // Only the opening bracket makes the size 1, so the first entry gets no comma and each
        // later one does.
        if (out.size() > 1) out += ',';
        // Keys in this order: id, kind, copiedAt, account.
        out += "{\"id\":" + nlohmann::json(entry.id).dump() +
               ",\"kind\":" + nlohmann::json(std::string(toString(entry.kind))).dump() +
               ",\"copiedAt\":" + nlohmann::json(toReferenceSeconds(entry.copiedAt)).dump() +
               ",\"account\":" + nlohmann::json(entry.account).dump() + "}";
    }
    return out + "]";
}

// Returns either the complete list or an empty one: an entry that is not an object, an unknown
// kind or a non-numeric copiedAt discards everything decoded so far, as does an exception from the
// parsing.
std::vector<CloudClipboard::Outgoing> CloudClipboard::decodeOutbox(const Bytes& data) {
    try {
        const auto json = parseJson(data);
        if (!json.is_array()) return {};
        std::vector<Outgoing> outbox;
        for (const auto& object : json) {
            if (!object.is_object()) return {};
            Outgoing entry;
            entry.id = jsonRequire<std::string>(object, "id");
            const auto kind = parseClipboardRecordKind(jsonRequire<std::string>(object, "kind"));
            if (!kind) return {};
            entry.kind = *kind;
            // Checked by hand with is_number(), which accepts whole numbers as well as fractions,
            // before the conversion to double.
            const auto copiedAt = object.find("copiedAt");
            if (copiedAt == object.end() || !copiedAt->is_number()) return {};
            entry.copiedAt = fromReferenceSeconds(copiedAt->get<double>());
            entry.account = jsonRequire<std::string>(object, "account");
            outbox.push_back(std::move(entry));
        }
        return outbox;
    } catch (const std::exception&) {
        return {};
    }
}

Task<void> CloudClipboard::loadOutbox() {
    // An unreadable file is an empty outbox; it stays on disk until the next save replaces it.
    auto reading = offload(*options_.files, [path = file_->path] {
        const auto data = readFileIfExists(path, kMaximumOutboxBytes);
        return data ? decodeOutbox(*data) : std::vector<Outgoing>{};
    });
    std::vector<Outgoing> read =
        (co_await attemptUnlessCancelled(std::move(reading))).value.value_or(std::vector<Outgoing>{});
    // Records queued while the file was read come after the ones it held.
    for (auto& entry : outbox_) {
        // Matching is by id alone; when a record is both in the file and newly queued, the file's
        // entry is kept along with its account.
        const bool known = std::any_of(read.begin(), read.end(), [&](const auto& e) { return e.id == entry.id; });
        if (!known) read.push_back(std::move(entry));
    }
    const bool changed = read.size() != outbox_.size();
    outbox_ = std::move(read);
    // Must come before sendPending(), which returns at once while the outbox counts as unread.
    loaded_ = true;
    if (changed && !outbox_.empty()) saveOutbox();
    notify();
    sendPending();
}

// The list is encoded here, on the caller's side, so the posted job never reads outbox_. Tickets
// settle the order: if save 2 is written before save 1 gets to run, written is 2 and save 1
// returns, since 1 < 2.
void CloudClipboard::saveOutbox() {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(file_->mutex);
        ticket = ++file_->issued;
    }
    options_.files->post([file = file_, ticket, text = encodeOutbox(outbox_)] {
        std::lock_guard lock(file->mutex);
        if (ticket < file->written) return;
        // A failure here is not final: the write below is tried anyway, and its result decides.
        try {
            createPrivateDirectory(file->path.parent_path());
        } catch (const std::exception&) {}
        try {
            writeFileAtomic(file->path, text, FileMode::privateFile);
            // Advanced only after the write succeeded, so a failed save does not make an older one
            // still in the queue count as stale.
            file->written = ticket;
        } catch (const std::exception&) {
            // The in-memory outbox stays as it is; the next change writes the whole list again.
        }
    });
}

// Activation and queueing.

void CloudClipboard::activate() {
    if (!enabled_ || !options_.account->signedIn()) return;
    if (!jobID_) {
        jobID_ = UUID::random();
        if (options_.registerJob) options_.registerJob(*jobID_);
    }
    refresh();
    sendPending();
}

// Entries stay in outbox_ and on disk, so a later activate() resumes them.
void CloudClipboard::deactivate() {
    if (sender_.valid()) sender_.cancel();
    // Cleared at once rather than when the cancelled coroutine ends, so sendPending can start a
    // new run in the meantime. The old run then finds that senderRun_ is not its own number and
    // leaves the shared state alone.
    senderRun_.reset();
    if (refresh_.valid()) refresh_.cancel();
    refresh_ = {};
    if (jobID_) {
        if (options_.stopJob) options_.stopJob(*jobID_);
        jobID_.reset();
    }
    items_.clear();
    usage_.reset();
    notify();
}

// Queues a record under the owner signed in at this moment. With the switch off or no owner the
// record is ignored, not held for later.
void CloudClipboard::enqueue(const ClipboardRecord& record) {
    if (!enabled_) return;
    const auto owner = currentOwner();
    if (!owner) return;
    // Applies to records of every kind; a byteCount exactly at the limit passes. The refusal is
    // stored so that the row's note can give the reason.
    if (record.byteCount > PlatformClipboard::maximumImageBytes) {
        refused_[record.id] = std::string(overLimit);
        notify();
        return;
    }
    // A record already waiting, or already listed in the account under its id, is not queued a
    // second time.
    if (std::any_of(outbox_.begin(), outbox_.end(), [&](const auto& e) { return e.id == record.id; })) return;
    if (std::any_of(items_.begin(), items_.end(), [&](const auto& i) { return i.clientItemID == record.id; })) return;
    outbox_.push_back(Outgoing{record.id, record.kind, record.copiedAt, *owner});
    // Before the file has been read, a save would replace entries not yet loaded. loadOutbox
    // appends this entry to the ones it reads.
    if (loaded_) saveOutbox();
    notify();
    sendPending();
}

// Unknown ids and ids in sending_ are left untouched: an upload already under way may still reach
// the account, which would contradict the note set below.
void CloudClipboard::keepOnThisComputer(const std::string& id) {
    if (sending_.count(id)) return;
    const auto it = std::find_if(outbox_.begin(), outbox_.end(), [&](const auto& e) { return e.id == id; });
    if (it == outbox_.end()) return;
    outbox_.erase(it);
    if (loaded_) saveOutbox();
    refused_[id] = std::string(onlyHere);
    notify();
}

// May be called freely after any change, as it returns unless a run is both needed and possible.
// senderRun_ is set before the task is spawned, so a second call cannot start another run beside
// it.
void CloudClipboard::sendPending() {
    if (senderRun_ || !enabled_ || !loaded_ || outbox_.empty()) return;
    const std::uint64_t run = ++senderRuns_;
    senderRun_ = run;
    sender_ = tasks_.spawn(runSender(run));
}

// The sender.

Task<void> CloudClipboard::runSender(std::uint64_t run) {
    const CapacityBackoff& backoff = CapacityBackoff::standard();
    long long attempt = 0;
    bool running = true;
    while (running) {
        if (co_await isCancelled() || !enabled_ || !options_.history->loaded()) break;
        const auto session = options_.account->signedIn() ? options_.account->session() : std::nullopt;
        // upload dereferences deviceID without a check, so a session lacking one must end the run
        // here.
        if (!session || !session->deviceID) break;
        // The first entry of the signed-in account; entries of other accounts wait for theirs.
        const auto it =
            std::find_if(outbox_.begin(), outbox_.end(), [&](const auto& e) { return e.account == session->owner; });
        if (it == outbox_.end()) break;
        // A copy, since the upload suspends and outbox_ may be changed or reallocated before it
        // resumes.
        const Outgoing entry = *it;
        sending_.insert(entry.id);
        notify();
        std::optional<UploadResult> result;
        try {  // a catch of its own: a cancelled upload leaves its entry for a later run
            auto uploading = upload(entry, *session);
            result = co_await std::move(uploading);
        } catch (const CancellationError&) {
            // Switched off or signed out during the upload: the entry stays for a later run.
        }
        sending_.erase(entry.id);
        // Empty after the cancellation caught above; upload turns request failures into an outcome
        // instead of throwing them.
        if (!result) {
            notify();
            break;
        }
        // Searches again by value instead of reusing the iterator found before the upload, which
        // any change to outbox_ in between may have invalidated. An entry no longer there is
        // tolerated.
        const auto drop = [&] {
            const auto found = std::find(outbox_.begin(), outbox_.end(), entry);
            if (found != outbox_.end()) outbox_.erase(found);
            saveOutbox();
        };
        double wait = 0;
        switch (result->outcome) {
            case Outcome::sent:
                // sent is also the outcome when there was nothing to send. The entry is then
                // dropped in the same way, but no item joins the list.
                drop();
                // A refresh finishing during the upload may already have listed the item, so its
                // id is checked to avoid a second row.
                if (result->item && std::none_of(items_.begin(), items_.end(),
                                                 [&](const auto& i) { return i.id == result->item->id; })) {
                    items_.insert(items_.begin(), *result->item);
                }
                wait = successPause;
                attempt = 0;
                break;
            case Outcome::rateLimited:
                // The entry stays at the head and is retried. The first refusal in a row passes
                // attempt 0, the next 1, until a successful send sets the count back to 0.
                wait = backoff.delay(attempt, result->retryAfter);
                ++attempt;
                break;
            case Outcome::refused:
                // wait stays 0 here, so the next entry follows without a pause.
                drop();
                refused_[entry.id] = result->reason;
                break;
            // Ends the run with the entry still queued, because trying the account's other entries
            // now would meet the same refusal.
            case Outcome::accountRefused: running = false; break;
            case Outcome::waitForNetwork:
                // While status_ is set, waiting rows show it in place of "Sending…". The same
                // entry is tried again after networkPause, 30 seconds.
                status_ = networkWaitText();
                wait = networkPause;
                break;
        }
        notify();
        if (running && wait > 0) {
            try {  // a catch of its own: a cancelled wait is ended by the next pass's check
                co_await sleepFor(*options_.clock, seconds(wait));
            } catch (const CancellationError&) {
                // An interrupted wait ends here; the next pass notices the cancellation.
            }
        }
    }
    // Only the run still on record may clear these. After switching off and on again, a newer run
    // may own them, for example run 3 while run 2 is just ending.
    if (senderRun_ == run) {
        senderRun_.reset();
        sender_ = {};
        status_.reset();
        notify();
    }
}

// Reports through the outcome, which starts as sent; returning the untouched result therefore
// tells runSender to drop the entry. Only a cancellation is passed on as an exception. The session
// must have a deviceID.
Task<CloudClipboard::UploadResult> CloudClipboard::upload(Outgoing entry, CloudClipboardAccount::Session session) {
    UploadResult result;
    const auto& records = options_.history->records();
    const auto found = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.id == entry.id; });
    if (found == records.end()) co_return result;  // gone from the history: nothing to send
    // Copied because the history can change while the uploads below are suspended.
    const ClipboardRecord record = *found;
    std::exception_ptr failure;
    try {  // a catch of its own: either upload's failure is told apart by its type below
        if (record.text) {
            auto sent = session.clipboard.addText(*record.text, *session.deviceID, record.id, record.copiedAt);
            result.item = co_await std::move(sent);
            co_return result;
        }
        std::optional<Bytes> png =
            (co_await attemptUnlessCancelled(options_.history->archive().imageData(record))).value;
        if (!png) co_return result;  // the picture is gone: nothing to send
        // enqueue judged the record's byteCount; this measures the picture bytes actually read.
        // The outcome stays sent, so the entry is dropped, and the note set here explains why the
        // picture stayed local.
        if (static_cast<std::int64_t>(png->size()) > PlatformClipboard::maximumImageBytes) {
            refused_[record.id] = std::string(overLimit);
            co_return result;
        }
        auto sent =
            session.clipboard.addImage(std::move(*png), "image/png", record.width.value_or(0),
                                       record.height.value_or(0), *session.deviceID, record.id, record.copiedAt);
        result.item = co_await std::move(sent);
        co_return result;
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // Only stored here; the second try block rethrows it to sort it by type.
        failure = std::current_exception();
    }
    try {
        std::rethrow_exception(failure);
    } catch (const OrvanAPIError& error) {
        // The order of these tests matters: a rate limit is recognised by its code before the
        // status or retryable() is looked at, so it gets the backoff and retryAfter rather than
        // the fixed network pause.
        if (error.code() == "rate_limited") {
            result.outcome = Outcome::rateLimited;
            result.retryAfter = error.retryAfter();
        } else if (error.status() == 401 || error.status() == 403) {
            // The account is refused, not the item: the entry waits for a later run.
            result.outcome = Outcome::accountRefused;
        } else if (error.status() == 0 || error.retryable()) {
            result.outcome = Outcome::waitForNetwork;
        } else if (error.code() == "clipboard_kind_unsupported") {
            result.outcome = Outcome::refused;
            result.reason = std::string(neverSent);
        } else if (error.status() == 413) {
            result.outcome = Outcome::refused;
            result.reason = std::string(onlyHere);
        } else {
            // Any other refusal may be of the account or the device as much as of the item: the entry waits.
            result.outcome = Outcome::accountRefused;
        }
    } catch (const PlatformTokenBroker::Failure&) {
        result.outcome = Outcome::accountRefused;
    } catch (...) {
        // Failures of any other type count as temporary, so the entry is kept and retried.
        result.outcome = Outcome::waitForNetwork;
    }
    co_return result;
}

// Without a copy table the text is the bare key. The elapsed placeholder is cut out wherever it
// occurs, so "Waiting · {elapsed}" becomes "Waiting"; each erase shortens the text, so the loop
// ends.
std::optional<std::string> CloudClipboard::networkWaitText() const {
    const auto ref = JobState::waiting(JobState::Reason::network).words();
    if (!ref) return std::nullopt;
    std::string text = options_.copy ? options_.copy->words(*ref) : ref->key;
    const std::string elapsed = " · {elapsed}";
    for (auto at = text.find(elapsed); at != std::string::npos; at = text.find(elapsed)) text.erase(at, elapsed.size());
    return text;
}

// Listing.

void CloudClipboard::refresh() {
    if (!enabled_) return;
    auto session = options_.account->session();
    if (!session) return;
    if (refresh_.valid()) refresh_.cancel();
    refresh_ = tasks_.spawn(runRefresh(session->clipboard, ++refreshRuns_));
}

// Publishes in two steps, the items first and the usage after, so the list does not wait for the
// second request. The clipboard is taken by value because the coroutine outlives refresh().
Task<void> CloudClipboard::runRefresh(PlatformClipboard clipboard, std::uint64_t run) {
    std::optional<Page<ClipboardItem>> page;
    bool failed = false;
    try {  // a catch of its own: a cancellation ends the refresh quietly
        auto listing = clipboard.items("all", std::nullopt, std::nullopt, listLimit);
        page = co_await std::move(listing);
    } catch (const CancellationError&) {
        co_return;
    } catch (...) {
        failed = true;
    }
    // With refreshes 4 and 5 started in turn, a late answer to 4 finds refreshRuns_ at 5 and must
    // not overwrite the newer list.
    if (run != refreshRuns_ || co_await isCancelled()) co_return;
    // items_ keeps its last contents on failure; only the status changes.
    if (failed) {
        setStatus(networkWaitText());
        co_return;
    }
    items_ = std::move(page->items);
    notify();
    std::optional<ClipboardUsage> usage;
    try {  // a catch of its own: a cancellation ends the refresh quietly
        auto reading = clipboard.usage();
        usage = co_await std::move(reading);
    } catch (const CancellationError&) {
        co_return;
    } catch (...) {}
    if (run != refreshRuns_) co_return;
    // If the usage request failed, usage is still empty, and an earlier figure is removed rather
    // than shown as current.
    usage_ = std::move(usage);
    notify();
}

// The row disappears before the platform has answered; runRemove calls refresh() on failure, so
// the list is read again from the account. Without a session nothing is removed.
void CloudClipboard::remove(const ClipboardItem& item) {
    auto session = options_.account->session();
    if (!session) return;
    std::erase_if(items_, [&](const auto& i) { return i.id == item.id; });
    notify();
    tasks_.spawn(runRemove(session->clipboard, item.id));
}

Task<void> CloudClipboard::runRemove(PlatformClipboard clipboard, std::string id) {
    const std::exception_ptr failure = (co_await attemptUnlessCancelled(clipboard.remove(id))).failure;
    if (!failure) co_return;
    setStatus(errorDescription(failure));
    refresh();
}

// For all devices the request names "all" while thisDevice is empty, which removeDevice reads as
// every item. A deviceID is required even then.
void CloudClipboard::clear(bool allDevices) {
    auto session = options_.account->session();
    if (!session || !session->deviceID) return;
    const std::string device = allDevices ? "all" : *session->deviceID;
    tasks_.spawn(runClear(session->clipboard, device, allDevices ? std::nullopt : session->deviceID));
}

Task<void> CloudClipboard::runClear(PlatformClipboard clipboard, std::string device,
                                    std::optional<std::string> thisDevice) {
    // The fresh UUID gives two clears of the same device different keys.
    const std::string key = "orvan:clipboard:clear:" + device + ":" + UUID::random().lowercase();
    const std::exception_ptr failure = (co_await attemptUnlessCancelled(clipboard.clear(device, key))).failure;
    if (failure) {
        setStatus(errorDescription(failure));
        co_return;
    }
    // Unlike remove, this drops the rows only once the platform has accepted the clear, so a
    // failure leaves the list as it was.
    removeDevice(thisDevice);
}

// Text comes straight from the item without a request, even when signed out. Otherwise a missing
// session or a failed fetch gives an empty result.
Task<std::optional<Bytes>> CloudClipboard::content(ClipboardItem item) {
    if (item.text) co_return toBytes(*item.text);
    auto session = options_.account->session();
    if (!session) co_return std::nullopt;
    co_return (co_await attemptUnlessCancelled(session->clipboard.content(item.id))).value;
}

void CloudClipboard::removeItem(const std::string& id) {
    std::erase_if(items_, [&](const auto& i) { return i.id == id; });
    notify();
}

void CloudClipboard::removeDevice(const std::optional<std::string>& device) {
    if (!device) {
        items_.clear();
    } else {
        std::erase_if(items_, [&](const auto& i) { return i.deviceID == *device; });
    }
    notify();
}

void CloudClipboard::itemAdded(const std::optional<std::string>& device) {
    const auto session = options_.account->session();
    const std::optional<std::string> mine = session ? session->deviceID : std::nullopt;
    // Items sent from this computer are put into items_ by runSender, so they need no new listing.
    // Two empty values also compare equal, so an unknown device causes no refresh while this
    // computer has no device id.
    if (device == mine) return;
    refresh();
}

// Rows.

std::string CloudClipboard::deviceLabel(const std::optional<std::string>& platform) const {
    // An item without a platform came from this app's own kind of device.
    const std::string from = platform.value_or("macos");
    // The copy table's label wins; without one, "linux" gives "Computer" and "ios" gives "Another
    // device".
    if (options_.copy) {
        if (auto label = options_.copy->label(from)) return *label;
    }
    return from == "macos" || from == "linux" ? "Computer" : "Another device";
}

std::string CloudClipboard::itemTitle(const ClipboardItem& item) {
    // The cut comes before the joining, so a very long text is not processed whole and the title
    // can end up shorter than 180 characters.
    if (item.text) return joinedWords(text::graphemePrefix(*item.text, 180));
    return "Image (" + std::to_string(item.width.value_or(0)) + "×" + std::to_string(item.height.value_or(0)) + ")";
}

LauncherClipboardItem CloudClipboard::launcherItem(const ClipboardItem& item) const {
    return cloudRow(item, LauncherClipboardItem::Origin::cloud(item), itemTitle(item));
}

// The "cloud:" prefix, against "local:" for local records, keeps row ids distinct even if an item
// and a record share an id. Any kind other than "image" is shown as text, and createdAt stands in
// for a missing copiedAt.
LauncherClipboardItem CloudClipboard::cloudRow(const ClipboardItem& item, LauncherClipboardItem::Origin origin,
                                               std::string title) const {
    return LauncherClipboardItem{
        .id = "cloud:" + item.id,
        .origin = std::move(origin),
        .title = std::move(title),
        .kind = item.kind == "image" ? ClipboardRecord::Kind::image : ClipboardRecord::Kind::text,
        .device = deviceLabel(item.devicePlatform),
        .time = item.copiedAt.value_or(item.createdAt),
        .note = std::nullopt,
    };
}

std::vector<LauncherClipboardItem> CloudClipboard::launcherItems(const std::vector<ClipboardRecord>& records,
                                                                 ClipboardRowCache* cache) const {
    // Serves this one call when no cache is given, so the code below has a single path.
    ClipboardRowCache once;
    ClipboardRowCache& rowCache = cache ? *cache : once;
    rowCache.begin();
    std::vector<LauncherClipboardItem> cloudRows;
    cloudRows.reserve(items_.size());
    // Holds views of the ids inside items_, which this method does not change, so they stay valid
    // until it returns.
    std::unordered_set<std::string_view> inAccount;
    inAccount.reserve(items_.size());
    const std::function<std::string(const ClipboardItem&)> title = itemTitle;
    for (const auto& item : items_) {
        const ClipboardRowCache::Entry& entry = rowCache.cloud(item, title);
        cloudRows.push_back(cloudRow(item, entry.origin, entry.title));
        inAccount.insert(item.clientItemID);
    }
    // Built once for all rows, so each record's note is a lookup by id instead of a walk through
    // the outbox.
    const Notes notes(*this);
    const std::string here(thisComputerDevice);
    std::vector<LauncherClipboardItem> localRows;
    localRows.reserve(records.size());
    for (const auto& record : records) {
        // The record already appears as its cloud row, so a local row would show it twice.
        if (inAccount.count(record.id)) continue;
        const ClipboardRowCache::Entry& entry = rowCache.local(record);
        localRows.push_back(LauncherClipboardItem{
            .id = "local:" + record.id,
            .origin = entry.origin,
            .title = entry.title,
            .kind = record.kind,
            .device = here,
            .time = record.copiedAt,
            .note = notes.of(record),
        });
    }
    // Newest first, the cloud row first among equal times. Each part is nearly always in order already (the
    // platform lists newest first, the history keeps newest first): sorting each and merging the two gives the
    // stable sort of the whole list without sorting it.
    const auto newer = [](const LauncherClipboardItem& a, const LauncherClipboardItem& b) { return a.time > b.time; };
    for (auto* part : {&cloudRows, &localRows}) {
        if (!std::is_sorted(part->begin(), part->end(), newer)) std::stable_sort(part->begin(), part->end(), newer);
    }
    std::vector<LauncherClipboardItem> rows;
    rows.reserve(cloudRows.size() + localRows.size());
    // std::merge takes from the first range on a tie: cloud times 10 and 7 with local times 10 and
    // 8 give cloud 10, local 10, local 8, cloud 7.
    std::merge(std::make_move_iterator(cloudRows.begin()), std::make_move_iterator(cloudRows.end()),
               std::make_move_iterator(localRows.begin()), std::make_move_iterator(localRows.end()),
               std::back_inserter(rows), newer);
    return rows;
}

// waiting_ stores views into the ids of sending_ and outbox_, so a Notes must be used up before
// either changes. An id found in both is kept once.
CloudClipboard::Notes::Notes(const CloudClipboard& cloud) : cloud_(cloud) {
    waiting_.reserve(cloud.sending_.size() + cloud.outbox_.size());
    for (const auto& id : cloud.sending_) waiting_.insert(id);
    for (const auto& entry : cloud.outbox_) waiting_.insert(entry.id);
}

// A refusal outranks waiting, so a record with an entry in refused_ shows that reason even while
// its id is also queued.
std::string CloudClipboard::Notes::of(const ClipboardRecord& record) const {
    if (const auto it = cloud_.refused_.find(record.id); it != cloud_.refused_.end()) return it->second;
    if (waiting_.count(record.id)) return cloud_.status_.value_or(std::string(sendingText));
    return std::string(onlyHere);
}

// Builds the whole waiting set for one record; for many rows, one shared Notes avoids repeating
// that.
std::string CloudClipboard::note(const ClipboardRecord& record) const { return Notes(*this).of(record); }

}  // namespace orvan
