#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/launch/AppRecords.h"
#include "base/async/RunLoop.h"
#include "base/async/TaskScope.h"

namespace orvan {

// The work that quitting would cut short.
struct QuitWork {
    struct Recording {
        std::string title;
        std::string elapsed;
        bool operator==(const Recording&) const = default;
    };
    std::optional<Recording> recording;
    int folderQuestions = 0;
    int uploads = 0;

    bool isSingleKind() const;
    bool none() const { return !recording && folderQuestions == 0 && uploads == 0; }
    bool operator==(const QuitWork&) const = default;
};

// What the quit decision reads and calls in the recordings controller, folder work, the activity list and
// the services that get ready for termination.
class QuitSources {
public:
    using RecordingFacts = orvan::RecordingFacts;

    virtual ~QuitSources() = default;
    virtual std::optional<std::string> activeRecordingId() const = 0;
    virtual std::vector<RecordingFacts> recordings() const = 0;
    virtual bool folderWorkRunning() const = 0;
    virtual int localRunning() const = 0;
    // Stops capture of the active recording and seals it.
    virtual void finishRecording() = 0;
    // The recordings controller reports that the finished recording is sealed and handed to its upload.
    virtual bool finishedRecordingSettled() const = 0;
    // The window registry stops following closing windows and saves the roster at once.
    virtual void prepareWindowsForQuit() = 0;
    virtual void prepareGatewayForQuit() = 0;
    virtual void cancelChatTurns() = 0;
};

// The quit decision: quits at once with nothing running; otherwise shows the quit dialog and replies
// later from its answer. Main loop only.
class QuitDecision {
public:
    enum class Reply { terminateNow, terminateLater };
    static constexpr Duration finishLimit = std::chrono::seconds(5);
    static constexpr Duration finishPoll = std::chrono::milliseconds(100);

    // `reply` gives the later answer (true: terminate); `showDialog` opens the dialog for the work and
    // `closeDialog` closes it.
    QuitDecision(RunLoop& loop, QuitSources& sources, std::function<void(bool)> reply,
                 std::function<void(const QuitWork&)> showDialog, std::function<void()> closeDialog);

    QuitWork current() const;
    Reply decideQuit();
    void answerQuit(bool quit, const QuitWork& work);
    void prepareToTerminate();

private:
    Task<void> finishAndQuit();

    RunLoop& loop_;
    QuitSources& sources_;
    std::function<void(bool)> reply_;
    std::function<void(const QuitWork&)> showDialog_;
    std::function<void()> closeDialog_;
    bool dialogOpen_ = false;
    TaskScope tasks_{loop_};  // last member
};

}  // namespace orvan
