#include "recordings/screens/RecordingsScreens.h"

#include "core/jobs/CopyTable.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/RecordingsHomeModel.h"

namespace orvan {

const CopyTable* screensCopy(const RecordingsScreens& screens) {
    return screens.copy ? screens.copy() : CopyTable::sharedIfLoaded();
}

std::vector<Observable::Subscription> watchRecordings(RecordingsModel& model, const std::function<void()>& changed,
                                                      ShowsTime time) {
    std::vector<Observable::Subscription> watches;
    watches.push_back(model.recordings().observe(changed));
    watches.push_back(model.activeID().observe(changed));
    watches.push_back(model.startingRecording().observe(changed));
    watches.push_back(model.grant().observe(changed));
    watches.push_back(model.importing().observe(changed));
    watches.push_back(model.telemetry().observe(changed));
    watches.push_back(model.library().observe(changed));
    watches.push_back(model.changed().observe(changed));
    watches.push_back(model.deletedOnServer().observe(changed));
    watches.push_back(model.uploadStates().observe(changed));
    if (time == ShowsTime::yes) {
        model.followTime();  // `now` is current and kept so while the screen watches
        watches.push_back(model.now().observe(changed));
    }
    return watches;
}

HomeFacts homeFacts(const RecordingsModel& model, const std::string& locale, TimePoint now) {
    HomeFacts facts;
    facts.locale = locale;
    facts.now = now;
    facts.recordings = model.recordings().get();
    facts.entries = model.libraryEntries();
    if (const auto& library = model.library().get()) {
        facts.hasLibrary = true;
        facts.serverRecordings = library->recordings();
        facts.windows = &library->windows();
        facts.people = library->people();
    }
    if (const auto& grant = model.grant().get()) facts.me = grant->identity.userID;
    for (const RecordingManifest& m : facts.recordings) facts.elapsed[m.id] = model.elapsedSeconds(m);
    for (const MeetingLibraryEntry& entry : facts.entries) {
        const auto state = model.entryState(entry);
        if (state != entry.state) facts.effective[entry.id()] = state;
    }
    return facts;
}

}  // namespace orvan
