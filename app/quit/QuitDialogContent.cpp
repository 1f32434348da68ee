/*
 * Turns a snapshot of the running work into the quit dialog's texts, colours and button labels. A
 * recording sets the header and buttons whatever else runs, while the lines follow a fixed order:
 * recording, folder questions, uploads, then a closing note. The wording of each line depends on
 * whether its kind of work is the only one.
 */
#include "app/quit/QuitDialogContent.h"

#include <string>

namespace orvan {

QuitDialogContent QuitDialogContent::of(const QuitWork& work) {
    QuitDialogContent c;
    const bool recording = work.recording.has_value();
    c.icon = recording ? "mic" : "exclamationmark.circle";
    c.tile = recording ? OrvanColor::madder : OrvanColor::saffron;
    c.iconColor = recording ? OrvanColor::madderText : OrvanColor::saffronText;
    // Names the recording only when nothing else would be cut short; with a recording and 1 upload
    // the title is the general one.
    c.title = recording && work.folderQuestions == 0 && work.uploads == 0 ? "Quit Orvan while a recording runs?"
                                                                          : "Quit Orvan?";
    const bool single = work.isSingleKind();
    if (recording) {
        // When this is the only kind, the sentence is split into a lead and a remainder, which is
        // why the remainder starts with a space. With several kinds the lead stays empty and a
        // shorter sentence goes whole into the last field.
        if (single) {
            c.lines.push_back({"mic", OrvanColor::madderText, work.recording->title,
                               " is recording (" + work.recording->elapsed +
                                   "). Quitting stops capture; Finish uploads the rest first."});
        } else {
            c.lines.push_back({"mic", OrvanColor::madderText, "",
                               work.recording->title + " is recording \u2014 Finish uploads the rest first."});
        }
    }
    if (work.folderQuestions >= 1) {
        const int n = work.folderQuestions;
        const std::string count = std::to_string(n);
        // For n = 1 the verbs change along with the noun: "1 question about a folder" takes
        // "stops" and "continues", while 2 take "stop" and "continue".
        if (single) {
            c.lines.push_back({"folder", OrvanColor::saffronText,
                               n == 1 ? "1 question about a folder" : count + " questions about a folder",
                               n == 1 ? " stops now and continues when you open Orvan."
                                      : " stop now and continue when you open Orvan."});
        } else {
            c.lines.push_back({"folder", OrvanColor::saffronText, "",
                               n == 1 ? "1 folder question stops now and continues next time."
                                      : count + " folder questions stop now and continue next time."});
        }
    }
    if (work.uploads > 0) {
        const int n = work.uploads;
        const std::string count = std::to_string(n);
        if (single) {
            c.lines.push_back({"mic", OrvanColor::saffronText, n == 1 ? "1 recording" : count + " recordings",
                               n == 1 ? " waits to upload from this computer; it continues next time."
                                      : " wait to upload from this computer; they continue next time."});
        } else {
            c.lines.push_back({"mic", OrvanColor::saffronText, "",
                               n == 1 ? "1 recording waits to upload; it continues next time."
                                      : count + " recordings wait to upload; they continue next time."});
        }
    }
    // Added whatever the work is, so the list of lines is never empty.
    c.lines.push_back({"cloud", OrvanColor::textTertiary, "", "Answers and research keep running on your account."});
    c.stayButton = recording ? "Keep recording" : "Cancel";
    c.quitButton = recording ? "Finish and quit" : "Quit";
    // QuitDialogView gives Return to the quit button only when this is false, so finishing a
    // recording takes a deliberate press. It must agree with the "Finish and quit" label.
    c.quitIsDanger = recording;
    return c;
}

}  // namespace orvan
