#pragma once

// The recordings as the screens list them: this computer's recordings and the running capture, the account's
// library merged with them into rows, what each row shows of its state, length and waiting audio, the running
// import, and the notice that stands. Screens read and follow it; only the notice is changed through it.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "recordings/meeting/MeetingLibraryEntry.h"
#include "recordings/store/Identity.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class ServerLibrary;

// Whether a screen shows times that move on with the clock ("now", a row's day, the recorder's notes after a
// wake). Such a screen follows the controller's `now`, which keeps its quarter-second tick running while the
// screen watches; a screen that shows none is told only of changes and keeps nothing awake.
enum class ShowsTime : bool { no, yes };

// Whether a recording holds audio here that the service has not confirmed as durable (worked out from its
// ranges on the spot).
bool audioWaitsOnThisMac(const RecordingManifest& m);

class RecordingsShown {
public:
    // The running import of an audio file or of a video's sound.
    struct ImportProgress {
        UUID id;
        std::string name;
        double fraction = 0;
        bool extracting = false;
        // The import has reached its last step: it can no longer be stopped, and the recording is made.
        bool lastStep = false;
        bool operator==(const ImportProgress&) const = default;
    };

    virtual ~RecordingsShown() = default;

    // Calls `changed` at each change of what the screens show of the recordings: the list, the running capture
    // and its start, the access, the import, the capture's levels, the library and each of its changes, the
    // recordings deleted on the account, the uploads and the parts they sent; for a screen that shows times, also
    // at each step of `now`, which is then brought up to date and kept so while the subscriptions last.
    virtual std::vector<Observable::Subscription> follow(std::function<void()> changed, ShowsTime time) = 0;

    // The recordings kept on this computer, in store order.
    virtual const ObservableValue<std::vector<RecordingManifest>>& recordings() const = 0;
    // The recording being captured, none while nothing records.
    virtual const ObservableValue<std::optional<UUID>>& activeID() const = 0;
    // The active recording as listed (no copy: a long capture holds thousands of ranges); valid until the list
    // changes.
    virtual const RecordingManifest* activeManifest() const = 0;
    // The account's confirmed access, none while signed out or not confirmed.
    virtual const ObservableValue<std::optional<AccessGrant>>& grant() const = 0;
    // The identity whose store is open without the account's access (recording on this computer only).
    virtual const ObservableValue<std::optional<Identity>>& offlineIdentity() const = 0;
    virtual const ObservableValue<std::optional<ImportProgress>>& importing() const = 0;
    // The account's recordings on the service, none until access is confirmed.
    virtual const ObservableValue<std::shared_ptr<ServerLibrary>>& library() const = 0;
    // Told of every change of the server library and of the status texts, so that whole views redraw.
    virtual const Observable& changed() const = 0;
    // The recordings sending their audio now (true while one is) and the one being sent.
    virtual const ObservableValue<bool>& sending() const = 0;
    virtual const ObservableValue<std::optional<UUID>>& sendingID() const = 0;
    // The controller's clock reading; current only while a screen follows it (follow with ShowsTime::yes).
    virtual const ObservableValue<TimePoint>& now() const = 0;

    // The rows of the recordings list: this computer's recordings (but those deleted on the account) and the
    // account's, merged, newest first.
    virtual std::vector<MeetingLibraryEntry> libraryEntries() const = 0;
    // The state a row shows: a transcribing row whose service recording needs attention shows attention, and so
    // does a recording on its way whose live delivery found that the service no longer has it.
    virtual MeetingLibraryEntry::State entryState(const MeetingLibraryEntry& entry) const = 0;
    // How long a recording is: the running capture's own clock, else its timeline without pauses and sleeps.
    virtual double elapsedSeconds(const RecordingManifest& m) const = 0;
    // Whether the recording holds audio here that the service has not confirmed as durable.
    virtual bool audioWaitsHere(const RecordingManifest& m) const = 0;
    // How many of its ranges the service holds durably or the upload queue sent.
    virtual std::int64_t uploadProgress(const RecordingManifest& m) const = 0;
    // The grant's user id, "|" and workspace id (what per-account choices are kept under); none without one.
    virtual std::optional<std::string> accountKey() const = 0;

    // The controller's notice (a refusal, a failure, the end of access), none when nothing is to be said.
    virtual const ObservableValue<std::optional<std::string>>& notice() const = 0;
    // The notice was seen where it shows: it goes.
    virtual void clearNotice() = 0;
};

}  // namespace orvan
