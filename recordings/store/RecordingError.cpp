/*
 * Gives each error kind its name as text and builds the exception's message from that name, as in
 * "recording error: noInput".
 */
#include "recordings/store/RecordingError.h"

#include <string>

namespace orvan {

std::string_view toString(RecordingError::Kind kind) {
    switch (kind) {
        case RecordingError::Kind::unauthorized: return "unauthorized";
        case RecordingError::Kind::invalidTransition: return "invalidTransition";
        case RecordingError::Kind::invalidRange: return "invalidRange";
        case RecordingError::Kind::corruptAudio: return "corruptAudio";
        case RecordingError::Kind::localDeleted: return "localDeleted";
        case RecordingError::Kind::lowStorage: return "lowStorage";
        case RecordingError::Kind::audioNotKept: return "audioNotKept";
        case RecordingError::Kind::conflictingReceipt: return "conflictingReceipt";
        case RecordingError::Kind::unsupportedService: return "unsupportedService";
        case RecordingError::Kind::noInput: return "noInput";
    }
    // Reached only by a value that matches no enumerator, such as one cast from an integer. The
    // switch has no default, so compilers can warn when a new kind lacks its case.
    return "unknown";
}

RecordingError::RecordingError(Kind kind) : Error("recording error: " + std::string(toString(kind))), kind_(kind) {}

}  // namespace orvan
