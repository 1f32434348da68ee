#pragma once

// What every capture source offers the capture engine: its kind, its name, start with two closures, and stop;
// the events a running source sends and the one error of starting a source or converting its audio.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace orvan {

enum class SourceKind { microphone, meetingAudio };

inline constexpr SourceKind kAllSourceKinds[] = {SourceKind::microphone, SourceKind::meetingAudio};

// "microphone", "meeting_audio".
std::string_view toString(SourceKind kind);
std::optional<SourceKind> parseSourceKind(std::string_view text);

// Why a source lost its input.
enum class SourceEnd { permissionRevoked, deviceGone, noInput, failed };

// "permission_revoked", "device_gone", "no_input", "failed".
std::string_view toString(SourceEnd end);
std::optional<SourceEnd> parseSourceEnd(std::string_view text);
// The stop-reason key the recordings controller records when a source of that kind ends so.
std::string_view recorderStop(SourceEnd end, SourceKind kind);

struct SourceEvent {
    enum class Kind { switched, ended };
    Kind kind = Kind::ended;
    std::string input;                  // switched: the name of the new input
    SourceEnd end = SourceEnd::failed;  // ended: why

    static SourceEvent switched(std::string input) { return {Kind::switched, std::move(input), SourceEnd::failed}; }
    static SourceEvent ended(SourceEnd end) { return {Kind::ended, {}, end}; }

    bool operator==(const SourceEvent& other) const {
        return kind == other.kind && (kind == Kind::switched ? input == other.input : end == other.end);
    }
};

// The error of starting a source or converting its audio. It carries no words for a person: the recordings
// controller words it.
class CaptureError : public Error {
public:
    enum class Kind { permissionDenied, coreAudio, noInput };

    static CaptureError permissionDenied(SourceKind source);
    // A call of the sound server failed: the step (a short lower-case text) and the server's status.
    static CaptureError coreAudio(std::string step, std::int32_t status);
    static CaptureError noInput();

    Kind kind() const noexcept { return kind_; }
    SourceKind source() const noexcept { return source_; }
    const std::string& step() const noexcept { return step_; }
    std::int32_t status() const noexcept { return status_; }

    bool operator==(const CaptureError& other) const;

private:
    CaptureError(Kind kind, SourceKind source, std::string step, std::int32_t status);

    Kind kind_;
    SourceKind source_ = SourceKind::microphone;
    std::string step_;
    std::int32_t status_ = 0;
};

// The samples a source hands over: mono 32-bit floats, valid only during the call, and their rate in Hz.
using SourceDeliver = std::function<void(const float* samples, std::size_t count, double rate)>;
using SourceEventHandler = std::function<void(const SourceEvent& event)>;

// A capture source. Hardware sources guarantee:
// 1. start() first stops whatever an earlier start left running, so it may be called again at any time;
// 2. a start that fails throws CaptureError and leaves the source stopped (nothing delivered, no event);
// 3. after a successful start, deliver is called one call at a time on a thread of the source's own, with mono
//    samples; the rate may change from one call to the next;
// 4. events come only between a successful start and the next stop(), on the main loop; a source that sent
//    `ended` stays started until its owner stops it;
// 5. stop() may be called at any time, also twice or before any start; once it returns no further deliver or
//    event begins.
class AudioSource {
public:
    virtual ~AudioSource();
    virtual SourceKind kind() const = 0;
    // What a person reads: a device's name, "Meeting audio"; it may change while the source runs.
    virtual std::string name() const = 0;
    virtual void start(SourceDeliver deliver, SourceEventHandler event) = 0;
    virtual void stop() = 0;
};

}  // namespace orvan
