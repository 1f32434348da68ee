#pragma once

// The sound server (PulseAudio, or PipeWire's pulse server): its sources, the default source and sink, change
// notices, recording streams and playback streams. The real server is reached through libpulse
// (PulseAudioServer.cpp), loaded with its first use; tests use SimulatedAudioServer. No libpulse header is seen
// from here.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"

namespace orvan {

// What a recording stream reads through "@DEFAULT_MONITOR@": the monitor of the default sink.
inline constexpr std::string_view kDefaultMonitor = "@DEFAULT_MONITOR@";

// One source of the server: a microphone, a line input, or the monitor of a sink (what it plays).
struct AudioSourceInfo {
    std::string name;         // the server's name, stable across restarts ("alsa_input.usb-…"); a saved choice
    std::string description;  // what a person reads ("USB Headset Microphone")
    double rate = 0;          // its own sample rate in Hz
    int channels = 0;
    bool monitor = false;  // the monitor of a sink
    std::string sink;      // for a monitor: the sink it monitors

    bool operator==(const AudioSourceInfo&) const = default;
};

// Samples per second and channels of a stream; samples are always 32-bit float, interleaved.
struct AudioFormat {
    double rate = 0;
    int channels = 0;

    bool operator==(const AudioFormat&) const = default;
};

// A call of the sound server that failed: where, and the server's error code (libpulse's PA_ERR_*).
class AudioServerError : public Error {
public:
    enum class Step {
        connect,        // the server cannot be reached
        createStream,   // a stream could not be made (a format the server refuses)
        connectStream,  // a stream could not be attached to its source or sink
        stream,         // a running stream failed (its source went away, the server ended)
    };

    AudioServerError(Step step, int status, std::string detail = {});

    Step step() const noexcept { return step_; }
    int status() const noexcept { return status_; }
    bool operator==(const AudioServerError& other) const { return step_ == other.step_ && status_ == other.status_; }

private:
    Step step_;
    int status_;
};

std::string_view toString(AudioServerError::Step step);

// The error codes used by the simulated server, the same as libpulse's.
namespace audioerror {
inline constexpr int connectionRefused = 6;      // PA_ERR_CONNECTIONREFUSED
inline constexpr int noEntity = 5;               // PA_ERR_NOENTITY
inline constexpr int invalid = 3;                // PA_ERR_INVALID
inline constexpr int killed = 12;                // PA_ERR_KILLED
inline constexpr int connectionTerminated = 11;  // PA_ERR_CONNECTIONTERMINATED
}  // namespace audioerror

// What a listener hears of.
enum class AudioProperty {
    server,         // the server came or went (connected() changed)
    defaultSource,  // the default source is another one (or none)
    defaultSink,    // the default sink is another one (or none)
    sourceAlive,    // the named source went away or came back
    sourceFormat,   // the named source's rate or channel count changed
};

// One registered listener. Its handler runs on the queue given at registration, never after remove() returned
// on that queue. Dropping a listener does not remove it: its owner calls remove().
class AudioListener {
public:
    virtual ~AudioListener();
    virtual void remove() = 0;
};

// A recording stream of one source.
class AudioRecordStream {
public:
    // stop()
    virtual ~AudioRecordStream();
    // Once it returns, no callback of the stream runs or begins. Safe to call twice, and from a callback.
    virtual void stop() = 0;
    virtual AudioFormat format() const = 0;
};

struct RecordCallbacks {
    // On the server's thread, one call at a time: `frames` frames of format.channels interleaved floats, valid
    // only during the call. It only copies: it must not block or wait for the server.
    std::function<void(const float* samples, std::size_t frames, const AudioFormat& format)> deliver;
    // On the server's thread, at most once: the stream ended without stop() (its source went away, the server
    // is gone).
    std::function<void(const AudioServerError& error)> ended;
};

// A playback stream that pulls its sound.
class AudioPlaybackStream {
public:
    // stop()
    virtual ~AudioPlaybackStream();
    // Once it returns no callback runs or begins; what is still buffered is dropped.
    virtual void stop() = 0;
    // Holds the sound where it is, or lets it go on.
    virtual void setPaused(bool paused) = 0;
};

struct PlaybackCallbacks {
    // On the server's thread: writes up to `frames` frames of interleaved floats to `out` and returns how many
    // it wrote. Fewer than asked is the end of the sound: once that is played out, finished runs.
    std::function<std::size_t(float* out, std::size_t frames)> pull;
    // On the server's thread, once: played out (no error) or failed.
    std::function<void(std::optional<AudioServerError> error)> finished;
};

class AudioServer {
public:
    virtual ~AudioServer();

    // Whether the server answers now and its picture (sources, defaults) is complete.
    virtual bool connected() const = 0;
    // Blocks until connected or `timeout` has passed; true when connected. Refuses a loop's thread.
    virtual bool waitReady(Duration timeout) = 0;

    // What the server holds now, as last reported; empty or none while not connected. Never blocks.
    virtual std::optional<std::string> defaultSource() const = 0;
    virtual std::optional<std::string> defaultSink() const = 0;
    // Every source, monitors too, in the server's order.
    virtual std::vector<AudioSourceInfo> sources() const = 0;
    // The source of that name; kDefaultMonitor names the monitor of the default sink.
    virtual std::optional<AudioSourceInfo> source(std::string_view name) const = 0;

    // Registers a listener whose handler runs on `queue` each time the property changes. For sourceAlive and
    // sourceFormat `source` names the source, which must exist now; none (nullptr) when it does not.
    virtual std::shared_ptr<AudioListener> listen(AudioProperty property, std::string source, ExecutorRef queue,
                                                  std::function<void()> handler) = 0;

    // Records the source (or kDefaultMonitor) in `format`, 32-bit float. The stream attaches in the background;
    // a later failure comes as `ended`. Throws AudioServerError (connect, createStream, connectStream).
    virtual std::unique_ptr<AudioRecordStream> record(const std::string& source, AudioFormat format,
                                                      RecordCallbacks callbacks) = 0;
    // Plays pulled sound on the default sink. Throws AudioServerError as record() does.
    virtual std::unique_ptr<AudioPlaybackStream> play(AudioFormat format, PlaybackCallbacks callbacks) = 0;
};

struct PulseAudioServerOptions {
    // The server's address ("unix:/run/user/1000/pulse/native"); none: libpulse's own choice (PULSE_SERVER, the
    // user's runtime folder).
    std::optional<std::string> address;
    // The name the server shows for the app's streams.
    std::string applicationName = "Orvan";
};

// The real server. libpulse is loaded and the connection made with the first call; a lost server is connected
// again about once a second.
std::shared_ptr<AudioServer> makePulseAudioServer(PulseAudioServerOptions options = {});

}  // namespace orvan
