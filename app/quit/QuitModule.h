#pragma once

// Quitting the running app: the quit decision over the work that quitting would cut short (a recording, folder
// questions, uploads), with its dialog while such work runs, and the services that get ready for termination
// (the main windows' roster, the model gateway, the chat turns). The windows' "Quit Orvan", the tray menu's
// and a signal that asks the app to end come here.

#include <functional>
#include <string>
#include <vector>

#include "app/launch/LaunchServices.h"
#include "app/quit/QuitDecision.h"
#include "app/quit/QuitDialogView.h"
#include "base/Observable.h"

namespace orvan {

class AccountModule;
class ChatTurnsModule;
class FolderWorkModule;
class RunLoop;
class WindowsModule;

class QuitModule final : public QuitSources {
public:
    struct Options {
        RunLoop& loop;
        std::function<void()> quit;  // ends the app's event loop
    };

    QuitModule(RunningRecordings& recordings, FolderWorkModule& folderWork, AccountModule& account,
               WindowsModule& windows, ChatTurnsModule& turns, Options options);
    QuitModule(const QuitModule&) = delete;
    QuitModule& operator=(const QuitModule&) = delete;

    QuitDecision& decision() { return decision_; }
    QuitDialog& dialog() { return dialog_; }
    // "Quit Orvan": through the quit decision; with nothing running the app ends at once.
    void quitFromMenu();
    // A signal (the session ending, a kill) cannot wait for the quit dialog: the steps before termination run,
    // then the event loop ends.
    void terminate();

    // QuitSources
    std::optional<std::string> activeRecordingId() const override;
    std::vector<RecordingFacts> recordings() const override;
    bool folderWorkRunning() const override;
    int localRunning() const override;
    void finishRecording() override;
    bool finishedRecordingSettled() const override;
    void prepareWindowsForQuit() override;
    void prepareGatewayForQuit() override;
    void cancelChatTurns() override;

    // The quit dialog closes.
    void windDown();

private:
    RunningRecordings& recordings_;
    FolderWorkModule& folderWork_;
    AccountModule& account_;
    WindowsModule& windows_;
    ChatTurnsModule& turns_;
    Options options_;
    QuitDialog dialog_;
    QuitDecision decision_;
    Observable::Subscription quitAsked_;
};

}  // namespace orvan
