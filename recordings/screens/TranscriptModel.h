#pragma once

// What the transcript views show, worked out without Qt: a passage's texts, colour and menu, the list's speaker
// order, draft line and scroll target, and the live pane's derived values and log lines.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/UUID.h"
#include "recordings/library/TranscriptWindow.h"
#include "recordings/service/LibraryRecords.h"
#include "recordings/store/RecordingManifest.h"
#include "ui/design/OrvanPalette.h"

namespace orvan {

class CopyTable;

namespace TranscriptModel {

// ---- One passage ----

// The five speaker colours, in order.
const std::vector<ColorRef>& speakerColors();
// A passage's colour: the first colour without a speaker or for one not in `speakers`, else the colour at the
// speaker's first position in `speakers` (canonically equivalent names are one), modulo five.
ColorRef speakerColor(const ServerSegment& segment, const std::vector<std::string>& speakers);
// The speaker's name, or "Speaker".
std::string speakerName(const ServerSegment& segment);
// The text with spaces and tabs removed at both ends (line breaks stay): what is shown and what Copy copies.
std::string passageText(const ServerSegment& segment);
// The first translation, when the block may show and the segment has one.
const ServerTranslation* shownTranslation(const ServerSegment& segment, bool showTranslation);
// "<English name of the language> · translation", upper-cased ("FRENCH · TRANSLATION"); the code for a name the
// locale data lacks.
std::string translationHeader(const std::string& language);

// The menu of a passage, decided when it opens.
struct PassageMenu {
    std::optional<std::string> play;  // "Play 1:05", when this computer can play the passage
    bool rename = false;              // "Rename speaker…"
    bool operator==(const PassageMenu&) const = default;
};
// The recording of this computer whose audio plays the passage: the first whose server id is `recordingID`, when
// its audio is still here, it has ranges and its capture has stopped.
const RecordingManifest* playableRecording(const std::vector<RecordingManifest>& recordings,
                                           const std::optional<UUID>& recordingID);
PassageMenu passageMenu(const ServerSegment& segment, const std::optional<UUID>& recordingID,
                        const std::vector<RecordingManifest>& recordings);
// What a rename sends: the field's text trimmed of white space and line breaks; none when nothing is left.
std::optional<std::string> speakerNameToSend(const std::string& field);

// ---- The list ----

// The distinct speakers in order of first appearance; segments without one skipped; canonically equivalent
// names count once (no case folding, no trimming).
std::vector<std::string> speakerOrder(const std::vector<ServerSegment>& segments);
// Adds the new speakers of segments[from...] to an order made of the segments before them.
void extendSpeakerOrder(std::vector<std::string>& order, const std::vector<ServerSegment>& segments, std::size_t from);
// Whether the draft line shows: live, a window, a draft with at least one token.
bool draftShown(const TranscriptWindow* window, bool live);
// The draft's tokens joined with nothing between them.
std::string draftText(const ServerLiveDraft& draft);
inline constexpr const char* kDraftKey = "draft";
// The row a following list scrolls to when the number of passages changed: the draft line while it shows,
// else the last passage (its id, upper-case), else none.
std::optional<std::string> scrollTarget(const TranscriptWindow* window, bool live);

// ---- The live pane ----

// The window's passage count, -1 without a window.
long passageCount(const TranscriptWindow* window);
bool hasTranslations(const TranscriptWindow* window);
std::size_t speakersSoFar(const TranscriptWindow* window);
// "1 speaker so far", "3 speakers so far", "0 speakers so far".
std::string speakersSoFarText(std::size_t n);
// The note under an empty live list: the status text of "recorder.line.recording.starting" for a live capture
// (the key itself without a table or entry), else the upload note.
std::string waitingNote(const RecordingManifest& recording, const CopyTable* table);

// The log lines of the live pane, each written to the "transcript" category.
struct PaneLog {
    // The count changed (either may be -1): "live transcript: N passages (was M), live S, phase P".
    static void countChanged(long count, long was, const TranscriptWindow* window);
    static void readerFailed();
    static void following(const UUID& serverID);
    static void stopped(long passages);
};

}  // namespace TranscriptModel
}  // namespace orvan
