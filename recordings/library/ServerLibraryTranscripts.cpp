/*
 * Reads transcripts page by page, either into the window that windows_ keeps for a recording
 * (loadTranscript) or into a whole transcript handed to the caller and stored nowhere here
 * (completeTranscript). A load for a reader puts a fresh request id into readerRequests_ and
 * compares it again after each awaited page, so a load that was overtaken drops its result instead
 * of storing it. Pages that do not fit together surface as snapshotChanged: a failed extension
 * then falls back to reading the window again from offset 0, and a complete read starts over once.
 */
#include "recordings/library/ServerLibrary.h"

#include <algorithm>

namespace orvan {

namespace {

// The page's id must be the recording's and its segment ids pairwise different.
void checkPage(const ServerTranscriptPage& page, const UUID& recording) {
    if (page.id != recording || !hasUniqueSegmentIDs(page.segments)) throw ServiceError::snapshotChanged();
}

// Dereferences the anchor without a test, so callers must first make sure that it has a value.
bool holds(const TranscriptWindow& window, const std::optional<UUID>& anchor) {
    return std::any_of(window.segments.begin(), window.segments.end(),
                       [&anchor](const ServerSegment& segment) { return segment.id == *anchor; });
}

}  // namespace

// A later load of the same recording overwrites the stored request id, which makes this false for
// the earlier one even while its access is still current.
bool ServerLibrary::loadCurrent(const LibraryAccess& access, const UUID& recording, const UUID& request) const {
    if (!current(access)) return false;
    auto it = readerRequests_.find(recording);
    return it != readerRequests_.end() && it->second == request;
}

// Clears the loading mark only for the latest request. If load A is overtaken by load B, A finds
// B's id here and returns; without that check A would clear the mark while B is still reading.
void ServerLibrary::finishReading(const UUID& recording, const UUID& generation, const UUID& request) {
    if (generation_ != generation || !currentAccess()) return;
    auto it = readerRequests_.find(recording);
    if (it == readerRequests_.end() || it->second != request) return;
    loadingReaders_.erase(recording);
}

// The earlier vitals have to be read before the new ones overwrite them. A window without vitals
// leaves the history alone, so a partial reload does not lose what the next complete window
// inherits.
void ServerLibrary::rememberVitals(TranscriptWindow& window, const UUID& recording) {
    if (!window.recorderVitals) return;
    std::optional<RecorderVitals> previous;
    if (auto it = vitalsHistory_.find(recording); it != vitalsHistory_.end()) previous = it->second;
    window.recorderVitals->inheritNovelty(previous, clock_.wallNow());
    vitalsHistory_[recording] = *window.recorderVitals;
}

// The task gets a shared pointer of its own, which keeps the library alive while the coroutine is
// suspended.
Task<void> ServerLibrary::loadTranscript(UUID recording, bool more, std::optional<UUID> anchor) {
    return loadTranscriptTask(shared_from_this(), recording, more, anchor);
}

// Reads from offset 0 until the window is as long as the existing one, plus one first page's
// length for `more`, and holds the anchor if there is one. With 150 segments before, a first page
// of 100 and `more`, the target is 250, so pages of 100 stop at 300. When overtaken it sets
// `dropped` and returns an empty window, which the caller must not store.
Task<TranscriptWindow> ServerLibrary::reloadWindow(std::shared_ptr<ServerLibrary> self, UUID recording,
                                                   LibraryAccess access, UUID request,
                                                   std::optional<TranscriptWindow> existing, bool more,
                                                   std::optional<UUID> anchor, bool* dropped) {
    ServerTranscriptPage first = co_await self->client_.transcript(recording, access.token, 0, std::nullopt);
    if (!self->loadCurrent(access, recording, request)) {
        *dropped = true;
        co_return TranscriptWindow();
    }
    checkPage(first, recording);
    TranscriptWindow window(first);
    // A page can carry an older draft than the one already held: revision 4 does not replace
    // revision 7. When the fresh page has no draft, the window has none either.
    if (existing && existing->live && window.live &&
        window.live->hypothesisRevision < existing->live->hypothesisRevision)
        window.live = existing->live;
    const std::size_t target = (existing ? existing->segments.size() : 0) + (more ? first.segments.size() : 0);
    std::size_t pages = 1;
    while (window.nextOffset) {
        // At the page limit a window shorter than the target is accepted, but one that lacks the
        // requested anchor is an error.
        if (pages >= reloadPageLimit) {
            if (anchor && !holds(window, anchor)) throw ServiceError::snapshotChanged();
            break;
        }
        if (window.segments.size() >= target && (!anchor || holds(window, anchor))) break;
        const std::int64_t offset = *window.nextOffset;
        ServerTranscriptPage page =
            co_await self->client_.transcript(recording, access.token, offset, window.watermark);
        if (!self->loadCurrent(access, recording, request)) {
            *dropped = true;
            co_return TranscriptWindow();
        }
        // Repeated segment ids need no separate check here, since append refuses them both within
        // the page and against the window.
        if (page.id != recording) throw ServiceError::snapshotChanged();
        window.append(std::move(page), offset);
        ++pages;
    }
    // The constructor gave the window a new replacement id. Equal segments take the old id back,
    // so that views do not treat an unchanged text as replaced.
    if (existing && existing->segments == window.segments) window.replacement = existing->replacement;
    co_return window;
}

Task<void> ServerLibrary::loadTranscriptTask(std::shared_ptr<ServerLibrary> self, UUID recording, bool more,
                                             std::optional<UUID> anchor) {
    const std::optional<LibraryAccess> access = self->currentAccess();
    if (!access) co_return;
    // A request for more is ignored while a load runs; a plain load goes ahead and overtakes the
    // running one.
    if (more && self->loadingReaders_.contains(recording)) co_return;
    const UUID request = UUID::random();
    self->readerRequests_[recording] = request;
    self->loadingReaders_.insert(recording);
    self->readerErrors_.erase(recording);
    self->changed();

    std::exception_ptr failure;
    bool dropped = false;
    std::optional<TranscriptWindow> existing;
    if (auto it = self->windows_.find(recording); it != self->windows_.end()) existing = it->second;
    bool reload = true;

    if (more && existing && !existing->stale && existing->nextOffset) {
        // The page is added to a copy, so the stored window stays as it was if the load is
        // overtaken or fails.
        TranscriptWindow copy = *existing;
        const std::int64_t offset = *copy.nextOffset;
        try {  // each page read and kept fails as one
            ServerTranscriptPage page =
                co_await self->client_.transcript(recording, access->token, offset, copy.watermark);
            if (!self->loadCurrent(*access, recording, request)) {
                dropped = true;
            } else if (page.id == recording) {
                // A refused page is no failure: the error ends here, `reload` stays true and the
                // window is read again below. A page with another id takes the same path.
                try {
                    copy.append(std::move(page), offset);
                    reload = false;
                } catch (const ServiceError&) {}
            }
        } catch (const ServiceError& error) {
            if (error.kind() != ServiceError::Kind::snapshotChanged) failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!dropped && !failure && !reload) {
            self->rememberVitals(copy, recording);
            self->windows_[recording] = std::move(copy);
        }
        if (!dropped && !failure && reload) {
            // The transcript changed underneath: reload against the window as it is now.
            existing.reset();
            if (auto it = self->windows_.find(recording); it != self->windows_.end()) existing = it->second;
        }
        // `reload` began as true, so it must be cleared here or the block below would read again
        // after a drop or a failure.
        if (dropped || failure) reload = false;
    }
    if (reload) {
        try {  // the window read again and kept fail as one
            TranscriptWindow window =
                co_await reloadWindow(self, recording, *access, request, existing, more, anchor, &dropped);
            if (!dropped) {
                self->rememberVitals(window, recording);
                self->windows_[recording] = std::move(window);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // An overtaken load keeps its error to itself, since the reader's state now belongs to the
    // newer request.
    if (failure && self->loadCurrent(*access, recording, request)) {
        if (!self->commonFailure(classify(failure), recording, true)) {
            // The old text stays readable, but the stale mark makes the next request for more
            // reload the window rather than extend it.
            if (auto it = self->windows_.find(recording); it != self->windows_.end()) it->second.stale = true;
            self->readerErrors_[recording] = std::string(Texts::transcriptFailed);
        }
    }
    self->finishReading(recording, access->generation, request);
    self->changed();
}

Task<TranscriptWindow> ServerLibrary::completeTranscript(UUID recording, std::int64_t pageLimit) {
    return completeTranscriptTask(shared_from_this(), recording, pageLimit);
}

Task<TranscriptWindow> ServerLibrary::completeTranscriptTask(std::shared_ptr<ServerLibrary> self, UUID recording,
                                                             std::int64_t pageLimit) {
    const std::optional<LibraryAccess> access = self->currentAccess();
    if (!access) throw ServiceError::unauthorized();
    // A limit of zero or less counts as one page. With a limit of 3, a transcript that still has a
    // next offset after its third page throws.
    const std::int64_t limit = std::max<std::int64_t>(pageLimit, 1);
    bool restartAllowed = true;
    for (;;) {
        std::exception_ptr failure;
        try {
            ServerTranscriptPage first = co_await self->client_.transcript(recording, access->token, 0, std::nullopt);
            if (!self->current(*access)) throw ServiceError::unauthorized();
            checkPage(first, recording);
            TranscriptWindow window(std::move(first));
            std::unordered_set<UUID> seen;
            for (const ServerSegment& segment : window.segments) seen.insert(segment.id);
            std::int64_t pages = 1;
            while (window.nextOffset) {
                if (pages == limit) throw TranscriptTooLarge();
                const std::int64_t offset = *window.nextOffset;
                ServerTranscriptPage page =
                    co_await self->client_.transcript(recording, access->token, offset, window.watermark);
                if (!self->current(*access)) throw ServiceError::unauthorized();
                checkPage(page, recording);
                window.append(std::move(page), offset, seen);
                ++pages;
            }
            co_return window;
        } catch (const ServiceError& error) {
            // Only the first snapshotChanged leads to another pass, which begins again with an
            // empty window and a new page count; a second one goes to the caller.
            if (error.kind() != ServiceError::Kind::snapshotChanged || !restartAllowed) throw;
        }
        restartAllowed = false;
    }
}

}  // namespace orvan
