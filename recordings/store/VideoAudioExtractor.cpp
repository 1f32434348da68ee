/*
 * Runs an extraction as one coroutine: it makes a private folder, probes the source, exports the
 * sound while a watcher polls size and progress, checks the result and returns its path. State is
 * shared by the extractor and its run and keeps the cancel and size flags under a lock; each run
 * adds a Session whose atomics link the export with the watcher. cancel() sets the flag in State
 * and, once the session is published there, the one in Session, which the export polls. A failure
 * in the steps after the folder is made removes the folder before it is rethrown.
 */
#include "recordings/store/VideoAudioExtractor.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "base/Files.h"
#include "base/UUID.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Cancellation.h"
#include "base/async/Offload.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "base/async/WhenAll.h"
#include "os/media/MediaFile.h"

namespace orvan {

namespace fs = std::filesystem;

VideoExtractionError::VideoExtractionError(Kind kind)
    : Error([&] {
          switch (kind) {
              case Kind::noAudio: return "the video has no sound";
              case Kind::durationLimit: return "the video is too long or has no length";
              case Kind::sizeLimit: return "the video's sound is too large";
              case Kind::failed: return "the video's sound could not be exported";
          }
          return "video extraction failed";
      }()),
      kind_(kind) {}

// Belongs to a single run. The members are atomic because the offloaded export uses them while the
// watcher and cancel() do, without taking the lock of State.
struct VideoAudioExtractor::Session {
    std::atomic<bool> cancelRequested{false};
    std::atomic<double> progress{0};
    void cancelExport() { cancelRequested.store(true); }
};

struct VideoAudioExtractor::State {
    State(Clock& c, ExecutorRef m, fs::path t) : clock(c), main(std::move(m)), temporary(std::move(t)) {}
    Clock& clock;
    ExecutorRef main;
    fs::path temporary;
    std::mutex lock;
    std::shared_ptr<Session> session;        // under lock
    bool canceled = false;                   // under lock
    bool oversized = false;                  // under lock
    std::function<void(double)> onProgress;  // the run's copy, called on the main loop only

    bool isCanceled() {
        std::lock_guard guard(lock);
        return canceled;
    }
    // Before a session is published only the canceled flag is set; the probe polls it, and the run
    // checks it again when it publishes the session. The session is copied under the lock and
    // signalled after it is released.
    void cancel() {
        std::shared_ptr<Session> running;
        {
            std::lock_guard guard(lock);
            canceled = true;
            running = session;
        }
        if (running) running->cancelExport();
    }
};

namespace {

using Extractor = VideoAudioExtractor;

Task<void> watch(std::shared_ptr<Extractor::State> state, std::shared_ptr<Extractor::Session> session,
                 fs::path output) {
    for (;;) {
        if (co_await isCancelled()) co_return;
        if (const auto size = fileSize(output); size && *size >= std::uintmax_t(Extractor::stopBytes)) {
            {
                std::lock_guard guard(state->lock);
                // Set before cancel(), so that the run can tell a stop for size from a cancel by
                // the caller.
                state->oversized = true;
            }
            state->cancel();
            co_return;
        }
        // No lock is held here, so the handler may itself call cancel(), which takes the lock.
        if (state->onProgress) state->onProgress(session->progress.load());
        try {  // a catch of its own: a cancelled wait ends the poll quietly
            co_await sleepFor(state->clock, Extractor::pollInterval);
        } catch (const CancellationError&) {
            co_return;
        }
    }
}

// Lets no failure of the export escape but stores it for runExtraction, which weighs it against
// the size and cancel flags once the race is over.
Task<void> exportSound(std::shared_ptr<Extractor::State> state, std::shared_ptr<Extractor::Session> session,
                       fs::path source, fs::path output, std::shared_ptr<std::exception_ptr> failure) {
    try {
        media::AudioExport options;
        options.interrupted = [session] { return session->cancelRequested.load(); };
        options.progress = &session->progress;
        options.stopAtBytes = Extractor::stopBytes;
        // Cancelling the task sets the session's flag through state->cancel(); the export sees it
        // through options.interrupted and stops.
        co_await onCancel([state] { state->cancel(); },
                          offload([&] { media::exportAudioAsM4A(source, output, options); }));
    } catch (const media::MediaError& e) {
        // The exporter can notice the limit before the watcher's next poll; both ways end in the
        // same flag and so in the same error.
        if (e.kind() == media::MediaError::Kind::sizeLimit) {
            std::lock_guard guard(state->lock);
            state->oversized = true;
        }
        *failure = std::current_exception();
    } catch (...) {
        *failure = std::current_exception();
    }
}

// The folder goes also when the run was cancelled (an offload would be skipped then).
Task<void> removeFolder(fs::path folder) {
    // Shared, because the posted job and this coroutine both use the signal. Waiting for it means
    // the folder's removal has been attempted before the caller sees the error; a removal that
    // fails is ignored so that it does not hide the first failure.
    auto removed = std::make_shared<OnceSignal>();
    blockingExecutor().post([folder, removed] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        removed->fire();
    });
    co_await waitIgnoringCancellation(*removed);
}

// mkdir makes one level only, so the temporary folder must already exist.
fs::path makeWorkingFolder(const fs::path& temporary) {
    const fs::path folder = temporary / ("orvan-video-" + UUID::random().uppercase());
    // A fresh random name made with mkdir: it fails rather than reuse anything that stands there.
    if (::mkdir(folder.c_str(), 0700) != 0) throw FileError("create folder", folder, errno);
    return folder;
}

Task<fs::path> runExtraction(std::shared_ptr<Extractor::State> state, fs::path source,
                             std::function<void(double)> onProgress) {
    state->onProgress = std::move(onProgress);
    {
        // Clears what the previous run left behind. A cancel() from before this point therefore
        // does not stop this run.
        std::lock_guard guard(state->lock);
        state->canceled = false;
        state->oversized = false;
    }
    const fs::path folder = co_await offload([&] { return makeWorkingFolder(state->temporary); });
    // Only the last extension is replaced: "Team call.mp4" becomes "Team call.m4a".
    const fs::path output = folder / (source.stem().string() + ".m4a");
    auto session = std::make_shared<Extractor::Session>();
    std::exception_ptr failure;
    try {  // the extraction's steps fail as one: the file looked at, its sound written out, the checks after
        // A cancel, from the extractor or of the calling task, stops the look at the file too.
        const media::Interrupted stopped = [state, session] {
            return state->isCanceled() || session->cancelRequested.load();
        };
        media::MediaInfo info;
        try {
            // The session is not in State yet, so a cancelled task signals it directly, while
            // cancel() is seen through isCanceled(); the stopped callback covers both.
            info = co_await onCancel([session] { session->cancelExport(); },
                                     offload([&] { return media::probe(source, stopped); }));
        } catch (const media::MediaError& e) {
            if (e.kind() == media::MediaError::Kind::interrupted) throw CancellationError();
            throw;
        }
        if (info.audioTracks < 1) throw VideoExtractionError(VideoExtractionError::Kind::noAudio);
        if (!Extractor::durationAllowed(info.durationSeconds))
            throw VideoExtractionError(VideoExtractionError::Kind::durationLimit);
        if (state->isCanceled() || co_await isCancelled()) throw CancellationError();
        {
            // Publishing the session and checking the flag under one lock leaves no gap: a
            // concurrent cancel() either finds the session or has its flag seen here.
            std::lock_guard guard(state->lock);
            state->session = session;
            if (state->canceled) throw CancellationError();
        }
        // The export and its watcher race: the export ending stops the watcher, an oversized output stops the
        // export (through the session); both have ended when the race returns.
        auto exportFailure = std::make_shared<std::exception_ptr>();
        std::vector<Task<void>> race;
        race.push_back(exportSound(state, session, source, output, exportFailure));
        race.push_back(watch(state, session, output));
        co_await whenAny(std::move(race));
        bool oversized;
        {
            std::lock_guard guard(state->lock);
            oversized = state->oversized;
        }
        // The order matters. An oversized output also sets the canceled flag, so size is tested
        // first; a cancelled export may leave an error of its own, so cancellation is tested
        // before that error is rethrown.
        if (oversized) throw VideoExtractionError(VideoExtractionError::Kind::sizeLimit);
        if (state->isCanceled() || session->cancelRequested.load()) throw CancellationError();
        if (*exportFailure) std::rethrow_exception(*exportFailure);
        // Catches what the running stop lets through: an output of exactly 1,000,000,000 bytes is
        // below stopBytes but over largestOutputBytes. A missing or empty output is reported as
        // sizeLimit too.
        if (!Extractor::sizeAccepted(fileSize(output)))
            throw VideoExtractionError(VideoExtractionError::Kind::sizeLimit);
        if (state->isCanceled() || co_await isCancelled()) throw CancellationError();
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch handler, and removing the
        // folder has to be awaited.
        failure = std::current_exception();
    }
    {
        std::lock_guard guard(state->lock);
        state->session.reset();
    }
    if (failure) {
        co_await removeFolder(folder);
        std::rethrow_exception(failure);
    }
    // Reached only when the checks have passed. The folder stays, and deleting it is now up to the
    // caller.
    if (state->onProgress) state->onProgress(1.0);
    co_return output;
}

}  // namespace

VideoAudioExtractor::VideoAudioExtractor(Clock& clock, ExecutorRef main, fs::path temporaryFolder)
    : state_(std::make_shared<State>(clock, std::move(main), std::move(temporaryFolder))) {}

// The handler is copied at this call, so setting another one later does not affect this run.
Task<fs::path> VideoAudioExtractor::run(fs::path source) {
    return runExtraction(state_, std::move(source), onProgress);
}

void VideoAudioExtractor::cancel() { state_->cancel(); }

}  // namespace orvan
