#pragma once

// What the recording screens are made over: the controller's faces (the list they read, capture control, the
// library's operations, a recording's facts), the free-space reading, the locale of their
// dates, and the makers of the views other libraries build (a recording's page and preview, the offline card,
// the dialogs, the sidebar's menu of a recording on the account). A maker not given shows nothing there.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/async/RunLoop.h"
#include "core/platform/ChatSessionInfo.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/meeting/MeetingLibraryEntry.h"
#include "recordings/store/RecordingManifest.h"
#include "ui/qt/Hook.h"
#include "windows/scene/MainNavigation.h"

class QWidget;
class QMenu;

namespace orvan {

class AudioServer;
class AudioSource;
class CopyTable;
class CaptureControl;
class RecordingDelivery;
class RecordingOperations;
class UserDefaults;
class StorageReading;
struct HomeFacts;

struct RecordingsScreens {
    ui::HookSet hooks;  // before the hooks
    // The controller, each face as the screens use it.
    std::shared_ptr<RecordingsShown> shown;
    std::shared_ptr<CaptureControl> capture;
    std::shared_ptr<RecordingOperations> operations;
    std::shared_ptr<RecordingDelivery> facts;
    RunLoop* main = nullptr;             // the main loop, where the screens' tasks run
    UserDefaults* defaults = nullptr;    // the standard user defaults (the capture choices, the start options)
    std::shared_ptr<AudioServer> audio;  // the sound server: inputs, names, the microphone check (none: no inputs)
    // The microphone check's source for an input (none: the default); a microphone source over `audio` when unset.
    ui::Hook<std::unique_ptr<AudioSource>(const std::optional<std::string>& device)> previewSource{
        hooks, "previewSource", ui::Optional{"a microphone source over the sound server serves the check"}};
    // The recent chats the app holds, in list order (none: no chats to link).
    ui::Hook<std::vector<ChatSessionInfo>()> recentChats{hooks, "recentChats"};
    StorageReading* storage = nullptr;  // none: no storage banner
    std::string locale = "en_US";       // ICU locale of dates and searches
    ui::Hook<void(const std::string& url)> openURL{hooks, "openURL"};
    // The name of the system's default input; none when there is none or it has no name.
    ui::Hook<std::optional<std::string>()> defaultInputName{hooks, "defaultInputName"};
    // The data folder, opened by the storage banner's button.
    std::string dataFolderURL;

    ui::Hook<QWidget*(UUID id, MainNavigation::RecordingTab tab, MainNavigation& navigation, QWidget* parent)>
        recordingPage{hooks, "recordingPage"};
    ui::Hook<QWidget*(const MeetingLibraryEntry& entry, MainNavigation& navigation, QWidget* parent)> preview{
        hooks, "preview"};
    std::function<QWidget*(const std::vector<RecordingManifest>& recordings, MainNavigation& navigation,
                           QWidget* parent)>
        offlineCard;
    // The dialogs of every overlay but the new-recording sheet.
    ui::Hook<QWidget*(const MainNavigation::Overlay& overlay, MainNavigation& navigation, QWidget* parent)> dialog{
        hooks, "dialog"};
    // Fills the menu of a row of a recording on the account (the sidebar's menu of that recording).
    ui::Hook<void(const MeetingLibraryEntry& entry, MainNavigation& navigation, QMenu& menu)> serverRowMenu{
        hooks, "serverRowMenu"};
    // Where a dropped file waits for the import dialog (one slot for the process).
    ui::Hook<void(const std::string& path)> dropFile{hooks, "dropFile"};
    // Plays a recording kept here from a position in seconds (the shared local player).
    ui::Hook<void(const RecordingManifest& recording, double seconds)> play{hooks, "play"};
    // Puts plain text on the desktop's clipboard.
    ui::Hook<void(const std::string& text)> copyText{hooks, "copyText"};
    // The status-text table as it stands now (none while it is not read: the views show keys); the app's
    // shared table when unset. The views read it at each redraw, so a table read after they were made shows.
    ui::Hook<const CopyTable*()> copy{hooks, "copy", ui::Optional{"the app's shared table serves"}};
};

// The screens' status-text table now.
const CopyTable* screensCopy(const RecordingsScreens& screens);

// The home list's facts read from the controller at `now` (the wall clock: the controller's own `now` is current
// only while a screen follows its clock).
HomeFacts homeFacts(const RecordingsShown& shown, const std::string& locale, TimePoint now);

}  // namespace orvan
