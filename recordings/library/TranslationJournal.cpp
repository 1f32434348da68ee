/*
 * Loads, saves and clears translation records by posting the store calls to one shared serial
 * queue and resuming the awaiting coroutine with the outcome. The queued work captures the store
 * pointer, not the journal, so it can still run after the journal is gone. The owner's identity is
 * checked on saving as well as on loading.
 */
#include "recordings/library/TranslationJournal.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/async/Continuation.h"
#include "base/async/SerialQueue.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace {

// The queue every translation journal of the process shares; it lives as long as the process, since work
// may still be queued at exit.
SerialQueue& persistenceQueue() {
    static SerialQueue* queue = new SerialQueue();
    return *queue;
}

// Runs `work` on the queue and resumes the caller with its result or error.
template <class T, class F>
Task<T> onQueue(F work) {
    co_return co_await withContinuation<T>([work = std::move(work)](Continuation<T> c) mutable {
        persistenceQueue().post([work = std::move(work), c]() mutable {
            // An exception from the work is caught here and carried to the awaiting coroutine
            // rather than leaving the queue's item.
            try {
                // Work without a result needs its own branch, as a void call cannot be passed to
                // resume as a value.
                if constexpr (std::is_void_v<T>) {
                    work();
                    c.resume();
                } else {
                    c.resume(work());
                }
            } catch (...) {
                c.resumeThrowing(std::current_exception());
            }
        });
    });
}

}  // namespace

TranslationJournal::TranslationJournal(std::shared_ptr<RecordingStore> store) : store_(std::move(store)) {}

Task<std::optional<TranslationSaved>> TranslationJournal::load(UUID recording) const {
    return onQueue<std::optional<TranslationSaved>>([store = store_, recording]() -> std::optional<TranslationSaved> {
        const std::optional<Bytes> plain = store->translationState(recording);
        if (!plain) return std::nullopt;
        const nlohmann::json json = parseJson(*plain);
        if (json.is_null()) return std::nullopt;
        TranslationSaved saved = json.get<TranslationSaved>();
        // Comparing the recording id too refuses a record of the same owner that was stored under
        // another recording.
        if (!saved.identity.sameIDs(store->ownerIdentity()) || saved.recordingID != recording)
            throw RecordingError(RecordingError::Kind::unauthorized);
        return saved;
    });
}

Task<void> TranslationJournal::save(TranslationSaved saved) const {
    return onQueue<void>([store = store_, saved = std::move(saved)] {
        if (!saved.identity.sameIDs(store->ownerIdentity())) throw RecordingError(RecordingError::Kind::unauthorized);
        const std::string text = nlohmann::json(saved).dump();
        // The span only points into `text`, which lives until the store call returns.
        store->saveTranslationState(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                    saved.recordingID);
    });
}

Task<void> TranslationJournal::clear(UUID recording) const {
    // Overwrites the record instead of removing the file; load reads the JSON null back as no
    // record.
    return onQueue<void>([store = store_, recording] {
        static constexpr std::string_view none = "null";
        store->saveTranslationState(std::span(reinterpret_cast<const std::uint8_t*>(none.data()), none.size()),
                                    recording);
    });
}

}  // namespace orvan
