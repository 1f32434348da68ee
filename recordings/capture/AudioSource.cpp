/*
 * Turns source kinds and ends into fixed texts and back, and gives CaptureError its description
 * and equality. The parsers compare against toString, so a text is spelled in one place for both
 * directions. The return after each switch serves a value outside the enum.
 */
#include "recordings/capture/AudioSource.h"

namespace orvan {

std::string_view toString(SourceKind kind) {
    switch (kind) {
        case SourceKind::microphone: return "microphone";
        case SourceKind::meetingAudio: return "meeting_audio";
    }
    return "microphone";
}

std::optional<SourceKind> parseSourceKind(std::string_view text) {
    for (SourceKind kind : kAllSourceKinds) {
        if (toString(kind) == text) return kind;
    }
    return std::nullopt;
}

std::string_view toString(SourceEnd end) {
    switch (end) {
        case SourceEnd::permissionRevoked: return "permission_revoked";
        case SourceEnd::deviceGone: return "device_gone";
        case SourceEnd::noInput: return "no_input";
        case SourceEnd::failed: return "failed";
    }
    return "failed";
}

std::optional<SourceEnd> parseSourceEnd(std::string_view text) {
    // A new end has to be added to this list as well as to toString; otherwise its text would not
    // parse back.
    for (SourceEnd end : {SourceEnd::permissionRevoked, SourceEnd::deviceGone, SourceEnd::noInput, SourceEnd::failed}) {
        if (toString(end) == text) return end;
    }
    return std::nullopt;
}

std::string_view recorderStop(SourceEnd end, SourceKind kind) {
    // Ends other than a revoked permission share one key whatever the kind.
    if (end != SourceEnd::permissionRevoked) return "recorder.stop.input_ended";
    return kind == SourceKind::microphone ? "source.microphone_lost" : "source.meeting_audio_lost";
}

CaptureError::CaptureError(Kind kind, SourceKind source, std::string step, std::int32_t status)
    : kind_(kind), source_(source), step_(std::move(step)), status_(status) {
    switch (kind) {
        case Kind::permissionDenied:
            setDescription("capture: permission denied for " + std::string(toString(source)));
            break;
        // Reads the members, because the step parameter has already been moved from. Step "create
        // the IO proc" with status -50 gives "capture: create the IO proc failed (-50)".
        case Kind::coreAudio: setDescription("capture: " + step_ + " failed (" + std::to_string(status_) + ")"); break;
        case Kind::noInput: setDescription("capture: no input"); break;
    }
}

CaptureError CaptureError::permissionDenied(SourceKind source) { return {Kind::permissionDenied, source, {}, 0}; }
CaptureError CaptureError::coreAudio(std::string step, std::int32_t status) {
    // The microphone merely fills the field: neither the description nor the equality uses the
    // source for this kind.
    return {Kind::coreAudio, SourceKind::microphone, std::move(step), status};
}
CaptureError CaptureError::noInput() { return {Kind::noInput, SourceKind::microphone, {}, 0}; }

// Compares just the fields that carry meaning for the kind, so fillers cannot make two equal
// errors differ.
bool CaptureError::operator==(const CaptureError& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::permissionDenied: return source_ == other.source_;
        case Kind::coreAudio: return step_ == other.step_ && status_ == other.status_;
        case Kind::noInput: return true;
    }
    return false;
}

AudioSource::~AudioSource() = default;

}  // namespace orvan
