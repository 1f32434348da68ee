/*
 * Turns a stop request into the sheet's title, symbol, explanation and button labels. The title
 * depends on the noun for the kind; the rest depends first on whether the job can be cancelled,
 * then on the kind itself.
 */
#include "windows/activity/StopConfirmationModel.h"

namespace orvan {

StopConfirmationModel StopConfirmationModel::of(const ActivityRecords::ServerStop& request) {
    StopConfirmationModel model;
    const std::string noun(ActivityRecords::kindNoun(request.kind));
    const std::string quoted = "\u201C" + request.title + "\u201D";
    // For the title Market scan, the noun "research" gives Stop the research “Market scan”?, while
    // a noun such as "translation" gives Stop the translation of “Market scan”?.
    model.title = noun == "research" || noun == "answer" ? "Stop the " + noun + " " + quoted + "?"
                                                         : "Stop the " + noun + " of " + quoted + "?";
    if (request.canCancel) {
        model.symbol = "stop";
        model.explanation =
            request.kind == "research"
                ? "Nothing is charged for a run you stop. The chat keeps your message; you can send it again later."
                : "What it already made stays. Nothing more starts for it until you retry, and Orvan Account settles "
                  "only what already ran.";
        model.keepLabel = "Keep running";
        model.actionLabel = request.kind == "research" ? "Stop research" : "Stop";
        model.actionIsStop = true;
    } else {
        const std::string& kind = request.kind;
        // Names what will still arrive: a "backfill" counts as a transcript, and a kind not listed
        // here falls to "the result", so the sentence is complete for any kind.
        const char* what = kind == "transcription" || kind == "live_transcription" || kind == "backfill"
                               ? "the transcript"
                           : kind == "translation" ? "the translation"
                                                   : "the result";
        model.symbol = "info.circle";
        model.explanation = std::string("It is finishing on the server and can\u2019t be stopped now: ") + what +
                            " arrives in about a minute and is charged as usual. Stopping only hides it here until "
                            "it is done.";
        model.keepLabel = "Keep waiting";
        model.actionLabel = "Hide";
        model.actionIsStop = false;
    }
    return model;
}

}  // namespace orvan
