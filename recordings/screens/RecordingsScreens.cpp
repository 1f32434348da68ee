/*
 * Gathers the controller's published state into one HomeFacts, which the home list's functions
 * then work from without asking the controller again. Recordings and entries are read first
 * because the loops at the end run over them.
 */
#include "recordings/screens/RecordingsScreens.h"

#include "core/jobs/CopyTable.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/RecordingsHomeModel.h"

namespace orvan {

const CopyTable* screensCopy(const RecordingsScreens& screens) {
    // A set hook has the final word: if it returns null, the shared table is not tried.
    return screens.copy ? screens.copy() : CopyTable::sharedIfLoaded();
}

HomeFacts homeFacts(const RecordingsShown& model, const std::string& locale, TimePoint now) {
    HomeFacts facts;
    facts.locale = locale;
    facts.now = now;
    facts.recordings = model.recordings().get();
    facts.entries = model.libraryEntries();
    if (const auto& library = model.library().get()) {
        facts.hasLibrary = true;
        facts.serverRecordings = library->recordings();
        // A pointer into the library, not a copy, so the facts must not outlive it.
        facts.windows = &library->windows();
        facts.people = library->people();
    }
    if (const auto& grant = model.grant().get()) facts.me = grant->identity.userID;
    for (const RecordingManifest& m : facts.recordings) facts.elapsed[m.id] = model.elapsedSeconds(m);
    for (const MeetingLibraryEntry& entry : facts.entries) {
        const auto state = model.entryState(entry);
        // Holds just the states that differ; an entry missing here keeps its own.
        if (state != entry.state) facts.effective[entry.id()] = state;
    }
    return facts;
}

}  // namespace orvan
