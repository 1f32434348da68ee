#include "app/quit/QuitModule.h"

#include "app/account/AccountModule.h"
#include "app/chat/ChatTurnsModule.h"
#include "app/folderwork/FolderWorkModule.h"
#include "app/windows/AppWindows.h"
#include "app/windows/WindowsModule.h"
#include "ui/qt/HostWindow.h"

namespace orvan {

QuitModule::QuitModule(RunningRecordings& recordings, FolderWorkModule& folderWork, AccountModule& account,
                       WindowsModule& windows, ChatTurnsModule& turns, Options options)
    : recordings_(recordings),
      folderWork_(folderWork),
      account_(account),
      windows_(windows),
      turns_(turns),
      options_(std::move(options)),
      // With work running the decision answers later, from the quit dialog.
      decision_(
          options_.loop, *this,
          [this](bool terminate) {
              if (terminate && options_.quit) options_.quit();
          },
          [this](const QuitWork& work) {
              dialog_.open(work, [this, work](bool quit) { decision_.answerQuit(quit, work); });
          },
          [this] { dialog_.close(); }) {
    quitAsked_ = windows.quitAsked().observe([this] { quitFromMenu(); });
}

void QuitModule::quitFromMenu() {
    if (decision_.decideQuit() == QuitDecision::Reply::terminateNow && options_.quit) options_.quit();
}

void QuitModule::terminate() {
    decision_.prepareToTerminate();
    if (options_.quit) options_.quit();
}

void QuitModule::windDown() {
    quitAsked_.reset();
    // Hidden now, and gone with the module (the event loop that would delete it later has ended).
    if (ui::HostWindow* window = dialog_.window()) window->hide();
}

std::optional<std::string> QuitModule::activeRecordingId() const { return recordings_.activeRecordingId(); }
std::vector<RecordingFacts> QuitModule::recordings() const { return recordings_.recordings(); }
bool QuitModule::folderWorkRunning() const { return folderWork_.folderWorkRunning(); }
int QuitModule::localRunning() const { return folderWork_.localRunning(); }
void QuitModule::finishRecording() { recordings_.finishRecording(); }
bool QuitModule::finishedRecordingSettled() const { return recordings_.finishedRecordingSettled(); }
void QuitModule::prepareWindowsForQuit() { windows_.windows().quit(); }
void QuitModule::prepareGatewayForQuit() { account_.prepareGatewayForQuit(); }
void QuitModule::cancelChatTurns() { turns_.cancelChatTurns(); }

}  // namespace orvan
