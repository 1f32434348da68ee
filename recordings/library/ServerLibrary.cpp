/*
 * Implements the list side of the library: access, the stored copy of the list, paging, search,
 * the people filter and the removal of a recording. showCached can fill the list before access
 * exists; activate then keeps those rows if the account matches, and refreshTask replaces them
 * with the first page that arrives. Two random ids guard the waits: generation_ changes with
 * access, libraryRequest_ with a list request, and a result is dropped when its id is outdated.
 * Rows pass through setRecordings or are appended by refreshTask, and saveCache decides whether
 * the list may be stored.
 */
#include "recordings/library/ServerLibrary.h"

#include <algorithm>
#include <unordered_set>

#include <unicode/locid.h>
#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Text.h"
#include "base/async/Attempt.h"
#include "os/defaults/UserDefaults.h"
#include "os/http/HTTPRecords.h"

namespace orvan {

// The library must be owned by a shared_ptr from the start, because refresh, filter and
// loadRecorders call shared_from_this, which throws on an object without such an owner.
std::shared_ptr<ServerLibrary> ServerLibrary::create(ServiceClient client, std::int64_t pageSize, Clock& clock,
                                                     Options options) {
    return std::make_shared<ServerLibrary>(std::move(client), pageSize, clock, std::move(options));
}

ServerLibrary::ServerLibrary(ServiceClient client, std::int64_t pageSize, Clock& clock, Options options)
    : client_(std::move(client)),
      clock_(clock),
      pageSize_(pageSize),
      options_(std::move(options)),
      cacheDefaults_(options_.cacheDefaults ? options_.cacheDefaults : &UserDefaults::standard()) {}

// Needs a non-null failure, since rethrowing a null exception_ptr is undefined. Cancellation can
// arrive as two types, CancellationError or an HTTPError of kind cancelled, and both map to the
// same result.
ServerLibrary::Failure ServerLibrary::classify(const std::exception_ptr& failure) {
    try {  // a catch of its own: tells the failure's kind by its type
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        return Failure::cancelled;
    } catch (const HTTPError& error) {
        return error.kind == HTTPError::Kind::cancelled ? Failure::cancelled : Failure::other;
    } catch (const ServiceError& error) {
        switch (error.kind()) {
            case ServiceError::Kind::unauthorized: return Failure::unauthorized;
            case ServiceError::Kind::recordingUnavailable: return Failure::recordingUnavailable;
            case ServiceError::Kind::snapshotChanged: return Failure::snapshotChanged;
            case ServiceError::Kind::libraryChanged: return Failure::libraryChanged;
            case ServiceError::Kind::seatRequired: return Failure::seatRequired;
            default: return Failure::other;
        }
    } catch (...) {
        return Failure::other;
    }
}

std::optional<LibraryAccess> ServerLibrary::currentAccess() const {
    if (!grant_) return std::nullopt;
    if (!grant_->permits(clock_.wallNow())) return std::nullopt;
    if (!token_) return std::nullopt;
    return LibraryAccess{generation_, *token_};
}

// The generation alone is not enough: a grant can expire during a wait without anything changing
// generation_, so the clock is asked again through currentAccess.
bool ServerLibrary::current(const LibraryAccess& access) const {
    return generation_ == access.generation && currentAccess().has_value();
}

bool ServerLibrary::commonFailure(Failure failure, const UUID& recording, bool showUnavailable) {
    switch (failure) {
        case Failure::cancelled: return true;
        case Failure::unauthorized: revoke(); return true;
        case Failure::recordingUnavailable:
            // takeOut does not notify observers, so after this case the caller still has to call
            // changed(). The unauthorized case has already notified through clear().
            takeOut(recording);
            if (showUnavailable) readerErrors_[recording] = std::string(Texts::unavailable);
            return true;
        default: return false;
    }
}

// Clears before calling the owner, so the callback meets an emptied library and anything it sets
// up, such as a new activation, is not wiped afterwards.
void ServerLibrary::revoke() {
    clear();
    if (onAccessRevoked_) onAccessRevoked_();
}

void ServerLibrary::setRecordings(std::vector<ServerRecording> rows, bool save) {
    recordings_ = std::move(rows);
    if (save) saveCache();
}

void ServerLibrary::saveCache() {
    if (!grant_) return;
    // The stored list must be the unfiltered one from the service. Rows shown from the cache are
    // stored already, and a search or people filter would replace the full list with a part of it.
    if (fromCache_ || !query_.empty() || people_) return;
    // Each row is encoded once: a next page encodes its own rows only, and the list is joined from the pieces.
    const std::size_t count = recordings_.size();
    // New slots hold an empty string, which marks them as not yet encoded, since an encoded row is
    // never empty.
    cachedRows_.resize(count);
    cachedFrom_.resize(count);
    std::size_t size = 0;
    try {
        for (std::size_t i = 0; i < count; ++i) {
            // Rows are matched by position. With 50 rows encoded and 50 appended, only slots 50 to
            // 99 are encoded; a new row at the top shifts the others, so the shifted rows are
            // encoded again.
            if (cachedRows_[i].empty() || !(cachedFrom_[i] == recordings_[i])) {
                cachedRows_[i] = cacheJSON(recordings_[i]).dump();
                cachedFrom_[i] = recordings_[i];
            }
            // The extra byte is for a comma. Rows of 300 and 200 bytes give 502, one more than
            // needed because the last row has no comma.
            size += cachedRows_[i].size() + 1;
        }
    } catch (const std::exception&) {
        // dump() throws on text that is not valid UTF-8. Both vectors are dropped together so they
        // stay paired, and the previously stored list is left as it is.
        cachedRows_.clear();
        cachedFrom_.clear();
        return;
    }
    const nlohmann::json identity = {{"userID", grant_->identity.userID},
                                     {"workspaceID", grant_->identity.workspaceID}};
    std::string head;
    try {
        head = R"({"identity":)" + identity.dump() + R"(,"recordings":[)";
    } catch (const std::exception&) {
        return;
    }
    // Joined straight into the stored bytes: the list is written whole at every page.
    Bytes text;
    text.reserve(head.size() + size + 2);
    auto put = [&text](std::string_view piece) { text.insert(text.end(), piece.begin(), piece.end()); };
    put(head);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text.push_back(',');
        put(cachedRows_[i]);
    }
    put("]}");
    cacheDefaults_->set(cacheKey, DefaultsValue(std::move(text)));
}

// Parses into locals first, so a missing, malformed or foreign entry leaves the library untouched.
// One row that fails to parse discards the whole list.
void ServerLibrary::showCached(UserDefaults& defaults, const Identity& identity) {
    if (grant_ || !recordings_.empty()) return;
    const std::optional<Bytes> data = defaults.data(cacheKey);
    if (!data) return;
    Identity cached;
    std::vector<ServerRecording> rows;
    try {
        const nlohmann::json json = parseJson(*data);
        const nlohmann::json& who = json.at("identity");
        cached.userID = jsonRequire<std::string>(who, "userID");
        cached.workspaceID = jsonRequire<std::string>(who, "workspaceID");
        const nlohmann::json& list = json.at("recordings");
        if (!list.is_array()) return;
        for (const nlohmann::json& row : list) rows.push_back(serverRecordingFromCache(row));
    } catch (const std::exception&) {
        return;
    }
    if (cached.userID != identity.userID || cached.workspaceID != identity.workspaceID) return;
    // Remembered so that activate can recognise the same account and keep these rows on screen.
    cachedIdentity_ = identity;
    fromCache_ = true;
    cacheDefaults_ = &defaults;
    setRecordings(std::move(rows));
    changed();
}

void ServerLibrary::clearCache(UserDefaults& defaults) { defaults.remove(cacheKey); }

// For the same account the rows, windows, search and filter survive; for another one, or when
// nothing was shown from the cache, everything is cleared first.
void ServerLibrary::activate(AccessGrant grant, std::string token) {
    const bool same = grant_ ? grant_->identity.sameIDs(grant.identity)
                             : fromCache_ && cachedIdentity_ && cachedIdentity_->sameIDs(grant.identity);
    if (!same) clear();
    grant_ = std::move(grant);
    token_ = std::move(token);
    // Renewed even for the same account, so operations started with the earlier token publish
    // nothing. The progress marks below are reset here because refreshTask, once outdated, leaves
    // isRefreshing_ alone.
    generation_ = UUID::random();
    isRefreshing_ = false;
    loadingReaders_.clear();
    renaming_.clear();
    retrying_.clear();
    deleting_.clear();
    readerRequests_.clear();
    changed();
}

void ServerLibrary::clear() {
    generation_ = UUID::random();
    // Must come before setRecordings({}) below: without a grant saveCache returns at once, so
    // clearing the library does not overwrite the stored list with an empty one.
    grant_.reset();
    token_.reset();
    fromCache_ = false;
    cachedIdentity_.reset();
    setRecordings({});
    windows_.clear();
    vitalsHistory_.clear();
    libraryError_.reset();
    readerErrors_.clear();
    isRefreshing_ = false;
    loadingReaders_.clear();
    renaming_.clear();
    retrying_.clear();
    deleting_.clear();
    hasMore_ = false;
    query_.clear();
    people_.reset();
    recorders_.clear();
    readerRequests_.clear();
    wordCounts_.clear();
    changed();
}

Task<void> ServerLibrary::refresh(std::optional<std::string> query, bool more) {
    return refreshTask(shared_from_this(), std::move(query), more);
}

// Static, with self held by value in the coroutine, so the library stays alive while the task is
// suspended.
Task<void> ServerLibrary::refreshTask(std::shared_ptr<ServerLibrary> self, std::optional<std::string> query,
                                      bool more) {
    const std::optional<LibraryAccess> access = self->currentAccess();
    if (!access) co_return;
    // A next page waits its turn, but a first page may start during another refresh and supersedes
    // it through libraryRequest_.
    if (more && (self->isRefreshing_ || !self->hasMore_)) co_return;
    std::string text = query ? std::move(*query) : self->query_;
    if (text != self->query_) {
        // The emptied list belongs to no selection: it is shown, never cached.
        self->query_ = text;
        self->setRecordings({}, false);
        self->hasMore_ = false;
    }
    const UUID request = UUID::random();
    self->libraryRequest_ = request;
    self->isRefreshing_ = true;
    self->libraryError_.reset();
    self->changed();

    std::optional<UUID> before;
    // The next page is asked for by the id of the last row shown, not by an offset.
    if (more && !self->recordings_.empty()) before = self->recordings_.back().id;
    auto stillCurrent = [&] { return self->current(*access) && self->libraryRequest_ == request; };

    std::vector<ServerRecording> page;
    auto got = co_await attempt(self->client_.recordings(access->token, before, text, self->pageSize_, self->people_));
    if (got.value) page = std::move(*got.value);
    std::exception_ptr failure = got.failure;
    if (stillCurrent()) {
        if (!failure) {
            // For a next page the set starts with the ids already shown, so a row repeated across
            // pages is caught as well as one repeated within the page. Either is handled like the
            // service's own libraryChanged failure, and the page is discarded whole.
            std::unordered_set<UUID> ids;
            if (more)
                for (const ServerRecording& row : self->recordings_) ids.insert(row.id);
            bool repeats = false;
            for (const ServerRecording& row : page) repeats = repeats || !ids.insert(row.id).second;
            if (repeats) {
                failure = std::make_exception_ptr(ServiceError::libraryChanged());
            } else {
                // A full page is taken to mean more may follow. With a page size of 50 and 100
                // rows in total, the second page still sets hasMore_, and a third, empty one ends
                // the list.
                const bool full = static_cast<std::int64_t>(page.size()) == self->pageSize_;
                if (more) {
                    self->recordings_.insert(self->recordings_.end(), std::make_move_iterator(page.begin()),
                                             std::make_move_iterator(page.end()));
                    self->saveCache();
                } else {
                    // Must precede setRecordings, because saveCache refuses to write while
                    // fromCache_ is set.
                    self->fromCache_ = false;
                    self->setRecordings(std::move(page));
                }
                self->hasMore_ = full;
            }
        }
        if (failure) {
            switch (classify(failure)) {
                case Failure::cancelled: break;
                case Failure::unauthorized: self->revoke(); break;
                case Failure::libraryChanged:
                    self->libraryError_ = std::string(Texts::libraryChanged);
                    self->hasMore_ = false;
                    break;
                default: self->libraryError_ = std::string(Texts::refreshFailed); break;
            }
        }
    }
    // Checked again because revoke() above changes the generation, and its callback may already
    // have started another refresh whose flag must not be cleared.
    if (stillCurrent()) self->isRefreshing_ = false;
    self->changed();
}

Task<void> ServerLibrary::loadRecorders() { return loadRecordersTask(shared_from_this()); }

Task<void> ServerLibrary::loadRecordersTask(std::shared_ptr<ServerLibrary> self) {
    const std::optional<LibraryAccess> access = self->currentAccess();
    if (!access) co_return;
    std::vector<RecordingPerson> people;
    try {
        people = co_await self->client_.recordingPeople(access->token);
    } catch (...) {
        co_return;  // the list stays as it was
    }
    if (!self->current(*access)) co_return;
    const std::string locale =
        self->options_.locale.empty() ? icu::Locale::getDefault().getName() : self->options_.locale;
    // The stable sort keeps people whose names compare equal in the order the service sent them.
    std::stable_sort(people.begin(), people.end(), [&locale](const RecordingPerson& a, const RecordingPerson& b) {
        return text::localizedStandardCompare(a.name, b.name, locale) < 0;
    });
    self->recorders_ = std::move(people);
    self->changed();
}

Task<void> ServerLibrary::filter(std::optional<std::set<std::string>> people) {
    return filterTask(shared_from_this(), std::move(people));
}

Task<void> ServerLibrary::filterTask(std::shared_ptr<ServerLibrary> self, std::optional<std::set<std::string>> people) {
    // Done before the comparison, so going from no filter to an empty set counts as no change and
    // reloads nothing.
    if (people && people->empty()) people.reset();
    if (people == self->people_) co_return;
    self->people_ = std::move(people);
    // Not saved: when a filter is being removed, people_ is already none here, and saving would
    // store the emptied list as the full one.
    self->setRecordings({}, false);
    self->hasMore_ = false;
    self->changed();
    co_await refreshTask(self, std::nullopt, false);
}

// Goes through setRecordings so that the stored copy loses the row too when the unfiltered list is
// shown. An id that is not in the list removes nothing. Reader errors are kept, and notifying is
// left to the caller.
void ServerLibrary::takeOut(const UUID& recording) {
    std::vector<ServerRecording> rows = recordings_;
    std::erase_if(rows, [&recording](const ServerRecording& row) { return row.id == recording; });
    setRecordings(std::move(rows));
    windows_.erase(recording);
    vitalsHistory_.erase(recording);
}

}  // namespace orvan
