/*
 * Decides whether the app may quit now or must ask first, then carries out the answer.
 * decideQuit() takes a snapshot from the sources; with no work it prepares and returns
 * terminateNow, otherwise it opens the dialog and the answer comes back through answerQuit(). A
 * running recording is finished and polled in a task before the final reply. Each path that ends
 * in quitting calls prepareToTerminate() first.
 */
#include "app/quit/QuitDecision.h"

#include <algorithm>

#include "base/async/Cancellation.h"
#include "base/async/Sleep.h"
#include "core/jobs/ClockText.h"

namespace orvan {

bool QuitWork::isSingleKind() const {
    // Counts kinds, not items: 3 uploads alone give 1 and true, a recording plus 1 upload gives 2
    // and false, and no work gives 0 and false.
    const int kinds = (recording ? 1 : 0) + (folderQuestions >= 1 ? 1 : 0) + (uploads > 0 ? 1 : 0);
    return kinds == 1;
}

QuitDecision::QuitDecision(RunLoop& loop, QuitSources& sources, std::function<void(bool)> reply,
                           std::function<void(const QuitWork&)> showDialog, std::function<void()> closeDialog)
    : loop_(loop),
      sources_(sources),
      reply_(std::move(reply)),
      showDialog_(std::move(showDialog)),
      closeDialog_(std::move(closeDialog)) {}

QuitWork QuitDecision::current() const {
    QuitWork work;
    const auto active = sources_.activeRecordingId();
    const auto recordings = sources_.recordings();
    if (active) {
        const auto found = std::find_if(recordings.begin(), recordings.end(),
                                        [&](const QuitSources::RecordingFacts& r) { return r.id == *active; });
        if (found != recordings.end() && !found->captureStopped) {
            work.recording = QuitWork::Recording{found->title, formatClock(found->elapsedSeconds)};
        }
    }
    // Takes the larger of the two signals rather than their sum: a running flag with a count of 0
    // gives 1, with a count of 3 gives 3.
    work.folderQuestions = std::max(sources_.folderWorkRunning() ? 1 : 0, sources_.localRunning());
    // deliveryFinished is optional, and comparing it with false leaves out an empty value, which
    // `!r.deliveryFinished` would instead count.
    work.uploads = static_cast<int>(std::count_if(recordings.begin(), recordings.end(), [&](const auto& r) {
        return (!active || r.id != *active) && r.waitsToUpload && r.deliveryFinished == false;
    }));
    return work;
}

QuitDecision::Reply QuitDecision::decideQuit() {
    const QuitWork work = current();
    if (work.none()) {
        prepareToTerminate();
        return Reply::terminateNow;
    }
    // Set before the dialog opens, so an answer given from within showDialog_ still finds it open
    // and closes it.
    dialogOpen_ = true;
    showDialog_(work);
    return Reply::terminateLater;
}

void QuitDecision::prepareToTerminate() {
    sources_.prepareWindowsForQuit();
    sources_.prepareGatewayForQuit();
    sources_.cancelChatTurns();
}

void QuitDecision::answerQuit(bool quit, const QuitWork& work) {
    if (dialogOpen_) {
        dialogOpen_ = false;
        closeDialog_();
    }
    if (!quit) {
        reply_(false);
        return;
    }
    // `work` is what the dialog showed and may be out of date. If the recording ended meanwhile,
    // there is nothing to finish and the quit goes straight on.
    if (work.recording && sources_.activeRecordingId()) {
        sources_.finishRecording();
        tasks_.spawn(finishAndQuit());
        return;
    }
    prepareToTerminate();
    reply_(true);
}

// Waits until the recordings controller reports the finished recording sealed and handed to its upload
// (not merely that the active id cleared, which comes before sealing), at most 5 s.
Task<void> QuitDecision::finishAndQuit() {
    Clock& clock = loop_.clock();
    const MonotonicTime deadline = clock.monotonicNow() + finishLimit;
    while (!sources_.finishedRecordingSettled() && clock.monotonicNow() < deadline) {
        // C++ doesn't allow co_await inside a catch handler, so the handler sets a flag and
        // isCancelled() is awaited after it.
        bool interrupted = false;
        try {  // a catch of its own: an interrupted wait is told from a cancelled task below
            co_await sleepFor(clock, finishPoll);
        } catch (const CancellationError&) {
            interrupted = true;
        }
        if (interrupted && co_await isCancelled()) co_return;
    }
    // Reached both when the recording has settled and when the time limit has passed, so a stuck
    // recording can't block quitting.
    prepareToTerminate();
    reply_(true);
}

}  // namespace orvan
