#pragma once

// The library of the running app: the one LibraryModel of the signed-in account over the account backend, the
// chat window's list of chats and its chat models, and the main windows. It serves the windows' sidebars,
// their delete dialogs, their Recently deleted section (which it registers) and the strip over a deleted chat
// in their chat views, and the account streams' library events; it empties itself when the account signs out
// or changes. This computer's recordings come in through `recordings` (the recordings module's
// libraryRecordings()); the recording pages reach the library through the socket it plugs itself into when it
// is made.

#include <memory>
#include <optional>
#include <string>

#include "app/launch/Socket.h"
#include "app/launch/WindowSections.h"
#include "base/Observable.h"

namespace orvan {

class AccountModule;
class ChatTurnsModule;
class ChatsModule;
class Clock;
class LauncherChatTabModule;
class LibraryModel;
class LibraryRecordings;
class RecordingsLibrary;
class RunLoop;
class WindowsModule;

class LibraryModule {
public:
    struct Options {
        WindowSections& sections;  // where the main windows' Recently deleted section is registered
        RunLoop& loop;
        Clock& clock;
        std::string locale;             // the person's, for the search, the title order and the dates
        LibraryRecordings& recordings;  // this computer's recordings
    };

    LibraryModule(AccountModule& account, WindowsModule& windows, ChatTurnsModule& turns, ChatsModule& chats,
                  LauncherChatTabModule& chatTab, Socket<RecordingsLibrary>& recordingPages, Options options);
    ~LibraryModule();
    LibraryModule(const LibraryModule&) = delete;
    LibraryModule& operator=(const LibraryModule&) = delete;

    LibraryModel& model();

    // The pending refresh and the edits still running end.
    void windDown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvan
