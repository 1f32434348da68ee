/*
 * Holds the logic behind the sign-out dialog, free of widgets. SignOutWork::current() reads the
 * sources once into plain values, SignOutDialogContent::of() turns those into texts, colours and
 * the main button's choice, and SignOutDecision::handle() carries out the choice that comes back.
 * A running recording decides the path all the way through: it replaces the list of other work,
 * and its main button finishes the recording before signing out. That last path is the
 * asynchronous one, a task on the loop that waits for a shared flag or a deadline.
 */
#include "account/views/SignOutWork.h"

#include <algorithm>

#include "base/async/Cancellation.h"
#include "base/async/Sleep.h"

namespace orvan {

SignOutWork SignOutWork::current(const SignOutSources& sources) {
    SignOutWork work;
    const std::optional<UUID> active = sources.activeRecordingID();
    const std::vector<SignOutRecording> recordings = sources.recordings();
    if (active) {
        const auto it = std::find_if(recordings.begin(), recordings.end(),
                                     [&](const SignOutRecording& r) { return r.id == *active; });
        // Every state but stopped counts as a capture here, including paused and interrupted. An
        // active id without a matching entry leaves `recording` empty.
        if (it != recordings.end() && it->capture != SignOutRecording::Capture::stopped) work.recording = it->title;
    }
    // Counts stopped recordings kept here with at least one range not yet durable: ranges {a, b}
    // with only a durable count, {a, b} with both do not. The active recording is left out even
    // when it is stopped.
    work.uploads = std::count_if(recordings.begin(), recordings.end(), [&](const SignOutRecording& r) {
        if (active && r.id == *active) return false;
        if (r.capture != SignOutRecording::Capture::stopped || r.deletedLocally || r.rangeIDs.empty()) return false;
        return std::any_of(r.rangeIDs.begin(), r.rangeIDs.end(),
                           [&](const UUID& range) { return !r.durableRangeIDs.contains(range); });
    });
    // Takes the larger value instead of the sum, so running work that is already listed is not
    // counted twice: 4 listed and running give 4, none listed but running gives 1. The explicit
    // type is needed because the two arguments differ in type.
    work.folderQuestions =
        std::max<std::int64_t>(sources.localRunningFolderQuestions(), sources.folderWorkRunning() ? 1 : 0);
    work.cloudClipboard = sources.cloudClipboardEnabled();
    return work;
}

std::vector<SignOutDialogContent::Line> SignOutDialogContent::lines(std::int64_t uploads, std::int64_t folderQuestions,
                                                                    bool cloudClipboard) {
    std::vector<Line> out;
    // One and many have separate sentences since the verb and pronoun change too. A count of zero
    // or less adds no line.
    if (uploads == 1) {
        out.push_back({"mic", OrvanColor::saffronText, "1 recording",
                       " has not finished uploading. Its audio stays on this computer for this account and uploads when "
                       "you sign in again."});
    } else if (uploads >= 2) {
        out.push_back({"mic", OrvanColor::saffronText, std::to_string(uploads) + " recordings",
                       " have not finished uploading. Their audio stays on this computer for this account and uploads "
                       "when you sign in again."});
    }
    if (folderQuestions == 1) {
        out.push_back({"folder", OrvanColor::textTertiary, "", "1 question about a folder stops."});
    } else if (folderQuestions >= 2) {
        out.push_back({"folder", OrvanColor::textTertiary, "",
                       std::to_string(folderQuestions) + " questions about a folder stop."});
    }
    if (cloudClipboard) {
        out.push_back({"clipboard", OrvanColor::textTertiary, "",
                       "The cloud clipboard stops until you sign in; items already on this computer stay."});
    }
    return out;
}

SignOutDialogContent SignOutDialogContent::of(const SignOutWork& work) {
    SignOutDialogContent c;
    const bool recording = work.recording.has_value();
    c.icon = recording ? "mic" : "person";
    c.iconColor = recording ? OrvanColor::madderText : OrvanColor::textSecondary;
    c.tile = recording ? OrvanColor::madder : OrvanColor::selection;
    c.tileOpacity = recording ? 0.2 : 1;
    c.title = recording ? "Finish the recording before you sign out" : "Sign out of Orvan?";
    if (recording) {
        // The title is shown in bold directly before the text, which is why the text starts with a
        // space.
        c.bold = *work.recording;
        c.text =
            " is recording. Signing out now would stop capture; Finish keeps the recording and uploads it to "
            "your account.";
    } else {
        c.listed = lines(work.uploads, work.folderQuestions, work.cloudClipboard);
        if (c.listed.empty()) {
            c.text =
                "Chats, canvases and recordings are saved to your account and come back when you sign in. The "
                "launcher keeps working for quick actions that need no account.";
        }
    }
    c.mainButton = recording ? "Finish recording" : "Sign out";
    c.mainChoice = recording ? SignOutChoice::finishRecording : SignOutChoice::signOut;
    // The view reads this flag to leave out the Return shortcuts and to keep the initial focus off
    // the button.
    c.mainIsDanger = recording;
    return c;
}

SignOutDecision::SignOutDecision(SignOutSources& sources, Clock& clock, Executor& loop)
    : sources_(sources), clock_(clock), tasks_(loop) {}

SignOutDecision::~SignOutDecision() = default;

void SignOutDecision::handle(SignOutChoice choice) {
    switch (choice) {
        case SignOutChoice::cancel: return;
        case SignOutChoice::signOut: sources_.signOut(); return;
        case SignOutChoice::finishRecording: {
            // The callback and the task share ownership of the flag, so a callback that comes
            // after the deadline, when the task has ended, still writes to live memory.
            auto finished = std::make_shared<bool>(false);
            // This may call back before it returns. The flag is then already set when the task
            // first looks, and it signs out without waiting.
            sources_.finishRecording([finished] { *finished = true; });
            tasks_.spawn(signOutAfterFinishing(finished));
            return;
        }
    }
}

// Checks the flag every 0.1 s, so finishing after 250 ms is noticed at the 300 ms check.
Task<void> SignOutDecision::signOutAfterFinishing(std::shared_ptr<bool> finished) {
    const WallTime deadline = clock_.wallNow() + seconds(kFinishWaitSeconds);
    while (!*finished && clock_.wallNow() < deadline) {
        // The failure is carried out of the handler in a flag because C++ does not allow co_await
        // inside a catch block.
        bool failed = false;
        try {
            co_await sleepFor(clock_, seconds(kPollSeconds), ClockKind::monotonic);
        } catch (const std::exception&) {
            failed = true;
        }
        // A failed wait is ignored; only the app ending cancels this task, and then nobody signs out.
        if (failed && co_await isCancelled()) co_return;
    }
    // Reached when the flag is set or the deadline has passed, so a recording that never reports
    // back delays the sign-out but does not prevent it.
    sources_.signOut();
}

}  // namespace orvan
