#pragma once

// The sign-out dialog's state and rules, without Qt: what signing out would stop or postpone on this machine
// (read once from the recordings controller, the activity list, the folder work host and the cloud
// clipboard), what the dialog says about it, and what each answer does. SignOutDialogView renders it.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/TaskScope.h"
#include "ui/design/OrvanPalette.h"
#include "ui/design/WorkLine.h"

namespace orvan {

// What the dialog reads of one recording kept on this machine.
struct SignOutRecording {
    enum class Capture { recording, paused, stopped, interrupted, importing };

    UUID id;
    std::string title;
    Capture capture = Capture::stopped;
    std::vector<UUID> rangeIDs;      // the stored ranges
    std::set<UUID> durableRangeIDs;  // the ranges the service has stored durably
    bool deletedLocally = false;

    bool operator==(const SignOutRecording&) const = default;
};

// What the dialog uses of the recordings controller, the activity list, the folder work host, the cloud
// clipboard and the launcher state. Main thread.
class SignOutSources {
public:
    virtual ~SignOutSources() = default;
    // The recording being captured now, and every recording of this machine for the account.
    virtual std::optional<UUID> activeRecordingID() const = 0;
    virtual std::vector<SignOutRecording> recordings() const = 0;
    // Stops the running capture and finishes its recording (sealed, kept for upload). Calls `finished` once,
    // on the main thread, when the recording is finished or finishing has failed, and at once when no
    // capture runs.
    virtual void finishRecording(std::function<void()> finished) = 0;
    // Folder questions the service lists as running on this machine.
    virtual std::int64_t localRunningFolderQuestions() const = 0;
    // Whether folder work is in progress on this machine now.
    virtual bool folderWorkRunning() const = 0;
    virtual bool cloudClipboardEnabled() const = 0;
    // Starts the sign-out, unless one is already running.
    virtual void signOut() = 0;
};

// The unfinished work, as gathered when the dialog opens.
struct SignOutWork {
    std::optional<std::string> recording;  // the title of the recording being captured
    std::int64_t uploads = 0;              // recordings whose audio has not all reached the service
    std::int64_t folderQuestions = 0;      // folder questions that would stop
    bool cloudClipboard = false;

    bool operator==(const SignOutWork&) const = default;

    static SignOutWork current(const SignOutSources& sources);
};

// The person's answer, in order.
enum class SignOutChoice { cancel, finishRecording, signOut };

// What the dialog shows for some work: plain values.
struct SignOutDialogContent {
    using Line = ui::WorkLine;

    std::string icon;
    OrvanColor iconColor;
    OrvanColor tile;
    double tileOpacity = 1;
    std::string title;
    // The body: the recording's sentence (bold title, then text), else the lines, else the plain text.
    std::string bold;
    std::string text;
    std::vector<Line> listed;
    std::string mainButton;
    SignOutChoice mainChoice = SignOutChoice::signOut;
    bool mainIsDanger = false;  // "Finish recording": no Return key

    bool operator==(const SignOutDialogContent&) const = default;

    static SignOutDialogContent of(const SignOutWork& work);
    // The lines of unfinished work, in the order recordings, folder questions, cloud clipboard.
    static std::vector<Line> lines(std::int64_t uploads, std::int64_t folderQuestions, bool cloudClipboard);
};

// Carries out an answer. "Finish recording" finishes the capture first and signs out once the recordings
// controller reports the recording finished, or 5 s after the answer at the latest.
class SignOutDecision {
public:
    SignOutDecision(SignOutSources& sources, Clock& clock, Executor& loop);
    ~SignOutDecision();
    SignOutDecision(const SignOutDecision&) = delete;
    SignOutDecision& operator=(const SignOutDecision&) = delete;

    void handle(SignOutChoice choice);

    static constexpr double kFinishWaitSeconds = 5.0;
    static constexpr double kPollSeconds = 0.1;

private:
    Task<void> signOutAfterFinishing(std::shared_ptr<bool> finished);

    SignOutSources& sources_;
    Clock& clock_;
    TaskScope tasks_;  // last
};

}  // namespace orvan
